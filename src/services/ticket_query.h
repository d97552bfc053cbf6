#pragma once
// The day's tickets of this cash desk (window A03_TICKETS): the listing call, the ticket grid
// with its counts and amounts, the plays of the ticket picked, and the printed report.

#include "catalog/catalog.h"
#include "connection/formats.h"
#include "connection/gateway_recordset.h"
#include "connection/odbc.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace zentavo::query {

inline const QString kTicketsProcedure = QStringLiteral("RULETAS_SELECT_TICKETS");
std::vector<odbc::Param> ticketsParams(const QString& day, const QString& WUsuario);

struct TicketRead {
    qint32 NUMERO_TICKET = 0;
    QString HORA_JUGADA;
    int STATUS_TICKET = 0;
    double Jugada = 0;
    double premio = 0;
};
std::vector<TicketRead> readTickets(Recordset& rs);

extern const QStringList kTicketHeader; // GRID1, row 0
extern const QStringList kPlayHeader;   // grid, row 0

// The day listed: one GRID1 row per ticket (6 cells), and the counts and amounts of
// 1 every ticket, 2 tickets in play (status other than 1), 3 cancelled tickets.
struct Day {
    std::vector<QStringList> tickets;
    std::array<int, 4> counts{};     // 1..3
    std::array<double, 4> amounts{}; // 1..3
};
// Rows of one ticket follow each other; each ticket is listed once, from its first row.
Day listDay(const std::vector<TicketRead>& rows, const Regional& regional);

// The ticket number a GRID1 row shows.
qint32 ticketOfRow(const QStringList& row);
QString ticketField(qint32 ticket, const Regional& regional); // Text1

QString playsStatement(const QString& day, const QString& WUsuario, qint32 ticket);

struct PlayRead {
    QString CODIGO_LOTERIA;
    QString numero;
    int grupoanimal = 0;
    int num = 0;
    double MONTO_jugado = 0;
    double MONTO_PREMIO = 0;
};
std::vector<PlayRead> readPlays(Recordset& rs);

struct Plays {
    std::vector<QStringList> grid; // 5 cells a row
    QString Text3, Text4;
};
Plays showPlays(const std::vector<PlayRead>& plays, const Catalog& catalog, const Regional& regional);

inline const QString kTicketNotFound = QStringLiteral("ERROR: TICKET NO EXISTE........  ");
inline const QString kListFailed = QStringLiteral("ERROR: NO SE PUDO CONSULTAR LOS TICKETS");
inline const QString kPrintFailed = QStringLiteral("ERROR: NO SE PUDO IMPRIMIR EL REPORTE");

// One printed line: the text starts at this print column (1 = the left edge).
struct ReportLine {
    QString text;
    int column = 1;
    bool operator==(const ReportLine&) const = default;
};

// IMPRIME_LINEA: the trimmed text, "$" turned into blanks, centred on 38 columns after the margin.
ReportLine IMPRIME_LINEA(const QString& text, int WMargen);

struct ReportFacts {
    QDateTime now; // the PC's date and time
    qint16 WCaja = 0;
    QString pickedDate; // the date picker's value, dd/mm/yyyy
    int WMargen = 0;
};

// "Reporte de Tickets Emitidos" of the day listed, without the feed lines; the tickets are
// printed in ascending ticket order.
std::vector<ReportLine> ticketReport(const Day& day, const ReportFacts& facts, const Regional& regional);

// The report as a file channel receives it: each line after (column - 1) blanks, then one empty
// line per feed line. On the printer the feed lines are single blanks.
QStringList fileLines(const std::vector<ReportLine>& report, int WFooter);

// Where the report goes: the system printer ("WINDOW"), or a file or device opened by its name
// that receives the code-15 line, then the lines as fileLines() gives them.
struct ReportChannel {
    bool printer = false;
    QString target;  // the file or device
    QString content; // what the file or device receives
};
ReportChannel reportChannel(const QString& WPuerto, const std::vector<ReportLine>& report, int WFooter);

} // namespace zentavo::query
