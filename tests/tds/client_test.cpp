// The server through real, independent clients: FreeTDS's tsql, and unixODBC + the FreeTDS
// ODBC driver as the terminal uses them.

#include "odbc_client.h"
#include "sqlite_session.h"

#include "banca/server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace testing_tds;
namespace fs = std::filesystem;

namespace {

// Builds a result set with one column per name, each of type Auto, and exactly one row holding the
// values in the same order. Nothing checks that names and values have the same length, so callers
// keep them matched.
banca::ResultSet oneRow(std::vector<std::string> names, std::vector<banca::Value> values) {
    banca::ResultSet rs;
    for (auto& n : names)
        rs.columns.push_back({std::move(n), banca::SqlType::Auto});
    rs.rows.push_back(std::move(values));
    return rs;
}

// Reads the whole file into one string through stream iterators. A file that cannot be opened
// gives an empty string, so the log checks then see npos instead of an exception.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh directory, a SQLite-backed session config with three procedures, and a
// server on a port the system picks. Tests reach that server only through FreeTDS, either by
// running tsql or through the ODBC driver.
class Clients : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. remove_all first
        // clears whatever an earlier run with the same id left behind.
        dir = fs::temp_directory_path() / ("tds-clients-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        sessions = std::make_shared<SqliteSessionsConfig>();
        sessions->directory = dir.string();
        // ECO(int16, int32, double, text): its parameters back as one row, then a row of
        // the other column types.
        sessions->procedures["ECO"] = [](sqlite3*, const std::vector<banca::Param>& p, const std::atomic<bool>&) {
            // ECO echoes its first four parameters as one row. p.at throws if fewer arrive. Its
            // second row carries a DateTime, an integer too large for 32 bits and an empty Value,
            // which the client sees as timestamp, bigint and NULL.
            banca::Outcome o;
            o.items.emplace_back(oneRow({"chico", "entero", "real", "texto"},
                                        {p.at(0).value, p.at(1).value, p.at(2).value, p.at(3).value}));
            o.items.emplace_back(oneRow({"fecha", "grande", "nada"},
                                        {banca::DateTime{2025, 8, 1, 13, 5, 7, 250}, std::int64_t{5'000'000'000}, {}}));
            o.returnStatus = 0;
            return o;
        };
        // LENTO: runs until interrupted (or 30 s).
        sessions->procedures["LENTO"] = [](sqlite3*, const std::vector<banca::Param>&, const std::atomic<bool>& stop) {
            // stop is polled every 10 ms, so 3000 rounds cap the wait at about 30 s. A cancel that
            // sets stop ends the loop within one sleep. Either way the procedure returns error
            // 3617 and no rows.
            for (int i = 0; i < 3000 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            banca::Outcome o;
            o.error = banca::SqlError(3617, "Cancelled.");
            return o;
        };
        // This procedure ignores its parameters and answers one RESULTADO row. The statement log
        // test can therefore call it and look only at how the call was logged.
        sessions->procedures["RULET_CONTROL_LOGIN_TAQUILLA_250801"] =
            [](sqlite3*, const std::vector<banca::Param>&, const std::atomic<bool>&) {
                banca::Outcome o;
                o.items.emplace_back(oneRow({"RESULTADO"}, {std::int64_t{1}}));
                return o;
            };
        // Port 0 lets the system choose. server->port() reports the bound port, which
        // connectionString and the restart test rely on.
        startServer(0);
    }

    void TearDown() override {
        // The server goes first, so it stops while its statement log and database files still
        // exist. Only then is the directory removed.
        server.reset();
        fs::remove_all(dir);
    }

    // Replaces any earlier server. The same shared sessions config is reused, so procedures and
    // directory survive a restart, and a caller can pass an old port to reopen the same address.
    void startServer(std::uint16_t port) {
        banca::ServerConfig config;
        config.port = port;
        config.verbosity = 0;
        // The log goes inside the test directory, where the statement log test reads it back after
        // the connection closes.
        config.statementLogPath = (dir / "statements.log").string();
        server = std::make_unique<banca::Server>(config, sqliteSessions(sessions));
        server->start();
    }

    // The defaults give a valid terminal login to BANCA. RefusedLoginsReportTheirReason overrides
    // the password or the database to get refusals.
    std::string connectionString(const std::string& password = "clave", const std::string& db = "BANCA") {
        return odbcConnectionString(server->port(), db, "taquilla", password);
    }

    fs::path dir;
    std::shared_ptr<SqliteSessionsConfig> sessions;
    std::unique_ptr<banca::Server> server;
};

TEST_F(Clients, TsqlLogsInAndRunsASelect) {
    fs::path input = dir / "tsql.in";
    // TDSVER pins the protocol version tsql uses. 2>&1 merges its errors into the captured text,
    // so a failure prints the whole transcript.
    std::string command = "TDSVER=7.4 tsql -H 127.0.0.1 -p " + std::to_string(server->port()) +
                          " -U taquilla -P clave -D BANCA < " + input.string() + " 2>&1";
    // SQLite concatenates with ||; the text goes through unchanged to this test session.
    std::ofstream(input) << "select 'hola' || ' mundo' as saludo, 6 * 7 as respuesta\ngo\nexit\n";
    // The temporary ofstream in the statement above is flushed and closed when that statement
    // ends, so the input file is complete before tsql starts reading it.
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 512> buf{};
    // Reads until end of file, that is until tsql exits. fgets keeps the newlines, so out holds
    // the full transcript.
    while (std::fgets(buf.data(), buf.size(), p))
        out += buf.data();
    // pclose returns tsql's wait status, and 0 means it exited normally with status 0.
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_NE(out.find("hola mundo"), std::string::npos) << out;
    // 42 appears only if the server evaluated 6 * 7 itself and sent back the result.
    EXPECT_NE(out.find("42"), std::string::npos) << out;
}

TEST_F(Clients, BatchWithThreeSelectsGivesThreeResultSets) {
    OdbcConnection c(connectionString());
    // Three statements separated by semicolons in one batch come back as three result sets, in
    // statement order.
    auto results = c.execute("select 1 as uno; select 'dos' as dos, null as nada; select 3.5 as tres");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].names, std::vector<std::string>{"uno"});
    // The type checks fix how each column comes back: an integer literal as SQL_INTEGER, text as
    // SQL_WVARCHAR and a real as SQL_DOUBLE.
    EXPECT_EQ(results[0].types[0], SQL_INTEGER);
    EXPECT_EQ(results[0].rows[0][0], "1");
    EXPECT_EQ(results[1].types[0], SQL_WVARCHAR);
    EXPECT_EQ(results[1].rows[0][0], "dos");
    // A NULL cell arrives as nullopt, which stays distinct from an empty string.
    EXPECT_EQ(results[1].rows[0][1], std::nullopt);
    EXPECT_EQ(results[2].types[0], SQL_DOUBLE);
    EXPECT_EQ(results[2].rows[0][0], "3.5");
}

TEST_F(Clients, ProcedureCallWithTypedParametersGivesTypedColumns) {
    OdbcConnection c(connectionString());
    // The ODBC call escape sends four typed, bound parameters. The text holds non-ASCII
    // characters, so it checks that the text comes back byte for byte.
    auto results = c.execute("{call ECO(?,?,?,?)}", {{SQL_SMALLINT, std::int16_t{-7}},
                                                     {SQL_INTEGER, std::int32_t{123456}},
                                                     {SQL_DOUBLE, 2.25},
                                                     {SQL_WVARCHAR, std::string("Año ñandú €")}});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].names, (std::vector<std::string>{"chico", "entero", "real", "texto"}));
    // The -7 bound as SQL_SMALLINT comes back in a SQL_INTEGER column. The test pins that widening
    // of the smallint.
    EXPECT_EQ(results[0].types, (std::vector<SQLSMALLINT>{SQL_INTEGER, SQL_INTEGER, SQL_DOUBLE, SQL_WVARCHAR}));
    ASSERT_EQ(results[0].rows.size(), 1u);
    EXPECT_EQ(results[0].rows[0], (std::vector<std::optional<std::string>>{"-7", "123456", "2.25", "Año ñandú €"}));
    // The empty Value in ECO's second row gives a column reported as SQL_INTEGER that holds NULL.
    EXPECT_EQ(results[1].types, (std::vector<SQLSMALLINT>{SQL_TYPE_TIMESTAMP, SQL_BIGINT, SQL_INTEGER}));
    EXPECT_EQ(results[1].rows[0], (std::vector<std::optional<std::string>>{"2025-08-01 13:05:07.250", "5000000000",
                                                                           std::nullopt}));

    // NULL parameters, and an unknown procedure.
    auto nulls = c.execute("{call ECO(?,?,?,?)}", {{SQL_SMALLINT, {}}, {SQL_INTEGER, {}}, {SQL_DOUBLE, {}},
                                                   {SQL_WVARCHAR, {}}});
    // When all four parameters are sent as NULL, each one comes back as NULL, so the first row is
    // four nullopts.
    EXPECT_EQ(nulls.at(0).rows.at(0), (std::vector<std::optional<std::string>>(4, std::nullopt)));
    // An unknown procedure must throw with SQLSTATE 42000, and the message must name the
    // procedure.
    try {
        c.execute("{call NO_EXISTE(?)}", {{SQL_INTEGER, std::int32_t{1}}});
        FAIL() << "an unknown procedure must fail";
    } catch (const OdbcError& e) {
        EXPECT_EQ(e.sqlState, "42000") << e.what();
        EXPECT_NE(std::string(e.what()).find("NO_EXISTE"), std::string::npos) << e.what();
    }
}

TEST_F(Clients, DmlGivesItsRowCountAndUseSwitchesDatabase) {
    OdbcConnection c(connectionString());
    // The table is created in BANCA's session. The later use OTRA shows it is not visible from the
    // other database.
    c.execute("create table t (n integer, s text)");
    auto inserted = c.execute("insert into t values (1, 'a'), (2, 'b'), (3, 'c')");
    ASSERT_EQ(inserted.size(), 1u);
    // A three-row insert reports 3. The update matches n = 2 and n = 3, so it reports 2.
    EXPECT_EQ(inserted[0].rowCount, 3);
    EXPECT_EQ(c.execute("update t set s = 'x' where n >= 2")[0].rowCount, 2);

    EXPECT_EQ(c.currentDatabase(), "BANCA");
    // After the switch, select * from t throws because t does not exist in OTRA. Switching back
    // finds all three rows, counted as "3".
    c.execute("use OTRA");
    EXPECT_EQ(c.currentDatabase(), "OTRA");
    // The table lives in the other database.
    EXPECT_THROW(c.execute("select * from t"), OdbcError);
    c.execute("use BANCA");
    EXPECT_EQ(c.execute("select count(*) as n from t")[0].rows[0][0], "3");
}

TEST_F(Clients, ParametersInTextAreBoundAsValues) {
    OdbcConnection c(connectionString());
    c.execute("create table t (n integer, s text)");
    c.execute("insert into t values (1, 'uno')");
    // sp_executesql: a value that tries to end the statement stays a value.
    std::string hostile = "x'); drop table t; --";
    // Four placeholders are bound as values, so the quote, semicolon and comment marker in hostile
    // stay plain text. Expected results: 41, hostile unchanged, the double 3.0 shown as "3", and 1
    // match for 'uno'.
    auto r = c.execute("select ? as n, ? as s, ? as d, (select count(*) from t where s = ?) as hits",
                       {{SQL_INTEGER, std::int32_t{41}}, {SQL_WVARCHAR, hostile}, {SQL_DOUBLE, 3.0},
                        {SQL_WVARCHAR, std::string("uno")}});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].rows[0], (std::vector<std::optional<std::string>>{"41", hostile, "3", "1"}));
    EXPECT_EQ(r[0].types[2], SQL_DOUBLE);
    // sp_prepexec, then sp_execute on the returned handle.
    auto runs = c.prepareAndRun("select s from t where n = ?", {{{SQL_INTEGER, std::int32_t{1}}},
                                                                {{SQL_INTEGER, std::int32_t{2}}}});
    // The same prepared statement runs twice. n = 1 finds 'uno', and n = 2 finds nothing because
    // only row 1 exists.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].at(0).rows.size(), 1u);
    EXPECT_EQ(runs[0].at(0).rows[0][0], "uno");
    EXPECT_EQ(runs[1].at(0).rows.size(), 0u);
    // A count of 1 shows table t survived the bound value and still holds its single row.
    EXPECT_EQ(c.execute("select count(*) as n from t")[0].rows[0][0], "1");
}

