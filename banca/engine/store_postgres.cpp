// The PostgreSQL driver of the storage interface, over libpq.
//
// A database in SQL Server's sense is a schema of the PostgreSQL database the connection string
// names (RULET -> schema rulet); a connection works in one through its search path. Values
// travel as text with their types declared (bigint, double precision, timestamp); a text value
// is left for the server to type from its use, as a literal would be.
#include "banca/engine/sqlserver.h"
#include "banca/engine/store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace banca::store {
namespace {

// Type numbers of PostgreSQL's built-in types (pg_type.oid); stable across versions.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
              kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184;

struct ResultCloser {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

struct ConnCloser {
    void operator()(PGconn* c) const noexcept { PQfinish(c); }
};

std::string field(const PGresult* r, int code) {
    const char* f = PQresultErrorField(r, code);
    return f ? f : "";
}

SqlError resultError(const PGresult* r, PGconn* conn) {
    if (!r) return SqlError(50000, std::string("PostgreSQL: ") + PQerrorMessage(conn), 16);
    std::string message = field(r, PG_DIAG_MESSAGE_PRIMARY);
    if (message.empty()) message = PQresultErrorMessage(r);
    return postgresError(field(r, PG_DIAG_SQLSTATE), message, field(r, PG_DIAG_TABLE_NAME),
                         field(r, PG_DIAG_COLUMN_NAME));
}

// The connection is gone (server restarted, network): the error a client sees for it.
SqlError lostConnection(PGconn* conn) {
    return SqlError(50000, std::string("The connection to the PostgreSQL database was lost: ") + PQerrorMessage(conn),
                    16);
}

Result check(PGconn* conn, PGresult* raw) {
    Result r(raw);
    const auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return r;
    if (PQstatus(conn) == CONNECTION_BAD) throw lostConnection(conn);
    throw resultError(r.get(), conn);
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// An alias or a name the statement wrote, as it wrote it (PostgreSQL gives it in lower case).
std::string spelledAs(const std::string& sql, const std::string& name) {
    auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    for (std::size_t i = 0; i < sql.size();) {
        if (sql[i] == '\'' || sql[i] == '"') {
            const std::size_t end = sql.find(sql[i], i + 1);
            i = end == std::string::npos ? sql.size() : end + 1;
        } else if (word(sql[i])) {
            std::size_t j = i;
            while (j < sql.size() && word(sql[j])) ++j;
            if (j - i == name.size() && lowerAscii(sql.substr(i, j - i)) == name) return sql.substr(i, j - i);
            i = j;
        } else {
            ++i;
        }
    }
    return name;
}

// The spelling of a name the statement gives a column with AS (PostgreSQL gives it in lower
// case), or "" when it names no column so.
std::string aliasAs(const std::string& sql, const std::string& name) {
    auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    bool afterAs = false;
    for (std::size_t i = 0; i < sql.size();) {
        if (sql[i] == '\'' || sql[i] == '"') {
            const std::size_t end = sql.find(sql[i], i + 1);
            i = end == std::string::npos ? sql.size() : end + 1;
            afterAs = false;
        } else if (word(sql[i])) {
            std::size_t j = i;
            while (j < sql.size() && word(sql[j])) ++j;
            const std::string w = sql.substr(i, j - i);
            if (afterAs && lowerAscii(w) == name) return w;
            afterAs = lowerAscii(w) == "as";
            i = j;
        } else {
            if (sql[i] != ' ' && sql[i] != '\n' && sql[i] != '\t' && sql[i] != '\r') afterAs = false;
            ++i;
        }
    }
    return {};
}

// `?` placeholders become $1, $2, ... (outside texts, quoted names and comments); a text that
// numbers them itself (?1, ?2, ... or $1, $2, ...) keeps its numbers.
std::string numberPlaceholders(std::string_view sql, int& n) {
    std::string out;
    out.reserve(sql.size() + 8);
    n = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = sql.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '1' && sql[i + 1] <= '9') {
            std::size_t j = i + 1;
            while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') ++j;
            n = std::max(n, std::atoi(std::string(sql.substr(i + 1, j - i - 1)).c_str()));
            out += '$';
            out.append(sql.substr(i + 1, j - i - 1));
            i = j - 1;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++n);
        } else if (c == '$' && i + 1 < sql.size() && sql[i + 1] >= '1' && sql[i + 1] <= '9') {
            // already numbered ($n of a rewritten T-SQL statement)
            std::size_t j = i + 1;
            while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') ++j;
            n = std::max(n, std::atoi(std::string(sql.substr(i + 1, j - i - 1)).c_str()));
            out.append(sql.substr(i, j - i));
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// PostgreSQL's timestamps carry microseconds; the wire's datetime keeps milliseconds.
Value timestampValue(const char* text) {
    std::string t(text);
    if (const auto dot = t.find('.'); dot != std::string::npos && t.size() > dot + 4) t.resize(dot + 4);
    if (auto parsed = parseDateTime(t)) return *parsed;
    return std::string(text);
}

// The libpq connection and what makes it this server's session: set again on a new connection
// when the old one was lost (the database restarted, a network cut, the backend terminated).
struct PgSession {
    std::unique_ptr<PGconn, ConnCloser> conn;
    std::string setup;                              // statements run on every new connection
    std::vector<std::pair<std::string, std::string>> settings; // set_config() values, in order
    // Declared spelling of table columns, by table and column number (read once, on first use).
    std::optional<std::map<std::pair<Oid, int>, std::string>> declared;

    const std::string* declaredName(Oid table, int column) {
        if (!declared) {
            // A column's comment that is its own name in another case is the declared spelling.
            Result r(PQexec(conn.get(), "SELECT d.objoid, d.objsubid, d.description FROM pg_description d JOIN "
                                        "pg_attribute a ON a.attrelid = d.objoid AND a.attnum = d.objsubid "
                                        "WHERE d.classoid = 'pg_class'::regclass AND d.objsubid > 0 AND "
                                        "lower(d.description) = a.attname::text"));
            // Not readable now (a failed transaction): the names as PostgreSQL gives them, this once.
            if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) return nullptr;
            declared.emplace();
            for (int i = 0; i < PQntuples(r.get()); ++i)
                (*declared)[{static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10)),
                             std::atoi(PQgetvalue(r.get(), i, 1))}] = PQgetvalue(r.get(), i, 2);
        }
        const auto it = declared->find({table, column});
        return it == declared->end() ? nullptr : &it->second;
    }

