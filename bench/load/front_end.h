#pragma once
// A front end of the central server for load runs: zentavo-banca in a child process, on its own
// port of 127.0.0.1, serving a store that other front ends may serve at the same time (the
// SQLite files of one data folder, or one PostgreSQL database). It is started with a settings
// file of its own (the demo's logins), never with --demo: what it serves is set up beforehand.
//
//   FrontEnd server({.dataDir = dir, .store = conninfo, .folder = own}, 1);
//   server.start();                   // accepting connections when this returns
//   server.kill(); server.start();    // killed without warning, then started on the same port
//   server.freeze(); server.thaw();   // stopped and continued: connections stay, calls hang

#include "support/child_server.h"

#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zentavo::load {

struct FrontEndSetup {
    std::string dataDir; // the data folder (SQLite: the shared databases)
    std::string store;   // "" = the SQLite files of dataDir, else a libpq connection string
    std::string folder;  // the front end's own folder: its settings file and output
};

class FrontEnd {
public:
    // Writes the settings file and picks a free port; start() starts the process.
    FrontEnd(const FrontEndSetup& setup, int index);
    ~FrontEnd() = default;
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // Starts the child and returns once it accepts connections; throws std::runtime_error (with
    // the end of its output) when it ends or does not come up within twenty seconds.
    void start();
    void kill() { child_.kill(); }     // SIGKILL, and the child is reaped
    void freeze() { child_.freeze(); } // SIGSTOP, returning once the child has stopped
    void thaw() { child_.thaw(); }     // SIGCONT

    bool running() const { return child_.running(); }
    pid_t pid() const { return child_.pid(); }
    std::uint16_t port() const { return port_; }
    // "127.0.0.1:<port>,1433", as WServidor holds it after the login appends the default port.
    QString servidor() const;
    std::string outputTail() const { return child_.outputTail(); }

private:
    FrontEndSetup setup_;
    std::string settingsPath_;
    std::uint16_t port_ = 0;
    testsupport::ChildServer child_;
};

} // namespace zentavo::load
