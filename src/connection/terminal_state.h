#pragma once
// The terminal state: who is working, where, against which server, and the server's clock.
// Filled by the login, the catalog load and the pings; read everywhere. Empty until login.

#include <QDateTime>
#include <QString>
#include <array>

namespace zentavo {

// The ticket the detail window (A31_TICKET) shows; the window that opens it writes it first.
struct TicketDetailSelection {
    QString fecha;   // yyyymmdd
    qint32 ticket = 0;
    qint16 caja = 0; // kept from the last opening when the opener knows no desk
};

struct TerminalState {
    // Who and where.
    QString WUsuario;          // 8 characters: agency (1-6) + cash desk (7-8)
    QString WAgencia;          // characters 1-6 of WUsuario
    qint16 WCaja = 0;          // cash-desk number ("CAJA" of the parameter load)
    QString WNombreVendedor;   // "vendedor" of the login procedure
    QString WVersion;          // the program's version ("25.08.03")
    QString WNuevaVersion;     // "NewVersion" of the login procedure
    QString WBaseDatos;        // database name, upper-cased and trimmed
    QString WServidor;         // server address typed at login, with ",1433"
    QString WDbUsuario;        // database login name (installation setting; never shown)
    QString WDbClave;          // database login password (installation setting; never shown)
    QString WSerialDisco;      // 11 digits
    bool WPrivilegiado = false;

    // The server clock.
    QDateTime WFechaHoraServ;
    int WHora = 0, WMinuto = 0, WSegundo = 0, WDia = 0, WMes = 0, WAnio = 0;
    QString WFechaServ;        // dd/mm/yyyy
    QString WFechaServAMD;     // yyyymmdd
    QString WHoraServ;         // "hh:mm:ss a.m."
    // WReloj: [0] hour, [1] minute, [2] second, [3] the marker "a.m." / "p.m."
    std::array<QString, 4> WReloj;
    QString WHoraCorta;        // HH:MM, 24-hour
    qint16 WHoraNum = 0;       // HHMM; 00:00-00:59 is stored as 600
    int WReconexiones = 0;
    int WErroresPing = 0;

    bool WEnLogin = false;

    // The last ticket sold: its number from the server and the serial drawn for it (1 to 9999).
    // Kept until the next submission; other windows show it as the last ticket issued. The
    // duplication window sets WTicket to the ticket it looked up.
    qint32 WTicket = 0;
    qint32 WSerial = 0;

    // Sale screen geometry, shared with the other windows (twips).
    double WAnchoVentana = 0, WAltoVentana = 0;
    double WArriba = 0, WIzquierda = 0;

    // The ticket the detail window shows.
    TicketDetailSelection WDetalle;

    // Messages.
    double WMsgNumero = 0;
    QString WMsgFecha;
    QString WMsgTexto;
    bool WMsgNuevo = false;
    bool WRespuesta = false;
};

} // namespace zentavo
