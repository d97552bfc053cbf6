#pragma once
// The printed ticket (the routines of A000_NEW_TICKET) as plain rules: from the server's
// listing of a recorded ticket, the terminal state and the catalog, the exact lines printed.
// 32 columns, every line centred; each line is given with its leading blanks, so the
// printer prints it from column 1 in its fixed-width font and a file channel writes it as is.
//
// Opening the channel, the listing call and the printer itself belong to the print flow
// (print_channel.h says where a ticket goes and the bytes of a file channel).

#include "catalog/catalog.h"

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace zentavo {

// One row of the listing A00_tickets_250801, read by column name.
struct TicketListingRow {
    QString Loterias; // draw codes, each followed by "*"
    QString Numeros;  // numbers, each followed by ","
    double Monto = 0; // amount of each number of the row
    qint16 tipo = 0;  // animal set, or 3 for triples
};

// What the ticket prints besides the listing.
struct TicketFacts {
    QString WNombreVendedor;
    qint16 WCaja = 0;
    qint32 WTicket = 0;
    qint32 WSerial = 0;
    QString WFechaServ; // dd/mm/yyyy
    QString WHoraServ;
    double WTotal = 0; // the amount the server accepted
    QString WVersion;
    qint16 WDiasCaducacion = 0;
    qint16 WFooter = 0; // feed lines after the ticket
};

// How feed lines are written: an empty line on a file channel, one blank on the printer.
enum class FeedLines { Empty, Blank };

// A listing row the catalog cannot name (a draw code or an animal outside its tables): the
// ticket cannot be printed, and the caller treats it as a print failure.
struct TicketLayoutError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr int WAnchoTicket = 32;
inline const QString TicketSeparator = QString(WAnchoTicket, QLatin1Char('-'));

// The lines of one ticket as the routines of A000_NEW_TICKET print them.
class TicketLayout {
public:
    TicketLayout(const Catalog& catalog, FeedLines feed);
    TicketLayout(Catalog&&, FeedLines) = delete; // the catalog must outlive the layout

    // The header: desk name cut to 24 and " CAJA:", ticket and serial, date and time.
    void Rut_Enca(const TicketFacts& facts);
    // A group header: the separator, then the printed name of every draw of the row.
    void IMPRIME_LOTERIAS(const TicketListingRow& row);
    // The numbers of the row in parentheses, five a line, then " X " and the amount.
    void IMPRIME_NUMEROS(const TicketListingRow& row);
    // The footer: the total, version and expiry, the separator, the feed lines.
    void Rut_Fotter(const TicketFacts& facts);

    // A centred line after replacing ",)" by ")".
    void lis1(const QString& text);
    // A centred line as given.
    void lis(const QString& text);

    const QStringList& lines() const { return lines_; }

private:
    QString drawName(const QString& code) const;
    QString numberName(qint16 tipo, const QString& number) const;

    const Catalog& catalog_;
    FeedLines feed_;
    QStringList lines_;
};

// RutTicket: header, one group header wherever "tipo" or "Loterias" changes from the row
// before, the numbers of every row, footer. Throws TicketLayoutError.
QStringList RutTicket(const TicketFacts& facts, const std::vector<TicketListingRow>& listing,
                      const Catalog& catalog, FeedLines feed);

// The column a centred text starts at: ((32 - length) / 2 truncated) + 1, at least 1.
int centredColumn(int length);

} // namespace zentavo
