#pragma once
// The storage interface under the central database: a connection, prepared statements with
// typed values, row stepping, transactions, and every failure as SQL Server's error number.
// Two drivers: SQLite (a database is a file) and PostgreSQL through libpq (a database is a
// schema of one PostgreSQL database). Rules are written once over this interface.
//
// A statement lives no longer than its connection; a connection is used by one thread at a
// time. PostgreSQL: a connection found lost (database restarted, backend terminated) fails its
// statement and is made again, with its search path and session values, by the next one; what
// it had not committed is gone, and nothing is repeated by itself.
//
// SQL given to prepare() and exec() is the common subset of both dialects; values are bound to
// `?` placeholders (numbered in order) or `?1`, `?2`, ... (one value used in several places),
// never pasted into the text. The PostgreSQL driver turns each `?` outside texts, names and
// comments into $1, $2, ... (a text already numbered ?1 or $1, ... keeps its numbers).
//
// Texts compare as SQL Server compares them on both stores: without case (ASCII and Latin-1),
// with accents, blind to trailing blanks. SQLite keeps a text as written and its collation
// ignores the blanks; PostgreSQL's collation cannot, so there a text never has trailing
// blanks: the tables' triggers remove them on write and the driver removes them from bound
// texts (a text read back may be shorter than the one written; LEN() says the same of both).
//
//   auto c = store::open(store::StoreLocation::parse("postgresql://..."), "RULET");
//   auto st = c->prepare("SELECT nombre FROM vendedores WHERE codigo_vendedor = ?");
//   st->bind(1, "000101");
//   while (st->step()) use(st->text(0));

#include "banca/engine/engine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace banca::store {

// Dialect and StoreLocation (where the databases live) are declared in engine.h.

// A prepared statement. Columns are 0-based, placeholders 1-based.
class Statement {
public:
    virtual ~Statement() = default;
    virtual void bind(int index, const Value& v) = 0;
    void bind(int index, std::int64_t v) { bindInteger(index, v); }
    void bind(int index, int v) { bindInteger(index, v); }
    void bind(int index, double v) { bindNumber(index, v); }
    void bind(int index, std::string_view v) { bindText(index, v); }
    void bind(int index, const char* v) { bindText(index, v); }
    void bind(int index, const std::string& v) { bindText(index, v); }
    // Typed values (a driver may bind them without making a Value first).
    virtual void bindText(int index, std::string_view v) { bind(index, Value(std::string(v))); }
    virtual void bindInteger(int index, std::int64_t v) { bind(index, Value(v)); }
    virtual void bindNumber(int index, double v) { bind(index, Value(v)); }
    template <class... A> Statement& bindAll(const A&... values) {
        int i = 0;
        (bind(++i, values), ...);
        return *this;
    }

    // Runs the statement on the first call; true while a row is available. Throws SqlError.
    virtual bool step() = 0;
    void run() {
        while (step()) {
        }
    }
    // Ready to run again; bindings kept.
    virtual void reset() = 0;
    // Rows inserted, updated or deleted by the last run.
    virtual std::int64_t changes() const = 0;

    virtual int columnCount() const = 0;
    // As SQLite names it: an alias as written, a table's column as the table declares it.
    virtual std::string columnName(int col) const = 0;
    virtual Value value(int col) const = 0;
    // DateTime for a column the store types as a date or a time (known before any row is read
    // on PostgreSQL); Auto otherwise (SQLite: the values say).
    virtual SqlType columnType(int /*col*/) const { return SqlType::Auto; }
    // A column converted as the driver converts it (a driver may read it without a Value).
    virtual bool isNull(int col) const { return banca::isNull(value(col)); }
    virtual std::int64_t integer(int col) const;
    virtual double number(int col) const;
    virtual std::string text(int col) const;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;
    // The database (SQL Server's sense) this connection works in: upper-case name.
    virtual const std::string& database() const = 0;
    virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;
    // Statements without values (DDL, several separated by ';'). Throws SqlError.
    virtual void exec(std::string_view sql) = 0;
    // A write transaction: SQLite's BEGIN IMMEDIATE, PostgreSQL's BEGIN. Throws SqlError.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // A value of the session that statements read (PostgreSQL: set_config(name, value), kept
    // and set again when the connection is made anew). SQLite reads the session through the
    // functions the contract registers: nothing to do there.
    virtual void setSessionValue(const std::string& name, const std::string& value) = 0;
    // Safe from another thread while a statement runs (a client's ATTENTION): the running
    // statement stops with error 3621 as soon as possible; the connection stays usable.
    virtual void interrupt() = 0;
    // The SQLite handle under a SQLite connection, for what only SQLite has (its sync level,
    // its file); null on PostgreSQL.
    virtual sqlite3* sqliteHandle() const { return nullptr; }
};

// Every row of a statement, for the wire.
ResultSet collect(Statement& st);

// A connection to one database of the store. SQLite: <dataDir>/<DATABASE>.sqlite with the
// SQLSERVER collation, foreign keys and a busy timeout (create: make the file when missing).
// PostgreSQL: a session whose search path is the database's schema (lower-case name); create:
// make the schema when missing. Throws SqlError (4060 when the database does not exist).
std::unique_ptr<Connection> open(const StoreLocation& where, const std::string& database, bool create = false);

// A connection over an open SQLite handle the caller keeps (engine sessions, tools).
std::unique_ptr<Connection> wrapSqlite(sqlite3* db, std::string database);

// SQL Server's error for a PostgreSQL failure: its SQLSTATE (five characters), its message and,
// where PostgreSQL names them, the table and the column.
SqlError postgresError(std::string_view sqlstate, const std::string& message, const std::string& table = {},
                       const std::string& column = {});

// PostgreSQL: the schema name of a database (database names are letters, digits and '_').
std::string postgresSchema(const std::string& database);

} // namespace banca::store
