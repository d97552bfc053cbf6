/*
 * Starts the program under test in forked children whose stdout and stderr both go to one log
 * file. runServer waits for the child to finish, while ServerChild leaves it running and reads the
 * log until it reports its port. serverProgram must be set by main before any test runs, since
 * every child executes that path. The log folders under /tmp are removed with their contents on
 * destruction. ReadOnlyGuard records each path it changes, so undo can give write access back by
 * the same means it was taken.
 */
#include "cli.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace banca::testing {

std::string serverProgram;

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts the program with its output going to `log`.
pid_t spawn(const std::vector<std::string>& args, const fs::path& log) {
    // argv[0] is the program path, followed by the caller's arguments.
    std::vector<std::string> all = {serverProgram};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        // This runs only in the child. The log is created or truncated with mode 0600, and stdout
        // and stderr share it, so their lines interleave in one file.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> argv;
        // execv needs non-const char*, and these pointers come from the strings in `all`, which
        // live until the exec.
        for (auto& a : all) argv.push_back(a.data());
        // execv needs the null terminator. If exec fails, the child exits with 127, and waitFor
        // reports 127 as the status.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status of pid, waiting up to `seconds` (then killed: -1).
int waitFor(pid_t pid, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // Polls every 20 ms without blocking, so 60 seconds is about 3000 polls before the kill.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The killed child is reaped first, so no zombie is left.
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal also gives -1, the same as a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

CommandResult runServer(const std::vector<std::string>& args, int timeoutSeconds) {
    // The folder and its log disappear when `dir` leaves scope, which is after the log is read.
    const TempDir dir;
    const fs::path log = dir.path / "output.txt";
    CommandResult r;
    r.status = waitFor(spawn(args, log), timeoutSeconds);
    r.output = readAll(log);
    return r;
}

ServerChild::ServerChild(const std::vector<std::string>& args) {
    char name[] = "/tmp/banca-cli-XXXXXX";
    log_ = fs::path(::mkdtemp(name)) / "server.txt";
    pid_ = spawn(args, log_);
    const std::regex listening("listening on [^ ]+ port ([0-9]+)");
    // Tries up to 300 times, about 15 s with the 50 ms sleeps. Each try rereads the whole log and
    // takes the port from the first match.
    for (int i = 0; i < 300 && port_ == 0; ++i) {
        std::smatch m;
        const std::string out = readAll(log_);
        if (std::regex_search(out, m, listening)) port_ = std::stoi(m[1]);
        else std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int status = 0;
        // A child that exits before printing its port is reaped here. pid_ becomes -1 so the
        // destructor neither signals nor waits on it, and listening() stays false.
        if (port_ == 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
    }
}

ServerChild::~ServerChild() {
    // Sends SIGTERM and allows up to 10 s before the kill.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        waitFor(pid_, 10);
    }
    std::error_code ec;
    // The error_code overload keeps a removal failure from throwing out of the destructor.
    fs::remove_all(log_.parent_path(), ec);
}

std::string ServerChild::output() const { return readAll(log_); }

TempDir::TempDir() {
    char name[] = "/tmp/banca-cli-XXXXXX";
    path = ::mkdtemp(name);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool ReadOnlyGuard::make(const fs::path& p) {
    // Permission bits do not stop root, so the immutable attribute is used, and the path is
    // recorded only if chattr succeeded.
    if (::geteuid() == 0) {
        const std::string command = "chattr +i '" + p.string() + "' 2>/dev/null";
        if (std::system(command.c_str()) == 0) made_.push_back(p);
    } else {
        std::error_code ec;
        fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, ec);
        made_.push_back(p);
    }
    // Reports whether the path is actually unwritable now, not whether the step above succeeded.
    return ::access(p.c_str(), W_OK) != 0;
}

void ReadOnlyGuard::undo() {
    for (const auto& p : made_) {
        if (::geteuid() == 0) {
            const std::string command = "chattr -i '" + p.string() + "' 2>/dev/null";
            // A path whose attribute cannot be cleared stays immutable, yet the list is still
            // cleared below.
            if (std::system(command.c_str()) != 0) continue;
        } else {
            std::error_code ec;
            // Only the owner's write bit comes back, not the group and others bits removed by
            // make.
            fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
        }
    }
    made_.clear();
}

} // namespace banca::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags, so argv[1] is the program path.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ZENTAVO_BANCA [gtest options]\n", argv[0]);
        return 2;
    }
    banca::testing::serverProgram = argv[1];
    return RUN_ALL_TESTS();
}
