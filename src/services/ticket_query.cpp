/*
 * Turns the rows read for window A03_TICKETS into what it shows and prints. readTickets and
 * listDay build the ticket grid and three running counts and amounts. playsStatement, readPlays
 * and showPlays fetch and format the plays of one ticket with their totals. ticketReport lays the
 * listed day out as centred report lines through IMPRIME_LINEA, and fileLines and reportChannel
 * decide whether those lines go to the system printer or become the text of a file or device. No
 * function keeps state of its own; apart from the readers advancing their recordset to its end,
 * each one returns new values built from its arguments.
 */
#include "services/ticket_query.h"

#include "connection/dates.h"
#include "connection/sql_text.h"
#include "connection/status_names.h"
#include "printing/print_channel.h"
#include "services/service_common.h"

#include <algorithm>
#include <cmath>

namespace zentavo::query {

namespace {

// Width each report line is centred on, counted from the margin; see IMPRIME_LINEA.
constexpr int kReportWidth = 38;
// Rule printed between the report's sections; at 35 characters IMPRIME_LINEA puts it at margin +
// trunc(3 / 2) = margin + 1.
const QString kHyphens = QString(35, QLatin1Char('-'));
constexpr int kNamedGroups = 3; // animal groups 0 to 2 show the animal's name

// Totals line of the report: the label, the count through the four-zero pattern, then the amount
// with separators passed through ALINEA_11.
QString countLine(const QString& label, int count, double amount, const Regional& regional) {
    return label + Format(static_cast<double>(count), QStringLiteral("0000"), regional) +
           ALINEA_11(Format(amount, QStringLiteral("###,##0"), regional));
}

} // namespace

// Header row of GRID1: six cells, the last one blank over the plain-amount column that listDay
// fills.
const QStringList kTicketHeader = {QStringLiteral("  TICKET"),  QStringLiteral(" HORA"),
                                   QStringLiteral("  STATUS"),  QStringLiteral("  JUGADA"),
                                   QStringLiteral("   PREMIO"), QString()};
// Header row of the plays grid; the blank third cell heads the animal-name column that showPlays
// fills.
const QStringList kPlayHeader = {QStringLiteral("LOTERIAS"), QStringLiteral("Num."), QString(),
                                 QStringLiteral("MONTO"), QStringLiteral("PREMIO")};

// Parameters go in the order the procedure takes them: the day first, then the user code.
std::vector<odbc::Param> ticketsParams(const QString& day, const QString& WUsuario) {
    return {odbc::Param::text(day), odbc::Param::text(WUsuario)};
}

std::vector<TicketRead> readTickets(Recordset& rs) {
    std::vector<TicketRead> rows;
    // An unopened recordset gives no rows.
    if (!rs.isOpen()) return rows;
    // Each row up to EOF becomes one TicketRead, so the recordset is left at its end;
    // NUMERO_TICKET is read as a 64-bit integer and narrowed to qint32.
    for (; !rs.eof(); rs.moveNext())
        rows.push_back(
            {.NUMERO_TICKET = static_cast<qint32>(rs.field(QStringLiteral("NUMERO_TICKET")).toLongLong()),
             .HORA_JUGADA = rs.field(QStringLiteral("HORA_JUGADA")).toString(),
             .STATUS_TICKET = rs.field(QStringLiteral("STATUS_TICKET")).toInt(),
             .Jugada = rs.field(QStringLiteral("Jugada")).toDouble(),
             .premio = rs.field(QStringLiteral("premio")).toDouble()});
    return rows;
}

Day listDay(const std::vector<TicketRead>& rows, const Regional& regional) {
    Day day;
    // Only a row whose ticket equals the row just before it is skipped, so the rows of one ticket
    // must be adjacent; a ticket whose rows are split is listed and counted again.
    qint64 previous = 99999999;
    for (const TicketRead& row : rows) {
        if (row.NUMERO_TICKET == previous) continue;
        previous = row.NUMERO_TICKET;
        // The six cells are the number, the time, the status name, the stake with separators, the
        // prize, and the stake again as a plain 0000000.00 figure for the last column.
        day.tickets.push_back(
            {Format(static_cast<double>(row.NUMERO_TICKET), QStringLiteral("######"), regional),
             Format(row.HORA_JUGADA, QStringLiteral("00:00"), regional), NOMBRE_STATUS(row.STATUS_TICKET),
             Format(row.Jugada, QStringLiteral("###,##0"), regional),
             Format(row.premio, QStringLiteral("###,##"), regional),
             Format(row.Jugada, QStringLiteral("0000000.00"), regional)});
        // Each ticket counts once in index 1 and once more in 3 when its status is 1, otherwise in
        // 2; index 0 stays zero. Example: a ticket of status 1 staking 500 adds 1 and 500 to slots
        // 1 and 3.
        const int kind = row.STATUS_TICKET == 1 ? 3 : 2;
        for (int index : {1, kind}) {
            ++day.counts[static_cast<size_t>(index)];
            day.amounts[static_cast<size_t>(index)] += row.Jugada;
        }
    }
    return day;
}

qint32 ticketOfRow(const QStringList& row) {
    // The ticket number is the value of the row's first cell; an empty row gives 0.
    return row.isEmpty() ? 0 : static_cast<qint32>(Val(row.front()));
}

QString ticketField(qint32 ticket, const Regional& regional) {
    return Format(static_cast<double>(ticket), QStringLiteral("000000"), regional);
}

QString playsStatement(const QString& day, const QString& WUsuario, qint32 ticket) {
    // Day and user go through SqlText before they are placed between quotes; the ticket comes from
    // QString::number and needs no quotes. NUM and NUM2 are computed by dbo.NewNumAnimal in the
    // statement itself.
    return QStringLiteral("SELECT CODIGO_LOTERIA,numero, SIGNO, GRUPOANIMAL,") +
           QStringLiteral(" dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM, ") +
           QStringLiteral(" dbo.NewNumAnimal(GRUPOANIMAL, SIGNO)NUM2, ") +
           QStringLiteral("   MONTO_JUGADO,MONTO_PREMIO,GRUPOLOT FROM JUGADAS ") +
           QStringLiteral(" WHERE FECHA_JUGADA = '") + SqlText(day) + QStringLiteral("'") +
           QStringLiteral(" AND   CODIGO_USUARIO  = '") + SqlText(WUsuario) + QStringLiteral("'") +
           QStringLiteral(" AND   NUMERO_TICKET  = ") + QString::number(ticket) +
           QStringLiteral("  order by secuencia_jugada");
}

std::vector<PlayRead> readPlays(Recordset& rs) {
    std::vector<PlayRead> plays;
    // An unopened recordset gives no plays; otherwise every row up to EOF is read, as in
    // readTickets.
    if (!rs.isOpen()) return plays;
    for (; !rs.eof(); rs.moveNext())
        plays.push_back({.CODIGO_LOTERIA = rs.field(QStringLiteral("CODIGO_LOTERIA")).toString(),
                         .numero = rs.field(QStringLiteral("numero")).toString(),
                         .grupoanimal = rs.field(QStringLiteral("grupoanimal")).toInt(),
                         .num = rs.field(QStringLiteral("num")).toInt(),
                         .MONTO_jugado = rs.field(QStringLiteral("MONTO_jugado")).toDouble(),
                         .MONTO_PREMIO = rs.field(QStringLiteral("MONTO_PREMIO")).toDouble()});
    return plays;
}

Plays showPlays(const std::vector<PlayRead>& plays, const Catalog& catalog, const Regional& regional) {
    Plays shown;
    // Built once for the call and asked for the lottery cell of every play.
    LotteryRuns runs(catalog);
    double staked = 0, prizes = 0;
    for (const PlayRead& play : plays) {
        // Groups 0 to 2 get the animal name from the catalog; any other group leaves the cell
        // blank.
        const QString name =
            play.grupoanimal < kNamedGroups ? catalog.animalCell(play.grupoanimal, play.num, 1) : QString();
        shown.grid.push_back({runs.cell(play.CODIGO_LOTERIA), play.numero, name,
                              Format(play.MONTO_jugado, QStringLiteral("##,##0"), regional),
                              Format(play.MONTO_PREMIO, QStringLiteral("##,##0"), regional)});
        // Stakes and prizes are summed as doubles and formatted only once, at the end, for Text3
        // and Text4.
        staked += play.MONTO_jugado;
        prizes += play.MONTO_PREMIO;
    }
    shown.Text3 = Format(staked, QStringLiteral("##,###,##0"), regional);
    shown.Text4 = Format(prizes, QStringLiteral("##,###,##0"), regional);
    return shown;
}

ReportLine IMPRIME_LINEA(const QString& text, int WMargen) {
    // Trimming runs before each '$' becomes a blank, so a '$' at either end survives as a space
    // that the trim does not remove.
    QString line = Trim(text);
    line.replace(QLatin1Char('$'), QLatin1Char(' '));
    // The column is margin + trunc((38 - length) / 2). Example: margin 2 and the 18-character
    // CENTRO DE APUESTAS give 2 + 10 = 12. Text longer than 38 characters lowers the column, and
    // anything below 1 is raised to 1.
    const int column = WMargen + static_cast<int>(std::trunc((kReportWidth - line.size()) / 2.0));
    return {line, std::max(column, 1)};
}

std::vector<ReportLine> ticketReport(const Day& day, const ReportFacts& facts, const Regional& regional) {
    std::vector<ReportLine> report;
    const auto print = [&](const QString& text) { report.push_back(IMPRIME_LINEA(text, facts.WMargen)); };
    print(Format(facts.now, QString(), regional));
    print(QStringLiteral("CENTRO DE APUESTAS"));
    print(QString());
    print(QStringLiteral("CAJA =  ") +
          Format(static_cast<double>(facts.WCaja), QStringLiteral("00"), regional));
    print(kHyphens);
    print(QStringLiteral("Reporte de Tickets Emitidos"));
    print(QStringLiteral("DEL: ") + facts.pickedDate);
    print(kHyphens);

    // Sorting a copy leaves listed_ in listing order, which the window's first-ticket selection
    // follows; stable_sort keeps rows with equal numbers in their listed order.
    std::vector<QStringList> tickets = day.tickets;
    std::stable_sort(tickets.begin(), tickets.end(), [](const QStringList& a, const QStringList& b) {
        return ticketOfRow(a) < ticketOfRow(b);
    });
    // Ticket and time are trimmed and joined by two blanks, then status and amount follow through
    // ALINEA_11; the header row uses the same layout, with JUGADA in the amount place.
    const auto row = [](const QStringList& cells, const QString& amount) {
        return ALINEA_11(cells.value(0)).trimmed() + QStringLiteral("  ") +
               ALINEA_11(cells.value(1)).trimmed() + ALINEA_11(cells.value(2)) + ALINEA_11(amount);
    };
    print(row(kTicketHeader, kTicketHeader.value(3)));
    print(kHyphens);
    for (const QStringList& ticket : tickets)
        print(row(ticket, Format(ticket.value(3), QStringLiteral("###,##0.00"), regional)));

    print(kHyphens);
    // Slots 1 to 3 of listDay's counts: every ticket, tickets in play, cancelled tickets.
    print(countLine(QStringLiteral("Tickets Jugados  = "), day.counts[1], day.amounts[1], regional));
    print(countLine(QStringLiteral("Tickets en Juego = "), day.counts[2], day.amounts[2], regional));
    print(countLine(QStringLiteral("Tickets Anulados = "), day.counts[3], day.amounts[3], regional));
    print(kHyphens);
    return report;
}

QStringList fileLines(const std::vector<ReportLine>& report, int WFooter) {
    QStringList lines;
    for (const ReportLine& line : report)
        lines << QString(line.column - 1, QLatin1Char(' ')) + line.text;
    // A WFooter of zero or less adds no feed lines.
    for (int i = 0; i < WFooter; ++i)
        lines << QString();
    return lines;
}

ReportChannel reportChannel(const QString& WPuerto, const std::vector<ReportLine>& report, int WFooter) {
    const PrintChannel channel = choosePrintChannel(WPuerto);
    // For the system printer nothing is rendered here; the window prints the lines itself.
    if (channel.kind == PrintChannel::Kind::SystemPrinter) return {true, {}, {}};
    // Any other port gets the lines as fileLines lays them out, passed through textChannelBytes
    // and read back as Latin-1 text.
    return {false, channel.target, QString::fromLatin1(textChannelBytes(fileLines(report, WFooter)))};
}

} // namespace zentavo::query
