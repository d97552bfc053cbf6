/*
 * Implements the contract's statement, transaction and raw-connection helpers over either store. A
 * Stmt holds its prepared statement either built in place on an engine SQLite handle or prepared
 * by the store connection, and every call forwards through one pointer to it. The query and scalar
 * helpers bind values, step the statement and collect its rows. Transaction likewise uses the
 * engine's WriteTransaction on SQLite and a BEGIN or savepoint elsewhere, and rolls back from its
 * destructor unless commit ran.
 */
#include "banca/contract/sql.h"
#include "banca/contract/internal.h"
#include "banca/engine/sqlserver.h"
#include "banca/engine/storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace banca::contract {
namespace {

// The engine's comparison: an index built through one connection must be in the order every
// other connection (and the integrity check) expects.
int compareText(void*, int na, const void* a, int nb, const void* b) {
    return compareSqlServerText(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
                                std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb)));
}

} // namespace

Stmt::Stmt(sqlite3* db, std::string_view sql) : st_(&sqlite_.emplace(db, sql)) {}

// A connection with a SQLite handle gets the in-place statement; otherwise the store prepares one.
// st_ points into this object, which is why a Stmt can be neither copied nor moved.
Stmt::Stmt(store::Connection& connection, std::string_view sql) {
    if (sqlite3* handle = connection.sqliteHandle()) {
        st_ = &sqlite_.emplace(handle, sql);
    } else {
        other_ = connection.prepare(sql);
        st_ = other_.get();
    }
}
Stmt::~Stmt() = default;

Stmt& Stmt::bind(int index, std::int64_t v) {
    st_->bind(index, v);
    return *this;
}

Stmt& Stmt::bind(int index, double v) {
    st_->bind(index, v);
    return *this;
}

Stmt& Stmt::bind(int index, std::string_view v) {
    st_->bind(index, v);
    return *this;
}

bool Stmt::step() { return st_->step(); }
void Stmt::run() { st_->run(); }
void Stmt::reset() { st_->reset(); }

Transaction::Transaction(store::Connection& db) {
    // On SQLite the WriteTransaction does all the work and open_ stays false, so the rollback in
    // the destructor and the code after commit's early return act only on the other store.
    if (sqlite3* handle = db.sqliteHandle()) {
        sqlite_.emplace(handle);
        return;
    }
    db_ = &db;
    // Inside the session's own open transaction, the write nests as the savepoint banca_write, so
    // a rollback undoes only this write.
    savepoint_ = db.inTransaction();
    if (savepoint_) db.exec("SAVEPOINT banca_write");
    else db.begin();
    open_ = true;
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        // ROLLBACK TO leaves the savepoint on the stack, hence the RELEASE that follows it; the
        // outer transaction stays open.
        if (savepoint_) db_->exec("ROLLBACK TO SAVEPOINT banca_write; RELEASE SAVEPOINT banca_write");
        else db_->rollback();
    } catch (const std::exception&) {
        // A lost connection has rolled back by itself.
    }
}

void Transaction::commit() {
    if (sqlite_) {
        sqlite_->commit();
        return;
    }
    if (savepoint_) db_->exec("RELEASE SAVEPOINT banca_write");
    else db_->commit();
    // open_ is cleared only after the commit succeeds, so if the commit throws, the destructor
    // still rolls back.
    open_ = false;
}

ResultSet collect(Stmt& stmt) {
    ResultSet rs;
    // The columns after the first step: a kept statement is compiled again there when its
    // tables changed, and a `*` may then stand for other columns.
    bool more = stmt.step();
    const int n = stmt.columnCount();
    // Columns are typed Auto. A statement with no rows still yields its columns along with an
    // empty row list.
    for (int i = 0; i < n; ++i) rs.columns.push_back({stmt.columnName(i), SqlType::Auto});
    for (; more; more = stmt.step()) {
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(stmt.value(i));
        rs.rows.push_back(std::move(row));
    }
    return rs;
}

void exec(sqlite3* db, std::string_view sql) {
    const std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it. Failures that isStorageCode
        // recognises keep their SQLite code through sqliteError; any other failure becomes error
        // 50000 with SQLite's text.
        const std::string message = error ? error : "exec failed";
        sqlite3_free(error);
        const int code = sqlite3_extended_errcode(db);
        if (isStorageCode(code)) throw sqliteError(db, code);
        throw SqlError(50000, message);
    }
}

void registerTextCollation(sqlite3* db) {
    sqlite3_create_collation(db, "SQLSERVER", SQLITE_UTF8, nullptr, compareText);
}

sqlite3* openDatabase(const std::string& path, bool create, bool readOnly) {
    sqlite3* db = nullptr;
    // readOnly takes precedence over create. NOMUTEX means the handle must be used by one thread
    // at a time, and EXRESCODE yields the extended codes that isStorageCode inspects.
    const int flags = readOnly ? SQLITE_OPEN_READONLY
                               : (SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = !db ? "out of memory"
                                    : isStorageCode(rc) ? storageProblem(path, rc, sqlite3_system_errno(db))
                                                        : sqlite3_errmsg(db);
        // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed here;
        // closing a null handle does nothing.
        sqlite3_close(db);
        throw SqlError(4060, "Cannot open database \"" + path + "\": " + message, 11);
    }
    // The connection waits up to 10 seconds for another connection's lock before reporting busy.
    sqlite3_busy_timeout(db, 10000);
    registerTextCollation(db);
    registerSessionAgency(db, nullptr);
    return db;
}

void DbCloser::operator()(sqlite3* db) const { sqlite3_close(db); }

} // namespace banca::contract
