/*
 * Builds the in-process servers and terminals that the contract tests talk to, on either store. A
 * demo template is built once per process on first use: SQLite files in a temp folder and, for
 * PostgreSQL, a cluster database loaded from those files. Each Server copies that template, by
 * folder copy or by CREATE DATABASE ... TEMPLATE. It installs the contract into its own registry
 * with a fixed clock and removes its copy when destroyed. A Terminal opens its connections through
 * the Server and sends procedure calls through the registry and batches to SQLite or the
 * PostgreSQL translator, gathering emitted result sets into an Answer.
 */
#include "harness.h"

#include "banca/contract/internal.h"
#include "banca/engine/statement_cache.h"
#include "banca/engine/tsql.h"
#include "support/test_postgres.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <regex>

namespace banca::testing {
namespace fs = std::filesystem;
namespace {

// The day the demo databases are generated for; the SQLite template folder is built from it once
// per process.
const DateTime kDemoDay{2026, 3, 10, 0, 0, 0, 0};

// A statement on the cluster's own database (databases are made and dropped there).
void maintenance(const std::string& sql) {
    // Connects with the cluster's connection string instead of a test database, because PostgreSQL
    // cannot drop the database a session is connected to.
    const auto cluster = zentavo::testing::detail::clusterConninfo();
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(cluster->c_str()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn.get()));
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), sql.c_str()), &PQclear);
    // Only PGRES_COMMAND_OK counts as success, so a statement that returns rows is reported as a
    // failure here.
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) throw std::runtime_error(sql + ": " + PQerrorMessage(conn.get()));
}

// Built once, copied for every test, removed when the test program ends.
struct DemoTemplate {
    // The process id in the folder name keeps test programs that run at the same time from sharing
    // or removing each other's template.
    fs::path dir = fs::temp_directory_path() / ("contract-demo-" + std::to_string(::getpid()));
    DemoTemplate() {
        fs::remove_all(dir);
        contract::createDemoDatabases(dir.string(), kDemoDay);
    }
    ~DemoTemplate() { fs::remove_all(dir); }
};

// The function-local static is built on the first call, with one-time initialisation guaranteed by
// C++, and destroyed at program exit, which removes the folder.
const fs::path& demoTemplate() {
    static const DemoTemplate demo;
    return demo.dir;
}

// PostgreSQL: the demo databases loaded once into a database of the test cluster, as
// `zentavo-banca --demo init --store` loads them; each test's database is a copy of it.
struct PostgresDemo {
    std::optional<std::string> cluster;  // the cluster's connection string
    std::optional<std::string> conninfo; // the template database's
    std::string name;
    PostgresDemo() {
        // When no database can be made, conninfo stays empty; the destructor then drops nothing,
        // and Server treats PostgreSQL as unavailable.
        conninfo = zentavo::testing::newPostgresDatabase();
        if (!conninfo) return;
        cluster = zentavo::testing::detail::clusterConninfo();
        // Takes everything after the last "dbname=" to the end of the string, e.g. "host=h
        // dbname=t_1" gives "t_1".
        name = conninfo->substr(conninfo->rfind("dbname=") + 7);
        // Loads from the SQLite template files, so demoTemplate() is built before any PostgreSQL
        // template.
        contract::copyDatabases(demoTemplate().string(), store::StoreLocation::parse(*conninfo));
    }
    ~PostgresDemo() {
        if (conninfo) {
            try {
                // FORCE ends any sessions still open on the template so that the drop can proceed.
                maintenance("DROP DATABASE " + name + " WITH (FORCE)");
            } catch (const std::exception&) {
                // the cluster is going away with the test run
            }
        }
    }
};

const PostgresDemo& postgresDemoTemplate() {
    static const PostgresDemo demo;
    return demo;
}

// Returns the first column that sameText matches and throws out_of_range otherwise, so a misspelt
// column fails the test loudly.
std::size_t columnIndex(const ResultSet& rs, const std::string& name) {
    for (std::size_t i = 0; i < rs.columns.size(); ++i)
        if (contract::sameText(rs.columns[i].name, name)) return i;
    throw std::out_of_range("no column " + name);
}

