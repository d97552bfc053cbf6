#pragma once
// The Terminal context: everything the windows share for the whole run. main() builds one and
// hands it to every window; tests build a fresh one over a FakePlatform. Nothing of it lives in
// globals.

#include "connection/installation_settings.h"
#include "connection/terminal_state.h"
#include "platform/platform.h"

namespace zentavo {

class Gateway;
class ReferenceCatalog;

struct Terminal {
    // The state starts empty but for the database login, an installation value.
    Terminal(Platform& platform, InstallationSettings settings);
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    Platform& platform;
    const InstallationSettings settings;
    TerminalState state;

    Gateway* gateway = nullptr;          // the one database connection, once the login opens it
    ReferenceCatalog* catalog = nullptr; // the reference catalog, once the login loads it
};

} // namespace zentavo
