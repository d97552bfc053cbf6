/*
 * Runs the listening side of the server. start loads TLS when it is configured, binds the first
 * address the listen address resolves to, opens a wake pipe and starts one accept thread. That
 * thread polls the listener and the pipe and reaps finished connections. For each accepted socket
 * it applies the connection caps and socket options, then creates and starts a Connection. Only
 * the accept thread touches the connection list until stop wakes and joins it; after that,
 * connections are stopped and destroyed and the descriptors closed.
 */
#include "banca/server.h"

#include "banca/tds/connection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <sys/time.h>
#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <list>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace banca {

struct Server::Impl {
    ServerConfig config;
    SessionFactory sessions;
    tds::Logger log;
    tds::StatementLog statements;
    std::unique_ptr<tds::TlsContext> tls; // loaded by start() when a certificate is set
    int listener = -1;
    int wake[2] = {-1, -1}; // stop() writes here to end the accept loop
    std::uint16_t port = 0;
    std::thread acceptor;
    tds::LoginThrottle logins;
    std::list<std::unique_ptr<tds::Connection>> connections; // touched by the accept thread only
    // Connection ids come from ++lastId, so the first is 1.
    std::uint32_t lastId = 0;
    // accept() failing (out of descriptors or memory): wait before the next try, log seldom.
    std::chrono::milliseconds acceptBackoff{0};
    // Both limiters only decide whether a line is logged; accepting and refusing go on regardless.
    tds::RateLimit acceptErrors{std::chrono::seconds(10)}, refusals{std::chrono::seconds(10)};

    // The statement log opens its file here, so a path that cannot be opened makes constructing
    // the Server throw.
    Impl(ServerConfig c, SessionFactory s)
        : config(std::move(c)), sessions(std::move(s)), log(config.verbosity),
          statements(config.statementLogPath, config.maskedParameters),
          logins({config.limits.loginAttempts, config.limits.loginNameAttempts, config.limits.loginWindow,
                  config.limits.loginLockout}) {}

    void bindAndListen();
    void acceptLoop();
    void accept();
    bool admit(const tds::Peer& peer);
};

namespace {

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

bool isLoopback(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&a);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
        return in6->sin6_addr.s6_addr[12] == 127;
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
}

// The client's address without the port; an IPv4 address mapped into IPv6 as IPv4.
std::string address(const sockaddr_storage& a) {
    char host[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a)->sin_addr, host, sizeof host);
    } else if (a.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&in6))
            inet_ntop(AF_INET, &in6.s6_addr[12], host, sizeof host);
        else
            inet_ntop(AF_INET6, &in6, host, sizeof host);
    }
    return host;
}

std::string describe(const sockaddr_storage& a) {
    char host[INET6_ADDRSTRLEN] = "?";
    std::uint16_t port = 0;
    if (a.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
    } else if (a.ss_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
    }
    return std::string(host) + ":" + std::to_string(port);
}

} // namespace

void Server::Impl::bindAndListen() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(config.port);
    if (int rc = getaddrinfo(config.listenAddress.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw std::runtime_error("cannot resolve " + config.listenAddress + ": " + gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    // TLS: beyond this machine every client encrypts, unless clear text is allowed outright.
    sockaddr_storage wanted{};
    // The check runs before socket(), so a refused setup leaves nothing open.
    std::memcpy(&wanted, found->ai_addr, std::min<std::size_t>(found->ai_addrlen, sizeof wanted));
    if (!isLoopback(wanted) && !tls && !config.tls.allowClearText)
        throw std::runtime_error("listening on " + config.listenAddress +
                                 " beyond this machine needs TLS: set [tls] certificate and key, or allow clear "
                                 "text with [tls] allow_clear_text = yes");
    listener = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (listener < 0)
        throw systemError("cannot create a socket");
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK); // accept() never waits
    if (::bind(listener, found->ai_addr, found->ai_addrlen) != 0 || ::listen(listener, 64) != 0) {
        // The error text is built before close so that errno still describes bind or listen.
        // Closing the listener means a failed start leaves no descriptor behind.
        auto e = systemError("cannot listen on " + config.listenAddress + ":" + service);
        ::close(listener);
        listener = -1;
        throw e;
    }
    // With port 0 the system picks a port; reading it back makes port() report the real one.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &len);
    port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                            : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    if (!isLoopback(bound)) {
        // Clients may skip TLS here. The warning is written at level 0, so any verbosity of 0 or
        // more shows it.
        if (config.tls.allowClearText && !config.tls.required)
            log.write(0, "WARNING: listening on " + describe(bound) + " beyond this machine; clients " +
                             (tls ? "may connect without TLS" : "connect without TLS (no certificate)"));
    }
    log.write(1, "listening on " + describe(bound));
}

void Server::Impl::acceptLoop() {
    // Slot 0 is the listener, slot 1 the read end of the wake pipe.
    pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
    while (true) {
        // While accept() fails, the listener is not watched: only stop() ends the pause.
        const bool pausing = acceptBackoff.count() > 0;
        fds[0].events = pausing ? 0 : POLLIN;
        // Even without a pause, the 1 s timeout lets finished connections be reaped when no client
        // arrives.
        const int timeout = pausing ? static_cast<int>(acceptBackoff.count()) : 1000;
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            log.write(0, std::string("accept loop ends: ") + std::strerror(errno));
            return;
        }
        // Any event on the wake pipe, such as the byte from stop(), ends the thread before it
        // touches connections again.
        if (fds[1].revents)
            return;
        // Threads of finished sessions are joined here (their sessions ended already).
        connections.remove_if([](const auto& c) { return c->finished(); });
        // After a pause, accept() is retried whether or not poll saw a connection.
        if (pausing || (fds[0].revents & POLLIN))
            accept();
    }
}

