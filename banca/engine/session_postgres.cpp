// The Session over PostgreSQL: one connection per database (schema) the session uses, each
// statement rewritten by tsql::toPostgres and its @parameters bound by name.
//
// A failed statement leaves a transaction usable, as on SQL Server: inside the session's
// transaction each client statement and each procedure call starts at a savepoint, rolled back
// to when it fails (PostgreSQL would otherwise refuse everything up to the ROLLBACK). The
// savepoint is moved forward in the same round trip as the next statement's start needs
// anyway (one extra round trip per statement inside a transaction, none outside). A deadlock or
// a lost connection ends the whole transaction, as SQL Server ends it for a deadlock.
#include "banca/engine/session_impl.h"

#include <algorithm>
#include <mutex>

namespace banca {
namespace {

using tsql::StatementKind;
using tsql::Token;

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

class PostgresSession final : public SessionBase {
public:
    PostgresSession(Engine& engine, SessionInfo info) : SessionBase(engine, std::move(info)) {}

    ~PostgresSession() override {
        // Closing a connection rolls back what it left open.
        std::lock_guard lock(connectionsMutex_);
        connections_.clear();
    }

    sqlite3* currentDb() override { return nullptr; }
    store::Connection& currentConnection() override { return connection(info_.database); }
    store::Connection& connectionTo(const std::string& database) override {
        if (!engine_.databaseExists(database)) throw noSuchDatabase(database);
        return connection(database);
    }

protected:
    void runPlain(std::string_view sql, const tsql::Statement& st, std::span<const Token> toks,
                  std::span<const Param> params, Sink sink) override;
    void openDatabase(const std::string& name) override {
        if (!engine_.databaseExists(name)) throw noSuchDatabase(name);
        connection(name);
    }
    void begin() override;
    void endTransaction(bool commit) override;
    void syncTransaction() override;
    void beforeRequest() override { applySessionValues(); }
    void procedureStarting(int depth) override;
    void procedureFinished(std::optional<SqlError>& error, int depth) override;
    void interruptStore() override {
        std::lock_guard lock(connectionsMutex_);
        for (auto& [name, open] : connections_) open.connection->interrupt();
    }

private:
    struct Open {
        std::unique_ptr<store::Connection> connection;
        std::vector<std::pair<std::string, std::string>> values; // the session values it was given
    };

    store::Connection& connection(const std::string& database);
    void applySessionValues();
    static void giveValues(Open& open, const std::vector<std::pair<std::string, std::string>>& values);
    // A client statement (depth 0) inside the session's transaction, on its connection: it
    // starts at the savepoint and falls back to it when it fails.
    bool guarded(store::Connection& c, int depth) const {
        return depth == 0 && tranCount_ > 0 && &c == tranConn_ && c.inTransaction();
    }
    void arm();
    void failed(const SqlError& e);
    void endedTransaction() {
        tranCount_ = 0;
        tranConn_ = nullptr;
        savepoint_ = Savepoint::None;
    }

