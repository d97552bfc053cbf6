// The server on the real engine and contract against clients that misbehave: statements no
// terminal sends, sessions that are not fully logged in, requests at the wrong moment, silent,
// flooding and vanishing clients, password guessing, and passwords on their way to the logs.
// Through FreeTDS's ODBC driver where a real client can send it, bare sockets where none would.

#include "odbc_client.h"
#include "raw_client.h"

#include "banca/contract/contract.h"
#include "banca/engine/engine.h"
#include "banca/server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace testing_tds;
namespace fs = std::filesystem;
namespace demo = banca::contract::demo;
using namespace std::chrono_literals;

namespace {

// SetUp registers this serial for kUser1 only. Only that user on this serial gets machine-binding
// verdict 1.
constexpr const char* kSerial = "SERIAL-0101";

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True when part occurs anywhere in text.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Builds demo databases, installs the contract on a real engine, and opens an Admin directly on
// the database file to seed and count rows outside the server. Each test calls start itself, so it
// can choose its limits and verbosity before any client connects.
class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tds-hostile-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The DateTime passed here fixes the clock the demo data is created with.
        banca::contract::createDemoDatabases(dir.string(), banca::DateTime{2026, 3, 10, 10, 0, 0, 0});
        banca::EngineConfig config;
        config.dataDir = dir.string();
        config.terminalLogin = demo::kTerminalLogin;
        config.terminalPassword = demo::kTerminalPassword;
        config.adminLogin = demo::kAdminLogin;
        config.adminPassword = demo::kAdminPassword;
        config.defaultDatabase = demo::kDatabase;
        // A session holding the write lock makes other writers fail with 1222 after about 1.5 s.
        // houseWrites turns that failure into a test failure.
        config.busyTimeout = 1500ms; // a lock that is not released shows as 1222 soon
        engine = std::make_shared<banca::Engine>(config, std::make_shared<banca::Registry>());
        banca::contract::installContract(*engine, banca::contract::demoSettings());
        admin = std::make_unique<banca::contract::Admin>(engine->databasePath(demo::kDatabase));
        // Binds kSerial to kUser1 before any server starts, with an empty third column.
        admin->execute(std::string("INSERT INTO REGISTROS_USUARIOS VALUES ('") + kSerial + "', '" + demo::kUser1 +
                       "', '')");
    }
    void TearDown() override {
        // The server goes first, so no session still uses the engine or the database when admin
        // and engine are released and the files removed.
        server.reset();
        admin.reset();
        engine.reset();
        fs::remove_all(dir);
    }
    // Every test must call start before terminal() or house(), since both read server->port().
    void start(const banca::ServerLimits& limits = {}, int verbosity = 0) {
        banca::ServerConfig config;
        config.port = 0;
        config.verbosity = verbosity;
        config.statementLogPath = (dir / "statements.log").string();
        config.limits = limits;
        server = std::make_unique<banca::Server>(config, engine);
        server->start();
    }
    std::string terminal(const std::string& password = demo::kTerminalPassword) const {
        return odbcConnectionString(server->port(), demo::kDatabase, demo::kTerminalLogin, password);
    }
    std::string house() const {
        return odbcConnectionString(server->port(), demo::kDatabase, demo::kAdminLogin, demo::kAdminPassword);
    }
    // The desk login procedure: the machine binding verdict (SWSERIAl), or -1 when refused.
    static int deskLogin(OdbcConnection& c, const std::string& user, const std::string& password,
                         const std::string& serial) {
        // Calls the desk login with five bound parameters. A "1" in column 1 means accepted, and
        // then column 6 is parsed as the binding verdict. Anything else returns -1.
        auto r = c.execute("{call RULET_CONTROL_LOGIN_TAQUILLA_250801(?,?,?,?,?)}",
                           {{SQL_INTEGER, std::int32_t{1}}, {SQL_WVARCHAR, user}, {SQL_WVARCHAR, password},
                            {SQL_WVARCHAR, serial}, {SQL_WVARCHAR, std::string("25.08.03")}});
        const auto& row = r.at(0).rows.at(0);
        return row.at(1) == "1" ? std::stoi(*row.at(6)) : -1;
    }
    // The same on a bare socket.
    static RawReply deskLogin(RawClient& raw, const std::string& user, const std::string& password,
                              const std::string& serial) {
        return raw.call("RULET_CONTROL_LOGIN_TAQUILLA_250801",
                        {{1, ""}, {{}, user}, {{}, password}, {{}, serial}, {{}, "25.08.03"}});
    }
    long long count(const std::string& sql) {
        // Runs a select through admin and returns its first cell. It throws if that cell is not
        // held as int64.
        return std::get<std::int64_t>(admin->select(sql).rows.at(0).at(0));
    }
    // The house writes: fails with 1222 while some session holds the write lock.
    void houseWrites(OdbcConnection& c) {
        // Waits up to busyTimeout. It fails if some session still holds the write lock.
        EXPECT_NO_THROW(c.execute("UPDATE parametros SET swend = 0"));
    }

    fs::path dir;
    std::shared_ptr<banca::Engine> engine;
    std::unique_ptr<banca::contract::Admin> admin;
    std::unique_ptr<banca::Server> server;
};

