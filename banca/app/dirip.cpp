/*
 * Serves one plain-text value, the given address, over HTTP/1.0 on 127.0.0.1. The constructor
 * binds and listens, then starts a thread running run(), which accepts connections and hands each
 * one to a detached thread running serve(). active_ counts the clients being served, guarded by
 * mutex_ and capped by limits_.maxClients. serve() reads until the headers end, a size cap, end of
 * stream or the deadline, replies, then lowers the count and signals idle_. The destructor sets
 * stop_, joins the accept thread and waits for the count to reach zero, so no serve thread
 * outlives the object.
 */
#include "dirip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace banca::app {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Content-Length is the body's byte count, so an empty body gives "Content-Length: 0" and the
// client reads nothing after the blank line.
std::string response(const std::string& status, const std::string& body) {
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Only the request line is looked at. Without a CRLF, find gives npos and the whole text counts as
// the line, so a cut-off request can still be answered. Example: "GET /dirip.txt HTTP/1.0" gives
// the path "/dirip.txt" and a 200 reply with the address. The two spellings are matched exactly,
// so a query string or any other case gives 404.
std::string answer(const std::string& request, const std::string& address) {
    const auto lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    if (!line.starts_with("GET ")) return response("405 Method Not Allowed", "");
    // The search starts at 4 so the space after GET is not found; with no second space the path
    // runs to the end of the line.
    const auto pathEnd = line.find(' ', 4);
    const std::string path = line.substr(4, pathEnd == std::string::npos ? std::string::npos : pathEnd - 4);
    if (path != "/DirIP.txt" && path != "/dirip.txt") return response("404 Not Found", "");
    return response("200 OK", address);
}

// The answers are a few hundred bytes: they fit the socket's buffer, so a send never waits
// on a client that reads nothing.
void sendAndClose(int client, const std::string& reply) {
    ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(client);
}

} // namespace

// On failure it throws before the thread exists. After socket() fails there is nothing to close;
// after bind or listen fails the listener is closed first.
DirIpEndpoint::DirIpEndpoint(std::uint16_t port, std::string address, Limits limits)
    : address_(std::move(address)), limits_(limits) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("DirIP endpoint: cannot create a socket");
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 64) != 0) {
        // errno is saved because close() may change it before the message is built.
        const int error = errno;
        ::close(listener_);
        throw std::runtime_error("DirIP endpoint: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 std::strerror(error));
    }
    // With port 0 the kernel picks the port, so the real one is read back from the bound socket.
    socklen_t size = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
    // The thread starts last, once port_ and every other member is set.
    thread_ = std::thread([this] { run(); });
}

// Setting stop_ and joining first means no client can be counted after the wait below begins. The
// wait is needed because detached serve threads still use mutex_, idle_ and address_.
DirIpEndpoint::~DirIpEndpoint() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    // Clients see the stop within their next poll slice.
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return active_ == 0; });
}

void DirIpEndpoint::run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The 200 ms poll lets the loop see stop_ within that time even when no one connects.
        if (::poll(&p, 1, 200) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // EAGAIN, EINTR and ECONNABORTED pass and are retried at once; any other error first
        // pauses 100 ms.
        if (client < 0) {
            // Out of descriptors, say: wait a little instead of spinning on the pending connection.
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        {
            // The check and the increment share the lock with serve()'s decrement, so the cap
            // cannot be passed between them.
            const std::lock_guard lock(mutex_);
            if (active_ >= limits_.maxClients) {
                sendAndClose(client, response("503 Service Unavailable", ""));
                continue;
            }
            ++active_;
        }
        // If a thread cannot be started, std::thread throws system_error; the client gets 503 and
        // the count taken above is given back.
        try {
            std::thread([this, client] { serve(client); }).detach();
        } catch (const std::system_error&) {
            sendAndClose(client, response("503 Service Unavailable", ""));
            const std::lock_guard lock(mutex_);
            --active_;
        }
    }
}

void DirIpEndpoint::serve(int client) {
    // The deadline covers the whole request, counted from when serving begins.
    const auto deadline = SteadyClock::now() + limits_.requestTime;
    std::string request;
    bool whole = false;
    bool ended = false; // the client sent all it will send
    bool late = false;  // the time limit passed first
    char buffer[1024];
    // The cap is checked before each read, so a request can grow to 8192 plus at most 1023 bytes.
    while (!stop_ && request.size() < 8192) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd p{client, POLLIN, 0};
        // Each wait lasts at most 200 ms, so stop_ and the deadline are checked again often; the
        // min also keeps the value within int.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
        if (ready < 0 && errno != EINTR) break;
        // A timeout or an interrupted poll loops back to check the time and stop_.
        if (ready <= 0) continue;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) {
            ended = true;
            break;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            break;
        }
        request.append(buffer, static_cast<std::size_t>(n));
        if (request.find("\r\n\r\n") != std::string::npos) {
            whole = true;
            break;
        }
    }
    // A reply is sent when the headers ended, the cap was hit, or the client closed after sending
    // something. A timeout gets 408. A stop, an error, or a close with nothing sent just closes
    // the socket.
    if (whole || request.size() >= 8192 || (ended && !request.empty())) sendAndClose(client, answer(request, address_));
    else if (late) sendAndClose(client, response("408 Request Timeout", ""));
    else ::close(client);
    // Lowering the count is the thread's last use of the object; reaching zero wakes the
    // destructor.
    const std::lock_guard lock(mutex_);
    if (--active_ == 0) idle_.notify_all();
}

} // namespace banca::app
