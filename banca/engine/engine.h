#pragma once
// The central server's engine: SQL sessions over SQLite, the procedure registry and the
// server clock. The wire protocol (tds/) and the database contract (contract/) both meet here:
//   - tds/ turns packets into Session calls and Outcome items back into tokens;
//   - contract/ registers tables, procedures, scalar functions and the statement gate.
// Everything here is usable in-process, without a socket (tests call Session directly).
//
// Thread model: one Session per client connection, used by one thread at a time; the
// Registry and the Clock are shared and thread-safe once the server has started.

// Qt defines `emit` as a macro; this header is also read by the terminal's Qt code (tests,
// the in-process demo server), where CallContext::emit must stay a name.
#pragma push_macro("emit")
#undef emit

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;

namespace banca::store {
class Connection;

enum class Dialect { Sqlite, Postgres };

// Where the databases live: a data folder of SQLite files (the default), or a PostgreSQL
// database given by a libpq connection string (`postgresql://...` or `key=value ...`).
struct StoreLocation {
    Dialect dialect = Dialect::Sqlite;
    std::string dataDir;   // SQLite: the folder of <NAME>.sqlite
    std::string conninfo;  // PostgreSQL: the connection string as given

    // "" or "sqlite": the SQLite files in dataDir; a libpq connection string: PostgreSQL.
    // Anything else throws std::invalid_argument with a message for the operator.
    static StoreLocation parse(const std::string& store, const std::string& dataDir = {});
    // For messages and logs: the PostgreSQL host, port and database, never a password.
    std::string describe() const;
};

} // namespace banca::store

