#include "dirip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace banca::app {
namespace {

std::string response(const std::string& status, const std::string& body) {
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string answer(const std::string& request, const std::string& address) {
    const auto lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    if (!line.starts_with("GET ")) return response("405 Method Not Allowed", "");
    const auto pathEnd = line.find(' ', 4);
    const std::string path = line.substr(4, pathEnd == std::string::npos ? std::string::npos : pathEnd - 4);
    if (path != "/DirIP.txt" && path != "/dirip.txt") return response("404 Not Found", "");
    return response("200 OK", address);
}

} // namespace

DirIpEndpoint::DirIpEndpoint(std::uint16_t port, std::string address) : address_(std::move(address)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("DirIP endpoint: cannot create a socket");
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 8) != 0) {
        ::close(listener_);
        throw std::runtime_error("DirIP endpoint: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 std::strerror(errno));
    }
    thread_ = std::thread([this] { run(); });
}

DirIpEndpoint::~DirIpEndpoint() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void DirIpEndpoint::run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        const timeval timeout{2, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string reply = answer(request, address_);
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(client);
    }
}

} // namespace banca::app
