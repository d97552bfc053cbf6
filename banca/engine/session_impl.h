#pragma once
// Sessions: the T-SQL batch executor both stores share (statements split, SET NOCOUNT, USE,
// the statement gate, T-SQL's transaction count, EXEC and procedure calls), and the session
// over SQLite (one connection per database, statements compiled by SQLite). The session over
// PostgreSQL is in session_postgres.cpp.

#include "banca/engine/engine.h"
#include "banca/engine/sqlserver.h"
#include "banca/engine/store.h"
#include "banca/engine/tsql.h"

#include <atomic>
#include <memory>
#include <optional>

namespace banca {

class SessionBase : public Session {
public:
    SessionBase(Engine& engine, SessionInfo info) : engine_(engine), info_(std::move(info)) {}

    SessionInfo& info() override { return info_; }
    Outcome execBatch(std::string_view sql) override;
    Outcome execBatch(std::string_view sql, std::span<const Param> params) override;
    Outcome callProcedure(std::string_view name, std::vector<Param> params) override;
    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return tranCount_ > 0; }
    void interrupt() override;

    // Where results go: the client's answer, or the answer of the procedure that runs them.
    struct Sink {
        std::vector<OutcomeItem>& items;
        Outcome* client; // the client's batch; null inside a procedure
        int depth;       // procedures nesting
    };
    // Both throw SqlError; what was produced before the failure stays in sink.items.
    void runBatch(std::string_view sql, std::span<const Param> params, Sink sink);
    int runProcedure(std::string_view name, std::span<const Param> params, Sink sink);

    // The current database's SQLite handle (null on PostgreSQL).
    virtual sqlite3* currentDb() = 0;
    // The current database's connection through the storage interface.
    virtual store::Connection& currentConnection() = 0;
    // Another database's connection through the storage interface (911 when it does not exist).
    virtual store::Connection& connectionTo(const std::string& database) = 0;
    Engine& engine() { return engine_; }

protected:
    // A statement that is not USE, a transaction statement or EXEC: run on the current database.
    virtual void runPlain(std::string_view sql, const tsql::Statement& st, std::span<const tsql::Token> toks,
                          std::span<const Param> params, Sink sink) = 0;
    // USE: the database exists and the session has its connection (throws SqlError otherwise).
    virtual void openDatabase(const std::string& name) = 0;
    virtual void begin() = 0;
    virtual void endTransaction(bool commit) = 0;
    // The count follows a transaction the store ended by itself.
    virtual void syncTransaction() = 0;
    // Before each client request.
    virtual void beforeRequest() {}
    // Around a procedure handler; finished() may replace or set the error (a transaction the
    // procedure left open, 266).
    virtual void procedureStarting(int /*depth*/) {}
    virtual void procedureFinished(std::optional<SqlError>& error, int depth) = 0;
    // ATTENTION from another thread, after the flag is set.
    virtual void interruptStore() {}

    static SqlError interruptedError() { return SqlError(kErrorInterrupted, "The statement has been terminated.", 16); }
    static SqlError noTransaction(bool commit);

    Engine& engine_;
    SessionInfo info_;
    std::atomic<bool> interrupted_{false};
    int tranCount_ = 0;    // T-SQL's @@TRANCOUNT
    bool noCount_ = false; // SET NOCOUNT ON: no row counts for DML

private:
    void runStatement(std::string_view sql, const tsql::Statement& st, std::span<const tsql::Token> toks,
                      std::span<const Param> params, Sink sink);
    void runExec(std::string_view sql, std::span<const tsql::Token> toks, std::span<const Param> params, Sink sink);
    void useDatabase(const std::string& name, Sink sink);
};

// The error of a database name that names nothing.
SqlError noSuchDatabase(const std::string& name);

class SessionImpl final : public SessionBase {
public:
    SessionImpl(Engine& engine, SessionInfo info) : SessionBase(engine, std::move(info)) {}

    sqlite3* currentDb() override { return connection(info_.database); }
    store::Connection& currentConnection() override;
    store::Connection& connectionTo(const std::string& database) override;

protected:
    void runPlain(std::string_view sql, const tsql::Statement& st, std::span<const tsql::Token> toks,
                  std::span<const Param> params, Sink sink) override;
    void openDatabase(const std::string& name) override;
    void begin() override;
    void endTransaction(bool commit) override;
    void syncTransaction() override;
    void procedureFinished(std::optional<SqlError>& error, int depth) override;

private:
    sqlite3* connection(const std::string& database);
    SqlError failure(sqlite3* db, int rc, StatementVerb verb) const;

    static int onProgress(void* self);
    static int onBusy(void* self, int count);

    std::map<std::string, SqliteConnection> connections_; // by upper-case database name
    std::unique_ptr<store::Connection> store_;             // wraps storeHandle_ (made on first use)
    sqlite3* storeHandle_ = nullptr;
    std::map<sqlite3*, std::unique_ptr<store::Connection>> others_; // connectionTo(), by handle
    sqlite3* tranDb_ = nullptr;  // the connection holding the transaction
};

// A session whose databases are schemas of a PostgreSQL database (engine.store()).
std::unique_ptr<Session> openPostgresSession(Engine& engine, SessionInfo info);

// Shared by the sessions of both stores.
namespace session_detail {
const Param* findParam(std::span<const Param> params, std::string_view name);
[[noreturn]] void unknownVariable(std::string_view name);
StatementVerb verbOf(tsql::StatementKind kind);
} // namespace session_detail

} // namespace banca
