/*
 * Renders the collected lines to the system printer through QPrinter, or to PDF files when a file
 * is given or no queue exists. It sends raw jobs to CUPS through lp, or writes them to .prn files.
 * endDoc takes the lines, chooses the output and gives paintLines a TicketCodeDrawing made of
 * ticketCodeHeight and drawTicketCode, which lay a CODE128 symbol from zint across a 32-column
 * ticket. nextFolderFile names the files of the queueless folder by their time and a counter.
 */
#include "platform/windows/qt_printer.h"
#include "platform/windows/line_pages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>

#include <zint.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace zentavo {

namespace {

// The ticket's width, counted in space widths of the current font; the bars and the digits are
// centred on it.
constexpr int TicketColumns = 32;
constexpr int QuietZoneModules = 10; // blank modules each side, so a scanner finds the ends
// The height of the bars on paper, turned into device pixels by barsHeight.
constexpr double CodeHeightMm = 12;

struct SymbolDeleter {
    // Lets the unique_ptr free the zint symbol on every return path of code128.
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// The bars of a CODE128 symbol of `digits`, from zint: each bar's start and width in modules.
struct Bars {
    int modules = 0; // the symbol's width
    std::vector<std::pair<double, double>> bars;
};

std::optional<Bars> code128(const QString& digits) {
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) return std::nullopt;
    symbol->symbology = BARCODE_CODE128;
    // zint adds no readable text; drawTicketCode prints the digits itself, in the printer's font.
    symbol->show_hrt = 0;
    // The digits go to zint as Latin-1 bytes. If zint refuses them, or gives no vector or a zero
    // width, there are no bars.
    const QByteArray data = digits.toLatin1();
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<int>(data.size())) >= ZINT_ERROR ||
        ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector || symbol->width <= 0)
        return std::nullopt;
    Bars result;
    result.modules = symbol->width;
    // zint's vector units are turned back into modules: a symbol 90 units wide with 45 modules has
    // 2 units per module, so a rectangle at x 22 starts at module 11.
    const double unitsPerModule = static_cast<double>(symbol->vector->width) / symbol->width;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next)
        result.bars.emplace_back(rect->x / unitsPerModule, rect->width / unitsPerModule);
    return result;
}

int barsHeight(const QPainter& painter) {
    // At 600 dpi, 12 mm gives 12 / 25.4 * 600 = 283.46, truncated to 283 pixels.
    return static_cast<int>(CodeHeightMm / 25.4 * painter.device()->logicalDpiY());
}

// The height of a ticket code on the page: the bars and a line of digits under them.
int ticketCodeHeight(const QPainter& painter) {
    return barsHeight(painter) + painter.fontMetrics().lineSpacing();
}

// Draws the code's bars and its digits under them, centred on the ticket's width, from `top`.
// Should zint refuse the digits, only the digits are printed: they can still be typed.
void drawTicketCode(QPainter& painter, const QString& digits, int top) {
    const QFontMetrics metrics = painter.fontMetrics();
    const int ticketWidth = TicketColumns * metrics.horizontalAdvance(QLatin1Char(' '));
    const int height = barsHeight(painter);
    if (const std::optional<Bars> bars = code128(digits)) {
        // Whole device pixels per module keep every bar and space the same width.
        const int module = std::max(1, ticketWidth / (bars->modules + 2 * QuietZoneModules));
        // The symbol is centred by its own width, which leaves the quiet zones in the margins on
        // either side; a symbol wider than the ticket starts at the left edge.
        const int left = std::max(0, (ticketWidth - bars->modules * module) / 2);
        for (const auto& [x, width] : bars->bars)
            painter.fillRect(left + static_cast<int>(x * module + 0.5), top,
                             static_cast<int>(width * module + 0.5), height, Qt::black);
    }
    const int textWidth = metrics.horizontalAdvance(digits);
    // The digits are drawn under the bars whether or not zint encoded them, and are centred the
    // same way.
    painter.drawText(std::max(0, (ticketWidth - textWidth) / 2), top + height + metrics.ascent(), digits);
}

} // namespace

