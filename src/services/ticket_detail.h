#pragma once
// The full detail of one ticket (window A31_TICKET): the call that reads it and what the window
// shows of its three answers.
//
// The window that opens the detail writes the selection first (TerminalState::WDetalle):
//   terminal.state.WDetalle = {.fecha = "20260305", .ticket = 1234, .caja = 2};
//   terminal.openWindow("A31_TICKET");
// A report that knows no cash desk leaves `caja` as the last opening left it (0 before any).

#include "catalog/catalog.h"
#include "connection/formats.h"
#include "connection/gateway_recordset.h"
#include "connection/odbc.h"
#include "connection/terminal_state.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zentavo::detail {

inline const QString kDetailProcedure = QStringLiteral("RULETAS_SELECT_TICKET_0426");
std::vector<odbc::Param> detailParams(const TicketDetailSelection& selection, const QString& WUsuario);

// The catalog index of the sign of a play that names two animals: "0 " is 37, "00" is 38,
// anything else its value.
int signIndex(const QString& signo);

struct PlayRead {
    QString CODIGO_LOTERIA;
    int grupoanimal = 0;
    QString numero;
    int num = 0;
    QString signo;
    double MONTO_jugado = 0;
    double MONTO_PREMIO = 0;
    int STATUS_TICKET = 0;
    QString HORA_JUGADA;
};

// The three answers of the call.
struct TicketRead {
    int WRows = 0;
    QString FHP, hS, USUARIO, maquina;
    std::vector<PlayRead> plays;
};
TicketRead readTicket(Recordset& rs);

extern const QStringList kGridCaptions;

// What the window shows of a ticket that exists.
struct Shown {
    QString Text1_2;               // time
    QString Text1_5;               // status name
    QString Text1_3;               // staked total
    QString Text1_4;               // prize total
    QString Label2_8;              // stamp of the payment or cancellation, or empty
    QString Label2_9;              // its title, or empty
    QString Label2_10;             // operator line
    std::vector<QStringList> grid; // 6 cells a row
};
Shown show(const TicketRead& ticket, const Catalog& catalog, const Regional& regional);

// The fixed fields of the window, from the terminal state and the selection.
QString agencyField(const QString& WUsuario);                 // Text1(8)
QString deskField(const QString& WUsuario);                   // Text1(7)
QString ticketField(qint32 ticket, const Regional& regional); // Text1(0)

inline const QString kNotFound = QStringLiteral("ERROR: TICKET NO EXISTE ");
inline const QString kReadFailed = QStringLiteral("ERROR: NO SE PUDO CONSULTAR EL TICKET");

} // namespace zentavo::detail