    // Before a statement: a lost connection is made again, with the session's setup. What the
    // lost one had not committed is gone; nothing is repeated on the new one.
    // The way to cancel what the connection runs, from another thread (remade with the connection).
    std::mutex cancelMutex;
    std::unique_ptr<PGcancel, decltype(&PQfreeCancel)> cancel{nullptr, &PQfreeCancel};

    void renewCancel() {
        std::lock_guard lock(cancelMutex);
        cancel.reset(PQgetCancel(conn.get()));
    }
    void interrupt() {
        std::lock_guard lock(cancelMutex);
        char why[256];
        if (cancel) PQcancel(cancel.get(), why, sizeof why);
    }

    // Statements with values are parsed and planned once per session and kept on the server,
    // by text and value types; statements written with their values in the text (a terminal's
    // own) are not kept, and neither are more than kKeptStatements.
    static constexpr std::size_t kKeptStatements = 256;
    std::map<std::string, std::string> prepared; // text + types -> name on the server
    int preparedCount = 0;
    // A transaction begun and not yet sent: its BEGIN goes with the first statement, in the
    // same round trip (libpq's pipeline mode), and a transaction that runs nothing costs none.
    bool beginPending = false;

    const std::string* preparedName(const std::string& sql, const std::vector<Oid>& types) {
        std::string key = sql;
        key += '\0';
        for (Oid t : types) key += std::to_string(t) + ",";
        if (const auto it = prepared.find(key); it != prepared.end()) return &it->second;
        if (prepared.size() >= kKeptStatements) return nullptr;
        std::string name = "banca_" + std::to_string(++preparedCount);
        check(conn.get(),
              PQprepare(conn.get(), name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data()));
        return &prepared.emplace(std::move(key), std::move(name)).first->second;
    }

