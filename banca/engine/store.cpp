// The storage interface: what both drivers share, and the SQLite driver.
#include "banca/engine/store.h"
#include "banca/engine/sqlserver.h"
#include "banca/engine/store_sqlite.h"

#include <sqlite3.h>

#include <cmath>
#include <stdexcept>

namespace banca::store {
namespace {

// rfind from position 0 can only match at the start, so this is a prefix test.
bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// Only ASCII letters change; every other byte, UTF-8 ones included, stays as it is.
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// ---------------------------------------------------------------- SQLite driver

class SqliteConnectionImpl final : public Connection {
public:
    // owner: the engine whose connection this is (kept alive with it), or null for a handle
    // the caller keeps.
    SqliteConnectionImpl(sqlite3* db, std::string database, std::shared_ptr<Engine> owner = {},
                         SqliteConnection owned = {})
        : db_(db), database_(upperAscii(std::move(database))), owner_(std::move(owner)), owned_(std::move(owned)) {}
    // A transaction begun through begin() and neither committed nor rolled back is rolled back
    // when the connection goes; the result of that ROLLBACK is ignored.
    ~SqliteConnectionImpl() override {
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }
    const std::string& database() const override { return database_; }
    std::unique_ptr<Statement> prepare(std::string_view sql) override {
        return std::make_unique<SqliteStatement>(db_, sql);
    }
    void exec(std::string_view sql) override {
        const std::string text(sql);
        // sqlite3_exec runs every statement of the text in turn, unlike prepare, which takes only
        // the first.
        const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw sqliteError(db_, rc);
    }
    void begin() override {
        // IMMEDIATE takes the write lock at the start, so a competing writer is met at begin
        // rather than at the first write.
        exec("BEGIN IMMEDIATE");
        open_ = true;
    }
    void commit() override {
        // open_ is cleared only after COMMIT succeeds; when COMMIT throws, the destructor still
        // rolls back.
        exec("COMMIT");
        open_ = false;
    }
    void rollback() override {
        open_ = false;
        // ROLLBACK runs only while SQLite still has a transaction open, because SQLite can end one
        // itself after some errors, and a ROLLBACK with none open fails.
        if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
    }
    bool inTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    void setSessionValue(const std::string&, const std::string&) override {}
    // sqlite3_interrupt may be called from another thread; the running statement then fails with
    // SQLITE_INTERRUPT.
    void interrupt() override { sqlite3_interrupt(db_); }
    sqlite3* sqliteHandle() const override { return db_; }

private:
    sqlite3* db_;
    std::string database_;
    std::shared_ptr<Engine> owner_;
    // Declared after owner_, so it is destroyed first, while the engine is still alive.
    SqliteConnection owned_;
    bool open_ = false;
};

} // namespace

// ---------------------------------------------------------------- SQLite statement

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    // Taken from the connection's cache when it keeps one; kept_ owns the statement and hands it
    // back when the SqliteStatement goes.
    const int rc = kept_.prepare(db, sql);
    if (rc != SQLITE_OK) throw sqliteError(db, rc);
    st_ = kept_.get();
    // A text of only blanks or comments compiles to no statement and is reported as SQL Server's
    // error 102.
    if (!st_) throw SqlError(102, "Incorrect syntax near ''.", 15); // only blanks
}

void SqliteStatement::bind(int index, const Value& v) {
    int rc = SQLITE_OK;
    // Binds by the variant's alternative: a DateTime as its formatted text, anything else not
    // matched as NULL.
    if (const auto* n = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(st_, index, *n);
    else if (const auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(st_, index, *d);
    else if (const auto* s = std::get_if<std::string>(&v))
        rc = sqlite3_bind_text64(st_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else if (const auto* t = std::get_if<DateTime>(&v)) {
        const std::string text = formatDateTime(*t);
        rc = sqlite3_bind_text64(st_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else rc = sqlite3_bind_null(st_, index);
    if (rc != SQLITE_OK) throw sqliteError(db_, rc);
}

void SqliteStatement::bindText(int index, std::string_view v) {
    const int rc = sqlite3_bind_text64(st_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) throw sqliteError(db_, rc);
}

void SqliteStatement::bindInteger(int index, std::int64_t v) {
    const int rc = sqlite3_bind_int64(st_, index, v);
    if (rc != SQLITE_OK) throw sqliteError(db_, rc);
}

void SqliteStatement::bindNumber(int index, double v) {
    const int rc = sqlite3_bind_double(st_, index, v);
    if (rc != SQLITE_OK) throw sqliteError(db_, rc);
}

bool SqliteStatement::step() {
    // After SQLITE_DONE step is not called again, so further step() calls return false until
    // reset().
    if (done_) return false;
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        // Reset before throwing so the statement can run again; the error is worded by the verb of
        // its text.
        sqlite3_reset(st_);
        throw sqliteError(db_, rc, verb());
    }
    // sqlite3_changes64 reports the connection's last INSERT, UPDATE or DELETE, so a read-only
    // statement records 0 rather than an earlier write's count.
    changes_ = sqlite3_stmt_readonly(st_) ? 0 : sqlite3_changes64(db_);
    done_ = true;
    return false;
}

void SqliteStatement::reset() {
    // sqlite3_reset keeps the bindings, so the same values run again from the first row.
    sqlite3_reset(st_);
    done_ = false;
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(st_); }

std::string SqliteStatement::columnName(int col) const {
    const char* name = sqlite3_column_name(st_, col);
    return name ? name : "";
}

Value SqliteStatement::value(int col) const {
    // Dispatches on the type stored in the current row. TEXT and BLOB both come back as text of
    // sqlite3_column_bytes length, so zero bytes inside survive.
    switch (sqlite3_column_type(st_, col)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(st_, col);
    case SQLITE_FLOAT: return sqlite3_column_double(st_, col);
    case SQLITE_NULL: return std::monostate{};
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st_, col)));
    }
    }
}