TEST_F(Hostile, OversizedStatementIsRefusedAndLongRepetitionsDoNotCrash) {
    start();
    OdbcConnection desk(terminal());
    ASSERT_EQ(deskLogin(desk, demo::kUser1, demo::kPassword1, kSerial), 1);
    struct Case {
        int repeats;
        bool allowed;
    };
    // Each " OR NUMERO_MENSAJE = 1" adds 22 characters to the 53 of the base query. 15000 repeats
    // make about 330 KB, well past 65536 bytes. 500 repeats make 11053, which must still run.
    for (const Case c : {Case{15000, false}, Case{20000, false}, Case{500, true}}) {
        SCOPED_TRACE(c.repeats);
        std::string sql = "SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = 1";
        for (int i = 0; i < c.repeats; ++i)
            sql += " OR NUMERO_MENSAJE = 1";
        try {
            desk.execute(sql);
            EXPECT_TRUE(c.allowed);
        } catch (const OdbcError& e) {
            EXPECT_FALSE(c.allowed) << e.what();
            EXPECT_TRUE(contains(e.what(), "longer than 65536 bytes")) << e.what();
        }
        // After each case the same session still answers, so a refused statement does not end it.
        EXPECT_EQ(desk.execute("SELECT version_taquilla from parametros").at(0).rows.size(), 1u);
    }
}

