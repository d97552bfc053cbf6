/*
 * Prepares one front end of the central server. The constructor picks a loopback port and writes a
 * settings file holding the demo's logins into the front end's folder. start() then runs
 * zentavo-banca as a child process on that port. The port and the paths are fixed at construction,
 * so every start() after a kill reuses them.
 */
#include "front_end.h"

#include "banca/contract/contract.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

namespace zentavo::load {

namespace {

// A port of 127.0.0.1 free now; kept by the front end across its restarts.
std::uint16_t freePort() {
    // Binding with sin_port left at zero by the value-initialised address lets the kernel choose a
    // free port, and getsockname reads back which one.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("no socket for a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(s);
    // The socket is closed before the port is returned, so another program can take the port
    // before the child binds it; the load driver's restart retries start() for that case.
    if (!ok) throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

} // namespace

namespace {
// Index 3 with extension ".ini" gives <folder>/front-end-3.ini.
std::string frontEndFile(const FrontEndSetup& setup, int index, const char* extension) {
    return (std::filesystem::path(setup.folder) / ("front-end-" + std::to_string(index) + extension)).string();
}
} // namespace

FrontEnd::FrontEnd(const FrontEndSetup& setup, int index)
    : setup_(setup), settingsPath_(frontEndFile(setup, index, ".ini")), port_(freePort()),
      child_(frontEndFile(setup, index, ".log")) {
    // The folder must exist before the ofstream opens a file in it; the stream does not create
    // directories.
    std::filesystem::create_directories(setup_.folder);
    namespace demo = banca::contract::demo;
    std::ofstream ini(settingsPath_);
    ini << "[logins]\nterminal_user = " << demo::kTerminalLogin << "\nterminal_password = " << demo::kTerminalPassword
        << "\nadmin_user = " << demo::kAdminLogin << "\nadmin_password = " << demo::kAdminPassword << "\n";
    // The file is closed before chmod, so it is complete before its mode drops to 0600 and the
    // passwords in it become readable by the owner alone.
    ini.close();
    ::chmod(settingsPath_.c_str(), 0600);
}

QString FrontEnd::servidor() const { return QStringLiteral("127.0.0.1:%1,1433").arg(port_); }

void FrontEnd::start() {
    std::vector<std::string> args = {ZENTAVO_BANCA_PROGRAM, "--config", settingsPath_, "--data", setup_.dataDir,
                                     "--listen", "127.0.0.1", "--port", std::to_string(port_)};
    // Without a store string the child serves the SQLite files of dataDir.
    if (!setup_.store.empty()) {
        args.push_back("--store");
        args.push_back(setup_.store);
    }
    // start() waits up to 20 seconds for the child to accept on port_.
    child_.start(std::move(args), port_, std::chrono::seconds(20));
}

} // namespace zentavo::load
