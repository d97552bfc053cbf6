// `zentavo-banca init` on both stores, and what the program says while PostgreSQL cannot serve.
#include "banca/contract/contract.h"
#include "banca/engine/store.h"
#include "cli.h"
#include "support/test_postgres.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace banca::testing {
namespace {

std::int64_t vendorCount(store::Connection& db) {
    auto st = db.prepare("SELECT count(*) FROM vendedores");
    return st->step() ? st->integer(0) : -1;
}

TEST(InitCommand, CreatesTheDatabaseFilesAndLeavesTheirRowsAlone) {
    TempDir dir;
    const std::string data = (dir.path / "data").string();
    const auto first = runServer({"--data", data, "init"});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(std::filesystem::exists(dir.path / "data" / "RULET.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(dir.path / "data" / "CASTALUZ.sqlite"));
    {
        auto db = store::open(store::StoreLocation::parse("sqlite", data), "RULET");
        db->exec("INSERT INTO vendedores (codigo_vendedor, nombre) VALUES ('000101', 'Agencia')");
    }
    const auto again = runServer({"--data", data, "init"});
    ASSERT_EQ(again.status, 0) << again.output;
    auto db = store::open(store::StoreLocation::parse("sqlite", data), "RULET");
    EXPECT_EQ(vendorCount(*db), 1);
}

TEST(InitCommand, CreatesThePostgresSchemasAndLeavesTheirRowsAlone) {
    const auto conninfo = zentavo::testing::newPostgresDatabase();
    if (!conninfo) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
    const auto first = runServer({"init", "--store", *conninfo});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("databases RULET and CASTALUZ ready in the PostgreSQL database"), std::string::npos)
        << first.output;
    const auto where = store::StoreLocation::parse(*conninfo);
    store::open(where, "RULET")->exec("INSERT INTO vendedores (codigo_vendedor, nombre) VALUES ('000101', 'Agencia')");
    EXPECT_NO_THROW(store::open(where, contract::kAccountingDatabase)->exec("SELECT * FROM LIBRO_DIARIO"));

    // the store as a setting, and the sales database's name from the same file
    TempDir dir;
    const auto settings = dir.path / "banca.ini";
    std::ofstream(settings) << "[server]\nstore = " << *conninfo << "\ndatabase = OTRA\n";
    std::filesystem::permissions(settings, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto again = runServer({"--config", settings.string(), "init"});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(vendorCount(*store::open(where, "RULET")), 1);
    EXPECT_EQ(vendorCount(*store::open(where, "OTRA")), 0);
}

TEST(InitCommand, RefusesWhatItCannotDoYet) {
    TempDir dir;
    const std::string data = (dir.path / "data").string();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--data", data, "init", "--store", "mysql://somewhere"}, "--store: \"sqlite\""},
        {{"--data", data, "init", "--store", "host=/nonexistent/socket dbname=x"}, "Cannot open database \"RULET\""},
        {{"--demo", "--data", data, "--port", "0", "--store", "postgresql://banca:Secreto.1@127.0.0.1:1/x"},
         "Cannot open database \"RULET\""},
        {{"--data", data, "--store", "postgresql://banca:Secreto.1@127.0.0.1:1/x", "stop", "on"},
         "Cannot open database \"RULET\""},
    };
    for (const auto& c : cases) {
        const auto r = runServer(c.args);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Secreto.1"), std::string::npos) << r.output;
    }
}

} // namespace
} // namespace banca::testing

namespace banca::testing {
namespace {

// Every row of every table of a database, as texts, sorted.
std::map<std::string, std::multiset<std::string>> contents(store::Connection& db, const std::vector<std::string>& tables) {
    std::map<std::string, std::multiset<std::string>> all;
    for (const auto& table : tables) {
        auto st = db.prepare("SELECT * FROM " + table);
        auto& rows = all[table];
        while (st->step()) {
            std::string row;
            for (int c = 0; c < st->columnCount(); ++c) row += (st->isNull(c) ? "NULL" : st->text(c)) + "|";
            rows.insert(row);
        }
    }
    return all;
}

std::vector<std::string> sqliteTables(store::Connection& db) {
    std::vector<std::string> tables;
    auto st = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (st->step()) tables.push_back(st->text(0));
    return tables;
}

TEST(CopyCommand, MovesEveryRowOfTheDemoDatabasesIntoPostgres) {
    const auto conninfo = zentavo::testing::newPostgresDatabase();
    if (!conninfo) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
    TempDir dir;
    const std::string data = (dir.path / "data").string();
    ASSERT_TRUE(contract::createDemoDatabases(data, DateTime{2025, 8, 1, 10, 0, 0, 0}));

    const auto copied = runServer({"copy", "--from", data, "--to", *conninfo});
    ASSERT_EQ(copied.status, 0) << copied.output;
    EXPECT_NE(copied.output.find("RULET.JUGADAS: "), std::string::npos) << copied.output;

    const auto sqlite = store::StoreLocation::parse("sqlite", data);
    const auto postgres = store::StoreLocation::parse(*conninfo);
    for (const std::string name : {"RULET", "CASTALUZ"}) {
        auto from = store::open(sqlite, name);
        auto to = store::open(postgres, name);
        const auto tables = sqliteTables(*from);
        const auto expected = contents(*from, tables);
        EXPECT_EQ(contents(*to, tables), expected) << name;
        std::size_t rows = 0;
        for (const auto& [table, r] : expected) rows += r.size();
        EXPECT_GT(rows, 0u) << name; // the demo has rows to copy
    }

    // a second copy would mix two houses: refused, nothing written
    const auto again = runServer({"copy", "--from", data, "--to", *conninfo});
    EXPECT_EQ(again.status, 1) << again.output;
    EXPECT_NE(again.output.find("already has rows"), std::string::npos) << again.output;
    EXPECT_EQ(runServer({"--demo", "init", "--store", *conninfo}).status, 1);
}

TEST(CopyCommand, InitWithTheDemoFillsAnEmptyPostgresDatabase) {
    const auto conninfo = zentavo::testing::newPostgresDatabase();
    if (!conninfo) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
    const auto r = runServer({"--demo", "init", "--store", *conninfo});
    ASSERT_EQ(r.status, 0) << r.output;
    auto db = store::open(store::StoreLocation::parse(*conninfo), "RULET");
    auto st = db->prepare("SELECT nombre FROM vendedores WHERE codigo_vendedor = ?");
    st->bind(1, contract::demo::kAgency);
    EXPECT_TRUE(st->step());
}

} // namespace
} // namespace banca::testing