    void ensure() {
        if (PQstatus(conn.get()) == CONNECTION_OK) return;
        prepared.clear(); // a new connection has none of them
        PQreset(conn.get());
        if (PQstatus(conn.get()) != CONNECTION_OK) throw lostConnection(conn.get());
        renewCancel();
        check(conn.get(), PQexec(conn.get(), setup.c_str()));
        for (const auto& [name, value] : settings) apply(name, value);
    }
    void apply(const std::string& name, const std::string& value) {
        const char* values[] = {name.c_str(), value.c_str()};
        check(conn.get(), PQexecParams(conn.get(), "SELECT set_config($1, $2, false)", 2, nullptr, values, nullptr,
                                       nullptr, 0));
    }
};

// BEGIN and one statement in one round trip; `send` queues the statement. The statement's
// result, as PQexec would give it (its failure leaves the transaction begun, as two round trips
// would have). The connection leaves pipeline mode whatever happens.
Result beginAnd(PGconn* conn, const std::function<int()>& send) {
    if (!PQenterPipelineMode(conn)) throw lostConnection(conn);
    const bool begun = PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
    const bool queued = begun && send() != 0;
    std::string refused = queued ? "" : PQerrorMessage(conn);
    const bool synced = PQpipelineSync(conn) != 0;
    Result beginResult, result;
    if (synced) {
        // Each query's result is followed by a null; the sync's result comes last.
        auto next = [conn] {
            Result r(PQgetResult(conn));
            if (r)
                while (PGresult* more = PQgetResult(conn)) PQclear(more);
            return r;
        };
        if (begun) beginResult = next();
        if (queued) result = next();
        const Result sync(PQgetResult(conn));
    }
    if (!PQexitPipelineMode(conn) || !synced || PQstatus(conn) == CONNECTION_BAD) throw lostConnection(conn);
    check(conn, beginResult.release());
    if (!queued) throw SqlError(50000, "PostgreSQL: " + refused, 16);
    return result;
}

class PgStatement final : public Statement {
public:
    PgStatement(PgSession& session, std::string_view sql)
        : session_(session) {
        int count = 0;
        sql_ = numberPlaceholders(sql, count);
        values_.resize(static_cast<std::size_t>(count));
        types_.assign(values_.size(), 0);
        bound_.assign(values_.size(), false);
    }