bool QtPrinter::endDoc() {
    const std::vector<PrintedLine> lines = takeLines();
    // The lines are taken before any check, so they are discarded on every return below.
    error_.clear();
    // An empty document prints nothing and counts as success.
    if (lines.empty()) return true;

    QPrinter printer(QPrinter::HighResolution);
    QString pdfFile = pdfFile_;
    // A default QPrinter that already has PDF output and no file name means there is no queue;
    // only in that case is the folder used.
    if (pdfFile.isEmpty() && printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        if (folderWithoutQueue_.isEmpty()) {
            error_ = QStringLiteral("no printer is installed");
            return false;
        }
        pdfFile = nextFolderFile(QStringLiteral("pdf"));
        if (pdfFile.isEmpty()) {
            error_ = QStringLiteral("the print folder %1 cannot be made").arg(folderWithoutQueue_);
            return false;
        }
    }
    // A given PDF file or a folder file replaces the queue as the destination.
    if (!pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
    }

    QPainter painter;
    if (!painter.begin(&printer)) {
        error_ = QStringLiteral("the printer did not accept the document");
        return false;
    }
    const TicketCodeDrawing codes{ticketCodeHeight, drawTicketCode};
    // The lines are painted at scale 1, with ticket codes drawn as barcodes.
    paintLines(painter, printer, lines, 1, &codes);
    // Ending the painter finishes the job, so a failure here also counts as a refusal.
    if (!painter.end()) {
        error_ = QStringLiteral("the printer did not accept the document");
        return false;
    }
    return true;
}

bool QtPrinter::sendRaw(const QByteArray& bytes) {
    error_.clear();
    const QString queue = QPrinterInfo::defaultPrinterName();
    // A raw job goes to the folder only when no PDF file is set, there is no default queue and a
    // folder was given.
    if (pdfFile_.isEmpty() && queue.isEmpty() && !folderWithoutQueue_.isEmpty()) {
        QFile file(nextFolderFile(QStringLiteral("prn")));
        // NewOnly refuses to replace an existing file, and a short write or a failed flush counts
        // as a failure.
        if (file.fileName().isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(bytes) != bytes.size() || !file.flush()) {
            error_ = QStringLiteral("the print folder %1 cannot be written").arg(folderWithoutQueue_);
            return false;
        }
        return true;
    }
    // A printer set to a fixed PDF file cannot take raw control codes, so it reports no printer,
    // just as a missing queue does.
    if (!pdfFile_.isEmpty() || queue.isEmpty()) {
        error_ = QStringLiteral("no printer is installed");
        return false;
    }
    QProcess lp;
    // lp runs without a shell, and -o raw makes CUPS pass the bytes to the printer unfiltered.
    lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), queue, QStringLiteral("-o"), QStringLiteral("raw")});
    if (!lp.waitForStarted()) {
        error_ = QStringLiteral("the print command lp cannot be started");
        return false;
    }
    lp.write(bytes);
    // Closing lp's input tells it the job is complete; otherwise lp would keep waiting for more
    // bytes and waitForFinished would time out.
    lp.closeWriteChannel();
    // A timeout, a crash or a nonzero exit of lp is reported as a refused job.
    if (!lp.waitForFinished() || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        error_ = QStringLiteral("the printer did not accept the job");
        return false;
    }
    return true;
}

QString QtPrinter::nextFolderFile(const QString& extension) const {
    const QDir folder(folderWithoutQueue_);
    // mkpath on "." creates the folder and any missing parents; if that fails, the empty name
    // tells callers the folder cannot be used.
    if (!folder.mkpath(QStringLiteral("."))) return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The counter keeps names apart within the same second: the first file of a second ends in
    // -001, the next in -002. The loop ends only when a free name is found.
    for (int n = 1;; ++n) {
        const QString name =
            folder.filePath(QStringLiteral("%1-%2.%3").arg(stamp).arg(n, 3, 10, QLatin1Char('0')).arg(extension));
        if (!QFile::exists(name)) return name;
    }
}

} // namespace zentavo
