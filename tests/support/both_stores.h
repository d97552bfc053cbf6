#pragma once
// Answers compared on both stores: the demo databases in a SQLite folder and the same rows copied
// into a PostgreSQL database of the test cluster, an engine with the contract over each, and an
// answer rendered as a client sees it (error texts aside: each store words its own).
// Header only: tests that use it link banca and libpq.
#include "banca/contract/contract.h"
#include "banca/engine/sqlserver.h"
#include "banca/engine/store.h"
#include "support/test_postgres.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace banca::testing {

inline std::string render(const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.4f", *d);
        return buf;
    }
    // PostgreSQL stores texts without their trailing blanks (it compares as SQL Server does
    // that way), SQLite as they were written: the blanks a text was stored with do not count.
    if (const auto* s = std::get_if<std::string>(&v)) return "'" + s->substr(0, s->find_last_not_of(' ') + 1) + "'";
    if (const auto* t = std::get_if<DateTime>(&v)) return "{" + formatDateTime(*t) + "}";
    return "NULL";
}

// Result sets (column names, wire types, values), row counts, messages, return status, the
// database a USE chose and the error's number.
inline std::string render(const Outcome& o) {
    std::string out;
    for (const auto& item : o.items) {
        if (const auto* rs = std::get_if<ResultSet>(&item)) {
            out += "rows [";
            for (const auto& c : rs->columns) out += c.name + ":" + std::to_string(static_cast<int>(c.type)) + " ";
            out += "]\n";
            for (const auto& row : rs->rows) {
                out += "  ";
                for (const auto& v : row) out += render(v) + " ";
                out += "\n";
            }
        } else if (const auto* rc = std::get_if<RowCount>(&item)) {
            out += "count " + std::to_string(rc->count) + "\n";
        } else if (const auto* m = std::get_if<InfoMessage>(&item)) {
            out += "info " + std::to_string(m->number) + " " + m->text + "\n";
        }
    }
    if (o.returnStatus) out += "status " + std::to_string(*o.returnStatus) + "\n";
    if (o.newDatabase) out += "database " + *o.newDatabase + "\n";
    if (o.error) out += "error " + std::to_string(o.error->number) + "\n";
    return out;
}

// The same answer from both stores, and the error number both must give (0: none).
inline void expectAlike(const Outcome& sqlite, const Outcome& postgres, int error) {
    EXPECT_EQ(render(postgres), render(sqlite)) << "PostgreSQL (first) differs from SQLite (second)";
    EXPECT_EQ(sqlite.error ? sqlite.error->number : 0, error) << (sqlite.error ? sqlite.error->what() : "");
    EXPECT_EQ(postgres.error ? postgres.error->number : 0, error) << (postgres.error ? postgres.error->what() : "");
}

// The demo databases on both stores, made once for the test program; each test gets engines of
// its own over them (the server clock fixed at `now`). Skips without PostgreSQL.
class DemoOnBothStores : public ::testing::Test {
protected:
    static constexpr DateTime kNow{2026, 3, 10, 10, 0, 0, 0};

    static void SetUpTestSuite() {
        conninfo() = zentavo::testing::newPostgresDatabase();
        if (!conninfo()) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "both-stores-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder() = pattern;
        ASSERT_TRUE(contract::createDemoDatabases(folder(), kNow));
        contract::copyDatabases(folder(), store::StoreLocation::parse(*conninfo()));
    }
    static void TearDownTestSuite() {
        if (!folder().empty()) std::filesystem::remove_all(folder());
        folder().clear();
        conninfo().reset();
    }
    void SetUp() override {
        if (!conninfo()) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
    }

    // An engine over the SQLite folder (the default location) or the PostgreSQL database, with
    // the contract installed; the logins "banca"/"clave" (admin) and "taquilla"/"clave-t".
    static std::shared_ptr<Engine> makeEngine(bool postgres) {
        EngineConfig config;
        config.dataDir = folder();
        if (postgres) config.store = store::StoreLocation::parse(*conninfo());
        config.adminLogin = "banca";
        config.adminPassword = "clave";
        config.terminalLogin = "taquilla";
        config.terminalPassword = "clave-t";
        auto engine = std::make_shared<Engine>(config, std::make_shared<Registry>());
        contract::installContract(*engine, contract::demoSettings());
        engine->clock().setFixed(kNow);
        return engine;
    }

    static std::optional<std::string>& conninfo() {
        static std::optional<std::string> value;
        return value;
    }
    static std::string& folder() {
        static std::string value;
        return value;
    }
};

} // namespace banca::testing