    void bind(int index, const Value& v) override {
        if (index < 1 || static_cast<std::size_t>(index) > values_.size())
            throw SqlError(50000, "bind: there is no placeholder " + std::to_string(index), 16);
        const auto i = static_cast<std::size_t>(index - 1);
        bound_[i] = true;
        types_[i] = 0;
        if (const auto* n = std::get_if<std::int64_t>(&v)) {
            values_[i] = std::to_string(*n);
            types_[i] = kInt8;
        } else if (const auto* d = std::get_if<double>(&v)) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", *d);
            values_[i] = buf;
            types_[i] = kFloat8;
        } else if (const auto* s = std::get_if<std::string>(&v)) {
            // Trailing blanks are no part of a text's value here (see store.h).
            values_[i] = s->substr(0, s->find_last_not_of(' ') + 1);
        } else if (const auto* t = std::get_if<DateTime>(&v)) {
            values_[i] = formatDateTime(*t);
            types_[i] = kTimestamp;
        } else {
            values_[i].reset();
        }
    }

    bool step() override {
        if (!result_) run();
        if (row_ + 1 < PQntuples(result_.get())) {
            ++row_;
            return true;
        }
        row_ = PQntuples(result_.get());
        return false;
    }
    void reset() override {
        result_.reset();
        row_ = -1;
        changes_ = 0;
    }
    std::int64_t changes() const override { return changes_; }
    int columnCount() const override { return result_ ? PQnfields(result_.get()) : 0; }
    std::string columnName(int col) const override {
        const char* name = result_ ? PQfname(result_.get(), col) : nullptr;
        if (!name) return "";
        // A name the statement gives with AS, as written; a table's column under its own name:
        // the spelling the table declares.
        if (std::string alias = aliasAs(sql_, name); !alias.empty()) return alias;
        const Oid table = PQftable(result_.get(), col);
        if (table != InvalidOid)
            if (const std::string* declared = session_.declaredName(table, PQftablecol(result_.get(), col)))
                if (lowerAscii(*declared) == name) return *declared;
        return spelledAs(sql_, name);
    }
    SqlType columnType(int col) const override {
        if (!result_) return SqlType::Auto;
        const Oid type = PQftype(result_.get(), col);
        return type == kDate || type == kTimestamp || type == kTimestampTz ? SqlType::DateTime : SqlType::Auto;
    }
    Value value(int col) const override {
        if (!result_ || row_ < 0 || row_ >= PQntuples(result_.get()) || PQgetisnull(result_.get(), row_, col))
            return std::monostate{};
        const char* text = PQgetvalue(result_.get(), row_, col);
        switch (PQftype(result_.get(), col)) {
        case kBool: return std::int64_t{text[0] == 't' ? 1 : 0};
        case kInt2:
        case kInt4:
        case kInt8: return static_cast<std::int64_t>(std::strtoll(text, nullptr, 10));
        case kNumeric:
            // A whole numeric (SUM of bigints) is an integer, as SQLite's sum of integers is.
            if (!std::strpbrk(text, ".eEN")) {
                errno = 0;
                const long long n = std::strtoll(text, nullptr, 10);
                if (errno == 0) return static_cast<std::int64_t>(n);
            }
            return std::strtod(text, nullptr);
        case kFloat4:
        case kFloat8: return std::strtod(text, nullptr);
        case kDate:
        case kTimestamp:
        case kTimestampTz: return timestampValue(text);
        default:
            return std::string(text, static_cast<std::size_t>(PQgetlength(result_.get(), row_, col)));
        }
    }

private:
    void run() {
        std::vector<const char*> values(values_.size());
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (!bound_[i]) throw SqlError(50000, "placeholder " + std::to_string(i + 1) + " has no value", 16);
            values[i] = values_[i] ? values_[i]->c_str() : nullptr;
        }
        session_.ensure();
        PGconn* conn = session_.conn.get();
        const std::string* prepared = values.empty() ? nullptr : session_.preparedName(sql_, types_);
        const int n = static_cast<int>(values.size());
        if (session_.beginPending) {
            session_.beginPending = false;
            result_ = check(conn, beginAnd(conn, [&] {
                                      return prepared ? PQsendQueryPrepared(conn, prepared->c_str(), n, values.data(),
                                                                            nullptr, nullptr, 0)
                                                      : PQsendQueryParams(conn, sql_.c_str(), n, types_.data(),
                                                                          values.data(), nullptr, nullptr, 0);
                                  }).release());
        } else {
            result_ = check(conn, prepared ? PQexecPrepared(conn, prepared->c_str(), n, values.data(), nullptr, nullptr, 0)
                                           : PQexecParams(conn, sql_.c_str(), n, types_.data(), values.data(), nullptr,
                                                          nullptr, 0));
        }
        row_ = -1;
        const char* tuples = PQcmdTuples(result_.get());
        changes_ = PQresultStatus(result_.get()) == PGRES_COMMAND_OK && tuples && *tuples ? std::atoll(tuples) : 0;
    }

    PgSession& session_;
    std::string sql_;
    std::vector<std::optional<std::string>> values_;
    std::vector<Oid> types_;
    std::vector<bool> bound_;
    Result result_;
    int row_ = -1;
    std::int64_t changes_ = 0;
};

class PgConnection final : public Connection {
public:
    PgConnection(std::unique_ptr<PgSession> session, std::string database)
        : session_(std::move(session)), database_(std::move(database)) {}
    ~PgConnection() override = default; // closing the session rolls back what it left open

