// Desks spread over two front ends on one PostgreSQL database, one front end killed and started
// again at random and PostgreSQL itself restarted once while they sell: every invariant of the
// sales holds afterwards. The database and its roles are made with the README's SQL (the files
// in docs/), and the front ends log in as the role with the least rights.
//
// The test runs its own PostgreSQL cluster (tools/pg-cluster): restarting the cluster other tests
// share would cut their sessions.

#include "front_end.h"
#include "load_checks.h"
#include "load_driver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zentavo::load::LoadOptions;
using zentavo::load::LoadResult;
using zentavo::load::describe;
using zentavo::load::expectSettledAfterKills;
using zentavo::load::runLoad;

const std::string Source = ZENTAVO_TEST_SOURCE_DIR;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The statements of an SQL file, one at a time (CREATE DATABASE runs outside a transaction):
// comment lines left out, statements ended by ';' at the end of a line.
std::vector<std::string> statements(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream lines(readFile(path));
    std::string current;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("--") || line.find_first_not_of(' ') == std::string::npos) continue;
        current += line + "\n";
        if (line.ends_with(";")) {
            out.push_back(current);
            current.clear();
        }
    }
    return out;
}

void runSqlFile(const std::string& conninfo, const std::string& path) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) error = PQerrorMessage(conn);
    for (const std::string& sql : statements(path)) {
        if (!error.empty()) break;
        PGresult* r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) error = sql + PQerrorMessage(conn);
        PQclear(r);
    }
    PQfinish(conn);
    if (!error.empty()) throw std::runtime_error(path + ": " + error);
}

// A private cluster for this program, removed at the end.
class Cluster {
public:
    Cluster() : dir_((fs::temp_directory_path() / ("zentavo-pg-load-" + std::to_string(::getpid()))).string()) {
        if (std::system((command("start") + " >/dev/null").c_str()) != 0)
            throw std::runtime_error("tools/pg-cluster could not start PostgreSQL in " + dir_);
        std::ifstream in(fs::path(dir_) / "conninfo");
        std::getline(in, conninfo_);
    }
    ~Cluster() { [[maybe_unused]] const int rc = std::system((command("stop") + " >/dev/null").c_str()); }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    // The superuser's connection string; "" when PostgreSQL is not installed.
    const std::string& conninfo() const { return conninfo_; }
    std::string command(const std::string& action) const { return Source + "/tools/pg-cluster " + action + " " + dir_; }

private:
    std::string dir_, conninfo_;
};

TEST(PostgresLoad, TwoFrontEndsKeepEveryInvariantThroughAFrontEndKilledAndADatabaseRestart) {
    const Cluster cluster;
    if (cluster.conninfo().empty()) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql)";
    runSqlFile(cluster.conninfo(), Source + "/docs/postgresql-roles.sql");
    const std::string owner = cluster.conninfo() + " user=zentavo_owner dbname=zentavo";
    const std::string frontEnd = cluster.conninfo() + " user=zentavo_frontend dbname=zentavo";

    LoadOptions options{.terminals = 6,
                        .ticketsEach = 80,
                        .roomPerNumber = 1000,
                        .seed = 29,
                        .frontEnds = 2,
                        .store = owner,
                        .frontEndStore = frontEnd,
                        .restartDatabase = cluster.command("restart"),
                        .killEveryMs = 1500};
    options.beforeFrontEnds = [&] { runSqlFile(owner, Source + "/docs/postgresql-front-end-grants.sql"); };
    const LoadResult result = runLoad(options);
    SCOPED_TRACE(describe(options, result));

    expectSettledAfterKills(result);
    EXPECT_EQ(result.figures.databaseRestarts, 1);
}

// The README shows the same SQL the test runs: every statement of both files, as written there.
TEST(PostgresLoad, TheReadmeShowsTheRolesAndRightsAsTested) {
    const std::string readme = readFile(Source + "/README.md");
    for (const char* file : {"/docs/postgresql-roles.sql", "/docs/postgresql-front-end-grants.sql"})
        for (const std::string& sql : statements(Source + file)) {
            SCOPED_TRACE(std::string(file) + ": " + sql);
            EXPECT_NE(readme.find(sql), std::string::npos);
        }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
