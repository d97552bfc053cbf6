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

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace banca {

// Bounds that keep one client, or many, from stopping the server for the others.
struct ServerLimits {
    std::size_t connections = 512;            // open connections in all; more are closed at once
    std::size_t connectionsPerAddress = 256;  // ... from one client address
    std::chrono::milliseconds loginTime{10000}; // from connect until the login is answered
    std::size_t preLoginMessageBytes = 64 * 1024; // a PRELOGIN or LOGIN7 message; larger ends the connection
    std::size_t terminalMessageBytes = 1024 * 1024; // a request of a login other than the admin's
                                                    // (the admin's: maxMessageBytes)
    std::chrono::milliseconds idleTransaction{5000}; // an open transaction with no request running
                                                     // is rolled back after this (0 = never)
    std::chrono::milliseconds sendTime{15000};  // a client that takes no data for this long is dropped
    // Failed database logins (LOGIN7): this many from one address within the window lock that
    // address out for the lockout time; nameAttempts failures for one login name within the
    // window lock the name for addresses that have not logged in with it since the start.
    int loginAttempts = 5;
    int loginNameAttempts = 20;
    std::chrono::seconds loginWindow{15 * 60};
    std::chrono::seconds loginLockout{15 * 60};
    bool adminLoopbackOnly = true; // the admin login only from this machine
};

struct ServerConfig {
    std::string listenAddress = "127.0.0.1"; // beyond loopback, start() needs TLS or tls.allowClearText
    std::uint16_t port = 1433;               // 0 = any free port
    int verbosity = 1;                       // 0 quiet, 1 sessions and errors, 2 requests, 3 packets
    std::string statementLogPath;            // every batch and RPC received, one line each ("" = off)
    // Parameters whose values the statement log never shows; the contract may add its own.
    std::vector<tds::MaskedParameter> maskedParameters = {{"RULET_CONTROL_LOGIN_TAQUILLA_250801", 3}};
    std::size_t maxMessageBytes = 16 * 1024 * 1024; // a larger request ends its session
    ServerLimits limits;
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
