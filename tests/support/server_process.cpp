#include "server_process.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zentavo::testsupport {

ServerProcess::ServerProcess(EmbeddedCentral& central, const QDateTime& clock)
    : central_(central), logPath_(QDir(central.dataDir()).filePath(QStringLiteral("server-process.log"))) {
    central_.admin().setClockSetting("fixed " +
                                     clock.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
    central_.stop();
    start();
}

ServerProcess::~ServerProcess() {
    if (running()) kill();
}

void ServerProcess::start() {
    if (running()) return;
    const std::string program = ZENTAVO_BANCA_PROGRAM;
    const std::string data = central_.dataDir().toStdString();
    const std::string port = std::to_string(central_.port());
    const std::string log = QDir(central_.dataDir()).filePath(QStringLiteral("statements.log")).toStdString();
    std::vector<std::string> args = {program, "--demo",          "--data", data, "--listen", "127.0.0.1",
                                     "--port", port,             "--statement-log", log};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = logPath_.toStdString();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid_ = 0;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    }
    frozen_ = false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepting()) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            throw std::runtime_error("the central server ended at start: " + outputTail().toStdString());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            throw std::runtime_error("the central server did not come up: " + outputTail().toStdString());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ServerProcess::kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    frozen_ = false;
}

void ServerProcess::freeze() {
    if (!running() || frozen_ || ::kill(pid_, SIGSTOP) != 0) return;
    // The signal arrives when the child next runs: until it is reported stopped, it may still
    // answer a call.
    int status = 0;
    waitpid(pid_, &status, WUNTRACED);
    frozen_ = true;
}

void ServerProcess::thaw() {
    if (running() && frozen_ && ::kill(pid_, SIGCONT) == 0) frozen_ = false;
}

bool ServerProcess::accepting() const {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(central_.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

QString ServerProcess::outputTail() const {
    QFile file(logPath_);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(no output)");
    const qint64 size = file.size();
    file.seek(std::max<qint64>(0, size - 500));
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace zentavo::testsupport
