#include "front_end.h"

#include "banca/contract/contract.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace zentavo::load {

namespace {

// A port of 127.0.0.1 free now; kept by the front end across its restarts.
std::uint16_t freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("no socket for a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(s);
    if (!ok) throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

} // namespace

FrontEnd::FrontEnd(const FrontEndSetup& setup, int index) : setup_(setup), port_(freePort()) {
    namespace fs = std::filesystem;
    fs::create_directories(setup_.folder);
    const std::string name = "front-end-" + std::to_string(index);
    settingsPath_ = (fs::path(setup_.folder) / (name + ".ini")).string();
    logPath_ = (fs::path(setup_.folder) / (name + ".log")).string();
    namespace demo = banca::contract::demo;
    std::ofstream ini(settingsPath_);
    ini << "[logins]\nterminal_user = " << demo::kTerminalLogin << "\nterminal_password = " << demo::kTerminalPassword
        << "\nadmin_user = " << demo::kAdminLogin << "\nadmin_password = " << demo::kAdminPassword << "\n";
    ini.close();
    ::chmod(settingsPath_.c_str(), 0600);
}

FrontEnd::~FrontEnd() {
    if (running()) kill();
}

QString FrontEnd::servidor() const { return QStringLiteral("127.0.0.1:%1,1433").arg(port_); }

void FrontEnd::start() {
    if (running()) return;
    const std::string program = ZENTAVO_BANCA_PROGRAM;
    std::vector<std::string> args = {program,   "--config", settingsPath_, "--data", setup_.dataDir, "--listen",
                                     "127.0.0.1", "--port",  std::to_string(port_)};
    if (!setup_.store.empty()) {
        args.push_back("--store");
        args.push_back(setup_.store);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid_ = 0;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    }
    frozen_ = false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!accepting()) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            const std::string tail = outputTail();
            throw std::runtime_error("the central server ended at start: " + tail);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            throw std::runtime_error("the central server did not come up: " + outputTail());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void FrontEnd::kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    frozen_ = false;
}

void FrontEnd::freeze() {
    if (!running() || frozen_ || ::kill(pid_, SIGSTOP) != 0) return;
    int status = 0;
    waitpid(pid_, &status, WUNTRACED); // stopped for sure: until then it may still answer
    frozen_ = true;
}

void FrontEnd::thaw() {
    if (running() && frozen_ && ::kill(pid_, SIGCONT) == 0) frozen_ = false;
}

bool FrontEnd::accepting() const {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

std::string FrontEnd::outputTail() const {
    std::ifstream in(logPath_, std::ios::binary);
    if (!in) return "(no output)";
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    if (all.size() > 600) all = all.substr(all.size() - 600);
    while (!all.empty() && (all.back() == '\n' || all.back() == ' ')) all.pop_back();
    return all;
}

} // namespace zentavo::load