// The engine's rewrites the terminal's statements rely on, enough for these tests.
std::string rewrite(std::string sql) {
    // Removes "dbo." prefixes in any case, with spaces allowed around the dot, e.g. "dbo .
    // USUARIOS" becomes "USUARIOS".
    sql = std::regex_replace(sql, std::regex("dbo\\s*\\.\\s*", std::regex::icase), "");
    // Only a DELETE at the start of the text that is not followed by FROM is changed, e.g. "
    // DELETE T WHERE x" becomes "DELETE FROM T WHERE x".
    return std::regex_replace(sql, std::regex("^\\s*DELETE\\s+(?!FROM\\b)", std::regex::icase), "DELETE FROM ");
}

} // namespace

// A missing set, row or column throws out_of_range through at() and columnIndex.
const Value& Answer::at(std::size_t set, std::size_t row, const std::string& column) const {
    const ResultSet& rs = sets.at(set);
    return rs.rows.at(row).at(columnIndex(rs, column));
}
std::int64_t Answer::integer(std::size_t s, std::size_t r, const std::string& c) const {
    const Value& v = at(s, r, c);
    // A double is accepted too and truncated toward zero (2.9 gives 2); any other alternative
    // makes std::get throw bad_variant_access.
    if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return std::get<std::int64_t>(v);
}
double Answer::number(std::size_t s, std::size_t r, const std::string& c) const {
    const Value& v = at(s, r, c);
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return std::get<double>(v);
}
std::string Answer::text(std::size_t s, std::size_t r, const std::string& c) const {
    const Value& v = at(s, r, c);
    // Integers are rendered in decimal (42 gives "42"); any other non-string alternative throws.
    if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    return std::get<std::string>(v);
}

std::string storeName(StoreKind kind) { return kind == StoreKind::Sqlite ? "Sqlite" : "Postgres"; }

