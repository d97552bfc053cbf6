#pragma once
// A Terminal over fake platform services (no real clock, dialogs, exit, printer or files)
// talking to an EmbeddedCentral through the real ODBC path.
//
//   EmbeddedCentral central;
//   TerminalFixture t(central);
//   t.loginAs("00010101");          // state, clock and catalog as after a completed login
//   t.terminal.gateway->callProcedure(...);

#include "embedded_central.h"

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

    EmbeddedCentral& central;
    FakePlatform fake;
    Terminal terminal;
};

} // namespace zentavo::testsupport
