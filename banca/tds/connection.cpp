/*
 * Serves one client socket with two threads. readLoop assembles TDS messages, answers the first
 * PRELOGIN itself and passes every other request to sessionLoop through the one-message slot
 * pending_; an ATTENTION sets attention_ and interrupts a running call instead. sessionLoop takes
 * requests from nextRequest, which also enforces the login deadline and rolls back idle
 * transactions. It then hands each request to login, sqlBatch, rpc or transaction, which answer
 * through writeAnswer and send the answer in packets of the negotiated size. Both threads share
 * closed_, inCall_, attention_, pending_ and session_ under mutex_, and they wake each other
 * through changed_.
 */
#include "banca/tds/connection.h"

#include "banca/engine/tsql.h"
#include "banca/tds/answer.h"
#include "banca/tds/sql_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace banca::tds {

namespace {

constexpr std::string_view serverName = "ZENTAVO-BANCA";
constexpr std::string_view programName = "zentavo-banca";
// A LOGIN7 that asks for packet size 0 gets 4096; other sizes are clamped, e.g. 100 becomes 512
// and 65535 becomes 32767.
constexpr std::size_t minPacketSize = 512, maxPacketSize = 32767, defaultPacketSize = 4096;

// The peer went away or the server is stopping: the session ends without an answer.
struct ConnectionClosed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string upper(std::string_view s) {
    std::string u(s);
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return u;
}

// System procedures are recognised by number or by name ("sp_executesql", "dbo.sp_execute").
std::uint16_t systemProcedure(const RpcCall& call) {
    // A number is returned as it came, even one that is not a ProcId. A name is matched without
    // regard to case after any prefix up to the last dot is dropped, so "Dbo.Sp_ExecuteSql"
    // matches; an unknown name gives 0.
    if (call.procId)
        return call.procId;
    std::string name = upper(call.name);
    if (auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(0, dot + 1);
    static const std::map<std::string, ProcId> byName = {{"SP_EXECUTESQL", ProcId::ExecuteSql},
                                                         {"SP_PREPARE", ProcId::Prepare},
                                                         {"SP_EXECUTE", ProcId::Execute},
                                                         {"SP_PREPEXEC", ProcId::PrepExec},
                                                         {"SP_UNPREPARE", ProcId::Unprepare}};
    auto found = byName.find(name);
    return found == byName.end() ? 0 : static_cast<std::uint16_t>(found->second);
}

std::string procedureName(const RpcCall& call) {
    switch (static_cast<ProcId>(systemProcedure(call))) {
    case ProcId::ExecuteSql:
        return "sp_executesql";
    case ProcId::Prepare:
        return "sp_prepare";
    case ProcId::Execute:
        return "sp_execute";
    case ProcId::PrepExec:
        return "sp_prepexec";
    case ProcId::Unprepare:
        return "sp_unprepare";
    }
    // A call that is not a known system procedure keeps its own name, or reads as "procedure #N"
    // when it came by number only.
    return call.name.empty() ? "procedure #" + std::to_string(call.procId) : call.name;
}

// A missing parameter raises 201 and a value that is neither text nor NULL raises 214; NULL reads
// as empty text.
std::string textParam(const RpcCall& call, std::size_t i) {
    if (i >= call.params.size())
        throw SqlError(201, "Procedure '" + procedureName(call) + "' expects parameter " + std::to_string(i + 1) +
                                ", which was not supplied.");
    if (auto s = std::get_if<std::string>(&call.params[i].value))
        return *s;
    if (isNull(call.params[i].value))
        return "";
    throw SqlError(214, "Procedure '" + procedureName(call) + "' expects parameter " + std::to_string(i + 1) +
                            " of type 'ntext/nchar/nvarchar'.");
}

// Only a 64-bit integer value counts as a handle; anything else raises 8179, which shows the
// value, or "(none)" when the parameter is missing.
std::int64_t handleParam(const RpcCall& call, std::size_t i) {
    if (i < call.params.size())
        if (auto h = std::get_if<std::int64_t>(&call.params[i].value))
            return *h;
    throw SqlError(8179, "Could not find prepared statement with handle " +
                             (i < call.params.size() ? sqlLiteral(call.params[i].value) : std::string("(none)")) + ".");
}

// The transaction id in eight bytes, least significant first: id 1 gives 01 followed by seven zero
// bytes.
std::array<std::uint8_t, 8> descriptor(std::uint64_t id) {
    std::array<std::uint8_t, 8> d{};
    for (int i = 0; i < 8; ++i)
        d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(id >> (8 * i));
    return d;
}

// Reads the top two nibbles as major and minor version: 0x74000004 gives "7.4".
std::string versionText(std::uint32_t v) {
    return std::to_string(v >> 28) + "." + std::to_string((v >> 24) & 0x0F);
}

std::string seconds(std::chrono::milliseconds d) {
    auto ms = d.count();
    // 5000 ms reads "5 s" and 1500 ms reads "1500 ms".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The answer to everything but ending the transaction, once the server rolled it back.
SqlError idleRollback(std::chrono::milliseconds limit) {
    return SqlError(3930, "The transaction was rolled back by the server: it was idle for more than " +
                              seconds(limit) + ". End it (ROLLBACK) and start again.");
}

// A batch that is only COMMIT or ROLLBACK [TRAN[SACTION]] (not ROLLBACK TO a savepoint).
std::optional<bool> endsTransaction(std::string_view sql) {
    // Returns true for COMMIT and false for ROLLBACK. It returns nullopt for a ROLLBACK whose
    // second token is TO, for several statements, for any other statement and for text the
    // tokenizer rejects, so such batches are refused while doomed.
    try {
        const auto tokens = tsql::tokenize(sql);
        const auto statements = tsql::split(sql, tokens);
        if (statements.size() != 1)
            return std::nullopt;
        const auto& st = statements.front();
        const bool to = st.endToken - st.firstToken > 1 && tsql::isWord(sql, tokens[st.firstToken + 1], "TO");
        if (st.kind == tsql::StatementKind::Commit)
            return true;
        if (st.kind == tsql::StatementKind::Rollback && !to)
            return false;
    } catch (const SqlError&) {
    }
    return std::nullopt;
}

} // namespace

Connection::Connection(int socket, std::uint32_t id, Peer peer, ConnectionServices services)
    : socket_(socket), channel_(socket), id_(id), peer_(std::move(peer)), services_(services) {}

// stop() wakes both threads; the session thread joins the reader, closes the socket and sets
// socket_ to -1, so the socket still needs closing here only when start() never ran.
Connection::~Connection() {
    stop();
    if (worker_.joinable())
        worker_.join(); // the session thread joins the reader
    if (socket_ >= 0)
        ::close(socket_); // never started
}

void Connection::start() {
    log(1, "connected from " + peer_.text);
    // The login deadline counts from start(); nextRequest uses it until a session exists.
    loginDeadline_ = std::chrono::steady_clock::now() + services_.config.limits.loginTime;
    reader_ = std::thread([this] { readLoop(); });
    worker_ = std::thread([this] { sessionLoop(); });
}

// Shutting the socket down makes the reader's blocked read return, and the notify wakes both
// nextRequest and a reader that is waiting for a free slot. interrupt() is called under the lock
// and only while inCall_ is set, so it never reaches a session that is being replaced or
// destroyed.
void Connection::stop() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        if (inCall_)
            session_->interrupt();
        if (socket_ >= 0)
            ::shutdown(socket_, SHUT_RDWR);
    }
    changed_.notify_all();
}

