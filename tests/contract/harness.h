#pragma once
// In-process terminals for the contract tests: a session over its own connection to the demo
// databases, calling procedures and running statements as the engine would, on either store
// (SQLite files, or a PostgreSQL database of the test cluster).
#include "banca/contract/contract.h"
#include "banca/contract/sql.h"
#include "banca/engine/store.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace banca::testing {

struct Answer {
    std::vector<ResultSet> sets;
    const ResultSet& set(std::size_t i) const { return sets.at(i); }
    const Value& at(std::size_t set, std::size_t row, const std::string& column) const;
    std::int64_t integer(std::size_t set, std::size_t row, const std::string& column) const;
    double number(std::size_t set, std::size_t row, const std::string& column) const;
    std::string text(std::size_t set, std::size_t row, const std::string& column) const;
};

class Server;

// One client connection. Calls throw SqlError as the wire would report it.
class Terminal : public CallContext {
public:
    Terminal(Server& server, bool admin, std::string host = "DESK-PC");
    ~Terminal() override;
    Answer call(const std::string& procedure, std::vector<Value> values);
    Answer run(const std::string& batch);
    void use(const std::string& database);

    sqlite3* db() override { return db_; } // null on PostgreSQL
    store::Connection& connection() override { return *own_.connection; }
    store::Connection& connection(const std::string& database) override;
    SessionInfo& session() override { return info_; }
    Clock& clock() override;
    void emit(ResultSet rs) override { answer_.sets.push_back(std::move(rs)); }
    void emitRowCount(std::int64_t) override {}
    void emitInfo(InfoMessage) override {}
    void runBatch(std::string_view sql) override;

private:
    // A connection of the session and the session values last set on it (PostgreSQL).
    struct Link {
        std::unique_ptr<sqlite3, contract::DbCloser> handle; // SQLite: opened here
        std::unique_ptr<store::Connection> connection;
        std::map<std::string, std::string> values;
    };
    void open(const std::string& database);
    void close();
    void applySessionValues(); // before each request, as the engine does
    void runPostgres(std::string_view sql);
    Server& server_;
    SessionInfo info_;
    sqlite3* db_ = nullptr;
    Link own_;
    std::map<std::string, Link> others_;
    Answer answer_;
};

// The two stores the suite runs on.
enum class StoreKind { Sqlite, Postgres };
std::string storeName(StoreKind kind);
// For parameterised suites: "Sqlite" / "Postgres".
inline const StoreKind kBothStores[] = {StoreKind::Sqlite, StoreKind::Postgres};

// A fresh copy of the demo databases, the contract installed, the clock fixed. SQLite: a
// folder of files; PostgreSQL: a database of its own made from a template loaded once per
// program. available() is false when PostgreSQL is not installed (the test skips).
class Server {
public:
    explicit Server(const DateTime& now, StoreKind kind = StoreKind::Sqlite);
    ~Server();
    bool available() const { return available_; }
    StoreKind kind() const { return kind_; }
    const store::StoreLocation& location() const { return location_; }
    std::unique_ptr<store::Connection> open(const std::string& database) const;
    std::string path(const std::string& database) const; // SQLite: the database's file
    contract::Admin& admin() { return *admin_; }
    Registry& registry() { return registry_; }
    Clock& clock() { return clock_; }
private:
    StoreKind kind_;
    bool available_ = true;
    std::filesystem::path dir_;
    std::string postgresDatabase_;
    store::StoreLocation location_;
    Registry registry_;
    Clock clock_;
    std::unique_ptr<contract::Admin> admin_;
};

// A terminal logged in as a desk: binds its machine on the first login as the terminal does.
std::unique_ptr<Terminal> loggedIn(Server& server, const std::string& user, const std::string& password,
                                   const std::string& serial);

DateTime at(int year, int month, int day, int hour, int minute);

} // namespace banca::testing
