#pragma once
// The Session over SQLite: one connection per database the session uses, the T-SQL batch
// executor, procedure calls and the session's transaction.

#include "banca/engine/engine.h"
#include "banca/engine/sqlserver.h"
#include "banca/engine/store.h"
#include "banca/engine/tsql.h"

#include <atomic>
#include <memory>

namespace banca {

class SessionImpl final : public Session {
public:
    SessionImpl(Engine& engine, SessionInfo info);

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

    sqlite3* currentDb() { return connection(info_.database); }
    // The current database's connection through the storage interface.
    store::Connection& currentConnection();
    // Another database's connection through the storage interface.
    store::Connection& connectionTo(const std::string& database);
    Engine& engine() { return engine_; }

private:
    sqlite3* connection(const std::string& database);
    void runStatement(std::string_view sql, const tsql::Statement& st, std::span<const tsql::Token> toks,
                      std::span<const Param> params, Sink sink);
    void runSqlite(std::string_view sql, const tsql::Statement& st, std::span<const tsql::Token> toks,
                   std::span<const Param> params, Sink sink);
    void runExec(std::string_view sql, std::span<const tsql::Token> toks, std::span<const Param> params, Sink sink);
    void useDatabase(const std::string& name, Sink sink);
    void begin();
    void endTransaction(bool commit);
    void syncTransaction();
    SqlError failure(sqlite3* db, int rc, StatementVerb verb) const;

    static int onProgress(void* self);
    static int onBusy(void* self, int count);

    Engine& engine_;
    SessionInfo info_;
    std::map<std::string, SqliteConnection> connections_; // by upper-case database name
    std::unique_ptr<store::Connection> store_;             // wraps storeHandle_ (made on first use)
    sqlite3* storeHandle_ = nullptr;
    std::map<sqlite3*, std::unique_ptr<store::Connection>> others_; // connectionTo(), by handle
    std::atomic<bool> interrupted_{false};
    int tranCount_ = 0;          // T-SQL's @@TRANCOUNT
    sqlite3* tranDb_ = nullptr;  // the connection holding the transaction
    bool noCount_ = false;       // SET NOCOUNT ON: no row counts for DML
};

} // namespace banca
