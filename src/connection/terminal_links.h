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

} // namespace zentavo