TEST_F(Clients, QueryTimeoutInterruptsAndTheConnectionStaysUsable) {
    OdbcConnection c(connectionString());
    // Two slow cases: a recursive CTE counting toward 10000000000 rows, and LENTO, which only ends
    // when stopped.
    for (const char* slow : {"with recursive c(x) as (select 1 union all select x + 1 from c where x < 10000000000) "
                             "select count(*) from c",
                             "{call LENTO}"}) {
        auto started = std::chrono::steady_clock::now();
        try {
            // The third argument to execute is the 1-second timeout. HYT00 is ODBC's
            // timeout-expired state.
            c.execute(slow, {}, 1);
            FAIL() << slow << " should time out";
        } catch (const OdbcError& e) {
            EXPECT_EQ(e.sqlState, "HYT00") << e.what();
        }
        // The 10 s bound is loose. The select 7 that follows shows the session answers again, so
        // the slow statement did not keep the session busy.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(c.execute("select 7 as n")[0].rows[0][0], "7") << "after " << slow;
    }
}

TEST_F(Clients, TransactionsCommitAndRollBack) {
    OdbcConnection c(connectionString());
    c.execute("create table t (n integer)");
    // With autocommit off, the first insert is rolled back and the second is committed. That is
    // why group_concat returns just "2".
    c.setAutocommit(false);
    c.execute("insert into t values (1)");
    c.endTransaction(false);
    c.execute("insert into t values (2)");
    c.endTransaction(true);
    c.setAutocommit(true);
    auto r = c.execute("select group_concat(n) as ns from t");
    EXPECT_EQ(r[0].rows[0][0], "2");
}

