/*
 * Routes stored-procedure calls, opens databases and authenticates logins. Registry maps an
 * upper-cased procedure name and database to a handler, and keeps setup callbacks that connect
 * runs on each new SQLite connection. Engine checks a database name and maps it to a file under
 * the data directory or to a PostgreSQL schema. It opens SQLite connections with WAL, full sync,
 * foreign keys, clock-bound SQL Server functions and the registered setups. open matches the login
 * against the admin or terminal credentials and returns a session for the configured store.
 */
#include "banca/engine/engine.h"

#include "banca/engine/session_impl.h"
#include "banca/engine/sqlserver.h"
#include "banca/engine/storage.h"
#include "banca/engine/statement_cache.h"
#include "banca/engine/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

namespace banca {
namespace {

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool validDatabaseName(std::string_view name) {
    // Only letters, digits and underscores are allowed, 1 to 128 of them, so a name cannot carry a
    // path separator or a dot into the file path built from it.
    return !name.empty() && name.size() <= 128 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// SQLite's count of the memory it uses takes a process-wide lock on every allocation; nothing
// here reads that count. It can only be turned off before SQLite starts, hence at load time.
[[maybe_unused]] const int memoryStatusOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

void execOrThrow(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw sqliteError(db, rc);
}

} // namespace

void SqliteCloser::operator()(sqlite3* db) const noexcept {
    // The kept statements are dropped first, because sqlite3_close_v2 releases a handle only once
    // all of its statements are finalized.
    dropStatements(db);
    sqlite3_close_v2(db);
}

// ---------------------------------------------------------------- registry

void Registry::addProcedure(std::string name, Procedure p, std::string database) {
    // The map has two levels, name then database, both upper-cased, so registering the same pair
    // again replaces the handler.
    procs_[upperAscii(name)][upperAscii(database)] = std::move(p);
}

const Procedure* Registry::findProcedure(std::string_view name, std::string_view database) const {
    const auto byName = procs_.find(upperAscii(name));
    if (byName == procs_.end()) return nullptr;
    auto found = byName->second.find(upperAscii(database));
    // A handler registered under an empty database serves every database that has none of its own.
    // With entries for "" and "VENTAS", a call in VENTAS gets its own handler and a call in any
    // other database gets the "" entry.
    if (found == byName->second.end()) found = byName->second.find(std::string());
    return found == byName->second.end() ? nullptr : &found->second;
}

// Setups run in the order they were added.
void Registry::addConnectionSetup(ConnectionSetup s) { setups_.push_back(std::move(s)); }

// ---------------------------------------------------------------- engine

Engine::Engine(EngineConfig config, std::shared_ptr<Registry> registry)
    : config_(std::move(config)), registry_(std::move(registry)), store_(config_.store) {
    // Only the SQLite store takes its files from the engine's data directory.
    if (store_.dialect == store::Dialect::Sqlite) store_.dataDir = config_.dataDir;
}

Engine::~Engine() = default;

std::string Engine::databasePath(const std::string& database) const {
    if (!validDatabaseName(database))
        throw SqlError(911, "Database '" + database + "' does not exist. Make sure that the name is entered correctly.",
                       16);
    // "ventas" maps to VENTAS.sqlite under dataDir, so names that differ only in case share one
    // file.
    return (std::filesystem::path(config_.dataDir) / (upperAscii(database) + ".sqlite")).string();
}

bool Engine::databaseExists(const std::string& database) const {
    if (!validDatabaseName(database)) return false;
    if (store_.dialect == store::Dialect::Postgres) return schemaExists(database);
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path return false instead of throwing.
    return std::filesystem::is_regular_file(databasePath(database), ec);
}

bool Engine::schemaExists(const std::string& database) const {
    const std::string schema = store::postgresSchema(database);
    std::lock_guard lock(catalogMutex_);
    // Only schemas that were found are cached, so a schema created later is still found on the
    // next call.
    if (std::find(schemas_.begin(), schemas_.end(), schema) != schemas_.end()) return true;
    // The shared schema every store made by init has.
    if (!catalog_) catalog_ = store::open(store_, "ZENTAVO");
    auto st = catalog_->prepare("SELECT 1 FROM pg_namespace WHERE nspname = ?");
    st->bind(1, schema);
    if (!st->step()) return false;
    schemas_.push_back(schema);
    return true;
}

SqliteConnection Engine::connect(const std::string& database, bool create) {
    const std::string path = databasePath(database);
    if (!create && !databaseExists(database))
        throw SqlError(911, "Database '" + database + "' does not exist. Make sure that the name is entered correctly.",
                       16);
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                      (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // The handle is owned before rc is checked, because a failed open can still return a handle
    // that must be closed.
    SqliteConnection db(raw);
    if (rc == SQLITE_OK) keepStatements(raw);
    if (rc != SQLITE_OK)
        throw SqlError(4060, "Cannot open database \"" + database + "\": " +
                                 (isStorageCode(rc) ? storageProblem(path, rc, raw ? sqlite3_system_errno(raw) : 0)
                                                    : std::string(sqlite3_errstr(rc))),
                       11);
    // The busy timeout is taken from the configuration, in milliseconds.
    sqlite3_busy_timeout(db.get(), static_cast<int>(config_.busyTimeout.count()));
    // Every commit waits for the disk (the log is synced), whatever SQLite was built with; the
    // contract lowers it for the one commit that may be lost (a ticket number) and raises it back.
    execOrThrow(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    // SQL date functions read the engine's Clock, so a fixed or offset clock also shows in
    // queries.
    registerSqlServerFunctions(db.get(), clock_);
    const std::string name = upperAscii(database);
    // Each setup receives the upper-cased database name.
    for (const auto& setup : registry_->connectionSetups()) setup(db.get(), name);
    return db;
}

std::unique_ptr<Session> Engine::open(const std::string& login, const std::string& password,
                                      const std::string& database, const std::string& hostName,
                                      const std::string& appName) {
    // An empty configured login never matches: a login nobody set up is no login.
    auto matches = [&](const std::string& configuredLogin, const std::string& configuredPassword) {
        return !configuredLogin.empty() && tsql::sameName(login, configuredLogin) && password == configuredPassword;
    };
    bool admin;
    // Admin credentials are tried first, so a login configured as both admin and terminal is
    // treated as admin. The login name is matched with tsql::sameName and the password byte for
    // byte.
    if (matches(config_.adminLogin, config_.adminPassword)) admin = true;
    else if (matches(config_.terminalLogin, config_.terminalPassword)) admin = false;
    else throw SqlError(18456, "Login failed for user '" + login + "'.", 14);

    // An empty requested database means the configured default database.
    const std::string db = database.empty() ? config_.defaultDatabase : database;
    if (!databaseExists(db))
        throw SqlError(4060, "Cannot open database \"" + db + "\" requested by the login. The login failed.", 11);
    SessionInfo info;
    info.login = login;
    info.hostName = hostName;
    info.appName = appName;
    info.database = db;
    info.admin = admin;
    // PostgreSQL gets its own session type; SQLite sessions are SessionImpl.
    if (store_.dialect == store::Dialect::Postgres) return openPostgresSession(*this, std::move(info));
    return std::make_unique<SessionImpl>(*this, std::move(info));
}

} // namespace banca
