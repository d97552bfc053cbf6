#pragma once
// Where a ticket goes, from the desk's print channel WPuerto, and what a file channel receives.
//
// The channel names are the installation's Windows names ("C:/wwTK.TXT", "LPT1:", "COM2:",
// "MONITOR"); the platform's path map turns them into local files and devices, and the
// platform printer prints the lines of a printer channel. This file only decides.

#include "platform/printer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zentavo {

struct PrintChannel {
    enum class Kind {
        SystemPrinter, // the platform printer, in ticketPrinterFont()
        TextFile,      // a file or a device opened for text output, created or overwritten
    };
    Kind kind = Kind::SystemPrinter;
    QString target;  // TextFile: the Windows name to open (through the path map)
    QString WPuerto; // the channel in force afterwards ("4321" becomes "C:/wwTK.TXT")
};

// The printer's font for tickets.
inline PrinterFont ticketPrinterFont() {
    return {.name = QStringLiteral("courier NEW"), .points = 8, .bold = true};
}

// "WINDOW" is the system printer; "4321" is the file C:/wwTK.TXT (and stays so for the run);
// anything else is opened as a text file or device of that name.
PrintChannel choosePrintChannel(const QString& WPuerto);

// The bytes written to a file channel: the single character 15 on a line of its own
// (condensed print on dot-matrix printers), then every line, each ended by CR LF.
// Characters outside Latin-1 are written as "?".
QByteArray textChannelBytes(const QStringList& lines);
// The same with `commands` (printer commands, sent as they are) after the first `linesBefore`
// lines.
QByteArray textChannelBytes(const QStringList& lines, qsizetype linesBefore, const QByteArray& commands);

// A ticket code (digits) as ESC/POS commands of receipt printers: centred, a CODE128 symbol in
// its digit-pair set (GS k 73, "{C"), 10 mm high, 2 dots a module, its digits printed under it;
// then back to the left margin. Empty for a text that is not an even number of digits.
QByteArray escposTicketCode(const QString& digits);

} // namespace zentavo