TEST_F(Clients, LargeAnswersSpanPacketsAndLongTextGoesAsMax) {
    OdbcConnection c(connectionString());
    // 5000 text rows are too many for one packet. The second statement builds 9000 'z' characters
    // plus a non-ASCII one, which must arrive whole as a long text column.
    auto r = c.execute("with recursive c(x) as (select 1 union all select x + 1 from c where x < 5000) "
                       "select x, 'fila ' || x as texto from c; "
                       "select printf('%.*c', 9000, 'z') || 'ñ' as largo");
    ASSERT_EQ(r.size(), 2u);
    ASSERT_EQ(r[0].rows.size(), 5000u);
    EXPECT_EQ(r[0].rows[4999][1], "fila 5000");
    EXPECT_EQ(r[1].rows[0][0], std::string(9000, 'z') + "ñ");
}

TEST_F(Clients, RefusedLoginsReportTheirReason) {
    try {
        // A wrong password must report 18456 and an unknown database 4060. The test looks for each
        // number in the driver's message text.
        OdbcConnection c(connectionString("mala"));
        FAIL() << "a wrong password must be refused";
    } catch (const OdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("18456"), std::string::npos) << e.what();
    }
    try {
        OdbcConnection c(connectionString("clave", "NINGUNA"));
        FAIL() << "an unknown database must be refused";
    } catch (const OdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("4060"), std::string::npos) << e.what();
    }
    // Building this connection shows the server still accepts valid logins after the two refusals.
    OdbcConnection ok(connectionString());
}

