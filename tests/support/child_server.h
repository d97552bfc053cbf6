#pragma once
// The central server program in a child process, listening on a port of 127.0.0.1: started
// with its arguments, its output appended to a log file; killed, frozen and continued at will.
//
//   ChildServer child(logPath);
//   child.start({program, "--port", "5000", ...}, 5000, 10s);  // accepting when this returns
//   child.kill(); child.freeze(); child.thaw();

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zentavo::testsupport {

class ChildServer {
public:
    explicit ChildServer(std::string logPath) : logPath_(std::move(logPath)) {}
    ~ChildServer();
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    // Starts args[0] with args and returns once 127.0.0.1:port accepts connections; throws
    // std::runtime_error (with the end of its output) when the child ends first or does not
    // come up within limit. Nothing happens while it runs.
    void start(std::vector<std::string> args, std::uint16_t port, std::chrono::seconds limit);
    // SIGKILL, and the child is reaped: whatever it was doing is cut short.
    void kill();
    // SIGSTOP, returning once the child has stopped (until it is reported stopped it may still
    // answer a call); SIGCONT.
    void freeze();
    void thaw();

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The last 500 bytes of the child's output.
    std::string outputTail() const;

private:
    std::string logPath_;
    pid_t pid_ = 0;
    bool frozen_ = false;
};

} // namespace zentavo::testsupport
