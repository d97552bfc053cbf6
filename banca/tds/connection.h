#pragma once
// One client connection: the login, then requests until the client leaves or the server
// stops. A reader thread owns the socket's input (it reassembles messages and turns an
// ATTENTION into Session::interrupt()); the session thread runs requests and writes answers.

#include "banca/server.h"
#include "banca/tds/log.h"
#include "banca/tds/messages.h"
#include "banca/tds/tls.h"
#include "banca/tds/tokens.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace banca::tds {

// Shared by every connection of one server.
struct ConnectionServices {
    const ServerConfig& config;
    const SessionFactory& sessions;
    Logger& log;
    StatementLog& statements;
    const TlsContext* tls = nullptr; // nothing: the server has no certificate
};

class Connection {
public:
    Connection(int socket, std::uint32_t id, std::string peer, ConnectionServices services);
    ~Connection(); // stops and joins
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    void start();
    void stop(); // from any thread: interrupts a running call and closes the socket
    bool finished() const { return readerDone_ && sessionDone_; }

private:
    struct Prepared {
        std::string declaration, statement;
    };

    void readLoop();
    void sessionLoop();
    std::optional<Message> nextRequest();
    void handle(const Message& m);
    void login(const Message& m);
    void sqlBatch(const Message& m);
    void rpc(const Message& m);
    void transaction(const Message& m);
    Outcome runCall(const RpcCall& call, std::vector<std::uint16_t>& outputOrdinals);
    template <class F> Outcome interruptible(F&& call);
    void writeEnvChanges(TokenWriter& w, const Outcome& o, bool wasInTransaction);
    void send(const Bytes& message);
    void acknowledgeAttention();
    void log(int level, const std::string& text);
    bool tlsRequired() const;

    int socket_;
    SecureChannel channel_; // TLS: the socket's bytes, clear or encrypted as PRELOGIN agreed // closed by the session thread, under mutex_, once the reader has ended
    std::uint32_t id_;
    std::string peer_;
    ConnectionServices services_;
    std::size_t packetSize_ = 4096;
    std::unique_ptr<Session> session_;
    std::string database_;
    std::uint64_t transactionId_ = 0;
    std::map<std::int64_t, Prepared> prepared_;
    std::int64_t lastHandle_ = 0;

    std::mutex mutex_; // guards the fields below, shared by both threads
    std::condition_variable changed_;
    std::optional<Message> pending_;
    bool attention_ = false;
    bool inCall_ = false;
    bool closed_ = false;

    std::atomic<bool> readerDone_{false}, sessionDone_{false};
    std::thread reader_, worker_;
};

} // namespace banca::tds