void Connection::log(int level, const std::string& text) {
    if (services_.log.enabled(level))
        services_.log.write(level, "session " + std::to_string(id_) + ": " + text);
}

// ---------------------------------------------------------------- reading

void Connection::readLoop() {
    std::string reason = "client closed the connection";
    try {
        // Before the login only PRELOGIN and LOGIN7 come, each a few hundred bytes.
        MessageAssembler assembler(
            std::min(services_.config.limits.preLoginMessageBytes, services_.config.maxMessageBytes));
        bool loginSize = true;
        std::array<std::uint8_t, packetHeaderSize> head{};
        Bytes payload;
        bool first = true;
        while (channel_.read(head.data(), head.size())) {
            auto header = parsePacketHeader(head);
            // The header's length includes the header itself, so the payload is the rest of the
            // packet.
            payload.resize(header.length - packetHeaderSize);
            if (!channel_.read(payload.data(), payload.size())) {
                reason = "client left in the middle of a packet";
                break;
            }
            if (services_.log.enabled(3))
                log(3, "packet type " + hexByte(header.type) + " status " + hexByte(header.status) + " length " +
                           std::to_string(header.length));
            // Runs once, on the first packet read after the session thread set loggedIn_: the
            // admin gets maxMessageBytes, and any other login gets the smaller of that and
            // terminalMessageBytes.
            if (loginSize && loggedIn_) {
                const auto& config = services_.config;
                assembler.setMaxMessageSize(admin_ ? config.maxMessageBytes
                                                   : std::min(config.maxMessageBytes, config.limits.terminalMessageBytes));
                loginSize = false;
            }
            auto message = assembler.add(header, payload);
            if (!message)
                continue;
            // TLS: the first PRELOGIN is answered here, so that the handshake it starts is over
            // before the next read.
            if (std::exchange(first, false) && message->type == PacketType::Prelogin) {
                Protection p = channel_.prelogin(message->payload, services_.tls, tlsRequired());
                log(2, "PRELOGIN: " + protectionName(p) +
                           (channel_.description().empty() ? "" : " (" + channel_.description() + ")"));
                continue;
            }
            std::unique_lock lock(mutex_);
            // ATTENTION does not use the slot, so it gets through while a request waits or runs.
            if (message->type == PacketType::Attention) {
                attention_ = true;
                if (inCall_)
                    session_->interrupt();
            } else {
                // Clients wait for each answer; a second request waits for the first to be taken.
                changed_.wait(lock, [&] { return !pending_ || closed_; });
                pending_ = std::move(message);
            }
            lock.unlock();
            changed_.notify_all();
        }
    } catch (const ProtocolError& e) {
        reason = std::string("protocol error: ") + e.what();
    }
    {
        std::lock_guard lock(mutex_);
        if (!closed_)
            log(1, "closing: " + reason);
        closed_ = true;
        if (inCall_)
            session_->interrupt();
    }
    changed_.notify_all();
    readerDone_ = true;
}

