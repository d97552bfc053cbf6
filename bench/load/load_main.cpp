// The load driver from the command line:
//   load_bench [--terminals K] [--tickets N] [--plays P] [--room R] [--seed S]
//              [--print-failures per-mille] [--lost-answers per-mille]
//              [--server-process] [--kill-every ms] [--freeze-every ms] [--max-freeze ms] [--restart]
//              [--own-tickets N] [--house-desks K] [--house-tickets N] [--window W]
//              [--front-ends N] [--store CONNINFO [--new-database]] [--front-end-store CONNINFO]
//              [--restart-database COMMAND]
// --store puts the run on PostgreSQL: CONNINFO names an empty database, or with --new-database
// a cluster in which a new database is made for the run (and dropped after it).
// Prints the figures and the invariant report; the exit status is 0 when every invariant holds.

#include "load_driver.h"

#include <QCoreApplication>

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Runs one statement on the database of `conninfo`; throws with PostgreSQL's message.
void runStatement(const std::string& conninfo, const std::string& sql) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr); // "does not exist, skipping"
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult* r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) error = PQerrorMessage(conn);
        PQclear(r);
    }
    PQfinish(conn);
    if (!error.empty()) throw std::runtime_error(sql + ": " + error);
}

// A database of its own for the run in the cluster of `conninfo`, dropped at the end.
struct RunDatabase {
    explicit RunDatabase(std::string cluster)
        : cluster_(std::move(cluster)), name_("zentavo_load_" + std::to_string(::getpid())) {
        runStatement(cluster_, "DROP DATABASE IF EXISTS " + name_);
        runStatement(cluster_, "CREATE DATABASE " + name_);
    }
    ~RunDatabase() {
        try {
            runStatement(cluster_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
        }
    }
    RunDatabase(const RunDatabase&) = delete;
    RunDatabase& operator=(const RunDatabase&) = delete;
    std::string conninfo() const { return cluster_ + " dbname=" + name_; }

private:
    std::string cluster_, name_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zentavo::load::LoadOptions options;
    bool newDatabase = false;
    for (int i = 1; i < argc; i += 2) {
        const char* name = argv[i];
        if (!std::strcmp(name, "--server-process") || !std::strcmp(name, "--restart") ||
            !std::strcmp(name, "--new-database")) {
            if (!std::strcmp(name, "--restart")) options.restart = true;
            else if (!std::strcmp(name, "--new-database")) newDatabase = true;
            else options.serverProcess = true;
            --i;
            continue;
        }
        if (i + 1 == argc) {
            std::cerr << name << " needs a value\n";
            return 2;
        }
        const char* value = argv[i + 1];
        if (!std::strcmp(name, "--terminals")) options.terminals = std::atoi(value);
        else if (!std::strcmp(name, "--tickets")) options.ticketsEach = std::atoi(value);
        else if (!std::strcmp(name, "--plays")) options.playsPerTicket = std::atoi(value);
        else if (!std::strcmp(name, "--room")) options.roomPerNumber = std::atof(value);
        else if (!std::strcmp(name, "--print-failures")) options.printFailuresPerMille = std::atoi(value);
        else if (!std::strcmp(name, "--lost-answers")) options.lostAnswersPerMille = std::atoi(value);
        else if (!std::strcmp(name, "--kill-every")) options.killEveryMs = std::atoi(value);
        else if (!std::strcmp(name, "--freeze-every")) options.freezeEveryMs = std::atoi(value);
        else if (!std::strcmp(name, "--max-freeze")) options.maxFreezeMs = std::atoi(value);
        else if (!std::strcmp(name, "--own-tickets")) options.ownTicketsBefore = std::atoi(value);
        else if (!std::strcmp(name, "--house-desks")) options.houseDesks = std::atoi(value);
        else if (!std::strcmp(name, "--house-tickets")) options.houseTicketsEach = std::atoi(value);
        else if (!std::strcmp(name, "--window")) options.window = std::atoi(value);
        else if (!std::strcmp(name, "--seed")) options.seed = static_cast<unsigned>(std::atoi(value));
        else if (!std::strcmp(name, "--front-ends")) options.frontEnds = std::atoi(value);
        else if (!std::strcmp(name, "--store")) options.store = value;
        else if (!std::strcmp(name, "--front-end-store")) options.frontEndStore = value;
        else if (!std::strcmp(name, "--restart-database")) options.restartDatabase = value;
        else {
            std::cerr << "unknown option " << name << "\n";
            return 2;
        }
    }
    try {
        std::optional<RunDatabase> database;
        if (newDatabase) {
            if (options.store.empty()) throw std::runtime_error("--new-database needs --store");
            database.emplace(options.store);
            options.store = database->conninfo();
        }
        const zentavo::load::LoadResult result = zentavo::load::runLoad(options);
        std::cout << zentavo::load::describe(options, result);
        return result.invariants.ok() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "load run failed: " << e.what() << "\n";
        return 1;
    }
}