    std::mutex connectionsMutex_; // interrupt() reads the connections from another thread
    std::map<std::string, Open> connections_; // by upper-case database name
    store::Connection* tranConn_ = nullptr;   // the connection holding the transaction
    // The savepoint of the session's transaction: none yet, where the next statement starts, or
    // where the last one started (to be moved past it).
    enum class Savepoint { None, Fresh, Stale } savepoint_ = Savepoint::None;
    bool procedureGuarded_ = false;
};

store::Connection& PostgresSession::connection(const std::string& database) {
    const std::string key = upperAscii(database);
    if (const auto found = connections_.find(key); found != connections_.end()) return *found->second.connection;
    Open open;
    open.connection = store::open(engine_.store(), key);
    if (const auto& values = engine_.registry().sessionValues()) giveValues(open, values(info_));
    std::lock_guard lock(connectionsMutex_);
    return *connections_.emplace(key, std::move(open)).first->second.connection;
}

void PostgresSession::giveValues(Open& open, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& entry : values) {
        const std::string& name = entry.first;
        const std::string& value = entry.second;
        auto given = std::find_if(open.values.begin(), open.values.end(), [&](const auto& v) { return v.first == name; });
        if (given != open.values.end() && given->second == value) continue;
        open.connection->setSessionValue(name, value);
        if (given == open.values.end()) open.values.emplace_back(name, value);
        else given->second = value;
    }
}

void PostgresSession::applySessionValues() {
    const auto& compute = engine_.registry().sessionValues();
    if (!compute || connections_.empty()) return;
    const auto values = compute(info_);
    for (auto& [name, open] : connections_) giveValues(open, values);
}

// ---------------------------------------------------------------- transactions

void PostgresSession::begin() {
    syncTransaction();
    if (tranCount_ == 0) {
        store::Connection& c = currentConnection();
        c.begin();
        tranConn_ = &c;
    }
    ++tranCount_;
}

void PostgresSession::endTransaction(bool commit) {
    syncTransaction();
    if (tranCount_ == 0) throw noTransaction(commit);
    if (commit && tranCount_ > 1) {
        --tranCount_;
        return;
    }
    store::Connection* c = tranConn_;
    endedTransaction();
    try {
        if (commit) c->commit();
        else c->rollback();
    } catch (const SqlError&) {
        // Whatever ended the request, the connection is left outside any transaction.
        try {
            c->rollback();
        } catch (const SqlError&) {
        }
        if (interrupted_.load()) throw interruptedError();
        throw;
    }
}

// A lost connection ends its transaction.
void PostgresSession::syncTransaction() {
    if (tranCount_ > 0 && !tranConn_->inTransaction()) endedTransaction();
}

void PostgresSession::arm() {
    try {
        if (savepoint_ == Savepoint::None) tranConn_->exec("SAVEPOINT banca_statement");
        else if (savepoint_ == Savepoint::Stale)
            tranConn_->exec("RELEASE SAVEPOINT banca_statement; SAVEPOINT banca_statement");
    } catch (const SqlError&) {
        // No point left to fall back to (an interruption landed here, the connection was lost):
        // the transaction cannot go on.
        store::Connection* c = tranConn_;
        endedTransaction();
        try {
            c->rollback();
        } catch (const SqlError&) {
        }
        if (interrupted_.load()) throw interruptedError();
        throw;
    }
    savepoint_ = Savepoint::Fresh;
}

void PostgresSession::failed(const SqlError& e) {
    try {
        if (e.number == 1205) { // the deadlock victim's transaction ends, as on SQL Server
            tranConn_->rollback();
            endedTransaction();
        } else if (tranConn_->inTransaction()) {
            tranConn_->exec("ROLLBACK TO SAVEPOINT banca_statement"); // the savepoint stays, fresh
        }
    } catch (const SqlError&) {
        tranConn_->rollback();
        endedTransaction();
    }
    syncTransaction();
}

void PostgresSession::procedureStarting(int depth) {
    if (depth != 0) return;
    syncTransaction();
    procedureGuarded_ = tranCount_ > 0 && guarded(*tranConn_, depth);
    if (procedureGuarded_) arm();
}

void PostgresSession::procedureFinished(std::optional<SqlError>& error, int depth) {
    if (depth == 0 && procedureGuarded_) {
        procedureGuarded_ = false;
        if (error) failed(*error);
        else savepoint_ = Savepoint::Stale;
    }
    syncTransaction();
    // A transaction the procedure opened and left open would hold its row locks for ever.
    if (depth == 0 && tranCount_ == 0) {
        for (auto& [name, open] : connections_) {
            if (!open.connection->inTransaction()) continue;
            open.connection->rollback();
            if (!error)
                error = SqlError(266, "Transaction count after EXECUTE indicates a mismatching number of BEGIN and "
                                      "COMMIT statements.",
                                 16);
        }
    }
    // The procedure may have changed what the session is (a login).
    try {
        applySessionValues();
    } catch (const SqlError& e) {
        if (!error) error = e;
    }
}

// ---------------------------------------------------------------- statements

void PostgresSession::runPlain(std::string_view sql, const tsql::Statement& st, std::span<const Token> toks,
                               std::span<const Param> params, Sink sink) {
    store::Connection& c = currentConnection();
    const tsql::PostgresText text = tsql::toPostgres(sql, toks, st.kind);
    if (text.sql.empty()) return;
    auto stmt = c.prepare(text.sql);
    for (std::size_t i = 0; i < text.parameters.size(); ++i) {
        const std::string& name = text.parameters[i];
        const int index = static_cast<int>(i + 1);
        if (name == tsql::kNowParameter) {
            stmt->bind(index, Value(engine_.clock().now()));
        } else if (const Param* p = session_detail::findParam(params, name)) {
            stmt->bind(index, p->value);
        } else {
            session_detail::unknownVariable(name);
        }
    }
    if (interrupted_.load()) throw interruptedError();

    const bool guard = guarded(c, sink.depth);
    if (guard) arm();
    try {
        bool row = stmt->step();
        const int columns = stmt->columnCount();
        if (columns == 0) {
            while (row) row = stmt->step();
            const StatementVerb verb = session_detail::verbOf(st.kind);
            if (verb != StatementVerb::Other && !noCount_)
                sink.items.emplace_back(std::in_place_type<RowCount>, RowCount{stmt->changes()});
        } else {
            ResultSet rs;
            rs.columns.reserve(static_cast<std::size_t>(columns));
            for (int col = 0; col < columns; ++col)
                rs.columns.push_back(Column{stmt->columnName(col), stmt->columnType(col)});
            for (; row; row = stmt->step()) {
                auto& values = rs.rows.emplace_back();
                values.reserve(static_cast<std::size_t>(columns));
                for (int col = 0; col < columns; ++col) values.push_back(stmt->value(col));
            }
            sink.items.push_back(std::move(rs));
        }
    } catch (const SqlError& e) {
        const SqlError failure = interrupted_.load() ? interruptedError() : e;
        if (guard) failed(failure);
        else syncTransaction();
        throw failure;
    }
    if (guard) savepoint_ = Savepoint::Stale;
}

} // namespace

std::unique_ptr<Session> openPostgresSession(Engine& engine, SessionInfo info) {
    auto session = std::make_unique<PostgresSession>(engine, std::move(info));
    session->currentConnection(); // the login's database, reachable now
    return session;
}

} // namespace banca
