/*
 * Maps the desk's print channel to a report channel by reusing the ticket channel's choice, so
 * reports and tickets agree on printer versus file.
 */
#include "reports/report_channel.h"

#include "printing/print_channel.h"

namespace zentavo::reports {

ReportChannel reportChannel(QString& WPuerto) {
    if (WPuerto == QLatin1String("XXX")) WPuerto = QStringLiteral("C:/WWTICKET.TXT");
    const PrintChannel channel = choosePrintChannel(WPuerto);
    return {channel.kind == PrintChannel::Kind::SystemPrinter, channel.target};
}

} // namespace zentavo::reports
