#pragma once
// Paying a winning ticket (window A04_PAGA): the field checks, the lookup statement, the checks
// on the plays read, in their order, and the payment call. The window shows what these return.

#include "catalog/catalog.h"
#include "connection/formats.h"
#include "connection/gateway_recordset.h"
#include "connection/odbc.h"
#include "platform/message_boxes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentavo::payment {

// Enter in the ticket field (Text5) and in the serial field (Text1): the refusal, if any.
std::optional<QString> checkTicketField(const QString& text);
std::optional<QString> checkSerialField(const QString& text);

// The ticket number of a confirmed serial: a blank field is ticket 0; empty when the field is
// not a number or its integer part does not fit a 32-bit integer.
std::optional<qint32> ticketNumber(const QString& text5);

// The statement that reads the ticket's plays (through RulTk02_Query_01).
QString lookupStatement(const QString& deskUser, qint32 ticket);

// One play of the lookup, read by column name.
struct PlayRead {
    QString FECHA_JUGADA;
    double numero_serial = 0;
    QString HORA_JUGADA;
    double MONTO_PREMIO = 0;
    QString CODIGO_LOTERIA;
    QString numero;
    int grupoanimal = 0;
    int num = 0;
    QString signo;
    int NUM2 = 0;
    double MONTO_jugado = 0;
    QString SECUENCIA_JUGADA;
    QString FECHA_HORA_PAGO;
    int STATUS_TICKET = 0;
};
std::vector<PlayRead> readPlays(Recordset& rs);

// The grid of prized plays: header row texts, widths (twips) and alignments.
extern const QStringList kGridHeader;

// What the checks decide, in the order they run.
enum class Verdict {
    NotFound,       // stays open, focus to the ticket field
    SerialMismatch, // stays open, focus to the serial field
    Cancelled,      // cleared and closed
    NoPrizes,       // cleared and closed
    Expired,        // cleared and closed
    AlreadyPaid,    // closed, fields kept
    CheckUnprized,  // passed so far: MA_CHEQUEA_LOTERIAS_SIN_PREMIAR decides
};

struct Lookup {
    Verdict verdict = Verdict::NotFound;
    std::optional<Message> message; // shown before acting on the verdict
    QString ticketDate;             // FECHA_JUGADA of the first row
    // Filled from the third check on.
    QString Text2, Text3, Text4, Text9, Text10;
    std::vector<QStringList> grid; // one row per prized play, 6 cells
    QString paymentStamp;
    double netPrize = 0; // what Text10 shows
};

struct LookupContext {
    QString typedSerial; // Text1
    QString WFechaServ;  // dd/mm/yyyy
    qint16 WDiasCaducacion = 0;
    const Catalog& catalog;
    const Regional& regional;
};

// Checks 2 to 10 on the plays read.
Lookup evaluate(const std::vector<PlayRead>& plays, const LookupContext& context);

// MA_CHEQUEA_LOTERIAS_SIN_PREMIAR: parameters, and the refusal when SW is 1.
inline const QString kUnprizedProcedure = QStringLiteral("MA_CHEQUEA_LOTERIAS_SIN_PREMIAR");
std::vector<odbc::Param> unprizedParams(const QString& WUsuario, qint32 ticket, const QString& ticketDate);
std::optional<Message> unprizedRefusal(int sw);

// RULETAS_PAGAR_TICKET: the desk user code and the selling desk are those of the lookup.
inline const QString kPayProcedure = QStringLiteral("RULETAS_PAGAR_TICKET");
std::vector<odbc::Param> payParams(const QString& deskUser, qint32 ticket, const QString& ticketDate,
                                   qint16 ownDesk, const QString& sellingDesk);

// The sale screen's status line after a payment.
QString paidStatusLine(qint32 ticket);

// Refusals of a call that failed.
inline const QString kLookupFailed = QStringLiteral("ERROR: NO SE PUDO CONSULTAR EL TICKET");
inline const QString kPaymentFailed = QStringLiteral("ERROR: EL PAGO NO FUE REGISTRADO");

} // namespace zentavo::payment