    Dialect dialect() const override { return Dialect::Postgres; }
    const std::string& database() const override { return database_; }
    std::unique_ptr<Statement> prepare(std::string_view sql) override {
        return std::make_unique<PgStatement>(*session_, sql);
    }
    void exec(std::string_view sql) override {
        session_->ensure();
        std::string text(sql);
        if (session_->beginPending) text = "BEGIN; " + text; // one simple query: both in one round trip
        session_->beginPending = false;
        check(conn(), PQexec(conn(), text.c_str()));
    }
    void begin() override {
        if (inTransaction()) {
            exec("BEGIN");
            return;
        }
        session_->ensure();
        session_->beginPending = true;
    }
    void commit() override {
        if (std::exchange(session_->beginPending, false)) return; // nothing ran in it
        exec("COMMIT");
    }
    void rollback() override {
        if (std::exchange(session_->beginPending, false)) return;
        if (inTransaction()) exec("ROLLBACK");
    }
    bool inTransaction() const override {
        if (session_->beginPending) return true;
        const auto s = PQtransactionStatus(session_->conn.get());
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }
    void interrupt() override { session_->interrupt(); }
    void setSessionValue(const std::string& name, const std::string& value) override {
        session_->ensure();
        session_->apply(name, value);
        std::erase_if(session_->settings, [&](const auto& kept) { return kept.first == name; });
        session_->settings.emplace_back(name, value);
    }

private:
    PGconn* conn() { return session_->conn.get(); }

    std::unique_ptr<PgSession> session_;
    std::string database_;
};

bool validName(const std::string& name) {
    if (name.empty() || name.size() > 63) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

} // namespace

