/*
 * Keeps compiled SQLite statements per connection in one process-wide registry guarded by a mutex.
 * keepStatements enrolls a connection. CachedStatement::prepare takes an idle statement of the
 * same text or compiles a new one, and release hands it back reset and unbound or finalizes it.
 * Only enrolled connections cache, and only texts that are exactly one statement. dropStatements
 * must run before the connection closes: it finalizes the idle statements and forgets the
 * connection, so statements out at that moment are finalized on release instead of returned.
 */
#include "banca/engine/statement_cache.h"

#include <sqlite3.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace banca {
namespace {

// Transparent hash: together with std::equal_to<> it lets idle.find look up a string_view without
// building a std::string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The statements one connection keeps: idle ones by text, and how many it owns in all.
struct Kept {
    // A vector per text, because the same text open twice at once has two compiled copies.
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>> idle;
    // Counts kept statements, idle or out. It grows in prepare and shrinks only when a full
    // connection flushes its idle ones.
    std::size_t owned = 0;
};

// Connections are used by one thread at a time, but different connections by different
// threads: the table of connections is shared.
struct Registry {
    std::mutex mutex;
    std::unordered_map<sqlite3*, Kept> connections;
};

Registry& registry() {
    static Registry r;
    return r;
}

bool onlyBlanks(const char* p, const char* end) {
    for (; p < end; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') return false;
    return true;
}

} // namespace

void keepStatements(sqlite3* db) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.connections.try_emplace(db);
}

void dropStatements(sqlite3* db) noexcept {
    // The entry is moved out under the lock and finalized after it, so finalizing does not hold up
    // other threads' connections.
    Kept gone;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        const auto found = r.connections.find(db);
        if (found == r.connections.end()) return;
        gone = std::move(found->second);
        r.connections.erase(found);
    }
    for (auto& [text, statements] : gone.idle)
        for (sqlite3_stmt* s : statements) sqlite3_finalize(s);
}

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      keep_(std::exchange(other.keep_, false)) {}

CachedStatement& CachedStatement::operator=(CachedStatement&& other) noexcept {
    if (this != &other) {
        release();
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        keep_ = std::exchange(other.keep_, false);
    }
    return *this;
}

int CachedStatement::prepare(sqlite3* db, std::string_view sql, const char** tail) {
    // A statement already held is handed back first, so one object never holds two.
    release();
    db_ = db;
    Registry& r = registry();
    bool kept = false;
    {
        const std::lock_guard lock(r.mutex);
        const auto connection = r.connections.find(db);
        if (connection != r.connections.end()) {
            kept = true;
            const auto idle = connection->second.idle.find(sql);
            if (idle != connection->second.idle.end() && !idle->second.empty()) {
                // The copy leaves idle while it is out, so no two users share one statement.
                stmt_ = idle->second.back();
                idle->second.pop_back();
                keep_ = true;
            }
        }
    }
    if (stmt_) {
        // A cached text is one whole statement, so the tail is the end of sql.
        if (tail) *tail = sql.data() + sql.size();
        return SQLITE_OK;
    }
    const char* rest = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), kept ? SQLITE_PREPARE_PERSISTENT : 0,
                                      &stmt_, &rest);
    if (tail) *tail = rest;
    // Not kept when compiling failed, when sql held only blanks (stmt_ is null), when the
    // connection is not enrolled, or when more followed the first statement. keep_ then stays
    // false and release finalizes it.
    if (rc != SQLITE_OK || !stmt_ || !kept || !onlyBlanks(rest, sql.data() + sql.size())) return rc;
    // It goes back under the text SQLite kept for it, which must be the text it is asked by.
    if (const char* own = sqlite3_sql(stmt_); !own || std::string_view(own) != sql) return rc;
    std::vector<sqlite3_stmt*> flushed;
    {
        const std::lock_guard lock(r.mutex);
        const auto connection = r.connections.find(db);
        // The connection may have been dropped between the two locked sections; the statement is
        // then used once and finalized.
        if (connection == r.connections.end()) return rc;
        Kept& k = connection->second;
        // Full (texts with values written in, used once, pile up): the idle ones go, and the
        // texts in use again are compiled again.
        if (k.owned >= kKeptStatementsPerConnection) {
            for (auto& [text, statements] : k.idle) flushed.insert(flushed.end(), statements.begin(), statements.end());
            k.idle.clear();
            // Only the idle ones are subtracted, so statements now out stay counted. Example: 128
            // owned with 120 idle leaves 8, and the new one becomes the 9th.
            k.owned -= flushed.size();
        }
        // Still full after the flush when every kept statement is out; the new one then runs
        // uncached.
        if (k.owned < kKeptStatementsPerConnection) {
            ++k.owned;
            keep_ = true;
        }
    }
    for (sqlite3_stmt* s : flushed) sqlite3_finalize(s);
    return rc;
}

void CachedStatement::release() noexcept {
    sqlite3_stmt* s = std::exchange(stmt_, nullptr);
    if (!s) return;
    if (std::exchange(keep_, false)) {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        const auto connection = r.connections.find(db_);
        if (connection != r.connections.end()) {
            const char* text = sqlite3_sql(s);
            // Filed under SQLite's own copy of the text, which prepare checked equals the text
            // asked for.
            connection->second.idle[text].push_back(s);
            return;
        }
    }
    sqlite3_finalize(s);
}

int runKept(sqlite3* db, std::string_view sql) {
    CachedStatement s;
    int rc = s.prepare(db, sql);
    if (rc != SQLITE_OK || !s) return rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    }
    // Rows are stepped through and discarded; SQLITE_DONE becomes SQLITE_OK.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace banca