Server::Server(const DateTime& now, StoreKind kind) : kind_(kind) {
    // Shared by every Server in the process, it gives each copy a distinct suffix, e.g.
    // "contract-4321-3".
    static std::atomic<int> counter{0};
    clock_.setFixed(now);
    contract::ContractSettings settings = contract::demoSettings();
    contract::installContract(registry_, clock_, settings);
    if (kind == StoreKind::Sqlite) {
        dir_ = fs::temp_directory_path() / ("contract-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(dir_);
        fs::copy(demoTemplate(), dir_);
        location_ = store::StoreLocation::parse("sqlite", dir_.string());
        // On SQLite, Admin is given the database file's path; on PostgreSQL it is given an open
        // connection.
        admin_ = std::make_unique<contract::Admin>(path(contract::demo::kDatabase));
        return;
    }
    const auto& demo = postgresDemoTemplate();
    // Leaves location_ and admin_ empty, so admin() must not be called unless available() is true.
    if (!demo.conninfo) {
        available_ = false;
        return;
    }
    postgresDatabase_ = demo.name + "_" + std::to_string(++counter);
    // The copy is made on the server from the loaded template, so each test starts from the same
    // data without reading the files again.
    maintenance("CREATE DATABASE " + postgresDatabase_ + " TEMPLATE " + demo.name);
    // Appending dbname to the cluster string selects the new copy.
    location_ = store::StoreLocation::parse(*demo.cluster + " dbname=" + postgresDatabase_);
    admin_ = std::make_unique<contract::Admin>(open(contract::demo::kDatabase));
}

Server::~Server() {
    // Admin is released first so that its file handle or connection is closed before the folder is
    // removed or the database dropped.
    admin_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
    if (!postgresDatabase_.empty()) {
        try {
            maintenance("DROP DATABASE " + postgresDatabase_ + " WITH (FORCE)");
        } catch (const std::exception& e) {
            // A failed drop marks the current test as failed rather than throwing from a
            // destructor.
            ADD_FAILURE() << e.what();
        }
    }
}

std::unique_ptr<store::Connection> Server::open(const std::string& database) const {
    // SQLite files are opened by the Terminal itself through path(), which builds names like
    // "<dir>/BANCA.sqlite" from "banca".
    if (kind_ == StoreKind::Sqlite) {
        // The engine's connections to a file: its collation and the house's functions.
        throw std::logic_error("SQLite connections are opened by the terminal");
    }
    return store::open(location_, contract::upper(database));
}

std::string Server::path(const std::string& database) const {
    return (dir_ / (contract::upper(database) + ".sqlite")).string();
}

Terminal::Terminal(Server& server, bool admin, std::string host) : server_(server) {
    info_.login = admin ? contract::demo::kAdminLogin : contract::demo::kTerminalLogin;
    info_.hostName = std::move(host);
    info_.admin = admin;
    open(contract::demo::kDatabase);
}

Terminal::~Terminal() { close(); }

// Teardown goes from the outside in: the other links, then the wrapper connection, then the
// statements kept on db_, and last the raw handle, which outlives everything that uses it.
void Terminal::close() {
    others_.clear();
    own_.connection.reset();
    if (db_) dropStatements(db_);
    own_.handle.reset();
    db_ = nullptr;
}

// The connection keeps its compiled statements as the engine's connections do.
void Terminal::open(const std::string& database) {
    // Closing first means use() also releases the links to other databases opened for the previous
    // one.
    close();
    if (server_.kind() == StoreKind::Postgres) {
        own_.connection = server_.open(database);
        // Clearing the values makes applySessionValues send every session value to the new
        // connection.
        own_.values.clear();
    } else {
        own_.handle.reset(contract::openDatabase(server_.path(database), false));
        db_ = own_.handle.get();
        own_.connection = store::wrapSqlite(db_, database);
        keepStatements(db_);
        // Connection setups receive the upper-cased database name and session setups receive the
        // session info. Neither runs on PostgreSQL, where session values are sent through
        // applySessionValues.
        for (const auto& setup : server_.registry().connectionSetups()) setup(db_, contract::upper(database));
        for (const auto& setup : server_.registry().sessionSetups()) setup(db_, info_);
    }
    info_.database = database;
}

void Terminal::use(const std::string& database) { open(database); }

store::Connection& Terminal::connection(const std::string& database) {
    // Keyed by upper-cased name, so "banca" and "BANCA" share one link; operator[] creates an
    // empty link on first use.
    Link& link = others_[contract::upper(database)];
    if (!link.connection) {
        if (server_.kind() == StoreKind::Postgres) {
            link.connection = server_.open(database);
        } else {
            link.handle.reset(contract::openDatabase(server_.path(database), false));
            // Only connection setups run on these extra SQLite links; session setups are not
            // applied to them, unlike in open().
            for (const auto& setup : server_.registry().connectionSetups())
                setup(link.handle.get(), contract::upper(database));
            link.connection = store::wrapSqlite(link.handle.get(), database);
        }
    }
    // Brings a newly opened PostgreSQL link up to date with the current session values.
    if (server_.kind() == StoreKind::Postgres) applySessionValues();
    return *link.connection;
}

void Terminal::applySessionValues() {
    const auto& values = server_.registry().sessionValues();
    if (!values || server_.kind() != StoreKind::Postgres) return;
    const auto current = values(info_);
    auto apply = [&](Link& link) {
        if (!link.connection) return;
        for (const auto& [name, value] : current) {
            auto it = link.values.find(name);
            // Resends only values that differ from the ones last set on that link; names no longer
            // produced are left as they were.
            if (it != link.values.end() && it->second == value) continue;
            link.connection->setSessionValue(name, value);
            link.values[name] = value;
        }
    };
    apply(own_);
    for (auto& [name, link] : others_) apply(link);
}

Clock& Terminal::clock() { return server_.clock(); }

Answer Terminal::call(const std::string& procedure, std::vector<Value> values) {
    // Looks the procedure up under the session database's upper-cased name; the registry also
    // accepts an entry stored without a database.
    const Procedure* p = server_.registry().findProcedure(procedure, contract::upper(info_.database));
    // The number and wording SQL Server uses for a missing procedure.
    if (!p) throw SqlError(2812, "Could not find stored procedure '" + procedure + "'.");
    std::vector<Param> params;
    for (auto& v : values) params.push_back({"", SqlType::Auto, std::move(v), false});
    // Reset because the procedure emits into answer_, including through any batches it runs; the
    // result is moved out when the call returns.
    answer_ = {};
    applySessionValues();
    (*p)(*this, params);
    return std::move(answer_);
}

Answer Terminal::run(const std::string& batch) {
    answer_ = {};
    applySessionValues();
    runBatch(batch);
    return std::move(answer_);
}

void Terminal::runBatch(std::string_view sql) {
    // The gate applies only to non-admin sessions, and its result is ignored, so it can refuse a
    // statement only by throwing.
    if (!info_.admin && server_.registry().statementGate()) server_.registry().statementGate()(sql, info_);
    if (server_.kind() == StoreKind::Postgres) return runPostgres(sql);
    contract::Stmt s(db_, rewrite(std::string(sql)));
    ResultSet rs = contract::collect(s);
    // Statements that produce no columns add nothing to the answer.
    if (!rs.columns.empty()) emit(std::move(rs));
}

// As the engine runs a terminal's statement on PostgreSQL: its text in PostgreSQL's dialect,
// the server clock bound where the statement reads it (getdate(), the draw-closing function).
void Terminal::runPostgres(std::string_view sql) {
    // Tokenizes once, then translates each statement from its own span of the shared tokens.
    const auto tokens = tsql::tokenize(sql);
    for (const auto& statement : tsql::split(sql, tokens)) {
        const auto text = tsql::toPostgres(
            sql, std::span(tokens).subspan(statement.firstToken, statement.endToken - statement.firstToken), statement.kind);
        auto st = own_.connection->prepare(text.sql);
        for (std::size_t i = 0; i < text.parameters.size(); ++i) {
            // The clock placeholder is the only parameter accepted; any other variable raises 137
            // at level 15, as for an undeclared variable.
            if (text.parameters[i] != tsql::kNowParameter)
                throw SqlError(137, "Must declare the scalar variable \"" + text.parameters[i] + "\".", 15);
            // Binds parameters 1-based to the server's clock, which the tests control.
            st->bind(static_cast<int>(i + 1), Value(server_.clock().now()));
        }
        ResultSet rs = store::collect(*st);
        if (!rs.columns.empty()) emit(std::move(rs));
    }
}

std::unique_ptr<Terminal> loggedIn(Server& server, const std::string& user, const std::string& password,
                                   const std::string& serial) {
    auto t = std::make_unique<Terminal>(server, false);
    auto login = [&] {
        return t->call("RULET_CONTROL_LOGIN_TAQUILLA_250801", {std::int64_t{1}, user, password, serial, "25.08.03"});
    };
    Answer a = login();
    EXPECT_EQ(a.integer(0, 0, "CLAVE"), 1);
    // A zero SWSERIAl means the machine is not bound. The user's registrations are deleted, this
    // serial is registered, and the login is retried once.
    if (a.integer(0, 0, "SWSERIAl") == 0) {
        // The DELETE without FROM relies on rewrite() on SQLite.
        t->run(" DELETE REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '" + user + "'");
        t->run(" INSERT INTO REGISTROS_USUARIOS VALUES ( '" + serial + "','" + user + "','')");
        a = login();
    }
    // EXPECT rather than ASSERT, so the terminal is returned even when the login did not succeed.
    EXPECT_EQ(a.integer(0, 0, "SWSERIAl"), 1);
    return t;
}

// Seconds and fraction are always zero.
DateTime at(int year, int month, int day, int hour, int minute) { return DateTime{year, month, day, hour, minute, 0, 0}; }

} // namespace banca::testing
