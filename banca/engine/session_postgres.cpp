// The Session over PostgreSQL: one connection per database (schema) the session uses, each
// statement rewritten by tsql::toPostgres and its @parameters bound by name.
//
// A failed statement leaves a transaction usable, as on SQL Server: inside the session's
// transaction each statement and each procedure call runs under a savepoint, rolled back to
// when it fails (PostgreSQL would otherwise refuse everything up to the ROLLBACK). A deadlock
// or a lost connection ends the whole transaction, as SQL Server ends it for a deadlock.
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
    // Inside the session's transaction, on its connection: a savepoint to fall back to.
    bool guardTransaction(store::Connection& c) const { return tranCount_ > 0 && &c == tranConn_ && c.inTransaction(); }
    void recover(store::Connection& c, const SqlError& e, const char* savepoint);

    std::mutex connectionsMutex_; // interrupt() reads the connections from another thread
    std::map<std::string, Open> connections_; // by upper-case database name
    store::Connection* tranConn_ = nullptr;   // the connection holding the transaction
    bool procedureSavepoint_ = false;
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
    tranCount_ = 0;
    tranConn_ = nullptr;
    if (commit) c->commit();
    else c->rollback();
}

// A lost connection ends its transaction.
void PostgresSession::syncTransaction() {
    if (tranCount_ > 0 && !tranConn_->inTransaction()) {
        tranCount_ = 0;
        tranConn_ = nullptr;
    }
}

void PostgresSession::recover(store::Connection& c, const SqlError& e, const char* savepoint) {
    try {
        if (e.number == 1205) {
            c.rollback(); // the deadlock victim's transaction ends, as on SQL Server
        } else if (c.inTransaction()) {
            c.exec(std::string("ROLLBACK TO SAVEPOINT ") + savepoint + "; RELEASE SAVEPOINT " + savepoint);
        }
    } catch (const SqlError&) {
        c.rollback();
    }
    syncTransaction();
}

void PostgresSession::procedureStarting(int depth) {
    procedureSavepoint_ = false;
    if (depth != 0) return;
    syncTransaction();
    if (tranCount_ > 0 && tranConn_->inTransaction()) {
        tranConn_->exec("SAVEPOINT banca_procedure");
        procedureSavepoint_ = true;
    }
}

void PostgresSession::procedureFinished(std::optional<SqlError>& error, int depth) {
    if (depth == 0 && procedureSavepoint_) {
        procedureSavepoint_ = false;
        if (error) recover(*tranConn_, *error, "banca_procedure");
        else if (tranConn_->inTransaction()) tranConn_->exec("RELEASE SAVEPOINT banca_procedure");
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

    const bool guard = guardTransaction(c);
    if (guard) c.exec("SAVEPOINT banca_statement");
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
        if (guard) recover(c, failure, "banca_statement");
        else syncTransaction();
        throw failure;
    }
    if (guard) c.exec("RELEASE SAVEPOINT banca_statement");
}

} // namespace

std::unique_ptr<Session> openPostgresSession(Engine& engine, SessionInfo info) {
    auto session = std::make_unique<PostgresSession>(engine, std::move(info));
    session->currentConnection(); // the login's database, reachable now
    return session;
}

} // namespace banca
