// The delivery of a report's lines. Kept apart from report_channel.cpp: the ticket channel's
// header and the platform printer's header both name a PrinterFont.
#include "reports/report_channel.h"

#include "platform/platform.h"

namespace zentavo::reports {

QString printReport(Platform& platform, const ReportChannel& channel, const QStringList& lines, ReportFont font) {
    if (channel.printer) {
        platform.printer.setFont({QStringLiteral("courier NEW"), static_cast<double>(font.points), font.bold});
        for (const QString& line : lines) platform.printer.printLine(line, 1);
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

} // namespace zentavo::reports
