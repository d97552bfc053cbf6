/*
 * Reads and displays the detail of one ticket. detailParams feeds kDetailProcedure, and readTicket
 * walks its three result sets in turn: the row count, the payment or cancellation stamp with
 * operator data, then the plays. show turns them into the window's fields, grid and totals. The
 * agency, desk and ticket fields are formatted separately from WUsuario and the selection.
 */
#include "services/ticket_detail.h"

#include "connection/status_names.h"
#include "services/service_common.h"

namespace zentavo::detail {

namespace {

const QString kAmount = QStringLiteral("###,##0.00");
constexpr int kAnimalPairGroup = 5;

// Status 1 titles the stamp as a cancellation, 0 as an attention line, and every other status as a
// payment.
QString stampTitle(int status) {
    switch (status) {
    case 1:
        return QStringLiteral("Fecha/Hora Anulación");
    case 0:
        return QStringLiteral("----ATENCION-----");
    default:
        return QStringLiteral("Fecha y Hora de pago");
    }
}

} // namespace

const QStringList kGridCaptions = {QStringLiteral("Loterias"), QStringLiteral("Num"),
                                   QStringLiteral("Jugada"),   QStringLiteral("Monto"),
                                   QStringLiteral("Premio"),   QString()};

// The parameter order is date, user, desk, ticket; a desk of 2 is sent as "02".
std::vector<odbc::Param> detailParams(const TicketDetailSelection& selection, const QString& WUsuario) {
    return {odbc::Param::text(selection.fecha), odbc::Param::text(WUsuario),
            odbc::Param::text(Format(static_cast<double>(selection.caja), QStringLiteral("00"))),
            odbc::Param::integer(selection.ticket)};
}

// The trailing space in "0 " matters: it and "00" get fixed indices, while any other text, such as
// "12", goes through Val.
int signIndex(const QString& signo) {
    if (signo == QLatin1String("0 ")) return 37;
    if (signo == QLatin1String("00")) return 38;
    return static_cast<int>(Val(signo));
}

// Each result set is read only if the one before it was available. A WRows of 0, or a missing
// later set, returns what was read so far, and plays stays empty in those cases.
TicketRead readTicket(Recordset& rs) {
    TicketRead ticket;
    if (!rs.isOpen() || rs.eof()) return ticket;
    ticket.WRows = rs.field(QStringLiteral("WRows")).toInt();
    if (ticket.WRows == 0) return ticket;
    if (!rs.nextRecordset()) return ticket;
    if (!rs.eof()) {
        ticket.FHP = rs.field(QStringLiteral("FHP")).toString();
        ticket.hS = rs.field(QStringLiteral("hS")).toString();
        ticket.USUARIO = rs.field(QStringLiteral("USUARIO")).toString();
        ticket.maquina = rs.field(QStringLiteral("maquina")).toString();
    }
    if (!rs.nextRecordset()) return ticket;
    for (; !rs.eof(); rs.moveNext())
        ticket.plays.push_back({.CODIGO_LOTERIA = rs.field(QStringLiteral("CODIGO_LOTERIA")).toString(),
                                .grupoanimal = rs.field(QStringLiteral("grupoanimal")).toInt(),
                                .numero = rs.field(QStringLiteral("numero")).toString(),
                                .num = rs.field(QStringLiteral("num")).toInt(),
                                .signo = rs.field(QStringLiteral("signo")).toString(),
                                .MONTO_jugado = rs.field(QStringLiteral("MONTO_jugado")).toDouble(),
                                .MONTO_PREMIO = rs.field(QStringLiteral("MONTO_PREMIO")).toDouble(),
                                .STATUS_TICKET = rs.field(QStringLiteral("STATUS_TICKET")).toInt(),
                                .HORA_JUGADA = rs.field(QStringLiteral("HORA_JUGADA")).toString()});
    return ticket;
}

Shown show(const TicketRead& ticket, const Catalog& catalog, const Regional& regional) {
    Shown shown;
    shown.Label2_10 = Trim(ticket.hS) + QStringLiteral("   ") + Trim(ticket.USUARIO) + QStringLiteral("   ") +
                      Trim(ticket.maquina);
    double staked = 0, prizes = 0;
    if (!ticket.plays.empty()) {
        shown.Text1_2 = Format(ticket.plays.front().HORA_JUGADA, QStringLiteral("00:00"), regional);
        shown.Text1_5 = NOMBRE_STATUS(ticket.plays.front().STATUS_TICKET);
    }
    LotteryRuns runs(catalog);
    for (const PlayRead& play : ticket.plays) {
        QString number = play.numero;
        QString name = catalog.animalCell(play.grupoanimal, play.num, 1);
        // A group-5 play shows "numero-signo" and two trimmed names joined by a dash; the second
        // name is looked up in group 5 at signIndex.
        if (play.grupoanimal == kAnimalPairGroup) {
            number += QLatin1Char('-') + play.signo;
            name = name.trimmed() + QLatin1Char('-') +
                   catalog.animalCell(kAnimalPairGroup, signIndex(play.signo), 1);
        }
        shown.grid.push_back({runs.cell(play.CODIGO_LOTERIA), number, name,
                              Format(play.MONTO_jugado, kAmount, regional),
                              Format(play.MONTO_PREMIO, kAmount, regional), QString()});
        // These are set inside the loop, so a ticket with no plays shows no stamp even when FHP
        // has one, and the title follows the status of the last play.
        if (!Trim(ticket.FHP).isEmpty()) {
            shown.Label2_8 = ticket.FHP;
            shown.Label2_9 = stampTitle(play.STATUS_TICKET);
        }
        staked += play.MONTO_jugado;
        prizes += play.MONTO_PREMIO;
    }
    // The totals sum the raw amounts, not the formatted texts.
    shown.Text1_3 = Format(staked, kAmount, regional);
    shown.Text1_4 = Format(prizes, kAmount, regional);
    return shown;
}

QString agencyField(const QString& WUsuario) {
    return Mid(WUsuario, 1, 6);
}

QString deskField(const QString& WUsuario) {
    // Characters 7–8 of WUsuario, formatted "00".
    return Format(Mid(WUsuario, 7, 2), QStringLiteral("00"));
}

// Padded to eight digits: ticket 1234 shows as "00001234".
QString ticketField(qint32 ticket, const Regional& regional) {
    return Format(static_cast<double>(ticket), QStringLiteral("00000000"), regional);
}

} // namespace zentavo::detail
