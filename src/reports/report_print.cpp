// The delivery of a report's lines. Kept apart from report_channel.cpp: the ticket channel's
// header and the platform printer's header both name a PrinterFont.
#include "reports/report_channel.h"

#include "platform/platform.h"

namespace zentavo::reports {

// On the printer, each line's font is set before it is printed at its column, and the document is
// ended last. A failed end returns the printer's error text, or a fixed message when that text is
// empty. On a file or device, the condensed-print character and CRLF lead, then each line with
// CRLF, all in one write. A failed open, write or close returns a message naming the target.
QString printReport(Platform& platform, const ReportChannel& channel, const QStringList& lines, ReportFont font) {
    if (channel.printer) {
        for (const PrintedLine& line : printedLines(lines, font)) {
            platform.printer.setFont(line.font);
            platform.printer.printLine(line.text, line.column);
        }
        if (!platform.printer.endDoc()) {
            const QString error = platform.printer.error();
            return error.isEmpty() ? QStringLiteral("la impresora no respondió") : error;
        }
        return {};
    }
    const auto output = platform.files.openForOutput(channel.target);
    if (!output) return QStringLiteral("no se pudo abrir %1").arg(channel.target);
    QString text = QStringLiteral("\x0f\r\n");
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    if (!output->write(text) || !output->close()) return QStringLiteral("no se pudo escribir en %1").arg(channel.target);
    return {};
}

// Every line gets the same font at column 1, so the leading blanks written by ReportLines alone
// set the layout.
std::vector<PrintedLine> printedLines(const QStringList& lines, ReportFont font) {
    const PrinterFont printerFont{QStringLiteral("courier NEW"), static_cast<double>(font.points), font.bold};
    std::vector<PrintedLine> printed;
    printed.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines) printed.push_back({line, 1, printerFont});
    return printed;
}

} // namespace zentavo::reports
