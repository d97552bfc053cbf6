/*
 * Logs a Terminal in at a given server with no window. It fills the session state, connects a new
 * Gateway and runs the login procedure and the version check. It then sets the platform clock from
 * the server's ping, loads the catalog and settles the sale journal. The steps depend on their
 * order: CONTROL_LOGIN needs the connected gateway, and WCaja can only be read once Carga_Tablas
 * has loaded the catalog. A refused step throws std::runtime_error, and the state fields set
 * before it stay as they are.
 */
#include "headless_login.h"

#include "banca/contract/contract.h"
#include "catalog/catalog_load.h"
#include "connection/login.h"
#include "connection/ping.h"
#include "connection/terminal.h"
#include "connection/terminal_links.h"
#include "sale/sale_journal.h"

#include <stdexcept>

namespace zentavo {

namespace {

// Window TaqPing is never shown while the server answers.
class NoReconnectionWindow : public ReconnectionWindow {
public:
    // PING_TIEMPO shows this window only when the server is lost, so here a lost server throws out
    // of the ping instead of waiting to reconnect.
    void showReconnecting() override { throw std::runtime_error("the login's ping lost the server"); }
    void showAttempt(const QString&) override {}
    void closeReconnecting() override {}
};

} // namespace

void headlessLogin(Terminal& terminal, const QString& servidor, const QString& user, const QString& password) {
    TerminalState& s = terminal.state;
    s.WServidor = servidor;
    s.WBaseDatos = QString::fromLatin1(banca::contract::demo::kDatabase);
    s.WUsuario = user;
    // The agency is the user's first six characters: "00010101" gives "000101".
    s.WAgencia = user.left(6);
    // A fresh Gateway replaces any earlier one, so a repeated login never goes through an older
    // connection.
    terminal.gateway = std::make_unique<Gateway>(); // as at the start of the program
    Gateway& gateway = *terminal.gateway;
    if (!login::CONECTA(gateway, s, driverSettings(terminal.settings),
                        {.progress = [](const QString&) {}, .processEvents = [] {}}))
        throw std::runtime_error("the terminal cannot connect");

    const login::LoginCheck check = login::CONTROL_LOGIN(gateway, user, password, s.WSerialDisco, s.WVersion);
    if (check.verdict != login::LoginVerdict::Accepted) throw std::runtime_error("the login was refused");
    s.WNuevaVersion = check.answer.newVersion;
    s.WNombreVendedor = check.answer.vendedor;
    // This is the login the gateway replays later. The lambda holds copies of the user, password,
    // serial and version, so it outlives this call, and a refusal at that time throws.
    gateway.setSessionLogin([user, password, serial = s.WSerialDisco, version = s.WVersion](Gateway& again) {
        if (login::CONTROL_LOGIN(again, user, password, serial, version).verdict != login::LoginVerdict::Accepted)
            throw std::runtime_error("the central server no longer accepts this desk's login");
    });

    if (login::checkVersion(gateway, s, terminal.platform.processes) != login::VersionCheck::Current)
        throw std::runtime_error("the login asked for another version");
    login::modUser(gateway, 2, s);
    NoReconnectionWindow taqPing;
    PingContext ping = pingContext(terminal);
    if (PING_TIEMPO(ping, taqPing) == PingResult::ProgramEnded) throw std::runtime_error("the ping ended the program");
    // The platform clock takes the date and time the ping left in the state fields.
    terminal.platform.systemTime.set(QDateTime(QDate(s.WAnio, s.WMes, s.WDia), QTime(s.WHora, s.WMinuto, s.WSegundo)));

    terminal.catalog = Carga_Tablas(gateway, s.WUsuario, s.WVersion);
    // WCaja is read from the catalog just loaded, so it cannot move above Carga_Tablas.
    s.WCaja = terminal.catalog->settings.WCaja;
    settleSaleJournal(terminal);
}

} // namespace zentavo