std::string postgresSchema(const std::string& database) {
    if (!validName(database))
        throw SqlError(911, "Database '" + database + "' does not exist. Make sure that the name is entered correctly.",
                       16);
    std::string s = database;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

SqlError postgresError(std::string_view sqlstate, const std::string& message, const std::string& table,
                       const std::string& column) {
    const std::string state(sqlstate);
    const std::string cls = state.substr(0, 2);
    const std::string object = table.empty() ? std::string("the table") : "'dbo." + table + "'";
    if (state == "23505")
        return SqlError(2627, "Violation of PRIMARY KEY constraint. Cannot insert duplicate key in object " + object +
                                  ". (" + message + ")",
                        14);
    if (state == "23502")
        return SqlError(515, "Cannot insert the value NULL into column '" + column + "', table '" + table +
                                 "'; column does not allow nulls.",
                        16);
    if (state == "23503" || state == "23514")
        return SqlError(547, "The statement conflicted with a constraint: " + message + ".", 16);
    if (state == "42P01") {
        // relation "x" does not exist
        const auto a = message.find('"');
        const auto b = a == std::string::npos ? a : message.find('"', a + 1);
        const std::string name = b == std::string::npos ? message : message.substr(a + 1, b - a - 1);
        return SqlError(208, "Invalid object name '" + name + "'.", 16);
    }
    if (state == "42703") {
        const auto a = message.find('"');
        const auto b = a == std::string::npos ? a : message.find('"', a + 1);
        const std::string name = b == std::string::npos ? message : message.substr(a + 1, b - a - 1);
        return SqlError(207, "Invalid column name '" + name + "'.", 16);
    }
    if (state == "42601" && message.starts_with("INSERT has more"))
        return SqlError(213, "Column name or number of supplied values does not match table definition.", 16);
    if (state == "42601") return SqlError(102, "Incorrect syntax: " + message + ".", 15);
    if (state == "42883") return SqlError(195, message + ".", 15);
    if (state == "42702") return SqlError(209, message + ".", 16);
    if (state == "42P07" || state == "42710") return SqlError(2714, message + ".", 16);
    if (state == "22003") return SqlError(8115, "Arithmetic overflow error: " + message + ".", 16);
    if (state == "22P02" || state == "22007" || state == "22008" || state == "42804")
        return SqlError(245, "Conversion failed: " + message + ".", 16);
    if (state == "22012") return SqlError(8134, "Divide by zero error encountered.", 16);
    if (state == "40P01" || state == "40001")
        return SqlError(1205, "Transaction was deadlocked on lock resources with another process and has been chosen "
                              "as the deadlock victim. Rerun the transaction.",
                        13);
    if (state == "55P03") return SqlError(1222, "Lock request time out period exceeded.", 16);
    if (state == "57014") return SqlError(kErrorInterrupted, "The statement has been terminated.", 16);
    if (state == "25006") return SqlError(3906, "Failed to update database because the database is read-only.", 16);
    if (state == "53100") return SqlError(1105, "Could not allocate space: " + message + ".", 17);
    if (state == "42501") return SqlError(229, "The permission was denied: " + message + ".", 14);
    if (state == "3F000") return SqlError(911, message + ".", 16);
    if (cls == "08" || cls == "57")
        return SqlError(50000, "The connection to the PostgreSQL database was lost: " + message, 16);
    return SqlError(50000, message, 16);
}

std::string StoreLocation::describe() const {
    if (dialect == Dialect::Sqlite) return "the data folder " + dataDir;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
    if (!options) return "the PostgreSQL database (connection string not understood)";
    std::string host, port, db;
    for (auto* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        if (std::strcmp(o->keyword, "host") == 0) host = o->val;
        else if (std::strcmp(o->keyword, "port") == 0) port = o->val;
        else if (std::strcmp(o->keyword, "dbname") == 0) db = o->val;
    }
    PQconninfoFree(options);
    return "the PostgreSQL database " + (db.empty() ? std::string("(default)") : db) + " on " +
           (host.empty() ? std::string("the local socket") : host) + (port.empty() ? "" : " port " + port);
}

std::unique_ptr<Connection> openPostgres(const StoreLocation& where, const std::string& database, bool create) {
    const std::string schema = postgresSchema(database);
    char* parseError = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(where.conninfo.c_str(), &parseError)) PQconninfoFree(options);
    else {
        std::string why = parseError ? parseError : "not a connection string";
        PQfreemem(parseError);
        throw SqlError(4060, "Cannot open database \"" + database + "\": the PostgreSQL connection string: " + why, 11);
    }
    std::unique_ptr<PGconn, ConnCloser> conn(PQconnectdb(where.conninfo.c_str()));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
        throw SqlError(4060, "Cannot open database \"" + database + "\" in " + where.describe() + ": " +
                                 (conn ? PQerrorMessage(conn.get()) : "out of memory"),
                       11);
    check(conn.get(), PQexec(conn.get(), "SET client_encoding = 'UTF8'; SET client_min_messages = warning"));
    const char* values[] = {schema.c_str()};
    Result found = check(conn.get(), PQexecParams(conn.get(), "SELECT 1 FROM pg_namespace WHERE nspname = $1", 1,
                                                  nullptr, values, nullptr, nullptr, 0));
    if (PQntuples(found.get()) == 0) {
        if (!create)
            throw SqlError(4060, "Cannot open database \"" + database + "\": there is no schema " + schema + " in " +
                                     where.describe() + " (zentavo-banca init creates it).",
                           11);
        check(conn.get(), PQexec(conn.get(), ("CREATE SCHEMA IF NOT EXISTS " + schema).c_str()));
    }
    auto session = std::make_unique<PgSession>();
    session->conn = std::move(conn);
    // A writer waits for another session's row lock as long as on SQLite, then gets 1222.
    session->setup = "SET client_encoding = 'UTF8'; SET client_min_messages = warning; SET lock_timeout = '10s'; "
                     "SET search_path TO " + schema + ", zentavo";
    check(session->conn.get(), PQexec(session->conn.get(), session->setup.c_str()));
    session->renewCancel();
    std::string upper = database;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return std::make_unique<PgConnection>(std::move(session), std::move(upper));
}

} // namespace banca::store
