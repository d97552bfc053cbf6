// The server on the real engine; kept apart so that a server on other sessions (tests,
// the benchmark's canned responder) does not need the engine linked in.
#include "banca/server.h"

#include <stdexcept>

namespace banca {

Server::Server(ServerConfig config, std::shared_ptr<Engine> engine)
    : Server(std::move(config), [engine](const LoginRequest& r) {
          return engine->open(r.login, r.password, r.database, r.hostName, r.appName);
      }) {
    engine_ = std::move(engine);
}

Engine& Server::engine() {
    if (!engine_)
        throw std::logic_error("this server runs without an engine");
    return *engine_;
}

} // namespace banca
