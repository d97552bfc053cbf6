// Start-up: wall time from starting a process to its first window shown, whole processes
// (loading and dynamic linking included), on the offscreen platform. The terminal as installed
// (to its login window, the address lookup answered by a local lookup folder), the terminal with
// --demo (the embedded central server starts first; the demo has no lookup, so the login shows
// its two-second notice first), and a bare Qt Widgets program showing one empty window as the
// reference. A preloaded probe reports the first paint through a pipe; the median of several
// runs is printed, after one run of each program that is not counted.
//
//   startup_bench [--runs N]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The installation's lookup folder: answers every request with the server's address.
class LookupFolder {
public:
    LookupFolder() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            throw std::runtime_error("the lookup folder cannot listen on 127.0.0.1");
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LookupFolder() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    LookupFolder(const LookupFolder&) = delete;
    LookupFolder& operator=(const LookupFolder&) = delete;

    int port() const { return port_; }

private:
    void serve() {
        static constexpr char reply[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
                                        "Connection: close\r\n\r\n127.0.0.1";
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[1024];
            pollfd c{client, POLLIN, 0};
            while (request.find("\r\n\r\n") == std::string::npos && ::poll(&c, 1, 2000) == 1) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            ::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Program {
    const char* label;
    std::vector<std::string> argv;
    std::string windowName;
};

// The environment of every run: this one without proxies, with a private home, settings and
// runtime folder, the offscreen platform and the probe.
std::vector<std::string> environmentFor(const std::string& home, const Program& program, int fd) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "HOME" || name == "QT_QPA_PLATFORM" || name == "LD_PRELOAD" || name.rfind("XDG_", 0) == 0 ||
            name.rfind("ZENTAVO_STARTUP_", 0) == 0 || name.ends_with("_proxy") || name.ends_with("_PROXY"))
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back(std::string("LD_PRELOAD=") + STARTUP_PROBE);
    env.push_back("ZENTAVO_STARTUP_WINDOW=" + program.windowName);
    env.push_back("ZENTAVO_STARTUP_FD=" + std::to_string(fd));
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// One run: milliseconds from the spawn to the probe's line, or nothing when the window was not
// shown within 30 s (the process is then killed).
std::optional<double> runOnce(const std::string& home, Program program) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The probe's end of the pipe stays open in the child as descriptor 3 (or 4); output is dropped.
    const int childFd = pipeFds[1] == 3 ? 4 : 3;
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], childFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env = environmentFor(home, program, childFd);
    std::vector<char*> envp = pointers(env);
    std::vector<char*> argv = pointers(program.argv);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }
    pollfd wait{pipeFds[0], POLLIN, 0};
    char buffer[16];
    std::optional<double> ms;
    if (::poll(&wait, 1, 30000) == 1 && ::read(pipeFds[0], buffer, sizeof buffer) > 0)
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    else
        ::kill(pid, SIGKILL);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int runs = 9;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: startup_bench [--runs N]\n");
            return 2;
        }
    }

    char folder[] = "/tmp/zentavo-startup-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("startup_bench");
        return 1;
    }
    const std::string home = folder;
    ::mkdir((home + "/run").c_str(), 0700);
    // Installation settings of a desk whose address lookup answers.
    const LookupFolder lookup;
    const std::string settings = home + "/zentavo.ini";
    std::ofstream(settings) << "[server]\nlookup_url=http://127.0.0.1:" << lookup.port() << "/\n[drives]\nC=" << home
                            << "/c\n";
    ::chmod(settings.c_str(), 0600);

    const std::vector<Program> programs = {
        {"bare Qt Widgets window", {STARTUP_BARE}, "bare"},
        {"bare window with menu and text", {STARTUP_BARE, "--text"}, "bare"},
        {"terminal, login window (lookup)", {ZENTAVO_EXECUTABLE, "--config", settings}, "A00_LOGIN"},
        {"terminal --demo, login window", {ZENTAVO_EXECUTABLE, "--demo", "--config", settings}, "A00_LOGIN"},
    };
    std::printf("start-up to the first window shown, median of %d runs (offscreen platform)\n", runs);
    int status = 0;
    for (const Program& program : programs) {
        std::vector<double> times;
        bool shown = runOnce(home, program).has_value();
        for (int run = 0; shown && run < runs; ++run) {
            const std::optional<double> ms = runOnce(home, program);
            if (ms) times.push_back(*ms);
            else shown = false;
        }
        if (shown)
            std::printf("  %-32s %9.1f ms\n", (std::string(program.label) + ":").c_str(), median(times));
        else {
            std::printf("  %-32s not shown\n", (std::string(program.label) + ":").c_str());
            status = 1;
        }
    }
    std::filesystem::remove_all(home);
    return status;
}
