/*
 * Runs a server program as a child process with its standard output and error appended to a log
 * file, then polls a loopback port until a TCP connect succeeds, the child exits, or a deadline
 * passes. pid_ holds the child while it runs and is zero otherwise, and frozen_ records whether a
 * SIGSTOP has been delivered. kill reaps the child and resets both, so start can be called again
 * afterwards. outputTail reads the log back for start's error messages.
 */
#include "child_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zentavo::testsupport {
namespace {

bool accepting(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

} // namespace

// Kills and reaps any child still running, so none outlives the object.
ChildServer::~ChildServer() {
    if (running()) kill();
}

void ChildServer::start(std::vector<std::string> args, std::uint16_t port, std::chrono::seconds limit) {
    if (running()) return;
    // args.at(0) throws on an empty list; argv then points into args' own strings, which stay
    // alive until posix_spawn returns.
    const std::string program = args.at(0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Open before dup2: the child's stdout goes to the log, appended so restarts keep earlier
    // output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawn does not search PATH and returns an error number instead of setting errno, hence
    // strerror(failed).
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid_ = 0;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    }
    frozen_ = false;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!accepting(port)) {
        int status = 0;
        // WNOHANG reaps an already ended child without blocking, so pid_ can be cleared without a
        // kill.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            throw std::runtime_error("the central server ended at start: " + outputTail());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            throw std::runtime_error("the central server did not come up: " + outputTail());
        }
        // With a 5 ms pause, a 10 s limit allows about 2000 probes.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildServer::kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // The blocking wait reaps the child; SIGKILL also ends a stopped child, so frozen_ is cleared
    // too.
    waitpid(pid_, &status, 0);
    pid_ = 0;
    frozen_ = false;
}

void ChildServer::freeze() {
    if (!running() || frozen_ || ::kill(pid_, SIGSTOP) != 0) return;
    int status = 0;
    // WUNTRACED waits until the stop is reported, so the child cannot answer a call after freeze
    // returns.
    waitpid(pid_, &status, WUNTRACED);
    frozen_ = true;
}

void ChildServer::thaw() {
    if (running() && frozen_ && ::kill(pid_, SIGCONT) == 0) frozen_ = false;
}

std::string ChildServer::outputTail() const {
    std::ifstream file(logPath_, std::ios::binary);
    if (!file) return "(no output)";
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Keeps the last 500 bytes: a 1200-byte log gives substr(700).
    std::string tail = all.substr(all.size() > 500 ? all.size() - 500 : 0);
    const auto first = tail.find_first_not_of(" \t\r\n");
    const auto last = tail.find_last_not_of(" \t\r\n");
    // Surrounding whitespace is trimmed; an empty or all-blank log gives an empty string, while a
    // log that cannot be opened gives "(no output)".
    return first == std::string::npos ? std::string() : tail.substr(first, last - first + 1);
}

} // namespace zentavo::testsupport
