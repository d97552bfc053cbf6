#include "harness.h"

#include "banca/contract/internal.h"
#include "banca/engine/statement_cache.h"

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

const DateTime kDemoDay{2026, 3, 10, 0, 0, 0, 0};

// Built once, copied for every test, removed when the test program ends.
struct DemoTemplate {
    fs::path dir = fs::temp_directory_path() / ("contract-demo-" + std::to_string(::getpid()));
    DemoTemplate() {
        fs::remove_all(dir);
        contract::createDemoDatabases(dir.string(), kDemoDay);
    }
    ~DemoTemplate() { fs::remove_all(dir); }
};

const fs::path& demoTemplate() {
    static const DemoTemplate demo;
    return demo.dir;
}

std::size_t columnIndex(const ResultSet& rs, const std::string& name) {
    for (std::size_t i = 0; i < rs.columns.size(); ++i)
        if (contract::sameText(rs.columns[i].name, name)) return i;
    throw std::out_of_range("no column " + name);
}

// The engine's rewrites the terminal's statements rely on, enough for these tests.
std::string rewrite(std::string sql) {
    sql = std::regex_replace(sql, std::regex("dbo\\s*\\.\\s*", std::regex::icase), "");
    return std::regex_replace(sql, std::regex("^\\s*DELETE\\s+(?!FROM\\b)", std::regex::icase), "DELETE FROM ");
}

} // namespace

const Value& Answer::at(std::size_t set, std::size_t row, const std::string& column) const {
    const ResultSet& rs = sets.at(set);
    return rs.rows.at(row).at(columnIndex(rs, column));
}
std::int64_t Answer::integer(std::size_t s, std::size_t r, const std::string& c) const {
    const Value& v = at(s, r, c);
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
    if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    return std::get<std::string>(v);
}

Server::Server(const DateTime& now) {
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() / ("contract-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(dir_);
    fs::copy(demoTemplate(), dir_);
    clock_.setFixed(now);
    contract::ContractSettings settings = contract::demoSettings();
    contract::installContract(registry_, clock_, settings);
    admin_ = std::make_unique<contract::Admin>(path(contract::demo::kDatabase));
}

Server::~Server() {
    admin_.reset();
    fs::remove_all(dir_);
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

Terminal::~Terminal() {
    others_.clear();
    store_.reset();
    dropStatements(db_);
    sqlite3_close(db_);
}

// The connection keeps its compiled statements as the engine's connections do.
void Terminal::open(const std::string& database) {
    store_.reset();
    dropStatements(db_);
    sqlite3_close(db_);
    db_ = contract::openDatabase(server_.path(database), false);
    store_ = store::wrapSqlite(db_, database);
    keepStatements(db_);
    for (const auto& setup : server_.registry().connectionSetups()) setup(db_, contract::upper(database));
    for (const auto& setup : server_.registry().sessionSetups()) setup(db_, info_);
    info_.database = database;
}

void Terminal::use(const std::string& database) { open(database); }

store::Connection& Terminal::connection(const std::string& database) {
    auto& [handle, wrapped] = others_[contract::upper(database)];
    if (!wrapped) {
        handle.reset(contract::openDatabase(server_.path(database), false));
        for (const auto& setup : server_.registry().connectionSetups()) setup(handle.get(), contract::upper(database));
        wrapped = store::wrapSqlite(handle.get(), database);
    }
    return *wrapped;
}

Clock& Terminal::clock() { return server_.clock(); }

Answer Terminal::call(const std::string& procedure, std::vector<Value> values) {
    const Procedure* p = server_.registry().findProcedure(procedure, contract::upper(info_.database));
    if (!p) throw SqlError(2812, "Could not find stored procedure '" + procedure + "'.");
    std::vector<Param> params;
    for (auto& v : values) params.push_back({"", SqlType::Auto, std::move(v), false});
    answer_ = {};
    (*p)(*this, params);
    return std::move(answer_);
}

Answer Terminal::run(const std::string& batch) {
    answer_ = {};
    runBatch(batch);
    return std::move(answer_);
}

void Terminal::runBatch(std::string_view sql) {
    if (!info_.admin && server_.registry().statementGate()) server_.registry().statementGate()(sql, info_);
    contract::Stmt s(db_, rewrite(std::string(sql)));
    ResultSet rs = contract::collect(s);
    if (!rs.columns.empty()) emit(std::move(rs));
}

std::unique_ptr<Terminal> loggedIn(Server& server, const std::string& user, const std::string& password,
                                   const std::string& serial) {
    auto t = std::make_unique<Terminal>(server, false);
    auto login = [&] {
        return t->call("RULET_CONTROL_LOGIN_TAQUILLA_250801", {std::int64_t{1}, user, password, serial, "25.08.03"});
    };
    Answer a = login();
    EXPECT_EQ(a.integer(0, 0, "CLAVE"), 1);
    if (a.integer(0, 0, "SWSERIAl") == 0) {
        t->run(" DELETE REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '" + user + "'");
        t->run(" INSERT INTO REGISTROS_USUARIOS VALUES ( '" + serial + "','" + user + "','')");
        a = login();
    }
    EXPECT_EQ(a.integer(0, 0, "SWSERIAl"), 1);
    return t;
}

DateTime at(int year, int month, int day, int hour, int minute) { return DateTime{year, month, day, hour, minute, 0, 0}; }

} // namespace banca::testing
