// zentavo-banca serving from PostgreSQL, as an operator starts it and a terminal talks to it
// over TDS (unixODBC + FreeTDS): the demo data loaded by init, the start-up checks, the house
// commands on that store, and a desk that logs in and records a sale.
#include "banca/contract/contract.h"
#include "cli.h"
#include "odbc_client.h"
#include "support/test_postgres.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace banca::testing {
namespace {

using testing_tds::OdbcConnection;
using testing_tds::OdbcError;
using testing_tds::OdbcParam;

namespace demo = contract::demo;

// Today on this machine, as the demo data was made for it.
std::string today(const char* format) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &local);
    return buf;
}

OdbcParam text(const std::string& v) { return {SQL_VARCHAR, v}; }
OdbcParam integer(std::int32_t v) { return {SQL_INTEGER, v}; }

class ServingFromPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        const auto made = zentavo::testing::newPostgresDatabase();
        if (!made) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
        conninfo = *made;
        const auto init = runServer({"--data", dir.path.string(), "--demo", "init", "--store", conninfo});
        ASSERT_EQ(init.status, 0) << init.output;
        // Before the first draw of the demo's day, whenever the test runs.
        const auto clock = runServer({"--data", dir.path.string(), "--store", conninfo, "clock", "fixed",
                                      today("%Y-%m-%d") + " 08:30:00"});
        ASSERT_EQ(clock.status, 0) << clock.output;
        server = std::make_unique<ServerChild>(
            std::vector<std::string>{"--demo", "--data", dir.path.string(), "--store", conninfo, "--port", "0"});
        ASSERT_TRUE(server->listening()) << server->output();
    }

    std::string connection(const std::string& user, const std::string& password) const {
        return testing_tds::odbcConnectionString(server->port(), demo::kDatabase, user, password);
    }

    TempDir dir;
    std::string conninfo;
    std::unique_ptr<ServerChild> server;
};

TEST_F(ServingFromPostgres, ServesTheStoreOverTds) {
    EXPECT_NE(server->output().find("store: the PostgreSQL database"), std::string::npos) << server->output();

    // The admin's plain statements run on PostgreSQL, with the server clock the house set.
    OdbcConnection admin(connection(demo::kAdminLogin, demo::kAdminPassword));
    auto rs = admin.execute("SELECT CASE WHEN getdate() >= '" + today("%Y-%m-%d") + " 08:30:00' AND getdate() < '" +
                            today("%Y-%m-%d") + " 08:31:00' THEN 1 ELSE 0 END AS reloj, "
                            "(SELECT count(*) FROM usuarios_taquilla) AS usuarios");
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].names, (std::vector<std::string>{"reloj", "usuarios"}));
    EXPECT_EQ(rs[0].rows.at(0).at(0), "1");
    EXPECT_NE(rs[0].rows.at(0).at(1), "0");
    try {
        admin.execute("SELECT * FROM no_hay_tal");
        ADD_FAILURE() << "an unknown table was not refused";
    } catch (const OdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("Invalid object name"), std::string::npos) << e.what();
    }
    admin.execute("USE CASTALUZ");
    EXPECT_EQ(admin.currentDatabase(), "CASTALUZ");

    // The terminals' login gets a session there too, behind the statement gate.
    OdbcConnection desk(connection(demo::kTerminalLogin, demo::kTerminalPassword));
    EXPECT_THROW(desk.execute("SELECT count(*) FROM JUGADAS"), OdbcError);

    // The SQLite files' own commands point to PostgreSQL's tools.
    for (const char* command : {"check", "backup"}) {
        const auto r = runServer({"--data", dir.path.string(), "--store", conninfo, command, "/tmp/nowhere"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("pg_dump"), std::string::npos) << r.output;
    }
}

TEST_F(ServingFromPostgres, ADatabaseWithoutTheSchemasIsRefusedAtStart) {
    const auto empty = zentavo::testing::newPostgresDatabase();
    const auto r = runServer({"--demo", "--data", dir.path.string(), "--store", *empty, "--port", "0"}, 30);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("zentavo-banca init --store"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("listening"), std::string::npos) << r.output;
}

// A desk binds its machine, logs in, takes a ticket number and records a sale.
TEST_F(ServingFromPostgres, ADeskLogsInAndRecordsASale) {
    OdbcConnection desk(connection(demo::kTerminalLogin, demo::kTerminalPassword));
    auto login = [&] {
        return desk.execute("{call RULET_CONTROL_LOGIN_TAQUILLA_250801(?,?,?,?,?)}",
                            {integer(1), text(demo::kUser1), text(demo::kPassword1), text(demo::kDiskSerial1),
                             text("25.08.03")});
    };
    auto answer = login();
    ASSERT_FALSE(answer.empty());
    ASSERT_FALSE(answer[0].rows.empty());
    EXPECT_EQ(answer[0].rows[0].at(1), "1") << "CLAVE: the password was not accepted";
    if (answer[0].rows[0].at(6) == "0") { // the machine is not bound yet: bind it as the terminal does
        desk.execute(" DELETE REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '" + std::string(demo::kUser1) + "'");
        desk.execute(" INSERT INTO REGISTROS_USUARIOS VALUES ( '" + std::string(demo::kDiskSerial1) + "','" +
                     demo::kUser1 + "','')");
        answer = login();
    }
    ASSERT_EQ(answer[0].rows.at(0).at(6), "1") << "SWSERIAl: the machine binding";

    const auto number = desk.execute("{call SP_TAQ01_TICKET_DIGITAL(?)}", {text(demo::kUser1)});
    ASSERT_FALSE(number.empty());
    const std::string ticket = number[0].rows.at(0).at(0).value_or("");
    ASSERT_FALSE(ticket.empty());
    // One play of 100 on number 07 of the demo's 12 o'clock draw (number 2).
    const auto sale = desk.execute("{call RULET_TAQ_VALIDA_JUGADAS_250801(?,?,?,?,?,?)}",
                                   {text(demo::kUser1), integer(std::stoi(ticket)), integer(1234), integer(1),
                                    {SQL_DOUBLE, 100.0}, text("00207 00100")});
    ASSERT_FALSE(sale.empty());

    OdbcConnection admin(connection(demo::kAdminLogin, demo::kAdminPassword));
    const auto plays = admin.execute("SELECT count(*) AS n FROM JUGADAS WHERE CODIGO_USUARIO = '" +
                                     std::string(demo::kUser1) + "' AND NUMERO_TICKET = " + ticket);
    EXPECT_EQ(plays.at(0).rows.at(0).at(0), "1");
}

} // namespace
} // namespace banca::testing
