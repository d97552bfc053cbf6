#pragma once
// Where a report goes and how it gets there. Reports share the desk's print channel WPuerto
// with the tickets: "WINDOW" is the system printer, anything else a file or device. A report
// on "XXX" goes to "C:/WWTICKET.TXT", and the channel stays so for the rest of the run.

#include "platform/printer.h"
#include "reports/report_lines.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zentavo {
struct Platform;
}

namespace zentavo::reports {

struct ReportChannel {
    bool printer = true; // the system printer; otherwise the file or device `target`
    QString target;
};

// The channel of WPuerto; "XXX" is rewritten to "C:/WWTICKET.TXT" in WPuerto itself.
ReportChannel reportChannel(QString& WPuerto);

inline ReportFeed feedOf(const ReportChannel& channel) {
    return channel.printer ? ReportFeed::Blank : ReportFeed::Empty;
}

struct ReportFont {
    int points = 8;
    bool bold = true;
};

// Sends the lines: to the printer in "courier NEW" of the given size, or to the file or
// device after a line holding the condensed-print character 15. Returns an empty text when
// it was printed, otherwise what went wrong.
QString printReport(Platform& platform, const ReportChannel& channel, const QStringList& lines, ReportFont font);

// The lines as printReport hands them to the printer.
std::vector<PrintedLine> printedLines(const QStringList& lines, ReportFont font);

} // namespace zentavo::reports