// Before login the wait ends at loginDeadline_, and missing it closes the connection. In a
// transaction, with a nonzero limit, the wait lasts at most idleTransaction; when it runs out, the
// transaction is rolled back with the lock released and the loop waits again. Otherwise the wait
// has no limit.
std::optional<Message> Connection::nextRequest() {
    const ServerLimits& limits = services_.config.limits;
    std::unique_lock lock(mutex_);
    auto ready = [&] { return pending_ || attention_ || closed_; };
    for (;;) {
        if (!session_) {
            if (!changed_.wait_until(lock, loginDeadline_, ready))
                throw ConnectionClosed("no login within " + seconds(limits.loginTime));
        } else if (session_->inTransaction() && limits.idleTransaction.count() > 0) {
            if (!changed_.wait_for(lock, limits.idleTransaction, ready)) {
                lock.unlock();
                rollBackIdleTransaction();
                lock.lock();
                continue;
            }
        } else {
            changed_.wait(lock, ready);
        }
        break;
    }
    // Closing wins over both a pending request and an attention.
    if (closed_)
        return std::nullopt;
    if (pending_) {
        auto m = std::move(pending_);
        pending_.reset();
        lock.unlock();
        changed_.notify_all();
        return m;
    }
    // An attention with no request pending comes back as an ATTENTION message with an empty
    // payload, and sessionLoop only acknowledges it.
    return Message{PacketType::Attention, {}};
}

// ---------------------------------------------------------------- the session

