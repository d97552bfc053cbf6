/*
 * Moves an EmbeddedCentral's serving into a child process. The fixed clock is stored as a setting
 * through Admin, the embedded listener is stopped to free the port, and the server program is
 * started on the same data folder and port. The child's output goes to server-process.log in that
 * folder.
 */
#include "server_process.h"

#include <QDir>

#include <chrono>
#include <string>
#include <vector>

namespace zentavo::testsupport {

ServerProcess::ServerProcess(EmbeddedCentral& central, const QDateTime& clock)
    : central_(central), child_(QDir(central.dataDir()).filePath(QStringLiteral("server-process.log")).toStdString()) {
    central_.admin().setClockSetting("fixed " +
                                     clock.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
    // Must precede start: otherwise the embedded server still holds the port and the readiness
    // probe would succeed against it.
    central_.stop();
    start();
}

void ServerProcess::start() {
    const std::string data = central_.dataDir().toStdString();
    const std::string log = QDir(central_.dataDir()).filePath(QStringLiteral("statements.log")).toStdString();
    // The same statements.log as the embedded server, so central.statementLog() also returns the
    // child's calls.
    child_.start({ZENTAVO_BANCA_PROGRAM, "--demo", "--data", data, "--listen", "127.0.0.1", "--port",
                  std::to_string(central_.port()), "--statement-log", log},
                 central_.port(), std::chrono::seconds(10));
}

} // namespace zentavo::testsupport
