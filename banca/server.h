#pragma once
// The TDS listener of the embedded central server.
//
//   auto engine = std::make_shared<banca::Engine>(engineConfig, registry);
//   banca::Server server(serverConfig, engine);
//   server.start();                 // listening when it returns; port() is the real port
//   ...
//   server.stop();                  // closes the listener and every session, joins threads

#include "banca/engine/engine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace banca {

struct ServerConfig {
    std::string listenAddress = "127.0.0.1"; // the protocol runs without TLS: loopback unless told
    std::uint16_t port = 1433;               // 0 = any free port
    int verbosity = 1;                       // 0 quiet, 1 sessions and errors, 2 requests, 3 packets
    std::string statementLogPath;            // every batch and RPC received, one line each ("" = off)
};

class Server {
public:
    Server(ServerConfig config, std::shared_ptr<Engine> engine);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    void start();
    void stop();
    std::uint16_t port() const;
    Engine& engine();
private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace banca