TEST_F(Hostile, DeskNotFullyLoggedInSeesNothingOfAnyAgency) {
    start();
    // sendMessage returns the numbers of two bank messages, one for another agency and one for the
    // desk's own agency.
    const auto other = admin->sendMessage("PARA OTRA", demo::kOtherAgency, {2026, 3, 10, 9, 0, 0, 0});
    const auto own = admin->sendMessage("PARA LA 101", demo::kAgency, {2026, 3, 10, 9, 0, 0, 0});
    // Vendor message 50 belongs to agency 000202 and 51 to 000101. Only 51 can ever be deleted by
    // this desk.
    admin->execute("INSERT INTO MENSAJES_VENDEDORES VALUES (50, '000202', '', 'AJENO'), (51, '000101', '', 'MIO')");
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        const char* serial;
        int verdict;       // SWSERIAl
        bool readsOwn;     // the bank message of agency 000101
        bool deletesOwn;   // vendor message 51 of agency 000101
    };
    const Case cases[] = {
        {"waiting for its machine binding", demo::kUser2, demo::kPassword2, "SERIAL-NUEVO", 0, false, false},
        {"bound elsewhere", demo::kUser1, demo::kPassword1, "OTRA-MAQUINA", 3, false, false},
        {"fully logged in", demo::kUser1, demo::kPassword1, kSerial, 1, true, true},
    };
    // Each case uses a new connection and a desk login with verdict 0, 3 or 1. Only the fully
    // logged-in desk may read its agency's message or delete message 51. No case may touch the
    // other agency's rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OdbcConnection desk(terminal());
        ASSERT_EQ(deskLogin(desk, c.user, c.password, c.serial), c.verdict);
        // Counts the returned rows and treats an error as zero rows, so a refused statement and a
        // filtered one look the same.
        auto read = [&](std::int64_t number) {
            try {
                return desk.execute("SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = " + std::to_string(number))
                    .at(0)
                    .rows.size();
            } catch (const OdbcError&) {
                return std::size_t{0}; // refused outright
            }
        };
        EXPECT_EQ(read(other), 0u);
        EXPECT_EQ(read(own), c.readsOwn ? 1u : 0u);
        // Delete errors are ignored here. The admin counts that follow decide the outcome.
        for (int number : {50, 51})
            try {
                desk.execute("DELETE MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = " + std::to_string(number));
            } catch (const OdbcError&) {
            }
        // Message 50 must stay through every case. Message 51 survives the first two cases and is
        // gone only after the fully logged-in desk runs.
        EXPECT_EQ(count("SELECT COUNT(*) FROM MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 50"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 51"), c.deletesOwn ? 0 : 1);
    }
}

