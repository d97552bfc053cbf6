#pragma once
// Prepared statements kept per connection. Compiling a statement costs SQLite far more than
// running a keyed one, and the server runs the same few texts over and over (every procedure's
// statements, the terminals' statements, transaction control), so each connection the engine
// opens keeps what it compiled, by text, and hands it out again reset and without bindings.
//
// A statement in use is out of the cache; one text used twice at once (a statement run while
// another of the same text is open) gets a second compiled copy. A statement whose tables
// change is compiled again by SQLite itself (sqlite3_prepare_v3 semantics).

#include <cstddef>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace banca {

// Starts keeping statements for a connection (Engine::connect does it for its connections;
// statements of other connections are compiled and finalized each time).
void keepStatements(sqlite3* db);
// Finalizes the kept statements and forgets the connection; call it before closing it.
void dropStatements(sqlite3* db) noexcept;
// How many compiled statements a connection keeps at most. When a new text finds it full, the
// idle ones are finalized (a terminal's statements with their values written in are each used
// once and would otherwise crowd out the procedures' statements).
inline constexpr std::size_t kKeptStatementsPerConnection = 128;

// One statement of a connection: from its cache when it keeps one and holds the text idle,
// compiled otherwise. Given back (reset, bindings cleared) or finalized when destroyed, so a
// read never outlives its owner's scope.
class CachedStatement {
public:
    CachedStatement() = default;
    ~CachedStatement() { release(); }
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    CachedStatement(CachedStatement&& other) noexcept;
    CachedStatement& operator=(CachedStatement&& other) noexcept;

    // Compiles (or takes from the cache) the first statement of sql; *tail (when given) points
    // after it in sql. Only a text that is one whole statement is cached. Returns SQLite's
    // result code; on success get() is null when sql held only blanks or comments.
    int prepare(sqlite3* db, std::string_view sql, const char** tail = nullptr);
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }
    // Gives the statement back now (as the destructor would).
    void release() noexcept;

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool keep_ = false; // the text is the whole statement: it may go back to the cache
};

// Runs a statement without values or rows (transaction control) through the connection's
// cache; returns SQLite's result code.
int runKept(sqlite3* db, std::string_view sql);

} // namespace banca