// Within the caps on connections, in all and from one address.
bool Server::Impl::admit(const tds::Peer& peer) {
    std::size_t total = 0, same = 0;
    for (const auto& c : connections) {
        ++total;
        same += c->address() == peer.address ? 1 : 0;
    }
    std::string refused;
    if (total >= config.limits.connections)
        refused = std::to_string(total) + " connections open, the most in all";
    else if (same >= config.limits.connectionsPerAddress)
        refused = std::to_string(same) + " connections open from " + peer.address + ", the most from one address";
    if (refused.empty())
        return true;
    // When the limiter lets a line through, a nonzero held is the number of refusals not logged
    // since the previous line.
    std::size_t held = 0;
    if (refusals.allow(held))
        log.write(1, "connection from " + peer.text + " closed: " + refused +
                         (held ? " (" + std::to_string(held) + " more closed since the last line)" : ""));
    return false;
}

void Server::Impl::accept() {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // None of these calls for a pause: the peer left, a signal arrived, or the queue was
        // empty.
        if (error == EINTR || error == ECONNABORTED || error == EAGAIN || error == EWOULDBLOCK) {
            acceptBackoff = std::chrono::milliseconds(0);
            return;
        }
        // Out of descriptors or memory: the pending connection stays queued, so trying again
        // at once would spin. Wait 50 ms, doubling to 1 s, and log one line per 10 s.
        acceptBackoff = std::clamp(acceptBackoff * 2, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
        std::size_t held = 0;
        if (acceptErrors.allow(held))
            log.write(0, std::string("accept failed: ") + std::strerror(error) +
                             (held ? " (" + std::to_string(held) + " more times since the last line)" : "") +
                             "; new connections wait");
        return;
    }
    acceptBackoff = std::chrono::milliseconds(0);
    const tds::Peer from{describe(peer), address(peer), isLoopback(peer)};
    // A refused socket is closed before any option is set or thread started.
    if (!admit(from)) {
        ::close(fd);
        return;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A peer that vanished without a word is found by keep-alive probes (about a minute).
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // 30 s idle, then 3 probes 10 s apart: a dead peer is noticed after about 60 s.
    int idle = 30, interval = 10, probes = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    // A client that takes no answer for this long ends its session (and frees what it holds).
    const auto sendMs = config.limits.sendTime.count();
    // Milliseconds are split into seconds and microseconds: 2500 gives {2, 500000}.
    timeval sendTimeout{static_cast<time_t>(sendMs / 1000), static_cast<suseconds_t>((sendMs % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    // The Connection gets references to the shared config, session factory, logs and login
    // throttle, all owned by Impl.
    auto c = std::make_unique<tds::Connection>(fd, ++lastId, from,
                                               tds::ConnectionServices{config, sessions, log, statements, logins, tls.get()});
    c->start();
    connections.push_back(std::move(c));
}

Server::Server(ServerConfig config, SessionFactory sessions)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(sessions))) {}

Server::~Server() { stop(); }

void Server::start() {
    // A running acceptor makes start a no-op.
    if (impl_->acceptor.joinable())
        return;
    // TLS is loaded before bindAndListen, which refuses a non-loopback address without it unless
    // clear text is allowed.
    if (impl_->config.tls.enabled() && !impl_->tls)
        impl_->tls = std::make_unique<tds::TlsContext>(impl_->config.tls.certificateFile, impl_->config.tls.keyFile);
    if (impl_->config.tls.required && !impl_->tls)
        throw std::runtime_error("[tls] required needs a certificate and a key");
    impl_->bindAndListen();
    // The pipe must exist before the thread starts, because acceptLoop polls its read end.
    if (::pipe2(impl_->wake, O_CLOEXEC) != 0)
        throw systemError("cannot create a pipe");
    // The thread reaches impl_ through this; stop, which the destructor also runs, joins the
    // thread before Impl goes away.
    impl_->acceptor = std::thread([this] { impl_->acceptLoop(); });
}

void Server::stop() {
    if (!impl_->acceptor.joinable())
        return;
    // The byte's value does not matter; any readable data ends acceptLoop.
    char byte = 0;
    (void)!::write(impl_->wake[1], &byte, 1);
    // Joining first leaves the connection list with no other user below.
    impl_->acceptor.join();
    for (auto& c : impl_->connections)
        c->stop();
    impl_->connections.clear(); // joins every session's threads
    for (int fd : {impl_->listener, impl_->wake[0], impl_->wake[1]})
        ::close(fd);
    // The acceptor is no longer joinable and the descriptors are reset, so a later start can bind
    // and run again.
    impl_->listener = impl_->wake[0] = impl_->wake[1] = -1;
    impl_->log.write(1, "stopped");
}

// 0 until start binds; after that, the port actually bound.
std::uint16_t Server::port() const { return impl_->port; }

} // namespace banca
