#pragma once
// The Terminal context: everything the windows share for the whole run. main() builds one and
// hands it to every window; tests build a fresh one over a FakePlatform. Nothing of it lives in
// globals.

#include "connection/desk_journal.h"
#include "connection/installation_settings.h"
#include "connection/terminal_state.h"
#include "platform/platform.h"

#include <QString>

#include <functional>
#include <memory>

namespace zentavo {

class Gateway;
struct Catalog;

struct Terminal {
    // The state starts empty but for the database login, an installation value.
    Terminal(Platform& platform, InstallationSettings settings);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    Platform& platform;
    const InstallationSettings settings;
    TerminalState state;
    DeskJournal journal; // the desk's journal, in the platform's files, by the platform's clock

    std::unique_ptr<Gateway> gateway; // the one database connection, created by the login
    std::unique_ptr<Catalog> catalog; // the reference catalog, loaded by the login

    // Opens a window of the terminal by its code ("A04_PAGA", "TAQ23"): the main menu and the
    // sale screen's buttons name windows this way. The main window sets it; false when no
    // window has that code (yet), which callers treat as nothing to do.
    std::function<bool(const QString& code)> openWindow = [](const QString&) { return false; };

    // Ends the desk's session so that the operator logs in again: the central server refused
    // the desk's login on a new connection with a verdict the login window answers with
    // another try (a wrong password, an unbound machine). The main window sets it: every
    // window closes, the connection is dropped and the login window opens again, once the
    // caller has returned to the event loop. Without a main window the program ends.
    std::function<void()> endSession;
};

} // namespace zentavo
