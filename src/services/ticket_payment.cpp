/*
 * Handles paying a prized ticket. The ticket and serial fields are checked, the lookup statement
 * reads every play of the ticket for the desk user, and evaluate checks the serial, builds the
 * prize grid and totals, and picks one verdict. The parameters of the unprized-lotteries check and
 * its refusal text, the payment call's parameters and the sale screen's status line complete the
 * set.
 */
#include "services/ticket_payment.h"

#include "connection/dates.h"
#include "connection/sql_text.h"
#include "services/service_common.h"

#include <QDate>

namespace zentavo::payment {

namespace {

const QString kAmount = QStringLiteral("#####,##0.00");
constexpr int kAnimalPairGroup = 5; // plays naming two animals: the number and the sign

// Unlike the detail window, every row names its lottery. The second animal comes from the server's
// NUM2 rather than signIndex, amounts are formatted without the regional setting, and the sixth
// cell carries SECUENCIA_JUGADA.
QStringList gridRow(const PlayRead& play, const Catalog& catalog) {
    QString number = play.numero;
    QString name = catalog.animalCell(play.grupoanimal, play.num, 1);
    if (play.grupoanimal == kAnimalPairGroup) {
        number += QLatin1Char('-') + play.signo;
        name = name.trimmed() + QLatin1Char('-') + catalog.animalCell(play.grupoanimal, play.NUM2, 1);
    }
    return {catalog.NOMBRE_LOTERIA(play.CODIGO_LOTERIA).name,
            number,
            name,
            Format(play.MONTO_jugado, kAmount),
            Format(play.MONTO_PREMIO, kAmount),
            play.SECUENCIA_JUGADA};
}

} // namespace

const QStringList kGridHeader = {QStringLiteral("  LOTERIA"), QStringLiteral("  NUMERO"),
                                 QStringLiteral("  JUGADA"),  QStringLiteral("  MONTO"),
                                 QStringLiteral("  PREMIO"),  QString()};

// The text is not trimmed here, so only a truly empty field gets the first message; a field of
// blanks goes on to typedInteger.
std::optional<QString> checkTicketField(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("INDIQUE NUMERO DE TICKET");
    if (!typedInteger(text)) return QStringLiteral("NUMERO DE TICKET NO ES VALIDO");
    return std::nullopt;
}

std::optional<QString> checkSerialField(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("INDIQUE NUMERO DE SERIAL");
    if (!typedInteger(text)) return QStringLiteral("NUMERO DE SERIAL NO ES VALIDO");
    return std::nullopt;
}

// A blank field gives ticket 0 rather than no value; other text gives its integer part when it
// fits 32 bits.
std::optional<qint32> ticketNumber(const QString& text5) {
    const QString trimmed = Trim(text5);
    if (trimmed.isEmpty()) return 0;
    return typedInteger(trimmed);
}

// There is no date filter: every play of the ticket for this desk user is read, whatever day it
// was sold. NUM and NUM2 are the values animalCell later looks up for the number and the sign.
QString lookupStatement(const QString& deskUser, qint32 ticket) {
    return QStringLiteral(" SELECT FECHA_JUGADA, HORA_JUGADA,NUMERO_TICKET,CODIGO_LOTERIA, ") +
           QStringLiteral("        NUMERO, SIGNO, MONTO_JUGADO, MONTO_PREMIO,  FECHA_HORA_PAGO       ") +
           QStringLiteral("      ,SECUENCIA_JUGADA, STATUS_TICKET, GRUPOANIMAL,") +
           QStringLiteral("      NUMERO_SERIAL, rif_cliente ,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM") +
           QStringLiteral("      ,dbo.NewNumAnimal(GRUPOANIMAL, signo)NUM2") +
           QStringLiteral(" FROM JUGADAS   ") + QStringLiteral(" WHERE CODIGO_USUARIO  = '") +
           SqlText(deskUser) + QStringLiteral("'") + QStringLiteral(" AND   NUMERO_TICKET  = ") +
           QString::number(ticket);
}

std::vector<PlayRead> readPlays(Recordset& rs) {
    std::vector<PlayRead> plays;
    if (!rs.isOpen()) return plays;
    for (; !rs.eof(); rs.moveNext()) {
        const auto f = [&rs](const char* name) -> const DbValue& { return rs.field(QLatin1String(name)); };
        plays.push_back({.FECHA_JUGADA = f("FECHA_JUGADA").toString(),
                         .numero_serial = f("numero_serial").toDouble(),
                         .HORA_JUGADA = f("HORA_JUGADA").toString(),
                         .MONTO_PREMIO = f("MONTO_PREMIO").toDouble(),
                         .CODIGO_LOTERIA = f("CODIGO_LOTERIA").toString(),
                         .numero = f("numero").toString(),
                         .grupoanimal = f("grupoanimal").toInt(),
                         .num = f("num").toInt(),
                         .signo = f("signo").toString(),
                         .NUM2 = f("NUM2").toInt(),
                         .MONTO_jugado = f("MONTO_jugado").toDouble(),
                         .SECUENCIA_JUGADA = f("SECUENCIA_JUGADA").toString(),
                         .FECHA_HORA_PAGO = f("FECHA_HORA_PAGO").toString(),
                         .STATUS_TICKET = f("STATUS_TICKET").toInt()});
    }
    return plays;
}

// An empty result leaves the verdict at Lookup's default, with the not-found message. ticketDate
// is taken before the serial test, so it is known even on a mismatch.
Lookup evaluate(const std::vector<PlayRead>& plays, const LookupContext& context) {
    Lookup result;
    if (plays.empty()) {
        result.message = withIcon(QStringLiteral("ERROR: TICKET NO EXISTE "), MessageIcon::Critical);
        return result;
    }
    const PlayRead& first = plays.front();
    result.ticketDate = first.FECHA_JUGADA;
    // The serial is compared with the first play only; a blank or non-numeric serial gives no
    // value and counts as a mismatch.
    const std::optional<qint32> serial = typedInteger(Trim(context.typedSerial));
    if (!serial || first.numero_serial != *serial) {
        result.verdict = Verdict::SerialMismatch;
        result.message = withIcon(QStringLiteral("ERROR: SERIAL NO CORRESPONDE CON EL NUMERO DEL TICKET "),
                                  MessageIcon::Critical);
        return result;
    }

    result.Text2 = FECHA_DMA(result.ticketDate);
    result.Text3 = Format(first.HORA_JUGADA, QStringLiteral("##:##"), context.regional);
    double prizes = 0;
    for (const PlayRead& play : plays) {
        // Only plays with a prize enter the grid and the total; the payment stamp kept is that of
        // the last prized play that has one.
        if (play.MONTO_PREMIO <= 0) continue;
        result.grid.push_back(gridRow(play, context.catalog));
        prizes += play.MONTO_PREMIO;
        if (!play.FECHA_HORA_PAGO.isEmpty()) result.paymentStamp = play.FECHA_HORA_PAGO;
    }
    // Tax is fixed at 0, so Text10 and netPrize equal the prize total.
    const double tax = 0;
    result.Text4 = Format(prizes, kAmount, context.regional);
    result.Text9 = Format(tax, QStringLiteral("###,###,##0.00"), context.regional);
    result.Text10 = Format(prizes - tax, kAmount, context.regional);
    result.netPrize = prizes - tax;

    // The two dates come in different text forms. If either fails to parse, QDate::daysTo returns
    // 0, so the ticket is never judged expired.
    const QDate sold = QDate::fromString(result.ticketDate, QStringLiteral("yyyyMMdd"));
    const QDate today = QDate::fromString(context.WFechaServ, QStringLiteral("dd/MM/yyyy"));
    // The order decides which message shows: a cancelled ticket is reported even without prizes,
    // no prizes is reported before expiry, and expiry before already paid. With WDiasCaducacion 3,
    // a ticket sold 4 days earlier is expired; one sold 3 days earlier is not.
    if (first.STATUS_TICKET == 1) {
        result.verdict = Verdict::Cancelled;
        result.message = withIcon(QStringLiteral("ATENCION : EL TICKET ESTA ANULADO"), MessageIcon::Warning);
    } else if (result.grid.empty()) {
        result.verdict = Verdict::NoPrizes;
        result.message = withIcon(QStringLiteral("ATENCION : EL TICKET NO TIENE JUGADAS PREMIADAS"),
                                  MessageIcon::Question);
    } else if (sold.daysTo(today) > context.WDiasCaducacion) {
        result.verdict = Verdict::Expired;
        result.message = withIcon(QStringLiteral("ATENCION : EL TICKET ESTA VENCIDO"), MessageIcon::Critical);
    } else if (first.STATUS_TICKET == 3) {
        result.verdict = Verdict::AlreadyPaid;
        result.message =
            withIcon(QStringLiteral("ATENCION : EL TICKET FUE PAGADO EL = ") + result.paymentStamp,
                     MessageIcon::Warning);
    } else {
        result.verdict = Verdict::CheckUnprized;
    }
    return result;
}

std::vector<odbc::Param> unprizedParams(const QString& WUsuario, qint32 ticket, const QString& ticketDate) {
    return {odbc::Param::text(Trim(WUsuario)), odbc::Param::integer(ticket),
            odbc::Param::text(Trim(ticketDate))};
}

// Only sw equal to 1 refuses; any other value gives no refusal.
std::optional<Message> unprizedRefusal(int sw) {
    if (sw != 1) return std::nullopt;
    return withIcon(QStringLiteral("ATENCION : TICKET NO PUEDE SER PAGADO POR EL SISTEMA") + QChar(13) +
                        QStringLiteral(" -TIENE LOTERIAS SIN PREMIAR----------------"),
                    MessageIcon::Warning);
}

// The paying desk is sent as two digits, so 3 becomes "03"; the selling desk text is passed
// unchanged.
std::vector<odbc::Param> payParams(const QString& deskUser, qint32 ticket, const QString& ticketDate,
                                   qint16 ownDesk, const QString& sellingDesk) {
    return {odbc::Param::text(deskUser), odbc::Param::integer(ticket), odbc::Param::text(ticketDate),
            odbc::Param::text(Format(static_cast<double>(ownDesk), QStringLiteral("00"))),
            odbc::Param::text(sellingDesk)};
}

// For ticket 1234 this gives "  Ticket  1234  Pagado", with two spaces after Ticket.
QString paidStatusLine(qint32 ticket) {
    return QStringLiteral("  Ticket  ") + QString::number(ticket) + QStringLiteral("  Pagado");
}

} // namespace zentavo::payment