// An open transaction holds the write lock of its database against every other session: one
// that no request uses for long is rolled back, and the client is told at its next request.
void Connection::rollBackIdleTransaction() {
    // The lock is not held here, so the reader can still queue a request meanwhile. A SqlError
    // from the rollback is ignored, but doomed_ is set in every case, so the next request is
    // refused.
    try {
        session_->rollback();
    } catch (const SqlError&) {
        // ended by itself meanwhile
    }
    doomed_ = true;
    log(1, "transaction rolled back: idle for more than " + seconds(services_.config.limits.idleTransaction));
}

// Each request is handled before any attention is acknowledged, so a cancelled statement's answer
// goes out before the attention's DONE. Every exception ends the session; none is answered.
void Connection::sessionLoop() {
    try {
        while (auto m = nextRequest()) {
            if (m->type != PacketType::Attention)
                handle(*m);
            else if (!session_)
                throw ProtocolError("attention before login"); // nothing to cancel, nothing to answer
            acknowledgeAttention();
        }
    } catch (const ConnectionClosed& e) {
        log(1, std::string("closing: ") + e.what());
    } catch (const ProtocolError& e) {
        log(1, std::string("closing: protocol error: ") + e.what());
    } catch (const std::exception& e) {
        log(1, std::string("closing after an internal error: ") + e.what());
    }
    // Close at once: unread input then resets the connection, so a client still sending
    // learns that the session is over.
    stop();
    reader_.join();
    // The session's transaction and database connections end now, not when the listener
    // next looks at its finished connections.
    std::unique_ptr<Session> ended;
    {
        std::lock_guard lock(mutex_);
        // The session is taken out under the lock, so a concurrent stop() or interrupt sees either
        // the whole session or none.
        ended = std::move(session_);
        ::close(socket_);
        socket_ = -1;
    }
    // Rolling back at the end can fail; the failure is only logged.
    try {
        if (ended && ended->inTransaction())
            ended->rollback();
    } catch (const std::exception& e) {
        log(1, std::string("rolling back at the end: ") + e.what());
    }
    ended.reset();
    prepared_.clear();
    sessionDone_ = true;
}

// attention_ is cleared under the lock before the DONE with the attention bit is sent. An
// attention that arrives after this point gets its own acknowledgment after the next request.
void Connection::acknowledgeAttention() {
    {
        std::lock_guard lock(mutex_);
        if (!attention_)
            return;
        attention_ = false;
    }
    log(2, "attention acknowledged");
    TokenWriter w;
    w.done(DoneToken::Done, done::attention, 0, 0);
    send(w.bytes());
}

void Connection::send(const Bytes& message) {
    Bytes packets;
    // Reserves one header per packet plus one spare, so that appendPackets need not grow the
    // buffer.
    packets.reserve(message.size() + (message.size() / (packetSize_ - packetHeaderSize) + 1) * packetHeaderSize);
    appendPackets(packets, message, packetSize_, static_cast<std::uint16_t>(id_));
    if (!channel_.write(packets))
        throw ConnectionClosed("cannot write to the client");
}

// TLS: everyone when the settings say so; clients beyond this machine unless clear text is allowed.
bool Connection::tlsRequired() const {
    const TlsSettings& tls = services_.config.tls;
    return tls.required || (!tls.allowClearText && !channel_.peerIsLoopback());
}

// A call is refused before it starts if the client already cancelled or the connection is closing;
// attention_ stays set, so acknowledgeAttention still answers it. inCall_ is set under the lock,
// so the reader and stop() interrupt only a call in progress. The guard clears inCall_ on every
// exit, including exceptions. A SqlError becomes the outcome's error; any other exception is
// logged and reported as 50000.
template <class F> Outcome Connection::interruptible(F&& call) {
    {
        std::lock_guard lock(mutex_);
        if (attention_ || closed_) {
            Outcome cancelled; // the client gave up before the call started
            cancelled.error = SqlError(3621, "The statement has been terminated.");
            return cancelled;
        }
        inCall_ = true;
    }
    struct Done {
        Connection& c;
        ~Done() {
            std::lock_guard lock(c.mutex_);
            c.inCall_ = false;
        }
    } done{*this};
    try {
        return call();
    } catch (const SqlError& e) {
        Outcome failed;
        failed.error = e;
        return failed;
    } catch (const std::exception& e) {
        log(1, std::string("internal error: ") + e.what());
        Outcome failed;
        failed.error = SqlError(50000, std::string("Internal server error: ") + e.what());
        return failed;
    }
}