bool SqliteStatement::isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
std::int64_t SqliteStatement::integer(int col) const { return sqlite3_column_int64(st_, col); }
double SqliteStatement::number(int col) const { return sqlite3_column_double(st_, col); }

std::string SqliteStatement::text(int col) const {
    // A REAL as both drivers write it (100, not SQLite's 100.0).
    if (sqlite3_column_type(st_, col) == SQLITE_FLOAT) return Statement::text(col);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string();
}

StatementVerb SqliteStatement::verb() const {
    const char* sql = sqlite3_sql(st_);
    std::string_view s(sql ? sql : "");
    // Skips leading whitespace; on an all-blank text find gives npos and min turns it into the
    // size.
    s.remove_prefix(std::min(s.find_first_not_of(" \t\r\n"), s.size()));
    // The first six characters are uppercased, so 'insert' or 'Update' match; a text that starts
    // with a comment or WITH counts as Other.
    const std::string head = upperAscii(std::string(s.substr(0, 6)));
    if (head == "INSERT") return StatementVerb::Insert;
    if (head == "UPDATE") return StatementVerb::Update;
    if (head == "DELETE") return StatementVerb::Delete;
    return StatementVerb::Other;
}

StoreLocation StoreLocation::parse(const std::string& store, const std::string& dataDir) {
    StoreLocation where;
    where.dataDir = dataDir;
    // An empty value or 'sqlite' means the data folder's files, with the default dialect.
    if (store.empty() || store == "sqlite") return where;
    // A postgres URI scheme or any '=' (the keyword form) means PostgreSQL; the whole text is kept
    // as conninfo.
    if (startsWith(store, "postgresql://") || startsWith(store, "postgres://") ||
        store.find('=') != std::string::npos) {
        where.dialect = Dialect::Postgres;
        where.conninfo = store;
        return where;
    }
    throw std::invalid_argument("--store: \"sqlite\" (the data folder's files) or a PostgreSQL connection string "
                                "(postgresql://[user@]host[:port]/database or \"host=... dbname=...\")");
}

std::int64_t Statement::integer(int col) const {
    const Value v = value(col);
    if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
    // llround rounds half away from zero: 2.5 gives 3, -2.5 gives -3.
    if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(std::llround(*d));
    if (const auto* s = std::get_if<std::string>(&v)) {
        try {
            // stoll reads a leading number and ignores what follows: '12abc' gives 12. Text with
            // no number, or one out of range, throws and gives 0.
            return std::stoll(*s);
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

double Statement::number(int col) const {
    const Value v = value(col);
    if (const auto* n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) {
        try {
            // Same rules as integer(): '1.5x' gives 1.5, while 'abc' or a value out of range gives
            // 0.
            return std::stod(*s);
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

std::string Statement::text(int col) const {
    const Value v = value(col);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[32];
        // At most 15 significant digits and no trailing zeros: 0.1 gives '0.1', 1e20 gives
        // '1e+20'.
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (const auto* t = std::get_if<DateTime>(&v)) return formatDateTime(*t);
    return {};
}

ResultSet collect(Statement& st) {
    ResultSet rs;
    // Column names are taken at the first row; with no rows they are read after stepping, so an
    // empty result still has its columns.
    bool first = true;
    while (st.step()) {
        const int n = st.columnCount();
        if (first) {
            for (int c = 0; c < n; ++c) rs.columns.push_back(Column{st.columnName(c), SqlType::Auto});
            first = false;
        }
        auto& row = rs.rows.emplace_back();
        row.reserve(static_cast<std::size_t>(n));
        for (int c = 0; c < n; ++c) row.push_back(st.value(c));
    }
    if (first)
        for (int c = 0; c < st.columnCount(); ++c) rs.columns.push_back(Column{st.columnName(c), SqlType::Auto});
    return rs;
}

std::unique_ptr<Connection> wrapSqlite(sqlite3* db, std::string database) {
    // The caller keeps the handle: no engine or owned connection is attached, so nothing closes it
    // here.
    return std::make_unique<SqliteConnectionImpl>(db, std::move(database));
}

std::unique_ptr<Connection> openPostgres(const StoreLocation& where, const std::string& database, bool create);

std::unique_ptr<Connection> open(const StoreLocation& where, const std::string& database, bool create) {
    if (where.dialect == Dialect::Postgres) return openPostgres(where, database, create);
    EngineConfig config;
    config.dataDir = where.dataDir;
    // A new engine with its own registry for each open; it goes to the connection as owner so it
    // lives as long as the connection.
    auto engine = std::make_shared<Engine>(config, std::make_shared<Registry>());
    // Unless asked to create, a missing database is error 4060 naming the file looked for.
    // Example: 'shop' in '/data' names '/data/SHOP.sqlite', and with no data folder
    // './SHOP.sqlite'.
    if (!create && !engine->databaseExists(database))
        throw SqlError(4060, "Cannot open database \"" + database + "\": there is no " +
                                 (where.dataDir.empty() ? std::string(".") : where.dataDir) + "/" +
                                 upperAscii(database) + ".sqlite",
                       11);
    SqliteConnection db = engine->connect(database, create);
    sqlite3* raw = db.get();
    return std::make_unique<SqliteConnectionImpl>(raw, database, std::move(engine), std::move(db));
}

} // namespace banca::store
