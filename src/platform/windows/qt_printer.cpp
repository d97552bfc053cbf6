#include "platform/windows/qt_printer.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>

namespace zentavo {

namespace {

QFont fontOf(const PrinterFont& font) {
    QFont result(font.name);
    result.setStyleHint(QFont::TypeWriter); // a monospaced face where the named one is missing
    result.setPointSizeF(font.points);
    result.setBold(font.bold);
    return result;
}

} // namespace

bool QtPrinter::endDoc() {
    const std::vector<PrintedLine> lines = takeLines();
    error_.clear();
    if (lines.empty()) return true;

    QPrinter printer(QPrinter::HighResolution);
    if (!pdfFile_.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile_);
    } else if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        error_ = QStringLiteral("no printer is installed");
        return false;
    }

    QPainter painter;
    if (!painter.begin(&printer)) {
        error_ = QStringLiteral("the printer did not accept the document");
        return false;
    }
    const int pageHeight = painter.viewport().height();
    int top = 0;
    for (const PrintedLine& line : lines) {
        painter.setFont(fontOf(line.font));
        const QFontMetrics metrics = painter.fontMetrics();
        if (top > 0 && top + metrics.lineSpacing() > pageHeight) {
            printer.newPage();
            top = 0;
        }
        const int left = (std::max(line.column, 1) - 1) * metrics.horizontalAdvance(QLatin1Char(' '));
        painter.drawText(left, top + metrics.ascent(), line.text);
        top += metrics.lineSpacing();
    }
    if (!painter.end()) {
        error_ = QStringLiteral("the printer did not accept the document");
        return false;
    }
    return true;
}

bool QtPrinter::sendRaw(const QByteArray& bytes) {
    error_.clear();
    const QString queue = QPrinterInfo::defaultPrinterName();
    if (!pdfFile_.isEmpty() || queue.isEmpty()) {
        error_ = QStringLiteral("no printer is installed");
        return false;
    }
    QProcess lp;
    lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), queue, QStringLiteral("-o"), QStringLiteral("raw")});
    if (!lp.waitForStarted()) {
        error_ = QStringLiteral("the print command lp cannot be started");
        return false;
    }
    lp.write(bytes);
    lp.closeWriteChannel();
    if (!lp.waitForFinished() || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        error_ = QStringLiteral("the printer did not accept the job");
        return false;
    }
    return true;
}

} // namespace zentavo