void Connection::handle(const Message& m) {
    // Before a session exists, only LOGIN7 is answered; anything else ends the connection.
    if (!session_) {
        if (m.type == PacketType::Prelogin) {
            throw ProtocolError("PRELOGIN after the start of the connection"); // the first is the reader's
        } else if (m.type == PacketType::Login7) {
            login(m);
        } else {
            throw ProtocolError("request before login");
        }
        return;
    }
    // After an idle rollback, refuseWhileDoomed answers batches and RPCs before they run.
    if (doomed_ && refuseWhileDoomed(m))
        return;
    switch (m.type) {
    case PacketType::SqlBatch:
        sqlBatch(m);
        return;
    case PacketType::Rpc:
        rpc(m);
        return;
    case PacketType::TransactionManager:
        transaction(m);
        return;
    default:
        throw ProtocolError("message type " + hexByte(static_cast<std::uint8_t>(m.type)) + " after login");
    }
}

// After an idle rollback only the end of the transaction (COMMIT or ROLLBACK, by text or by
// transaction request) is answered as usual; the rest is refused, so that nothing the client
// meant to be part of that transaction runs on its own.
bool Connection::refuseWhileDoomed(const Message& m) {
    // A SqlBatch that is only COMMIT or ROLLBACK clears doomed_ and reports the rollback with a
    // RollbackTransaction change. COMMIT also fails with 3930; ROLLBACK succeeds. Every other
    // batch, including malformed text, is refused, and so is every RPC. Any other message type
    // returns false and goes on to handle's switch.
    if (m.type == PacketType::TransactionManager)
        return false; // transaction() knows
    const SqlError refused = idleRollback(services_.config.limits.idleTransaction);
    TokenWriter w;
    if (m.type == PacketType::SqlBatch) {
        std::optional<bool> commit;
        try {
            commit = endsTransaction(parseSqlBatch(m.payload));
        } catch (const ProtocolError&) {
        }
        AnswerShape shape{serverName, {}, {}, false, {}};
        if (commit) {
            doomed_ = false;
            shape.envChanges = [&](TokenWriter& tw) {
                // The descriptor is that of the transaction the server rolled back.
                tw.envChangeBytes(EnvChange::RollbackTransaction, {}, descriptor(transactionId_));
            };
            Outcome o;
            if (*commit)
                o.error = refused;
            writeAnswer(w, o, shape);
        } else {
            writeFailure(w, refused, shape);
        }
    } else if (m.type == PacketType::Rpc) {
        writeFailure(w, refused, AnswerShape{serverName, "rpc", {}, false, {}});
    } else {
        return false;
    }
    send(w.bytes());
    return true;
}

