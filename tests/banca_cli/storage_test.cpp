// The server program and its database files: what an operator is told when a file cannot be
// used (at start, in a house command, while serving), the `check` and `backup` commands.
//
// The tests run as root in CI, where permission bits stop nothing: a read-only file or folder
// is made with the immutable attribute (chattr +i) when running as root, with chmod otherwise;
// a case whose condition cannot be made on this machine says so and is left out. Runtime
// conditions use SQLite's own switches (query_only for a read-only file, max_page_count for
// a full disk), which give the same result codes as the operating system's conditions.
#include "cli.h"

#include "banca/contract/contract.h"
#include "banca/engine/engine.h"
#include "banca/engine/sqlserver.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

namespace banca::testing {
namespace {

namespace fs = std::filesystem;

DateTime today() { return DateTime{2026, 3, 10, 10, 0, 0, 0}; }

// Overwrites `count` bytes at `offset` of a file with `byte`.
void scribble(const fs::path& file, std::uintmax_t offset, std::size_t count, char byte) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    const std::string junk(count, byte);
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

class StorageTest : public ::testing::Test {
public: // the cases below reach the folders
    TempDir temp;
    fs::path data = temp.path / "data";
    fs::path sales = data / "RULET.sqlite";
    fs::path accounting = data / "CASTALUZ.sqlite";
    ReadOnlyGuard readOnly;

protected:
    void SetUp() override { ASSERT_TRUE(contract::createDemoDatabases(data.string(), today())); }