TEST_F(Clients, StoppedServerIsDetectedAndReconnectSucceedsOnceBack) {
    // The port is saved before the stop, so the restart binds the same port and the connection
    // string stays valid.
    auto port = server->port();
    OdbcConnection c(connectionString());
    EXPECT_EQ(c.execute("select 1 as n")[0].rows[0][0], "1");
    server->stop();
    // After the stop, a request on the open connection throws, and so does a new connection.
    EXPECT_THROW(c.execute("select 1 as n"), OdbcError);
    EXPECT_THROW(OdbcConnection{connectionString()}, OdbcError);
    // Replacing the unique_ptr destroys the stopped server before the new one starts on the saved
    // port.
    startServer(port);
    OdbcConnection again(connectionString());
    EXPECT_EQ(again.execute("select 2 as n")[0].rows[0][0], "2");
}

TEST_F(Clients, StatementLogRecordsEveryRequestAndMasksPasswords) {
    {
        // The inner block closes the connection before the log file is read.
        OdbcConnection c(connectionString());
        // The newline in the batch must be written as an escaped \n, so each request stays on one
        // log line.
        c.execute("select 1 as n\nfrom (select 1)");
        // The third argument is the password. The log must show '***' in its place while the
        // serial and the 9 appear literally.
        c.execute("{call RULET_CONTROL_LOGIN_TAQUILLA_250801(?,?,?)}",
                  {{SQL_WVARCHAR, std::string("00010101")}, {SQL_INTEGER, std::int32_t{9}},
                   {SQL_WVARCHAR, std::string("secreta1")}});
        // Logged even though this test session does not run EXEC.
        EXPECT_THROW(c.execute("exec RULET_CONTROL_LOGIN_TAQUILLA_250801 '00010101', 9, 'secreta2'"), OdbcError);
        // The apostrophe shows how a bound string is logged: the text is declared NVARCHAR(4) for
        // "it's", and the quote is doubled as 'it''s'.
        c.execute("select ? as s", {{SQL_WVARCHAR, std::string("it's")}});
    }
    std::string log = readFile(dir / "statements.log");
    // Neither the desk passwords nor the login password "clave" may appear anywhere in the log.
    EXPECT_EQ(log.find("secreta"), std::string::npos) << log;
    EXPECT_EQ(log.find("clave"), std::string::npos) << log;
    EXPECT_NE(log.find("BATCH select 1 as n\\nfrom (select 1)"), std::string::npos) << log;
    EXPECT_NE(log.find("RPC RULET_CONTROL_LOGIN_TAQUILLA_250801 '00010101', 9, '***'"), std::string::npos) << log;
    EXPECT_NE(log.find("RPC sp_executesql 'select @P1 as s', '@P1 NVARCHAR(4)', 'it''s'"), std::string::npos) << log;
}