TEST_F(Hostile, TransactionControlOnlyForAFullyLoggedInDeskOrTheHouse) {
    start();
    OdbcConnection house(this->house());
    struct Case {
        const char* what;
        const char* login;
        const char* password;
        const char* user;     // a desk login before, or nullptr
        const char* deskPassword;
        const char* serial;
        bool allowed;
    };
    const Case cases[] = {
        {"the terminals' login alone", demo::kTerminalLogin, demo::kTerminalPassword, nullptr, "", "", false},
        {"a desk waiting for its binding", demo::kTerminalLogin, demo::kTerminalPassword, demo::kUser2,
         demo::kPassword2, "SERIAL-NUEVO", false},
        {"a desk with a wrong password", demo::kTerminalLogin, demo::kTerminalPassword, demo::kUser1, "MALA", kSerial,
         false},
        {"a desk fully logged in", demo::kTerminalLogin, demo::kTerminalPassword, demo::kUser1, demo::kPassword1,
         kSerial, true},
        {"the house", demo::kAdminLogin, demo::kAdminPassword, nullptr, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient raw(server->port());
        // Each case logs in on a bare socket. Cases with a user then also run the desk login
        // procedure.
        ASSERT_TRUE(raw.login(c.login, c.password, demo::kDatabase).loginAck);
        if (c.user) {
            const RawReply desk = deskLogin(raw, c.user, c.deskPassword, c.serial);
            // The desk login answers one row whether it accepts, refuses or leaves the binding
            // pending.
            EXPECT_EQ(desk.rows, 1) << desk.describe();
        }
        // Transactions are requested two ways: through a transaction-manager request and as BEGIN
        // TRANSACTION batch text.
        const RawReply request = raw.beginTransaction();
        const RawReply text = raw.batch("BEGIN TRANSACTION");
        if (c.allowed) {
            EXPECT_TRUE(request.errors.empty()) << request.describe();
            EXPECT_EQ(request.beginTransactions, 1);
            // The batch BEGIN nests inside the first one, so two commits are needed to end both.
            EXPECT_TRUE(text.errors.empty()) << text.describe(); // nested
            EXPECT_TRUE(raw.commitTransaction().errors.empty());
            EXPECT_TRUE(raw.commitTransaction().errors.empty());
        } else {
            // Refused sessions get error 229 for both forms of request, and no begin is
            // acknowledged.
            EXPECT_TRUE(request.hasError(229)) << request.describe();
            EXPECT_EQ(request.beginTransactions, 0);
            EXPECT_TRUE(text.hasError(229)) << text.describe();
        }
        // After every case the house must be able to write, so no case leaves a write lock behind.
        houseWrites(house); // no lock is left behind
    }
}

TEST_F(Hostile, IdleTransactionIsRolledBackAndItsEndIsRefusedAsACommit) {
    banca::ServerLimits limits;
    // A transaction idle for more than 500 ms is rolled back by the server.
    limits.idleTransaction = 500ms;
    start(limits);
    admin->execute("INSERT INTO MENSAJES_VENDEDORES VALUES (60, '000101', '', 'MIO')");
    OdbcConnection house(this->house());
    OdbcConnection desk(terminal());
    ASSERT_EQ(deskLogin(desk, demo::kUser1, demo::kPassword1, kSerial), 1);
    desk.setAutocommit(false);
    // With autocommit off, this delete holds the write lock inside an open transaction.
    desk.execute("DELETE MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 60");
    std::this_thread::sleep_for(1500ms); // the desk went quiet holding the write lock
    // Succeeds only if the server rolled back the idle transaction. Otherwise busyTimeout would
    // fail this write with 1222.
    houseWrites(house);
    // The work of the rolled-back transaction is gone, and the client is not told it committed:
    // every request but its end is refused until it ends the transaction.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 60"), 1);
    // Any statement before the client ends the transaction must be refused with a message
    // mentioning idle.
    try {
        desk.execute("SELECT version_taquilla from parametros");
        ADD_FAILURE() << "a statement ran in a transaction the server had rolled back";
    } catch (const OdbcError& e) {
        EXPECT_TRUE(contains(e.what(), "idle")) << e.what();
    }
    try {
        desk.endTransaction(true);
        ADD_FAILURE() << "the commit of a rolled-back transaction succeeded";
    } catch (const OdbcError& e) {
        EXPECT_TRUE(contains(e.what(), "idle")) << e.what();
    }
    try {
        // Turning autocommit back on ends the transaction on the client side. Any error it raises
        // is ignored here.
        desk.setAutocommit(true);
    } catch (const OdbcError&) {
    }
    // The session works again, and row 60 is still present because the delete was never committed.
    EXPECT_EQ(desk.execute("SELECT version_taquilla from parametros").at(0).rows.size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 60"), 1);
}

TEST_F(Hostile, ClosedConnectionGivesUpItsTransactionAtOnce) {
    banca::ServerLimits limits;
    limits.idleTransaction = 0ms; // only the end of the connection releases the lock here
    start(limits);
    admin->execute("INSERT INTO MENSAJES_VENDEDORES VALUES (61, '000101', '', 'MIO')");
    OdbcConnection house(this->house()); // connected before: no later accept reaps anything
    {
        // A bare socket logs in as the house, begins a transaction and deletes row 61. It then
        // closes without committing.
        RawClient raw(server->port());
        ASSERT_TRUE(raw.login(demo::kAdminLogin, demo::kAdminPassword, demo::kDatabase).loginAck);
        EXPECT_EQ(raw.batch("BEGIN TRANSACTION").beginTransactions, 1);
        EXPECT_TRUE(raw.batch("DELETE FROM MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 61").errors.empty());
        raw.close(); // gone mid-transaction
    }
    // The house can write, and row 61 is back, so closing the connection rolled the transaction
    // back and released the lock.
    houseWrites(house);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 61"), 1);
}

TEST_F(Hostile, ConnectionsAreCappedInAllAndPerAddress) {
    banca::ServerLimits limits;
    limits.connections = 4;
    // At most 4 connections in all, and at most 3 from one address.
    limits.connectionsPerAddress = 3;
    start(limits);
    struct Case {
        const char* from;
        bool kept;
    };
    const Case cases[] = {{"127.0.0.1", true},  {"127.0.0.1", true}, {"127.0.0.1", true}, {"127.0.0.1", false},
                          {"127.0.0.2", true},  {"127.0.0.3", false}};
    std::vector<std::unique_ptr<RawClient>> open;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        auto client = std::make_unique<RawClient>(server->port(), c.from);
        // A kept client is watched for 300 ms to see it stays open. A refused one gets up to 3000
        // ms to be closed.
        EXPECT_EQ(client->closedByServer(c.kept ? 300ms : 3000ms), !c.kept);
        if (c.kept)
            open.push_back(std::move(client));
    }
    open.erase(open.begin()); // one leaves: room for one more from that address, once its session ended
    std::unique_ptr<RawClient> again;
    // Up to 50 attempts, each watched for 200 ms, until one is not closed by the server.
    for (int i = 0; i < 50 && !again; ++i) { // up to about 10 s on a busy machine
        again = std::make_unique<RawClient>(server->port());
        if (again->closedByServer(200ms))
            again.reset();
    }
    ASSERT_TRUE(again);
    // Logging in on the admitted connection confirms it was fully accepted, not just left open for
    // a moment.
    EXPECT_TRUE(again->login(demo::kAdminLogin, demo::kAdminPassword, demo::kDatabase).loginAck);
}

TEST_F(Hostile, LoginMustCompleteInTimeAndMessagesAreBoundedByLogin) {
    banca::ServerLimits limits;
    // A connection that has not finished logging in within 1.5 s is closed.
    limits.loginTime = 1500ms;
    start(limits);
    // 17 such packets carry 17 × 4088 = 69496 payload bytes, none of them ending the message.
    const std::vector<std::uint8_t> chunk(4088, 0x41);
    struct Case {
        const char* what;
        std::uint8_t type;
        int packets;      // of 4 KiB, none ending the message
        bool prelogin;    // a proper PRELOGIN first
        bool closesSoon;  // before the login time is over
    };
    // Silent clients stay open for at least 500 ms and are closed only by the login time. Endless
    // messages are closed within 1 s, before it.
    const Case cases[] = {
        {"silent", 0, 0, false, false},
        {"PRELOGIN, then silence", 0, 0, true, false},
        {"an endless PRELOGIN", 0x12, 17, false, true},
        {"an endless LOGIN7", 0x10, 17, true, true},
        {"an endless batch before the login", 0x01, 17, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient raw(server->port());
        if (c.prelogin) {
            // Sends a PRELOGIN and requires a reply before the case continues.
            raw.send(0x12, {0x00, 0x00, 0x06, 0x00, 0x06, 0xFF, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00});
            ASSERT_TRUE(raw.receive());
        }
        // sent() turns false once a send fails, so the loop stops as soon as the server has
        // closed.
        for (int i = 0; i < c.packets && raw.sent(); ++i)
            raw.send(c.type, chunk, false);
        if (c.closesSoon)
            EXPECT_TRUE(raw.closedByServer(1000ms));
        else
            EXPECT_FALSE(raw.closedByServer(500ms));
        // Every case ends closed within 3 s, which is past the 1.5 s login time.
        EXPECT_TRUE(raw.closedByServer(3000ms));
    }
    {
        SCOPED_TRACE("an attention before the login");
        RawClient raw(server->port());
        // An attention with an empty payload sent before any login is enough to have the
        // connection closed.
        raw.send(0x06, {});
        EXPECT_TRUE(raw.closedByServer(1000ms));
    }
    // After the login larger requests come in: up to 1 MiB for the terminals' login, 16 MiB for
    // the house's.
    RawClient house(server->port());
    ASSERT_TRUE(house.login(demo::kAdminLogin, demo::kAdminPassword, demo::kDatabase).loginAck);
    // The 2 s sleep passes the login time. The later batches show a logged-in session is not
    // closed by it.
    std::this_thread::sleep_for(2000ms); // past the login time: a logged-in session stays
    EXPECT_EQ(house.batch("SELECT 1 AS n /*" + std::string(100000, '-') + "*/").rows, 1);
    EXPECT_EQ(house.batch("SELECT 1 AS n /*" + std::string(1000000, '-') + "*/").rows, 1);
    RawClient desk(server->port());
    ASSERT_TRUE(desk.login(demo::kTerminalLogin, demo::kTerminalPassword, demo::kDatabase).loginAck);
    // About 100 KB from a desk with only the terminal login gets error 229 instead of a size
    // refusal.
    EXPECT_TRUE(desk.batch("SELECT 1 /*" + std::string(100000, '-') + "*/").hasError(229)); // the gate's answer
    std::vector<std::uint8_t> huge(4088, 0x20);
    // 300 × 4088 is about 1.2 MB, past the 1 MiB allowed for the terminal login, so the server
    // must close the connection.
    for (int i = 0; i < 300 && desk.sent(); ++i)
        desk.send(0x01, huge, false);
    EXPECT_TRUE(desk.closedByServer(3000ms));
}

TEST_F(Hostile, FailedDatabaseLoginsAreThrottledByAddressAndByName) {
    banca::ServerLimits limits;
    // A lock after 3 failures from one address, and after 5 failures for one login name.
    limits.loginAttempts = 3;
    limits.loginNameAttempts = 5;
    start(limits);
    auto login = [&](const char* from, const std::string& password) {
        RawClient raw(server->port(), from);
        return raw.login(demo::kTerminalLogin, password, demo::kDatabase);
    };
    const std::string right = demo::kTerminalPassword;
    EXPECT_TRUE(login("127.0.0.1", right).loginAck); // this address is then known for the name
    struct Case {
        const char* from;
        std::string password;
        bool accepted;
        bool throttled; // refused without looking at the password
    };
    const Case cases[] = {
        {"127.0.0.2", "mala1", false, false}, {"127.0.0.2", "mala2", false, false},
        {"127.0.0.2", "mala3", false, false}, {"127.0.0.2", right, false, true}, // that address is locked
        {"127.0.0.3", right, true, false},    {"127.0.0.3", "mala4", false, false},
        {"127.0.0.4", "mala5", false, false}, // the fifth failure for the name
        {"127.0.0.5", right, false, true},    // the name is locked for addresses it has not come from
        {"127.0.0.1", right, true, false},    {"127.0.0.3", right, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.password);
        const RawReply r = login(c.from, c.password);
        // Every refusal carries 18456. Only throttled refusals also carry the "too many failed
        // logins" text.
        EXPECT_EQ(r.loginAck, c.accepted) << r.describe();
        if (!c.accepted) {
            EXPECT_TRUE(r.hasError(18456)) << r.describe();
        }
        EXPECT_EQ(contains(r.describe(), "too many failed logins"), c.throttled) << r.describe();
    }
}

TEST_F(Hostile, PasswordsReachNoLogByAnyPath) {
    const fs::path diagnostics = dir / "stderr.log";
    // Flushing first keeps earlier buffered stderr output out of the capture file.
    std::fflush(stderr);
    // The original stderr is saved so it can be restored after the server is gone.
    const int saved = ::dup(2);
    const int file = ::open(diagnostics.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
    // Verbosity 3 makes the server write diagnostics into the captured stderr.
    start({}, 3);
    {
        OdbcConnection desk(terminal());
        ASSERT_EQ(deskLogin(desk, demo::kUser1, demo::kPassword1, kSerial), 1);
        // A plain insert whose text must stay readable in both logs.
        desk.execute("INSERT INTO MENSAJES_VENDEDORES (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) "
                     "VALUES (77, '000101', '10/03/2026', 'TEXTO VISIBLE')");
        // other has only the terminal login and no desk login. Its attempts may be refused, but
        // each one still passes through the logs.
        OdbcConnection other(terminal());
        const std::string u = demo::kUser2;
        // The login procedure is reached by several routes: the ODBC call, a quoted lowercase
        // name, EXEC with placeholders, literal EXEC with mixed case, brackets, schema and
        // database prefixes, named arguments, a numeric password, nesting inside another
        // procedure's string argument, and sp_executesql.
        const std::vector<std::pair<std::string, std::vector<OdbcParam>>> attempts = {
            {"{call RULET_CONTROL_LOGIN_TAQUILLA_250801(?,?,?,?,?)}",
             {{SQL_INTEGER, std::int32_t{1}}, {SQL_WVARCHAR, u}, {SQL_WVARCHAR, std::string("SECRETA01")},
              {SQL_WVARCHAR, std::string("S")}, {SQL_WVARCHAR, std::string("V")}}},
            {"{call \"rulet_control_login_taquilla_250801\"(?,?,?,?,?)}",
             {{SQL_INTEGER, std::int32_t{1}}, {SQL_WVARCHAR, u}, {SQL_WVARCHAR, std::string("SECRETA02")},
              {SQL_WVARCHAR, std::string("S")}, {SQL_WVARCHAR, std::string("V")}}},
            {"EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 ?, ?, ?, ?, ?",
             {{SQL_INTEGER, std::int32_t{1}}, {SQL_WVARCHAR, u}, {SQL_WVARCHAR, std::string("SECRETA03")},
              {SQL_WVARCHAR, std::string("S")}, {SQL_WVARCHAR, std::string("V")}}},
            {"EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1, '" + u + "', 'SECRETA04', 'S', 'V'", {}},
            {"exec   \"Rulet_Control_Login_Taquilla_250801\"   1,'" + u + "','SECRETA05','S','V'", {}},
            {"EXECUTE [dbo] . [RULET_CONTROL_LOGIN_TAQUILLA_250801] 1, N'" + u + "', N'SECRETA06', 'S', 'V'", {}},
            {"exec RULET.dbo.rulet_control_login_taquilla_250801 @a = 1, @b = '" + u + "', @c = 'SECRETA07', "
             "@d = 'S', @e = 'V'", {}},
            {"EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1, '" + u + "', 4815162342, 'S', 'V'", {}},
            {"EXEC RulTk02_Query_01 1, 'EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1, ''" + u +
                 "'', ''SECRETA08'', ''S'', ''V'''", {}},
            {"EXEC sp_executesql N'EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 @x, @y, @z, ''S'', ''V''', "
             "N'@x int, @y varchar(8), @z varchar(20)', @x = 1, @y = '" + u + "', @z = 'SECRETA09'", {}},
        };
        for (const auto& [sql, params] : attempts) {
            try {
                other.execute(sql, params);
            } catch (const OdbcError&) {
                // refused or not understood: what matters is what was logged
            }
        }
    }
    // The server is destroyed before stderr is restored, so its shutdown output lands in the file
    // and the statement log is complete.
    server.reset();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Both the statement log and the captured diagnostics get the same checks.
    for (const fs::path& log : {dir / "statements.log", diagnostics}) {
        SCOPED_TRACE(log.filename().string());
        const std::string text = readFile(log);
        // "SECRETA0" covers all nine attempt passwords. The numeric password, the desk password
        // and the terminal password must be absent too.
        for (const char* secret : {"SECRETA0", "4815162342", demo::kPassword1, demo::kTerminalPassword})
            EXPECT_FALSE(contains(text, secret)) << secret << " in\n" << text;
        // Masking must not blank everything: the inserted text and the second user's name must
        // still appear.
        EXPECT_TRUE(contains(text, "TEXTO VISIBLE")) << text; // what a desk types otherwise stays readable
        EXPECT_TRUE(contains(text, demo::kUser2)) << text;
    }
}

} // namespace
