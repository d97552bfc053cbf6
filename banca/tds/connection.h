#pragma once
// One client connection: the login, then requests until the client leaves or the server
// stops. A reader thread owns the socket's input (it reassembles messages and turns an
// ATTENTION into Session::interrupt()); the session thread runs requests and writes answers.

#include "banca/server.h"
#include "banca/tds/limits.h"
#include "banca/tds/log.h"
#include "banca/tds/messages.h"
#include "banca/tds/tls.h"
#include "banca/tds/tokens.h"

#include <atomic>
#include <chrono>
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
    LoginThrottle& logins;
    const TlsContext* tls = nullptr; // nothing: the server has no certificate
};

// Who is at the other end.
struct Peer {
    std::string text;    // "address:port", for the log
    std::string address; // without the port: what limits count by
    bool loopback = false;
};

class Connection {
public:
    Connection(int socket, std::uint32_t id, Peer peer, ConnectionServices services);
    ~Connection(); // stops and joins
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    void start();
    void stop(); // from any thread: interrupts a running call and closes the socket
    bool finished() const { return readerDone_ && sessionDone_; }
    const std::string& address() const { return peer_.address; }

private:
    struct Prepared {
        std::string declaration, statement;
    };

    void readLoop();
    void sessionLoop();
    std::optional<Message> nextRequest();
    void rollBackIdleTransaction();
    bool refuseWhileDoomed(const Message& m);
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

    int socket_; // closed by the session thread, under mutex_, once the reader has ended
    SecureChannel channel_; // the socket's bytes, clear or encrypted as PRELOGIN agreed
    std::uint32_t id_;
    Peer peer_;
    ConnectionServices services_;
    std::size_t packetSize_ = 4096;
    std::unique_ptr<Session> session_;
    std::string database_;
    std::uint64_t transactionId_ = 0;
    std::map<std::int64_t, Prepared> prepared_;
    std::int64_t lastHandle_ = 0;
    std::chrono::steady_clock::time_point loginDeadline_;
    bool doomed_ = false; // the server rolled back the client's transaction; the client has not ended it yet

    std::mutex mutex_; // guards the fields below, shared by both threads
    std::condition_variable changed_;
    std::optional<Message> pending_;
    bool attention_ = false;
    bool inCall_ = false;
    bool closed_ = false;

    std::atomic<bool> loggedIn_{false}; // the reader then takes messages up to the larger size
    std::atomic<bool> admin_{false};    // ... the largest for the admin login
    std::atomic<bool> readerDone_{false}, sessionDone_{false};
    std::thread reader_, worker_;
};

} // namespace banca::tds
