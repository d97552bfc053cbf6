#pragma once
// In-process terminals for the contract tests: a session over its own connection to the demo
// databases, calling procedures and running statements as the engine would.
#include "banca/contract/contract.h"
#include "banca/contract/sql.h"
#include "banca/engine/store.h"

#include <filesystem>
#include <map>
#include <memory>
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

    sqlite3* db() override { return db_; }
    store::Connection& connection() override { return *store_; }
    store::Connection& connection(const std::string& database) override;
    SessionInfo& session() override { return info_; }
    Clock& clock() override;
    void emit(ResultSet rs) override { answer_.sets.push_back(std::move(rs)); }
    void emitRowCount(std::int64_t) override {}
    void emitInfo(InfoMessage) override {}
    void runBatch(std::string_view sql) override;

private:
    void open(const std::string& database);
    Server& server_;
    SessionInfo info_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<store::Connection> store_;
    std::map<std::string, std::pair<std::unique_ptr<sqlite3, contract::DbCloser>, std::unique_ptr<store::Connection>>> others_;
    Answer answer_;
};

// A copy of the demo databases in a fresh folder, the contract installed, the clock fixed.
class Server {
public:
    explicit Server(const DateTime& now);
    ~Server();
    std::string path(const std::string& database) const;
    contract::Admin& admin() { return *admin_; }
    Registry& registry() { return registry_; }
    Clock& clock() { return clock_; }
private:
    std::filesystem::path dir_;
    Registry registry_;
    Clock clock_;
    std::unique_ptr<contract::Admin> admin_;
};

// A terminal logged in as a desk: binds its machine on the first login as the terminal does.
std::unique_ptr<Terminal> loggedIn(Server& server, const std::string& user, const std::string& password,
                                   const std::string& serial);

DateTime at(int year, int month, int day, int hour, int minute);

} // namespace banca::testing
