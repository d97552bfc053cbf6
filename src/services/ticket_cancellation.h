#pragma once
// Cancelling a ticket of today (window A05_ANULA): the field check, the lookup and listing
// statements, the checks on the lookup in their order, the listing grid and the cancellation call.

#include "catalog/catalog.h"
#include "connection/formats.h"
#include "connection/gateway_recordset.h"
#include "connection/odbc.h"
#include "platform/message_boxes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentavo::cancellation {

// Enter in the ticket field: the refusal, if any, of the trimmed text.
std::optional<QString> checkTicketField(const QString& text);
// The integer part of the trimmed field; empty when the field is refused.
std::optional<qint32> ticketNumber(const QString& text);

// The minute of the day of a clock reading: 60 x hours + minutes.
int minuteOfDay(int hour, int minute);

QString lookupStatement(const QString& today, const QString& WUsuario, qint32 ticket);
QString listingStatement(const QString& WUsuario, qint32 ticket);

// One row of the lookup (one per lottery of the ticket).
struct LotteryRead {
    QString FECHA_JUGADA;
    int STATUS_TICKET = 0;
    QString HORA_JUGADA;
    int CIERRE = 0;
};
std::vector<LotteryRead> readLookup(Recordset& rs);

enum class Verdict {
    NotFound,         // stays open
    NotToday,         // closed
    AlreadyCancelled, // closed
    TimeOver,         // closed
    LotteryClosed,    // the program ends
    List,             // the plays are listed and the command offered
};

struct Check {
    Verdict verdict = Verdict::NotFound;
    std::optional<Message> message;
};

// Checks 2 to 6. `activationMinute` is the server clock read when the window was activated.
Check evaluate(const std::vector<LotteryRead>& rows, const QString& today, int activationMinute,
               qint16 WMinutosAnulacion);

// One play of the listing.
struct PlayRead {
    QString FECHA_JUGADA;
    QString HORA_JUGADA;
    QString CODIGO_LOTERIA;
    int grupoanimal = 0;
    int num = 0;
    double MONTO_jugado = 0;
};
std::vector<PlayRead> readListing(Recordset& rs);

extern const QStringList kGridHeader;

struct Listing {
    QString Text2, Text3, Text4;
    std::vector<QStringList> grid; // 4 cells a row
    double staked = 0;             // what Text4 shows
};
Listing list(const std::vector<PlayRead>& plays, const Catalog& catalog, const Regional& regional);

inline const QString kCancelProcedure = QStringLiteral("RULETAS_ANULAR_TICKET");
std::vector<odbc::Param> cancelParams(const QString& WUsuario, qint32 ticket);

// The sale screen's status line after a cancellation.
QString cancelledStatusLine(qint32 ticket);

inline const QString kLookupFailed = QStringLiteral("ERROR : NO SE PUDO CONSULTAR EL TICKET");
inline const QString kCancelFailed = QStringLiteral("ERROR : EL TICKET NO FUE ANULADO");

} // namespace zentavo::cancellation
