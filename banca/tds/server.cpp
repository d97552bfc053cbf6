#include "banca/server.h"

#include "banca/tds/connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <algorithm>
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
    std::list<std::unique_ptr<tds::Connection>> connections; // touched by the accept thread only
    std::uint32_t lastId = 0;

    Impl(ServerConfig c, SessionFactory s)
        : config(std::move(c)), sessions(std::move(s)), log(config.verbosity),
          statements(config.statementLogPath, config.maskedParameters) {}

    void bindAndListen();
    void acceptLoop();
    void accept();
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
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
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
    if (::bind(listener, found->ai_addr, found->ai_addrlen) != 0 || ::listen(listener, 64) != 0) {
        auto e = systemError("cannot listen on " + config.listenAddress + ":" + service);
        ::close(listener);
        listener = -1;
        throw e;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &len);
    port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                            : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    if (!isLoopback(bound)) {
        if (config.tls.allowClearText && !config.tls.required)
            log.write(0, "WARNING: listening on " + describe(bound) + " beyond this machine; clients " +
                             (tls ? "may connect without TLS" : "connect without TLS (no certificate)"));
    }
    log.write(1, "listening on " + describe(bound));
}

void Server::Impl::acceptLoop() {
    pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            log.write(0, std::string("accept loop ends: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[0].revents)
            accept();
    }
}

void Server::Impl::accept() {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
            log.write(1, std::string("accept failed: ") + std::strerror(errno));
        return;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connections.remove_if([](const auto& c) { return c->finished(); });
    auto c = std::make_unique<tds::Connection>(fd, ++lastId, describe(peer),
                                               tds::ConnectionServices{config, sessions, log, statements, tls.get()});
    c->start();
    connections.push_back(std::move(c));
}

Server::Server(ServerConfig config, SessionFactory sessions)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(sessions))) {}

Server::~Server() { stop(); }

void Server::start() {
    if (impl_->acceptor.joinable())
        return;
    if (impl_->config.tls.enabled() && !impl_->tls)
        impl_->tls = std::make_unique<tds::TlsContext>(impl_->config.tls.certificateFile, impl_->config.tls.keyFile);
    if (impl_->config.tls.required && !impl_->tls)
        throw std::runtime_error("[tls] required needs a certificate and a key");
    impl_->bindAndListen();
    if (::pipe2(impl_->wake, O_CLOEXEC) != 0)
        throw systemError("cannot create a pipe");
    impl_->acceptor = std::thread([this] { impl_->acceptLoop(); });
}

void Server::stop() {
    if (!impl_->acceptor.joinable())
        return;
    char byte = 0;
    (void)!::write(impl_->wake[1], &byte, 1);
    impl_->acceptor.join();
    for (auto& c : impl_->connections)
        c->stop();
    impl_->connections.clear(); // joins every session's threads
    for (int fd : {impl_->listener, impl_->wake[0], impl_->wake[1]})
        ::close(fd);
    impl_->listener = impl_->wake[0] = impl_->wake[1] = -1;
    impl_->log.write(1, "stopped");
}

std::uint16_t Server::port() const { return impl_->port; }

} // namespace banca