// refuse() sends ERROR and DONE and throws, which ends the session. The checks run in a fixed
// order: TDS version, integrated security, encryption, lockout, then the session factory. So a
// locked-out address never reaches the password check.
void Connection::login(const Message& m) {
    Login7 request = parseLogin7(m.payload);
    TokenWriter w;
    auto refuse = [&](const SqlError& e) {
        log(1, std::string("login refused: ") + e.what());
        w.error(e, {serverName, {}});
        w.done(DoneToken::Done, done::error, 0, 0);
        send(w.bytes());
        throw ConnectionClosed("login refused");
    };
    if (!supportedTdsVersion(request.tdsVersion))
        refuse(SqlError(18456, "Login failed: TDS " + versionText(request.tdsVersion) +
                                   " is not supported (7.2 to 7.4 are).", 14));
    if (request.integratedSecurity)
        refuse(SqlError(18456, "Login failed: integrated security is not supported.", 14));
    if (channel_.protection() != Protection::Full && tlsRequired())
        refuse(SqlError(18456, "Login failed: this server accepts only encrypted connections (TLS).", 14));
    // Too many failed logins from this address, or for this name: refused without a look.
    if (auto wait = services_.logins.locked(peer_.address, request.userName); wait.count() > 0)
        refuse(SqlError(18456, "Login failed for user '" + request.userName +
                                   "': too many failed logins. Try again in " +
                                   std::to_string((wait.count() + 59) / 60) + " minutes.",
                        14));
    std::unique_ptr<Session> opened;
    try {
        opened = services_.sessions(LoginRequest{request.userName, request.password, request.database,
                                                 request.hostName, request.appName});
    } catch (const SqlError& e) {
        // Only error 18456 from the factory counts against the address and the name; other errors
        // such as 4060 are refused without counting.
        if (e.number == 18456)
            services_.logins.failed(peer_.address, request.userName);
        refuse(e);
    }
    // An admin login from another machine is refused with the generic message and does not count
    // as a failed login.
    if (opened->info().admin && services_.config.limits.adminLoopbackOnly && !peer_.loopback) {
        log(1, "the admin login is accepted from this machine only");
        opened.reset();
        refuse(SqlError(18456, "Login failed for user '" + request.userName + "'.", 14));
    }
    services_.logins.succeeded(peer_.address, request.userName);
    admin_ = opened->info().admin;
    {
        // session_ is set under the lock because the reader thread reads it to interrupt calls.
        std::lock_guard lock(mutex_);
        session_ = std::move(opened);
    }
    // loggedIn_ makes the reader raise its message-size limit on the next packet it reads.
    loggedIn_ = true;
    database_ = session_->info().database;
    packetSize_ = request.packetSize == 0
                      ? defaultPacketSize
                      : std::clamp<std::size_t>(request.packetSize, minPacketSize, maxPacketSize);
    log(1, "login '" + request.userName + "' from host '" + request.hostName + "' (" + request.appName +
               "), database '" + database_ + "', TDS " + versionText(request.tdsVersion));
    // The login answer, in order: database change, its info message, collation, language and its
    // info message, LOGINACK, packet size, DONE.
    MessageOrigin origin{serverName, {}};
    w.envChange(EnvChange::Database, database_, "master");
    w.info({5701, 2, 0, "Changed database context to '" + database_ + "'."}, origin);
    w.envChangeBytes(EnvChange::Collation, serverCollation(), {});
    w.envChange(EnvChange::Language, "us_english", "");
    w.info({5703, 1, 0, "Changed language setting to us_english."}, origin);
    w.loginAck(request.tdsVersion, programName);
    std::string size = std::to_string(packetSize_);
    w.envChange(EnvChange::PacketSize, size, size);
    w.done(DoneToken::Done, 0, 0, 0);
    send(w.bytes());
}

void Connection::writeEnvChanges(TokenWriter& w, const Outcome& o, bool wasInTransaction) {
    // The 5701 info message is written only if the session's own messages did not already include
    // one.
    if (o.newDatabase) {
        std::string old = database_;
        database_ = *o.newDatabase;
        w.envChange(EnvChange::Database, database_, old);
        bool told = std::any_of(o.items.begin(), o.items.end(), [](const OutcomeItem& item) {
            auto info = std::get_if<InfoMessage>(&item);
            return info && info->number == 5701;
        });
        if (!told)
            w.info({5701, 1, 0, "Changed database context to '" + database_ + "'."}, {serverName, {}});
    }
    // Compares the session's state before and after. A new transaction takes the next id; a
    // transaction that ended during the request is reported as a commit, whether it was committed
    // or rolled back.
    bool now = session_->inTransaction();
    if (now && !wasInTransaction)
        w.envChangeBytes(EnvChange::BeginTransaction, descriptor(++transactionId_), {});
    else if (!now && wasInTransaction)
        w.envChangeBytes(EnvChange::CommitTransaction, {}, descriptor(transactionId_));
}