    // Starts the server on the data folder; it must refuse to start (a timeout ends it if not).
    CommandResult start() { return runServer({"--demo", "--port", "0", "--data", data.string()}, 20); }
};

TEST_F(StorageTest, StartRefusesAFileItCannotUseAndSaysWhichAndWhatToDo) {
    struct Case {
        const char* name;
        std::function<bool(StorageTest&)> make; // false: the condition cannot be made here
        std::function<std::string(StorageTest&)> named;
        std::vector<std::string> says;
    };
    const std::vector<Case> cases = {
        {"read-only data folder", [](StorageTest& t) { return t.readOnly.make(t.data); },
         [](StorageTest& t) { return t.data.string(); }, {"read-only", "write permission"}},
        {"read-only database file", [](StorageTest& t) { return t.readOnly.make(t.sales); },
         [](StorageTest& t) { return t.sales.string(); }, {"read-only", "write permission"}},
        {"empty database file",
         [](StorageTest& t) {
             fs::resize_file(t.sales, 0);
             return true;
         },
         [](StorageTest& t) { return t.sales.string(); }, {"is empty (0 bytes)", "restore the latest backup"}},
        {"damaged pages",
         [](StorageTest& t) {
             scribble(t.sales, 4096 * 6, 4096 * 3, '\x55'); // tables' pages, the schema's first page intact
             return true;
         },
         [](StorageTest& t) { return t.sales.string(); }, {"is damaged", "restore the latest backup"}},
        {"not a database file",
         [](StorageTest& t) {
             scribble(t.accounting, 0, 100, 'x');
             return true;
         },
         [](StorageTest& t) { return t.accounting.string(); }, {"is not a database file", "move it away"}},
        {"database file that is a folder",
         [](StorageTest& t) {
             fs::remove(t.accounting);
             fs::create_directory(t.accounting);
             return true;
         },
         [](StorageTest& t) { return t.accounting.string(); }, {"is a folder, not a database file"}},
        {"data folder that is a file",
         [](StorageTest& t) {
             fs::remove_all(t.data);
             std::ofstream(t.data) << "not a folder";
             return true;
         },
         [](StorageTest& t) { return t.data.string(); }, {"is not a folder", "--data"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        readOnly.undo();
        fs::remove_all(data);
        ASSERT_TRUE(contract::createDemoDatabases(data.string(), today()));
        if (!c.make(*this)) {
            std::printf("  (left out: %s cannot be made on this machine)\n", c.name);
            continue;
        }
        const CommandResult r = start();
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.named(*this)), std::string::npos) << r.output;
        for (const auto& words : c.says) EXPECT_NE(r.output.find(words), std::string::npos) << words << "\n" << r.output;
        EXPECT_EQ(r.output.find("listening"), std::string::npos) << r.output;
    }
}

TEST_F(StorageTest, HouseCommandOnAReadOnlyFileNamesIt) {
    if (!readOnly.make(sales)) GTEST_SKIP() << "a read-only file cannot be made on this machine";
    const CommandResult r = runServer({"--data", data.string(), "password", "00010101", "NUEVA"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot write " + sales.string()), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("read-only"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("prepare:"), std::string::npos) << r.output;
}

// Errors met while serving reach the client with SQL Server's number and the file's name.
TEST_F(StorageTest, RuntimeErrorsNameTheFile) {
    EngineConfig config;
    config.dataDir = data.string();
    config.adminLogin = "banca";
    config.adminPassword = "x";
    config.defaultDatabase = "RULET";
    Engine engine(config, std::make_shared<Registry>());
    contract::installContract(engine, contract::demoSettings());
    struct Case {
        const char* name;
        std::string prepare; // run first on the same session
        std::string statement;
        int number;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"read-only", "PRAGMA query_only = 1", "UPDATE parametros SET swend = 1", 3906, "is read-only"},
        {"disk full", "CREATE TABLE relleno (x); PRAGMA max_page_count = 1", // no page beyond those in use
         "INSERT INTO relleno SELECT zeroblob(200000)", 1105, "the disk is full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = engine.open("banca", "x", "RULET", "HOST", "test");
        const Outcome prepared = session->execBatch(c.prepare);
        ASSERT_FALSE(prepared.error) << prepared.error->what();
        const Outcome out = session->execBatch(c.statement);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->number, c.number) << out.error->what();
        EXPECT_NE(std::string(out.error->what()).find(sales.string()), std::string::npos) << out.error->what();
        EXPECT_NE(std::string(out.error->what()).find(c.says), std::string::npos) << out.error->what();
    }
    // A page damaged under a running server: the read that meets it says so.
    scribble(sales, 4096 * 6, 4096 * 3, '\x55');
    auto session = engine.open("banca", "x", "RULET", "HOST", "test");
    std::string seen;
    for (const char* table : {"JUGADAS", "usuarios_taquilla", "loterias", "animales", "vendedores", "cupos"}) {
        const Outcome out = session->execBatch(std::string("SELECT * FROM ") + table);
        if (out.error) {
            seen = out.error->what();
            EXPECT_EQ(out.error->number, 824) << seen;
            break;
        }
    }
    EXPECT_NE(seen.find(sales.string() + " is damaged"), std::string::npos) << seen;
}

TEST_F(StorageTest, CheckRunsTheFullIntegrityCheckWithTheCollation) {
    // Rows whose order depends on the collation, written through the house's own connection.
    contract::Admin(sales.string())
        .execute("INSERT INTO vendedores (codigo_vendedor, nombre) VALUES ('\xC3\x81Z', 'a'), ('\xC3\xA1" "A', 'b'), "
                 "('B', 'c')");
    CommandResult r = runServer({"--data", data.string(), "check"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(sales.string() + ": ok"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(accounting.string() + ": ok"), std::string::npos) << r.output;

    scribble(sales, 4096 * 6, 4096 * 3, '\x55');
    r = runServer({"--data", data.string(), "check"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(sales.string() + ": DAMAGED"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(accounting.string() + ": ok"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("restore them from the latest backup"), std::string::npos) << r.output;
}

std::int64_t scalar(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    Clock clock;
    registerSqlServerFunctions(db, clock);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    const std::int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

TEST_F(StorageTest, BackupCopiesEveryDatabaseWhileTheServerRunsAndWrites) {
    ServerChild server({"--demo", "--port", "0", "--data", data.string()});
    ASSERT_TRUE(server.listening()) << server.output();
    // A writer keeps the sales database busy throughout the copy.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        contract::Admin admin(sales.string());
        while (!stop) {
            admin.sendMessage("BACKUP " + std::to_string(written.load()), "", today());
            ++written;
        }
    });
    while (written < 3) std::this_thread::yield();
    const fs::path dest = temp.path / "backup-1";
    const CommandResult r = runServer({"--data", data.string(), "backup", dest.string()});
    stop = true;
    writer.join();
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"RULET.sqlite", "CASTALUZ.sqlite"}) {
        EXPECT_TRUE(fs::is_regular_file(dest / name)) << name;
        EXPECT_FALSE(fs::exists(dest / (std::string(name) + "-wal"))) << "the copy stands alone";
    }
    const CommandResult check = runServer({"--data", dest.string(), "check"});
    EXPECT_EQ(check.status, 0) << check.output;
    // A message to every agency is one row in MENSAJES_BANCA and one per agency in
    // MENSAJES_BANCA_CONTROL, written in one transaction: the copy holds whole messages only.
    const fs::path copy = dest / "RULET.sqlite";
    const std::int64_t messages = scalar(copy, "SELECT COUNT(*) FROM MENSAJES_BANCA WHERE MENSAJE LIKE 'BACKUP %'");
    EXPECT_GE(messages, 3);
    EXPECT_EQ(scalar(copy, "SELECT COUNT(*) FROM MENSAJES_BANCA_CONTROL c JOIN MENSAJES_BANCA m ON "
                           "m.NUMERO_MENSAJE = c.NUMERO_MENSAJE WHERE m.MENSAJE LIKE 'BACKUP %'"),
              messages * scalar(copy, "SELECT COUNT(*) FROM vendedores"));
    EXPECT_GE(scalar(copy, "SELECT COUNT(*) FROM usuarios_taquilla"), 3);

    // A copy never overwrites: an existing copy, or the data folder itself, is refused.
    const CommandResult again = runServer({"--data", data.string(), "backup", dest.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("exists already"), std::string::npos) << again.output;
    const CommandResult itself = runServer({"--data", data.string(), "backup", data.string()});
    EXPECT_EQ(itself.status, 1);
    EXPECT_NE(itself.output.find("is the data folder itself"), std::string::npos) << itself.output;
}

} // namespace
} // namespace banca::testing
