#pragma once
// Small helpers over the SQLite C API: prepared statements with bound values, result sets
// for the wire, write transactions, and the text collation of the central database.

#include "banca/engine/engine.h"
#include "banca/engine/store_sqlite.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace banca::contract {

// A prepared statement of the storage interface. Values are always bound, never pasted into
// the text. On the engine's SQLite connections it comes from the connection's cache of
// compiled statements and goes back to it (reset) when destroyed. Failures are SQL Server's
// errors as the store reports them (2627 for a duplicate key, 1222 for a lock not granted).
class Stmt {
public:
    Stmt(sqlite3* db, std::string_view sql);
    Stmt(store::Connection& connection, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int index, std::int64_t v);
    Stmt& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
    Stmt& bind(int index, double v);
    Stmt& bind(int index, std::string_view v);
    Stmt& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
    Stmt& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    template <class... A> Stmt& bindAll(const A&... values) {
        int i = 0;
        (bind(++i, values), ...);
        return *this;
    }

    bool step();      // true while a row is available
    void run();       // steps to the end, ignoring rows
    void reset();     // ready to run again, bindings kept

    Stmt(Stmt&&) = delete;

    bool isNull(int col) const { return st_->isNull(col); }
    std::int64_t integer(int col) const { return st_->integer(col); }
    double number(int col) const { return st_->number(col); }
    std::string text(int col) const { return st_->text(col); }
    Value value(int col) const { return st_->value(col); }
    int columnCount() const { return st_->columnCount(); }
    std::string columnName(int col) const { return st_->columnName(col); }
    // Rows inserted, updated or deleted by the last run.
    std::int64_t changes() const { return st_->changes(); }

private:
    std::optional<store::SqliteStatement> sqlite_; // SQLite: built in place
    std::unique_ptr<store::Statement> other_;      // PostgreSQL
    store::Statement* st_ = nullptr;
};

// A write transaction of the contract, on either store: a new transaction when the connection
// has none (SQLite: BEGIN IMMEDIATE, so the write lock is taken at once), a savepoint inside
// the session's own. Leaving the scope without commit() rolls it back.
class Transaction {
public:
    explicit Transaction(store::Connection& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    std::optional<WriteTransaction> sqlite_; // SQLite: the engine's, through its kept statements
    store::Connection* db_ = nullptr;          // PostgreSQL
    bool savepoint_ = false;
    bool open_ = false;
};

// Runs a statement (bound values allowed) and gathers every row as a result set for the wire.
template <class D, class... A> ResultSet query(D&& db, std::string_view sql, const A&... values);
ResultSet collect(Stmt& stmt);

// Executes statements without values (DDL, transaction control).
void exec(sqlite3* db, std::string_view sql);

// One value from the first row, or the fallback when there is no row or it is NULL. db: a
// store connection, or a SQLite handle of the house's own files.
template <class D, class... A> std::int64_t scalarInt(D&& db, std::int64_t fallback, std::string_view sql, const A&... v) {
    Stmt s(db, sql);
    s.bindAll(v...);
    return s.step() && !s.isNull(0) ? s.integer(0) : fallback;
}
template <class D, class... A> double scalarNumber(D&& db, double fallback, std::string_view sql, const A&... v) {
    Stmt s(db, sql);
    s.bindAll(v...);
    return s.step() && !s.isNull(0) ? s.number(0) : fallback;
}
template <class D, class... A> std::string scalarText(D&& db, std::string fallback, std::string_view sql, const A&... v) {
    Stmt s(db, sql);
    s.bindAll(v...);
    return s.step() && !s.isNull(0) ? s.text(0) : fallback;
}

template <class D, class... A> ResultSet query(D&& db, std::string_view sql, const A&... values) {
    Stmt s(db, sql);
    s.bindAll(values...);
    return collect(s);
}

// Case-insensitive comparison that ignores trailing blanks, as the house's SQL Server compares
// texts. The engine registers it on its connections; connections the contract opens itself
// (database creation, the accounting database's read of the sales database) use this one.
void registerTextCollation(sqlite3* db);

// Opens (creating it if asked) a database file with a busy timeout and the text collation.
sqlite3* openDatabase(const std::string& path, bool create, bool readOnly = false);

struct DbCloser {
    void operator()(sqlite3* db) const;
};

} // namespace banca::contract
