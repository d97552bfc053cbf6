#pragma once
// A Terminal over fake platform services (no real clock, dialogs, exit, printer or files)
// talking to an EmbeddedCentral through the real ODBC path.
//
//   EmbeddedCentral central;
//   TerminalFixture t(central);
//   t.loginAs("00010101");          // state, clock and catalog as after a completed login
//   t.terminal.gateway->callProcedure(...);

#include "embedded_central.h"

#include "catalog/catalog.h"
#include "connection/terminal.h"
#include "platform/fake_platform.h"

#include <QString>

namespace zentavo::testsupport {

class TerminalFixture {
public:
    explicit TerminalFixture(EmbeddedCentral& central);
    ~TerminalFixture();

    // Installation settings as the demo uses them: the demo database login, no clock setting.
    static InstallationSettings demoSettings();

    // Opens the one connection as the login does (WServidor, WBaseDatos = "RULET").
    void connect();

    // A completed login of a desk user: the machine bound to the user, the login procedure
    // accepted, WUsuario/WAgencia/WNombreVendedor/WVersion set, the server clock read
    // (RUL_PING_TIEMPO) and the reference catalog loaded. The sale screen's defaults that
    // other windows rely on (WDosDecimales) are applied and WEnLogin is false.
    void loginAs(const QString& user = QStringLiteral("00010101"),
                 const QString& password = QStringLiteral("CLAVE01"));

    // Reads the server clock again, as a ping does.
    void refreshClock();

    // Hands the completed login (state, connection and catalog) to `desk`, a terminal on other
    // platform services (its own files, say).
    void handOverTo(Terminal& desk);
    // The C: drive of a desk in `folder`.
    static PathSettings driveC(const QString& folder);

    EmbeddedCentral& central;
    FakePlatform fake;
    Terminal terminal;
};

// Tickets go to the file C:/TICKET.TXT, without footer or change window.
inline void printTicketsToFile(CatalogSettings& settings) {
    settings.WPuerto = QStringLiteral("C:/TICKET.TXT");
    settings.WFooter = 0;
    settings.WControlEfectivo = false;
}

} // namespace zentavo::testsupport