void Connection::sqlBatch(const Message& m) {
    TokenWriter w;
    AnswerShape shape{serverName, {}, {}, false, {}};
    std::string sql;
    try {
        sql = parseSqlBatch(m.payload);
    } catch (const ProtocolError& e) {
        // A batch that cannot be decoded is answered with 8009 and does not end the session.
        writeFailure(w, SqlError(8009, std::string("The SQL batch is malformed: ") + e.what()), shape);
        send(w.bytes());
        return;
    }
    services_.statements.batch(id_, sql);
    if (services_.log.enabled(2))
        log(2, "batch: " + services_.statements.batchText(sql).substr(0, 200));
    bool wasInTransaction = session_->inTransaction();
    Outcome o = interruptible([&] { return session_->execBatch(sql); });
    shape.envChanges = [&](TokenWriter& tw) { writeEnvChanges(tw, o, wasInTransaction); };
    // Without a database or transaction change, envChanges is cleared, so writeAnswer can close
    // the batch with its last statement's DONE.
    if (!o.newDatabase && session_->inTransaction() == wasInTransaction)
        shape.envChanges = nullptr;
    writeAnswer(w, o, shape);
    send(w.bytes());
}

// sp_executesql takes the text from parameter 0, an optional declaration from 1 and values from 2
// on. sp_prepare and sp_prepexec take the text from 1, the declaration from 2 and values from 3
// on, and return the new handle as an output in parameter 0. An unknown number raises 2812; an
// unknown name goes to the session as a procedure call.
Outcome Connection::runCall(const RpcCall& call, std::vector<std::uint16_t>& outputOrdinals) {
    std::string name = procedureName(call);
    auto values = [&](std::size_t from) {
        return std::span<const Param>(call.params).subspan(std::min(from, call.params.size()));
    };
    switch (static_cast<ProcId>(systemProcedure(call))) {
    case ProcId::ExecuteSql: {
        services_.statements.rpc(id_, name, call.params);
        std::string sql = textParam(call, 0);
        std::string declaration = call.params.size() > 1 ? textParam(call, 1) : "";
        std::string bound = bindParameters(sql, declaration, values(2));
        return interruptible([&] { return session_->execBatch(bound); });
    }
    case ProcId::Prepare:
    case ProcId::PrepExec: {
        services_.statements.rpc(id_, name, call.params);
        bool execute = systemProcedure(call) == static_cast<std::uint16_t>(ProcId::PrepExec);
        // textParam(call, 2) has already thrown if fewer than three parameters came, so
        // call.params[0] below exists.
        Prepared p{textParam(call, 1), textParam(call, 2)};
        Outcome o;
        if (execute) {
            std::string bound = bindParameters(p.statement, p.declaration, values(3));
            o = interruptible([&] { return session_->execBatch(bound); });
        }
        // The statement is stored even when sp_prepexec's execution failed, so the handle can
        // still be used. Each prepare takes the next number after lastHandle_.
        std::int64_t handle = ++lastHandle_;
        prepared_[handle] = std::move(p);
        Param out = call.params[0];
        out.type = SqlType::Int;
        out.value = handle;
        o.outputParams.insert(o.outputParams.begin(), out);
        // The handle output goes first, at RPC position 0, ahead of any outputs of the statement.
        outputOrdinals.insert(outputOrdinals.begin(), 0);
        return o;
    }
    case ProcId::Execute: {
        std::int64_t handle = handleParam(call, 0);
        auto found = prepared_.find(handle);
        // The call is logged before the handle is checked, with the stored text when the handle is
        // known.
        services_.statements.rpc(id_, name, call.params, found == prepared_.end() ? "" : found->second.statement);
        if (found == prepared_.end())
            throw SqlError(8179, "Could not find prepared statement with handle " + std::to_string(handle) + ".");
        std::string bound = bindParameters(found->second.statement, found->second.declaration, values(1));
        return interruptible([&] { return session_->execBatch(bound); });
    }
    case ProcId::Unprepare:
        services_.statements.rpc(id_, name, call.params);
        // An unknown handle is removed without error.
        prepared_.erase(handleParam(call, 0));
        return {};
    }
    services_.statements.rpc(id_, name, call.params);
    if (call.procId)
        throw SqlError(2812, "Could not find stored procedure '" + name + "'.");
    std::vector<Param> params = call.params;
    // The output ordinals are the positions of the outputs in the call's parameter list, in the
    // order the parameters came.
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].output)
            outputOrdinals.push_back(static_cast<std::uint16_t>(i));
    return interruptible([&] { return session_->callProcedure(call.name, std::move(params)); });
}

