#pragma once
// The demo central server inside another process (the terminal's --demo, its tests): the demo
// databases in a folder (created on first use, reused afterwards), the contract with the demo
// settings, and a TDS listener on 127.0.0.1 with a self-signed TLS certificate made in the same
// folder on first use (clients that ask for encryption get it). Plain C++: Qt code can include it as it is.
//
//   banca::contract::DemoServer server(dataDir, 0);   // listening when it returns
//   connect to 127.0.0.1:server.port(), database demo::kDatabase, demo::kTerminalLogin ...
//
// Like the standalone server, it applies the house's clock setting (`zentavo-banca clock`,
// stored in the sales database) at start and within a second of every change while it runs.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace banca {
class Engine;
class Server;
} // namespace banca

namespace banca::contract {

class DemoServer {
public:
    // port 0: any free port. Throws std::exception when the folder or the port cannot be used.
    DemoServer(const std::string& dataDir, std::uint16_t port);
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    std::uint16_t port() const;
    // The sales database file, for the house's operations (Admin).
    const std::string& salesDatabasePath() const { return salesPath_; }
    Engine& engine();

private:
    void watchClockSetting(std::string applied);

    std::string salesPath_;
    std::shared_ptr<Engine> engine_;
    std::unique_ptr<Server> server_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread clockWatch_;
};

// On SQL Server's own port 1433 when it is free, otherwise on any free port.
std::unique_ptr<DemoServer> startDemoServer(const std::string& dataDir);

} // namespace banca::contract
