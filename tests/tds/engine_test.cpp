// The server on the real engine, through unixODBC + FreeTDS and tsql: T-SQL batches without
// semicolons, `use`, EXEC, registered procedures, parameters in text, a query timeout.

#include "odbc_client.h"

#include "banca/engine/engine.h"
#include "banca/server.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <unistd.h>

using namespace testing_tds;
namespace fs = std::filesystem;

namespace {

// Runs the server on a real Engine with terminal and admin credentials and the registered
// procedure LEE. Table t is created in both BANCA and OTRA before the server starts, so tests can
// switch between them.
class OnEngine : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tds-engine-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        banca::EngineConfig config;
        config.dataDir = dir.string();
        config.terminalLogin = "taquilla";
        config.terminalPassword = "clave";
        config.adminLogin = "admin";
        config.adminPassword = "admin-clave";
        auto registry = std::make_shared<banca::Registry>();
        // LEE(int16, int32, double, text): the row of table t with that id, and the parameters.
        registry->addProcedure("LEE", [](banca::CallContext& ctx, std::span<const banca::Param> p) {
            // LEE selects the row of t whose id is the second parameter. std::get requires that
            // parameter to be held as int64. The INTEGER the test binds arrives that way, or the
            // call would throw.
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(ctx.db(), "select id, nombre from t where id = ?", -1, &st, nullptr);
            sqlite3_bind_int64(st, 1, std::get<std::int64_t>(p[1].value));
            banca::ResultSet rs;
            rs.columns = {{"id", banca::SqlType::Auto}, {"nombre", banca::SqlType::Auto}};
            // Each matching row becomes an id and a name. The statement is finalized before the
            // first set is emitted.
            while (sqlite3_step(st) == SQLITE_ROW)
                rs.rows.push_back({std::int64_t{sqlite3_column_int64(st, 0)},
                                   std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))});
            sqlite3_finalize(st);
            // Two result sets go to the client in emit order: first the matching rows of t, then
            // parameters 0, 2 and 3 echoed back. The procedure returns 0 as its status.
            ctx.emit(rs);
            banca::ResultSet params;
            params.columns = {{"chico", banca::SqlType::Auto}, {"real", banca::SqlType::Auto},
                              {"texto", banca::SqlType::Auto}};
            params.rows = {{p[0].value, p[2].value, p[3].value}};
            ctx.emit(params);
            return 0;
        });
        // The tables are created through engine->connect directly, before any server exists.
        engine = std::make_shared<banca::Engine>(config, registry);
        // Both databases get an empty t. After use OTRA, the count there is 0 even though BANCA
        // holds two rows.
        for (const char* name : {"BANCA", "OTRA"}) {
            auto db = engine->connect(name, true);
            sqlite3_exec(db.get(), "create table t (id integer primary key, nombre text)", nullptr, nullptr, nullptr);
        }
        banca::ServerConfig serverConfig;
        serverConfig.port = 0;
        serverConfig.verbosity = 0;
        server = std::make_unique<banca::Server>(serverConfig, engine);
        server->start();
    }
    void TearDown() override {
        // The server is reset first, so no session is using the engine when the engine is released
        // and its files are removed.
        server.reset();
        engine.reset();
        fs::remove_all(dir);
    }
    // The default credentials are the admin's. TerminalLoginIsCheckedByTheEngine passes the
    // terminal's.
    std::string connectionString(const std::string& user = "admin", const std::string& password = "admin-clave") {
        return odbcConnectionString(server->port(), "BANCA", user, password);
    }

    fs::path dir;
    std::shared_ptr<banca::Engine> engine;
    std::unique_ptr<banca::Server> server;
};

TEST_F(OnEngine, TsqlRunsATSqlBatch) {
    fs::path input = dir / "tsql.in";
    // Two statements separated only by a newline, with no semicolon, form one batch ended by go.
    std::ofstream(input) << "insert into t values (1, 'uno')\nselect upper(nombre) as n from t\ngo\nexit\n";
    std::string command = "TDSVER=7.4 tsql -H 127.0.0.1 -p " + std::to_string(server->port()) +
                          " -U admin -P admin-clave -D BANCA < " + input.string() + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), p))
        out += buf.data();
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_NE(out.find("UNO"), std::string::npos) << out;
}

TEST_F(OnEngine, BatchesProceduresParametersAndUse) {
    OdbcConnection c(connectionString());
    // Two inserts with no separator give two results, and the second reports rowCount 1.
    auto inserted = c.execute("insert into t values (1, 'uno') insert into t values (2, 'dos')");
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_EQ(inserted[1].rowCount, 1);

    // Three selects with no semicolons give three result sets, and the second holds "b".
    auto three = c.execute("select 1 as a select 'b' as b select 2.5 as c");
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1].rows[0][0], "b");

    // With id 2, LEE's first set is the row (2, dos). The second set echoes the -7 smallint as
    // SQL_INTEGER along with the double and the text.
    auto call = c.execute("{call LEE(?,?,?,?)}", {{SQL_SMALLINT, std::int16_t{-7}}, {SQL_INTEGER, std::int32_t{2}},
                                                  {SQL_DOUBLE, 2.25}, {SQL_WVARCHAR, std::string("ñandú")}});
    ASSERT_EQ(call.size(), 2u);
    EXPECT_EQ(call[0].rows.at(0), (std::vector<std::optional<std::string>>{"2", "dos"}));
    EXPECT_EQ(call[1].types, (std::vector<SQLSMALLINT>{SQL_INTEGER, SQL_DOUBLE, SQL_WVARCHAR}));
    EXPECT_EQ(call[1].rows.at(0), (std::vector<std::optional<std::string>>{"-7", "2.25", "ñandú"}));

    // The bound value is compared as text, so the quote and comment inside it match no row and the
    // count is 0.
    std::string hostile = "x' or 1=1 --";
    auto bound = c.execute("select count(*) as n from t where nombre = ?", {{SQL_WVARCHAR, hostile}});
    EXPECT_EQ(bound[0].rows[0][0], "0");

    // The count of 0 shows the query ran against OTRA's empty t, not BANCA's.
    c.execute("use OTRA");
    EXPECT_EQ(c.currentDatabase(), "OTRA");
    EXPECT_EQ(c.execute("select count(*) as n from t")[0].rows[0][0], "0");
}

TEST_F(OnEngine, QueryTimeoutLeavesTheConnectionUsable) {
    OdbcConnection c(connectionString());
    try {
        // This CTE has no RECURSIVE keyword but still refers to itself. With the 1-second timeout,
        // the error must carry HYT00.
        c.execute("with c(x) as (select 1 union all select x + 1 from c where x < 10000000000) select count(*) from c",
                  {}, 1);
        FAIL() << "the statement should time out";
    } catch (const OdbcError& e) {
        EXPECT_EQ(e.sqlState, "HYT00") << e.what();
    }
    EXPECT_EQ(c.execute("select 7 as n")[0].rows[0][0], "7");
}

TEST_F(OnEngine, TerminalLoginIsCheckedByTheEngine) {
    // A wrong terminal password is refused and the right one accepted, so the engine's configured
    // terminal credentials decide the login.
    EXPECT_THROW(OdbcConnection(connectionString("taquilla", "mala")), OdbcError);
    OdbcConnection terminal(connectionString("taquilla", "clave"));
}

} // namespace
