/*
 * Lays printed lines onto paged devices. paintLines walks the lines from the top down, setting
 * each in its own font at its character column and turning the page when the next line would
 * overflow it. pdfOfLines runs it into an A4 PDF in memory. For a page-width fit it first measures
 * the lines with widestLine, then picks landscape or a smaller scale.
 */
#include "platform/windows/line_pages.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace zentavo {

namespace {

// Only the point size is scaled; the name, the boldness and the fallback to a typewriter face stay
// as given.
QFont fontOf(const PrinterFont& font, double scale) {
    QFont result(font.name);
    result.setStyleHint(QFont::TypeWriter); // a monospaced face where the named one is missing
    result.setPointSizeF(font.points * scale);
    result.setBold(font.bold);
    return result;
}

// The width the widest line takes on the device at scale 1, in device pixels.
double widestLine(const std::vector<PrintedLine>& lines, QPaintDevice& device) {
    double widest = 0;
    for (const PrintedLine& line : lines) {
        const QFontMetricsF metrics(fontOf(line.font, 1), &device);
        // Columns count from 1 at the left edge, and anything below 1 is treated as 1: column 5
        // starts four space widths in.
        const double left = (std::max(line.column, 1) - 1) * metrics.horizontalAdvance(QLatin1Char(' '));
        widest = std::max(widest, left + metrics.horizontalAdvance(line.text));
    }
    return widest;
}

} // namespace

void paintLines(QPainter& painter, QPagedPaintDevice& device, const std::vector<PrintedLine>& lines, double scale,
                const TicketCodeDrawing* codes) {
    // top counts device pixels down from the top of the current page's viewport.
    const int pageHeight = painter.viewport().height();
    int top = 0;
    auto roomFor = [&](int height) {
        // The page never turns while it is still empty, so a line taller than a page is drawn
        // there anyway, without turning pages endlessly.
        if (top > 0 && top + height > pageHeight) {
            device.newPage();
            top = 0;
        }
    };
    for (const PrintedLine& line : lines) {
        painter.setFont(fontOf(line.font, scale));
        const QFontMetrics metrics = painter.fontMetrics();
        if (line.ticketCode && codes) {
            const int height = codes->height(painter);
            roomFor(height);
            codes->draw(painter, line.text, top);
            top += height;
            continue;
        }
        roomFor(metrics.lineSpacing());
        const int left = (std::max(line.column, 1) - 1) * metrics.horizontalAdvance(QLatin1Char(' '));
        // drawText places text by its baseline, so the ascent is added to put the line's top at
        // top.
        painter.drawText(left, top + metrics.ascent(), line.text);
        top += metrics.lineSpacing();
    }
}

QByteArray pdfOfLines(const std::vector<PrintedLine>& lines, const QString& title, PdfFit fit) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    double scale = 1;
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Zentavo"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        if (fit == PdfFit::PageWidth) {
            const double needed = widestLine(lines, writer);
            const auto pageWidth = [&writer] {
                return writer.pageLayout().paintRectPixels(writer.resolution()).width();
            };
            // The width is asked again after the turn because landscape widens the printable area:
            // a 250 mm line fits no portrait A4 page (180 mm inside the margins) but fits a
            // landscape one (267 mm).
            if (needed > pageWidth()) writer.setPageOrientation(QPageLayout::Landscape);
            // Only when even landscape is too narrow is every font scaled by this ratio, so the
            // widest line just fills the page's width.
            if (needed > pageWidth()) scale = pageWidth() / needed;
        }
        QPainter painter;
        if (!painter.begin(&writer)) return {};
        paintLines(painter, writer, lines, scale);
        if (!painter.end()) return {};
    }
    return pdf;
}

} // namespace zentavo
