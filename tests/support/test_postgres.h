#pragma once
// PostgreSQL for tests: a database of its own in the private cluster the test command started
// (tools/pg-cluster, a CTest fixture that leaves its connection string in
// $ZENTAVO_TEST_PG_DIR/conninfo), or in a cluster this program starts itself when run by hand.
// Header only: tests that need it link libpq.
#include <libpq-fe.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace zentavo::testing {

// True when PostgreSQL's programs are installed (Debian package postgresql).
inline bool postgresInstalled() {
    if (const char* bin = std::getenv("PG_BIN"); bin && std::filesystem::exists(std::filesystem::path(bin) / "initdb"))
        return true;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
        if (std::filesystem::exists(e.path() / "bin" / "initdb")) return true;
    return false;
}

namespace detail {

inline std::string readLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The cluster's connection string, starting one for this program when no fixture did.
inline std::optional<std::string> clusterConninfo() {
    static std::once_flag once;
    static std::optional<std::string> conninfo;
    std::call_once(once, [] {
        if (const char* dir = std::getenv("ZENTAVO_TEST_PG_DIR")) {
            const auto file = std::filesystem::path(dir) / "conninfo";
            if (std::filesystem::exists(file)) {
                conninfo = readLine(file);
                return;
            }
        }
        if (!postgresInstalled()) return;
        static std::string own = (std::filesystem::temp_directory_path() /
                                  ("zentavo-pg-" + std::to_string(::getpid())))
                                     .string();
        static std::string script = std::string(ZENTAVO_TEST_SOURCE_DIR) + "/tools/pg-cluster";
        if (std::system((script + " start " + own + " >/dev/null").c_str()) != 0)
            throw std::runtime_error("tools/pg-cluster could not start PostgreSQL in " + own);
        std::atexit([] { [[maybe_unused]] int rc = std::system((script + " stop " + own).c_str()); });
        conninfo = readLine(std::filesystem::path(own) / "conninfo");
    });
    return conninfo;
}

} // namespace detail

// A new, empty database for the caller; its libpq connection string. nullopt when PostgreSQL
// is not installed (the caller skips). Throws when the cluster cannot be reached.
inline std::optional<std::string> newPostgresDatabase() {
    const auto base = detail::clusterConninfo();
    if (!base) return std::nullopt;
    static std::atomic<int> counter{0};
    const std::string name = "zt_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(base->c_str()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error("the test PostgreSQL cluster (" + *base + "): " + PQerrorMessage(conn.get()));
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), ("CREATE DATABASE " + name).c_str()), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error("CREATE DATABASE " + name + ": " + PQerrorMessage(conn.get()));
    return *base + " dbname=" + name;
}

} // namespace zentavo::testing
