#pragma once
// A small stand-in for the engine's sessions: plain SQLite statements (no T-SQL rewrites),
// `use NAME`, a login check, and procedures given as lambdas. Enough to drive the wire layer
// with real clients.

#include "banca/server.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace testing_tds {

class SqliteSessions;

// A test procedure: sees the session's SQLite handle and its parameters.
using TestProcedure = std::function<banca::Outcome(sqlite3* db, const std::vector<banca::Param>&,
                                                   const std::atomic<bool>& interrupted)>;

struct SqliteSessionsConfig {
    std::string directory;             // one <NAME>.sqlite per database
    std::string login = "taquilla", password = "clave";
    std::vector<std::string> databases = {"BANCA", "OTRA"};
    std::map<std::string, TestProcedure> procedures; // upper-case names
};

// Returns the factory a banca::Server takes.
banca::SessionFactory sqliteSessions(std::shared_ptr<SqliteSessionsConfig> config);

} // namespace testing_tds