// One RPC message may hold several calls. Each gets its own answer ending in DONEPROC, with MORE
// on all but the last, and all the answers go out in one send. A failing call does not stop the
// calls after it. A message that cannot be parsed is answered with 8009 under the name "rpc".
void Connection::rpc(const Message& m) {
    TokenWriter w;
    std::vector<RpcCall> calls;
    try {
        calls = parseRpc(m.payload);
    } catch (const ProtocolError& e) {
        AnswerShape shape{serverName, "rpc", {}, false, {}};
        writeFailure(w, SqlError(8009, std::string("The RPC request is malformed: ") + e.what()), shape);
        send(w.bytes());
        return;
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        std::string name = procedureName(calls[i]);
        log(2, "rpc " + name + " with " + std::to_string(calls[i].params.size()) + " parameters");
        std::vector<std::uint16_t> ordinals;
        bool wasInTransaction = session_->inTransaction();
        Outcome o;
        try {
            o = runCall(calls[i], ordinals);
        } catch (const SqlError& e) {
            o.error = e;
        }
        // The shape views `ordinals`, which outlives writeAnswer's use of it in this iteration.
        AnswerShape shape{serverName, name, ordinals, i + 1 < calls.size(), {}};
        if (o.newDatabase || session_->inTransaction() != wasInTransaction)
            shape.envChanges = [&](TokenWriter& tw) { writeEnvChanges(tw, o, wasInTransaction); };
        writeAnswer(w, o, shape);
    }
    send(w.bytes());
}

// The transaction's environment changes are written into w inside the call, before writeAnswer
// adds the error and the DONE. A failure after a change has been written therefore still sends
// that change. When the call is refused as cancelled, nothing is written but the error.
void Connection::transaction(const Message& m) {
    TokenWriter w;
    AnswerShape shape{serverName, {}, {}, false, {}};
    TransactionRequest request;
    try {
        request = parseTransactionRequest(m.payload);
    } catch (const ProtocolError& e) {
        writeFailure(w, SqlError(8009, std::string("The transaction request is not supported: ") + e.what()), shape);
        send(w.bytes());
        return;
    }
    log(2, "transaction request");
    Outcome o = interruptible([&] {
        using Kind = TransactionRequest::Kind;
        if (request.kind == Kind::Begin) {
            // A new transaction is refused until the client has ended the one the server rolled
            // back.
            if (doomed_)
                throw idleRollback(services_.config.limits.idleTransaction);
            session_->beginTransaction(); // the session's rules: only a desk that has fully logged in
            w.envChangeBytes(EnvChange::BeginTransaction, descriptor(++transactionId_), {});
            return Outcome{};
        }
        if (doomed_) {
            // Rolled back already: the client learns it now, and a commit fails.
            doomed_ = false;
            w.envChangeBytes(EnvChange::RollbackTransaction, {}, descriptor(transactionId_));
            if (request.kind == Kind::Commit)
                throw idleRollback(services_.config.limits.idleTransaction);
        } else {
            if (request.kind == Kind::Commit)
                session_->commit();
            else
                session_->rollback();
            auto ended = request.kind == Kind::Commit ? EnvChange::CommitTransaction : EnvChange::RollbackTransaction;
            w.envChangeBytes(ended, {}, descriptor(transactionId_));
        }
        // The new transaction begins after the end of the old one is reported, so the client sees
        // the end before the begin.
        if (request.beginAfter) {
            session_->beginTransaction();
            w.envChangeBytes(EnvChange::BeginTransaction, descriptor(++transactionId_), {});
        }
        return Outcome{};
    });
    writeAnswer(w, o, shape);
    send(w.bytes());
}

} // namespace banca::tds
