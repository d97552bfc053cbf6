#pragma once
// A tiny HTTP endpoint on 127.0.0.1 that answers GET /DirIP.txt with the server's address,
// for the terminals' address lookup. Plain sockets, one request per connection.
//
// Clients are served side by side, each on its own thread, so a slow one never holds up the
// others: a request must arrive whole within a set time, and a set number of clients are
// served at once (those beyond it get "503 Service Unavailable" at once).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace banca::app {

class DirIpEndpoint {
public:
    struct Limits {
        std::chrono::milliseconds requestTime{5000}; // from the connection to the end of the request
        int maxClients = 32;                         // served at the same time
    };
    // port 0: any free port (see port()).
    DirIpEndpoint(std::uint16_t port, std::string address, Limits limits);
    DirIpEndpoint(std::uint16_t port, std::string address) : DirIpEndpoint(port, std::move(address), Limits{}) {}
    ~DirIpEndpoint();
    DirIpEndpoint(const DirIpEndpoint&) = delete;
    DirIpEndpoint& operator=(const DirIpEndpoint&) = delete;
    std::uint16_t port() const { return port_; }

private:
    void run();
    void serve(int client);
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::string address_;
    Limits limits_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable idle_;
    int active_ = 0;
    std::thread thread_;
};

} // namespace banca::app
