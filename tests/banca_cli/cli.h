#pragma once
// The zentavo-banca program as an operator runs it: commands run to their end, a server as a
// child process, temporary folders, files made read-only.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace banca::testing {

// The zentavo-banca executable under test (the first argument of the test program).
extern std::string serverProgram;

struct CommandResult {
    int status = -1;     // exit status; -1 when it did not end normally
    std::string output;  // stdout and stderr together
};

// Runs zentavo-banca with args to its end (killed after timeoutSeconds).
CommandResult runServer(const std::vector<std::string>& args, int timeoutSeconds = 60);

// zentavo-banca serving in the background until destroyed.
class ServerChild {
public:
    explicit ServerChild(const std::vector<std::string>& args);
    ~ServerChild();
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;
    bool listening() const { return port_ > 0; } // waited for in the constructor
    int port() const { return port_; }
    std::string output() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
    int port_ = 0;
};

struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

// Makes files or folders read-only even for root (the immutable attribute), and undoes it.
class ReadOnlyGuard {
public:
    ~ReadOnlyGuard() { undo(); }
    // False when the path stays writable (no way to make it read-only here).
    bool make(const std::filesystem::path& p);
    void undo();

private:
    std::vector<std::filesystem::path> made_;
};

} // namespace banca::testing