// Raw bytes that no client library would send.
int rawConnect(std::uint16_t port) {
    // Opens a plain TCP socket to the loopback address. A failed connect is only recorded by the
    // EXPECT, and the descriptor is returned anyway.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EXPECT_EQ is used instead of ASSERT_EQ because ASSERT cannot be used in a function that
    // returns int.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// Each malformed input gets its own connection. The bystander logged in beforehand must keep
// working, and so must a fresh login afterwards.
TEST_F(Clients, MalformedInputEndsOnlyThatSession) {
    OdbcConnection bystander(connectionString());
    const std::vector<std::vector<std::uint8_t>> attacks = {
        {0x12, 0x01, 0x00, 0x03, 0, 0, 1, 0},                   // length shorter than the header
        {0x99, 0x01, 0x00, 0x08, 0, 0, 1, 0},                   // unknown packet type
        {0x01, 0x01, 0x00, 0x0a, 0, 0, 1, 0, 'h', 0},           // a batch before login
        {0x10, 0x01, 0x00, 0x10, 0, 0, 1, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}, // LOGIN7 that lies
        {0x12, 0x00, 0xff, 0xff, 0, 0, 1, 0, 1, 2, 3},          // a packet cut short, then gone
    };
    for (const auto& bytes : attacks) {
        int fd = rawConnect(server->port());
        // MSG_NOSIGNAL keeps a send on a socket the server already closed from raising SIGPIPE and
        // killing the test.
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        ::shutdown(fd, SHUT_WR);
        std::array<std::uint8_t, 256> buf{};
        // Drains replies until recv returns 0 or an error, which waits for the server to end that
        // session.
        while (::recv(fd, buf.data(), buf.size(), 0) > 0) {
        }
        ::close(fd);
    }
    // A message that grows past the limit: endless packets without end of message.
    int fd = rawConnect(server->port());
    // One 32 KiB buffer is sent again and again, so the message never ends.
    std::vector<std::uint8_t> packet(32768, 0);
    packet[0] = 0x12;
    packet[2] = 0x80;
    ssize_t sent = 0, total = 0;
    // 64 << 20 is 64 MiB.
    const ssize_t plenty = 64 << 20; // well past the 16 MiB limit and the socket buffers
    // Stops when send fails, as it does once the server closes, or after 64 MiB.
    while (total < plenty && (sent = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL)) > 0)
        total += sent;
    // A total below 64 MiB means a send failed first, which shows the server gave up on the
    // stream.
    EXPECT_LT(total, plenty) << "the server should have closed the connection";
    ::close(fd);

    // Both the bystander and a fresh connection must still answer after the malformed sessions.
    EXPECT_EQ(bystander.execute("select 5 as n")[0].rows[0][0], "5");
    OdbcConnection fresh(connectionString());
    EXPECT_EQ(fresh.execute("select 6 as n")[0].rows[0][0], "6");
}

} // namespace
