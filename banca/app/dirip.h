#pragma once
// A tiny HTTP endpoint on 127.0.0.1 that answers GET /DirIP.txt with the server's address,
// for the terminals' address lookup. Plain sockets, one request per connection.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace banca::app {

class DirIpEndpoint {
public:
    DirIpEndpoint(std::uint16_t port, std::string address);
    ~DirIpEndpoint();
    DirIpEndpoint(const DirIpEndpoint&) = delete;
    DirIpEndpoint& operator=(const DirIpEndpoint&) = delete;
private:
    void run();
    int listener_ = -1;
    std::string address_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace banca::app
