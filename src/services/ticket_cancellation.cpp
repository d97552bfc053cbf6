/*
 * Handles cancelling a ticket of today. The typed ticket is checked, the lookup statement reads
 * its rows, and evaluate judges them. Only on Verdict::List are the plays read and turned into the
 * listing grid and total. The cancellation itself goes to kCancelProcedure with cancelParams, and
 * cancelledStatusLine gives the sale screen's text afterwards.
 */
#include "services/ticket_cancellation.h"

#include "connection/dates.h"
#include "connection/sql_text.h"
#include "services/service_common.h"

namespace zentavo::cancellation {

namespace {

const QString kAmount = QStringLiteral("#####,##0.00");

// Val's result is cut to an int toward zero; it is used on the hour and minute digits of
// HORA_JUGADA.
int wholeValue(const QString& text) {
    return static_cast<int>(Val(text));
}

} // namespace

const QStringList kGridHeader = {QStringLiteral("  LOTERIA"), QStringLiteral("  JUGADA"), QString(),
                                 QStringLiteral("  MONTO")};

std::optional<QString> checkTicketField(const QString& text) {
    const QString trimmed = Trim(text);
    if (trimmed.isEmpty()) return QStringLiteral("INDIQUE NUMERO DE TICKET");
    if (!typedInteger(trimmed)) return QStringLiteral("NUMERO DE TICKET ERRADO");
    return std::nullopt;
}

// Goes through checkTicketField, so a number is given exactly when the field is accepted.
std::optional<qint32> ticketNumber(const QString& text) {
    if (checkTicketField(text)) return std::nullopt;
    return typedInteger(Trim(text));
}

int minuteOfDay(int hour, int minute) {
    return 60 * hour + minute;
}

// Restricted to today's date, the user and the ticket; DISTINCT over these columns collapses the
// plays into one row per distinct lottery and stamp, each carrying its dbo.CIERRE value.
QString lookupStatement(const QString& today, const QString& WUsuario, qint32 ticket) {
    return QStringLiteral("SELECT DISTINCT ") +
           QStringLiteral(" Numero_ticket, codigo_loteria, fecha_jugada, ") +
           QStringLiteral(" hora_jugada, status_ticket, codigo_USUARIO,dbo.CIERRE(codigo_loteria) CIERRE") +
           QStringLiteral("  from jugadas ") + QStringLiteral(" WHERE FECHA_JUGADA = '") + SqlText(today) +
           QStringLiteral("'") + QStringLiteral("  AND CODIGO_USUARIO =  '") + SqlText(WUsuario) +
           QStringLiteral("'") + QStringLiteral(" AND   Numero_Ticket = ") + QString::number(ticket);
}

// There is no date filter. Ordering by GRUPO_LOTERIA and then CODIGO_LOTERIA keeps the plays of a
// lottery together, which LotteryRuns needs to show each name once.
QString listingStatement(const QString& WUsuario, qint32 ticket) {
    return QStringLiteral("SELECT CODIGO_LOTERIA, NUMERO, MONTO_JUGADO,GRUPOANIMAL,") +
           QStringLiteral("  fecha_jugada, hora_jugada,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM") +
           QStringLiteral("   FROM JUGADAS ") + QStringLiteral(" where CODIGO_USUARIO =  '") +
           SqlText(WUsuario) + QStringLiteral("'") + QStringLiteral(" AND   Numero_Ticket = ") +
           QString::number(ticket) + QStringLiteral("  order by GRUPO_LOTERIA, CODIGO_LOTERIA");
}

// A recordset that is not open gives no rows, which evaluate reports as NotFound.
std::vector<LotteryRead> readLookup(Recordset& rs) {
    std::vector<LotteryRead> rows;
    if (!rs.isOpen()) return rows;
    for (; !rs.eof(); rs.moveNext())
        rows.push_back({.FECHA_JUGADA = rs.field(QStringLiteral("FECHA_JUGADA")).toString(),
                        .STATUS_TICKET = rs.field(QStringLiteral("STATUS_TICKET")).toInt(),
                        .HORA_JUGADA = rs.field(QStringLiteral("HORA_JUGADA")).toString(),
                        .CIERRE = rs.field(QStringLiteral("CIERRE")).toInt()});
    return rows;
}

// The checks run in a fixed order and the first one that fails decides. Date, status and sale time
// come from the first row only; closure comes from every row.
Check evaluate(const std::vector<LotteryRead>& rows, const QString& today, int activationMinute,
               qint16 WMinutosAnulacion) {
    if (rows.empty())
        return {Verdict::NotFound,
                withIcon(QStringLiteral("ERROR : TICKET NO EXISTE... "), MessageIcon::Critical)};
    const LotteryRead& first = rows.front();
    if (first.FECHA_JUGADA != today)
        return {Verdict::NotToday,
                withIcon(QStringLiteral("ERROR : EL TICKET NO SE PUEDE ANULAR ... NO ES DE HOY"),
                         MessageIcon::Critical)};
    if (first.STATUS_TICKET == 1)
        return {Verdict::AlreadyCancelled,
                withIcon(QStringLiteral("ATENCION : EL TICKET YA ESTA ANULADO"), MessageIcon::Warning)};
    // HORA_JUGADA is read as HHMM: characters 1–2 are hours and 3–4 are minutes, so "1435" gives
    // 14 × 60 + 35 = 875.
    const int saleMinute =
        minuteOfDay(wholeValue(Mid(first.HORA_JUGADA, 1, 2)), wholeValue(Mid(first.HORA_JUGADA, 3, 2)));
    // Elapsed time is measured up to the activation clock, not the present. With a limit of 10 and
    // a sale at 875, activation at 885 gives 10 <= 10 and is refused; activation at 884 passes.
    if (WMinutosAnulacion <= activationMinute - saleMinute)
        return {
            Verdict::TimeOver,
            withIcon(QStringLiteral("ERROR : EL TICKET NO SE PUEDE ANULAR ... VENCIO EL TIEMPO DE ANULACION"),
                     MessageIcon::Critical)};
    // With CIERRE values of 0 or 1, one closed lottery blocks the whole ticket.
    int closed = 0;
    for (const LotteryRead& row : rows)
        closed += row.CIERRE;
    if (closed > 0)
        return {Verdict::LotteryClosed,
                withIcon(QStringLiteral("...TICKET NO ANULABLE....LOTERIAS CERRADAS ROLO,E,VIVO"),
                         MessageIcon::Critical)};
    return {Verdict::List, std::nullopt};
}

std::vector<PlayRead> readListing(Recordset& rs) {
    std::vector<PlayRead> plays;
    if (!rs.isOpen()) return plays;
    for (; !rs.eof(); rs.moveNext())
        plays.push_back({.FECHA_JUGADA = rs.field(QStringLiteral("FECHA_JUGADA")).toString(),
                         .HORA_JUGADA = rs.field(QStringLiteral("HORA_JUGADA")).toString(),
                         .CODIGO_LOTERIA = rs.field(QStringLiteral("CODIGO_LOTERIA")).toString(),
                         .grupoanimal = rs.field(QStringLiteral("grupoanimal")).toInt(),
                         .num = rs.field(QStringLiteral("num")).toInt(),
                         .MONTO_jugado = rs.field(QStringLiteral("MONTO_jugado")).toDouble()});
    return plays;
}

// No plays give an empty listing with staked 0. Date and time come from the first play, the third
// column stays blank, and the total sums the unformatted amounts.
Listing list(const std::vector<PlayRead>& plays, const Catalog& catalog, const Regional& regional) {
    Listing result;
    if (plays.empty()) return result;
    result.Text2 = FECHA_DMA(plays.front().FECHA_JUGADA);
    result.Text3 = Format(plays.front().HORA_JUGADA, QStringLiteral("00:00"), regional);
    LotteryRuns runs(catalog);
    double staked = 0;
    for (const PlayRead& play : plays) {
        result.grid.push_back({runs.cell(play.CODIGO_LOTERIA),
                               catalog.animalCell(play.grupoanimal, play.num, 1), QString(),
                               Format(play.MONTO_jugado, kAmount, regional)});
        staked += play.MONTO_jugado;
    }
    result.Text4 = Format(staked, kAmount, regional);
    result.staked = staked;
    return result;
}

std::vector<odbc::Param> cancelParams(const QString& WUsuario, qint32 ticket) {
    return {odbc::Param::text(WUsuario), odbc::Param::integer(ticket)};
}

// For ticket 1234 this gives "  Ticket 1234  Anulado".
QString cancelledStatusLine(qint32 ticket) {
    return QStringLiteral("  Ticket ") + QString::number(ticket) + QStringLiteral("  Anulado");
}

} // namespace zentavo::cancellation