namespace banca {

// ---------------------------------------------------------------- values

struct DateTime {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// NULL, integer, float, text (UTF-8), date-time.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, DateTime>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The type a client declared for a parameter, or the type a result column is sent with.
enum class SqlType { Auto, Bit, TinyInt, SmallInt, Int, BigInt, Real, Float, NVarChar, VarChar, NText, DateTime };

struct Param {
    std::string name;          // "" or "@name" as the client sent it
    SqlType type = SqlType::Auto;
    Value value;
    bool output = false;
};

// ---------------------------------------------------------------- results

struct Column {
    std::string name;
    SqlType type = SqlType::Auto; // Auto: the wire layer chooses from the values
};

struct ResultSet {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
};

// An error as SQL Server reports it. Severity (class) >= 11 is an error, <= 10 a message.
struct SqlError : std::runtime_error {
    int number;
    int state;
    int severity;
    SqlError(int number_, std::string message, int severity_ = 16, int state_ = 1)
        : std::runtime_error(std::move(message)), number(number_), state(state_), severity(severity_) {}
};

// The error a statement stops with when Session::interrupt() reached it.
inline constexpr int kErrorInterrupted = 3621; // "The statement has been terminated."

struct InfoMessage {
    int number = 0;
    int state = 1;
    int severity = 0;
    std::string text;
};

// What one request produced, in order. The wire layer writes it as tokens.
struct RowCount {
    std::int64_t count = 0;
};
using OutcomeItem = std::variant<ResultSet, RowCount, InfoMessage>;

struct Outcome {
    std::vector<OutcomeItem> items;
    std::optional<int> returnStatus;  // procedures: RETURNSTATUS
    std::vector<Param> outputParams;  // procedures: RETURNVALUE tokens, in order
    std::optional<SqlError> error;    // the request stopped here; items before it were produced
    std::optional<std::string> newDatabase; // a `use` switched the current database (the last one;
                                            // each switch also left an InfoMessage 5701 in items)
};

// ---------------------------------------------------------------- clock

// The server's clock: the machine's, or fixed, or shifted (admin command, test API).
class Clock {
public:
    DateTime now() const;
    void setFixed(const DateTime& t);       // time stands still at t
    void setOffset(std::chrono::seconds d); // machine time + d
    void useMachineTime();
    void advance(std::chrono::seconds d);   // fixed time moves by d; offset grows by d
private:
    mutable std::mutex mutex_;
    std::optional<DateTime> fixed_;
    std::chrono::seconds offset_{0};
};

// ---------------------------------------------------------------- sessions and procedures

struct SessionInfo {
    std::string login;       // database login name
    std::string hostName;    // LOGIN7 host name (the terminal's machine)
    std::string appName;
    std::string database;    // current database (as the client named it)
    bool admin = false;      // the admin login may run any statement
    // State a contract keeps per session (for example the user code a terminal logged in as).
    std::map<std::string, std::string> attributes;
};

class Session;

// What a procedure handler sees.
class CallContext {
public:
    virtual ~CallContext() = default;
    virtual sqlite3* db() = 0;                 // the current database's connection
    // The same connection through the storage interface (valid until the call returns).
    virtual store::Connection& connection() = 0;
    // Another database of the same store, on this session's own connection to it (valid until
    // the call returns). Throws SqlError 911 when there is no such database.
    virtual store::Connection& connection(const std::string& database) = 0;
    virtual SessionInfo& session() = 0;
    virtual Clock& clock() = 0;
    virtual void emit(ResultSet rs) = 0;       // a result set, in order
    virtual void emitRowCount(std::int64_t n) = 0;
    virtual void emitInfo(InfoMessage m) = 0;
    // Runs a T-SQL batch through the same executor as a client batch (rewrites, collation,
    // the statement gate for non-admin sessions); its results are emitted in order.
    virtual void runBatch(std::string_view sql) = 0;
};

// A stored procedure: positional parameters, returns the RETURNSTATUS value.
// Throw SqlError to fail; whatever was emitted before stays in the answer.
using Procedure = std::function<int(CallContext&, std::span<const Param>)>;

// Called for every statement of a batch run by a non-admin session, after splitting and
// before rewriting: the text runs from the statement's first token to its last, as the client
// wrote it (blanks inside kept, blanks and comments around it dropped). SET statements are not
// gated: they change nothing here. Throw SqlError to refuse it.
using StatementGate = std::function<void(std::string_view statement, SessionInfo&)>;

// Called once for every SQLite connection a session opens (database name upper-cased):
// register scalar functions, pragmas.
using ConnectionSetup = std::function<void(sqlite3*, const std::string& database)>;

// Called, after the connection setups, for a connection a client session opens: ties the
// connection to the session (the house's own connections never get this call).
using SessionConnectionSetup = std::function<void(sqlite3*, SessionInfo& session)>;

// Values of a client session that SQL reads on a store without registered functions
// (PostgreSQL's current_setting(name, true)): name -> value, computed from the session before
// each request and set on every connection of the session where they changed.
using SessionValues = std::function<std::vector<std::pair<std::string, std::string>>(const SessionInfo& session)>;

class Registry {
public:
    // Procedure names are case-insensitive. database "" = callable from any database.
    void addProcedure(std::string name, Procedure p, std::string database = "");
    const Procedure* findProcedure(std::string_view name, std::string_view database) const;
    void addConnectionSetup(ConnectionSetup s);
    const std::vector<ConnectionSetup>& connectionSetups() const { return setups_; }
    void addSessionSetup(SessionConnectionSetup s) { sessionSetups_.push_back(std::move(s)); }
    const std::vector<SessionConnectionSetup>& sessionSetups() const { return sessionSetups_; }
    void setSessionValues(SessionValues v) { sessionValues_ = std::move(v); }
    const SessionValues& sessionValues() const { return sessionValues_; }
    void setStatementGate(StatementGate g) { gate_ = std::move(g); }
    const StatementGate& statementGate() const { return gate_; }
private:
    std::map<std::string, std::map<std::string, Procedure>> procs_; // upper name -> database -> proc
    std::vector<ConnectionSetup> setups_;
    std::vector<SessionConnectionSetup> sessionSetups_;
    StatementGate gate_;
    SessionValues sessionValues_;
};

struct EngineConfig {
    std::string dataDir;               // one SQLite file per database: <dataDir>/<NAME>.sqlite
    // Where the databases live: the SQLite files of dataDir (the default; store.dataDir is not
    // read), or a PostgreSQL database whose schemas are the databases.
    store::StoreLocation store;
    std::string terminalLogin, terminalPassword;
    std::string adminLogin, adminPassword;
    std::string defaultDatabase;       // for a login that names no database
    std::chrono::milliseconds busyTimeout{10000}; // waiting for another session's write lock
};

struct SqliteCloser {
    void operator()(sqlite3* db) const noexcept;
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

// The SqlError for a failed SQLite call on db (rc = its result code): SQL Server's number and
// class for the condition (2627 duplicate key, 515 NULL, 547 constraint, 208 no table, ...).
SqlError sqliteError(sqlite3* db, int rc);

// Shared by every session of one server.
class Engine {
public:
    Engine(EngineConfig config, std::shared_ptr<Registry> registry);
    ~Engine();
    const EngineConfig& config() const { return config_; }
    Registry& registry() { return *registry_; }
    Clock& clock() { return clock_; }
    // Checks a login; throws SqlError 18456 on refusal. Returns the session, with its
    // database selected (the login's database, or error 4060 when it does not exist).
    // Login names are case-insensitive, passwords are not. The Engine outlives its sessions.
    std::unique_ptr<Session> open(const std::string& login, const std::string& password,
                                  const std::string& database, const std::string& hostName,
                                  const std::string& appName);
    // Where the databases live (config().store, with the data folder for SQLite).
    const store::StoreLocation& store() const { return store_; }
    // Database names are letters, digits and '_' (any case); others do not exist, and
    // databasePath() throws SqlError 911 for them.
    std::string databasePath(const std::string& database) const;
    // SQLite: the file exists. PostgreSQL: the schema exists (a schema found once is taken to
    // stay; throws SqlError when the PostgreSQL database cannot be reached).
    bool databaseExists(const std::string& database) const;
    // A connection to a database as sessions get it: WAL, foreign keys, the busy timeout, the
    // SQLSERVER collation and the engine's functions (len, getdate), then every connection
    // setup. create: make the file when missing (schema builders, tools). Throws SqlError.
    SqliteConnection connect(const std::string& database, bool create = false);
private:
    bool schemaExists(const std::string& database) const;

