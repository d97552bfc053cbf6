#pragma once
// The central server in a child process (zentavo-banca), serving an EmbeddedCentral's data
// folder on the same port, for runs where the server must die, freeze, or stay out of the
// measured process. The embedded server stops listening while the child serves; its Admin
// still reads and writes the same database files.
//
//   EmbeddedCentral central;
//   ServerProcess server(central);   // listening on central.port() when this returns
//   server.kill();  server.start();  // killed without warning, then started again
//   server.freeze(); server.thaw();  // stopped and continued: connections stay, calls hang

#include "child_server.h"
#include "embedded_central.h"

#include <QDateTime>

#include <sys/types.h>

namespace zentavo::testsupport {

class ServerProcess {
public:
    // The child's clock is fixed at `clock` (stored as the server's clock setting).
    explicit ServerProcess(EmbeddedCentral& central, const QDateTime& clock = EmbeddedCentral::demoToday());
    ~ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the child and returns once it accepts connections; throws std::runtime_error
    // (with the end of its output) when it does not come up within ten seconds.
    void start();
    // SIGKILL, and the child is reaped: whatever it was doing is cut short.
    void kill() { child_.kill(); }
    // SIGSTOP (returning once the child has stopped) and SIGCONT.
    void freeze() { child_.freeze(); }
    void thaw() { child_.thaw(); }

    bool running() const { return child_.running(); }
    pid_t pid() const { return child_.pid(); }

private:
    EmbeddedCentral& central_;
    ChildServer child_;
};

} // namespace zentavo::testsupport
