// Node's tedious, an independent TDS client, against the server (tests/node/tedious_check.js).

#include "sqlite_session.h"
#include "shell_command.h"

#include "banca/server.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testing_tds;

namespace {

// Runs tedious_check.js in `mode` against a server on the test procedures; its output, or a skip.
class Tedious : public ::testing::Test {
protected:
    // Skips the whole test when `command -v node` exits nonzero. Otherwise it finds the Node
    // project under the source tree named by ZENTAVO_SOURCE_DIR and runs npm install only when the
    // tedious module is absent. It then prepares a per-process session directory and registers the
    // two procedures the script calls.
    void SetUp() override {
        int status = 0;
        if (run("command -v node >/dev/null 2>&1", status); status != 0)
            GTEST_SKIP() << "node is not installed: the tedious check needs Node.js (tools/setup installs it)";
        const char* source = std::getenv("ZENTAVO_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        node = fs::path(source) / "tests/node";
        if (!fs::exists(node / "node_modules/tedious")) {
            std::string out = run("cd '" + node.string() + "' && npm install --no-audit --no-fund 2>&1", status);
            ASSERT_EQ(status, 0) << "npm install failed:\n" << out;
        }
        // The directory name carries the process id, so concurrent test processes get separate
        // session directories.
        dir = fs::temp_directory_path() / ("tds-node-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        sessions = std::make_shared<SqliteSessionsConfig>();
        sessions->directory = dir.string();
        // ECO echoes its first four parameters back as one row of four columns. `p.at` throws if
        // the client sends fewer than four.
        sessions->procedures["ECO"] = [](sqlite3*, const std::vector<banca::Param>& p, const std::atomic<bool>&) {
            banca::ResultSet rs;
            for (const char* name : {"chico", "entero", "real", "texto"})
                rs.columns.push_back({name, banca::SqlType::Auto});
            rs.rows.push_back({p.at(0).value, p.at(1).value, p.at(2).value, p.at(3).value});
            banca::Outcome o;
            o.items.emplace_back(std::move(rs));
            return o;
        };
        // LENTO sleeps in 10 ms steps for up to 3000 steps (about 30 s). It checks `stop` before
        // each step, so a cancel from the client ends it within about 10 ms.
        sessions->procedures["LENTO"] = [](sqlite3*, const std::vector<banca::Param>&, const std::atomic<bool>& stop) {
            for (int i = 0; i < 3000 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return banca::Outcome{};
        };
    }
    // The server is destroyed before the directory is removed because its sessions live in that
    // directory.
    void TearDown() override {
        server.reset();
        if (!dir.empty())
            fs::remove_all(dir);
    }
    void start(const banca::tds::TlsSettings& tls) {
        banca::ServerConfig config;
        // Port 0 lets the server pick a free port; `check` reads the chosen port back through
        // `server->port()`.
        config.port = 0;
        config.verbosity = 0;
        config.tls = tls;
        server = std::make_unique<banca::Server>(config, sqliteSessions(sessions));
        server->start();
    }
    // Passes the server's port and the mode to the script. Stderr is merged into the returned text
    // so that a failing assertion prints the script's messages.
    std::string check(const std::string& mode, int& status) {
        return run("node '" + (node / "tedious_check.js").string() + "' " + std::to_string(server->port()) + " " +
                       mode + " 2>&1",
                   status);
    }

    fs::path node, dir;
    std::shared_ptr<SqliteSessionsConfig> sessions;
    std::unique_ptr<banca::Server> server;
};

TEST_F(Tedious, ConnectsRunsABatchCallsAProcedureAndSurvivesACancel) {
    start({});
    int status = 0;
    std::string out = check("clear", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("all checks passed"), std::string::npos) << out;
}

TEST_F(Tedious, EncryptsWhenTheServerRequiresItAndAClearClientIsTurnedAway) {
    // The certificate and key are generated into the per-process directory before `start`, so the
    // server can load them when it starts.
    banca::tds::TlsSettings tls{(dir / "server.crt").string(), (dir / "server.key").string(), true, false};
    banca::tds::createSelfSignedCertificate(tls.certificateFile, tls.keyFile, "node-test");
    start(tls);
    int status = 0;
    std::string out = check("tls", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("tedious (tls): all checks passed"), std::string::npos) << out;
    // The same encrypting server is reused for the "refused" mode, whose script is expected to
    // exit 0 after reporting the refusal.
    out = check("refused", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("refused as expected"), std::string::npos) << out;
}

} // namespace