    EngineConfig config_;
    std::shared_ptr<Registry> registry_;
    Clock clock_;
    store::StoreLocation store_;
    // PostgreSQL: the schemas found, and the connection that looks them up.
    mutable std::mutex catalogMutex_;
    mutable std::vector<std::string> schemas_;
    mutable std::unique_ptr<store::Connection> catalog_;
};

class Session {
public:
    virtual ~Session() = default;
    virtual SessionInfo& info() = 0;
    virtual Outcome execBatch(std::string_view sql) = 0;
    // The same with bound parameters (sp_executesql and friends): each @name in the text is
    // bound to the Param of that name (case-insensitive); an unknown one gives error 137.
    virtual Outcome execBatch(std::string_view sql, std::span<const Param> params) = 0;
    virtual Outcome callProcedure(std::string_view name, std::vector<Param> params) = 0;
    // Transactions nest as in T-SQL (a count; the outer COMMIT commits, any ROLLBACK rolls
    // all back) and hold the write lock of the current database (BEGIN IMMEDIATE). They
    // throw SqlError: 3902/3903 without a transaction, 1222 when the lock is not granted.
    // beginTransaction() passes the statement gate as the text BEGIN TRANSACTION would.
    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // Safe to call from another thread while a call runs (ATTENTION): the running
    // statement stops with an error as soon as possible.
    virtual void interrupt() = 0;
};

// A write transaction for procedure handlers and for the house's own connections:
//     WriteTransaction tx(ctx);  (or tx(db))  ... writes ...  tx.commit();
// BEGIN IMMEDIATE when the connection has no transaction (a deferred BEGIN meets SQLITE_BUSY
// on its first write, which the busy timeout does not retry), a savepoint inside the
// session's own transaction. Leaving the scope without commit() rolls it back.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db);
    explicit WriteTransaction(CallContext& ctx) : WriteTransaction(ctx.db()) {}
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();
private:
    sqlite3* db_;
    bool savepoint_;
    bool open_ = true;
};

} // namespace banca

#pragma pop_macro("emit")
