#pragma once
// What the gateway's connection and pings need from the Terminal context: the driver settings
// of the installation, and the program end, the pause and the event loop of the platform.

#include "connection/connection_strings.h"
#include "connection/installation_settings.h"
#include "connection/ping.h"

namespace zentavo {

struct Terminal;

DriverSettings driverSettings(const InstallationSettings& settings);

// The context of PING_TIEMPO and PING_TAQUILLA over the terminal's gateway, which must exist.
PingContext pingContext(Terminal& terminal);

// A desk login the central server refused on a reconnection: its notices as message boxes (a
// message the login window shows on its message line becomes a warning box: there is no login
// window to show it on), then the program ends or the session ends (Terminal::endSession) as
// the verdict says.
PingResult endAfterRefusedLogin(Terminal& terminal, const login::VerdictHandling& handling);

} // namespace zentavo
