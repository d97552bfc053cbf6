#pragma once
// The TDS listener of the embedded central server.
//
//   auto engine = std::make_shared<banca::Engine>(engineConfig, registry);
//   banca::Server server(serverConfig, engine);
//   server.start();                 // listening when it returns; port() is the real port
//   ...
//   server.stop();                  // closes the listener and every session, joins threads
//
// Each client connection gets its own Session (its own SQLite connection) and two threads:
// one runs the requests, one keeps reading the socket so that an ATTENTION (a client's query
// timeout or cancel) interrupts the running statement.

#include "banca/engine/engine.h"
#include "banca/tds/log.h"
#include "banca/tds/tls.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace banca {

struct ServerConfig {
    std::string listenAddress = "127.0.0.1"; // beyond loopback, start() needs TLS or tls.allowClearText
    std::uint16_t port = 1433;               // 0 = any free port
    int verbosity = 1;                       // 0 quiet, 1 sessions and errors, 2 requests, 3 packets
    std::string statementLogPath;            // every batch and RPC received, one line each ("" = off)
    // Parameters whose values the statement log never shows; the contract may add its own.
    std::vector<tds::MaskedParameter> maskedParameters = {{"RULET_CONTROL_LOGIN_TAQUILLA_250801", 3}};
    std::size_t maxMessageBytes = 16 * 1024 * 1024; // a larger request ends its session
    // Certificate and key, and who must encrypt: everyone when required, clients beyond loopback
    // unless allowClearText. Without a certificate PRELOGIN answers "not supported".
    tds::TlsSettings tls;
};

// What a client's LOGIN7 asks for.
struct LoginRequest {
    std::string login, password, database, hostName, appName;
};

// Opens a session for a login, or throws SqlError (18456 refused, 4060 no such database).
using SessionFactory = std::function<std::unique_ptr<Session>(const LoginRequest&)>;

class Server {
public:
    Server(ServerConfig config, std::shared_ptr<Engine> engine);
    // Sessions from any source (tests, the canned responder of the benchmark).
    Server(ServerConfig config, SessionFactory sessions);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    void start(); // throws std::runtime_error when the address cannot be bound
    void stop();
    std::uint16_t port() const;
    Engine& engine(); // only for a server built on an Engine
private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<Engine> engine_;
};

} // namespace banca
