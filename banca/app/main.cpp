// zentavo-banca: serves the central database over SQL Server's protocol, or runs a house command.
//
// House commands work on the store directly (the SQLite files or PostgreSQL, write
// transactions), so they are safe while a server runs. The server clock is one of them: the setting is stored in the
// sales database and the running server applies it within a second.
#include "banca/contract/contract.h"
#include "banca/engine/storage.h"
#include "banca/engine/store.h"
#include "banca/server.h"
#include "dirip.h"
#include "options.h"

#include <stdlib.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace banca;

// Builds the file path for any database name: a data folder "banca-data" and the name "ventas"
// give "banca-data/ventas.sqlite". It serves the accounting database too.
std::string salesPath(const app::Options& o, const std::string& database) {
    return (std::filesystem::path(o.dataDir) / (database + ".sqlite")).string();
}

// Every cell is padded to 16 characters: strings as they are, integers as whole numbers, doubles
// with two decimals, and any other alternative as blanks.
void printTable(const ResultSet& rs) {
    for (const auto& c : rs.columns) std::printf("%-16s", c.name.c_str());
    std::printf("\n");
    for (const auto& row : rs.rows) {
        for (const auto& v : row) {
            if (auto s = std::get_if<std::string>(&v)) std::printf("%-16s", s->c_str());
            else if (auto i = std::get_if<std::int64_t>(&v)) std::printf("%-16lld", static_cast<long long>(*i));
            else if (auto d = std::get_if<double>(&v)) std::printf("%-16.2f", *d);
            else std::printf("%-16s", "");
        }
        std::printf("\n");
    }
}

// `check`: the full integrity check of every database of the data folder.
int checkCommand(const app::Options& o) {
    // A data folder with no database files is an error, not an empty check.
    const auto files = databaseFiles(o.dataDir);
    if (files.empty()) throw StorageError("there is no database file (<NAME>.sqlite) in the data folder " + o.dataDir);
    int damaged = 0;
    for (const auto& file : files) {
        std::vector<std::string> problems;
        try {
            // A StorageError from one file becomes that file's only problem, so the remaining
            // files are still checked.
            problems = checkIntegrity(file, IntegrityCheck::Full);
        } catch (const StorageError& e) {
            problems = {e.what()};
        }
        if (problems.empty()) {
            std::printf("%s: ok\n", file.c_str());
            continue;
        }
        ++damaged;
        std::printf("%s: DAMAGED\n", file.c_str());
        for (const auto& p : problems) std::printf("  %s\n", p.c_str());
    }
    std::fflush(stdout);
    // The summary goes to stderr after stdout is flushed, so it comes after the per-file lines.
    // The exit code is 1 when any file is damaged.
    if (damaged > 0)
        std::fprintf(stderr, "zentavo-banca: %d of %zu databases are damaged: restore them from the latest backup "
                             "(see \"Backup and restore\" in the README)\n", damaged, files.size());
    return damaged > 0 ? 1 : 0;
}

// `backup DEST`: a consistent copy of every database into the folder DEST, while servers run.
int backupCommand(const app::Options& o, const std::string& dest) {
    namespace fs = std::filesystem;
    const auto files = databaseFiles(o.dataDir);
    if (files.empty()) throw StorageError("there is no database file (<NAME>.sqlite) in the data folder " + o.dataDir);
    std::error_code ec;
    // The equivalence test runs only when DEST exists; with the error_code overloads, a failing
    // test does not throw and does not stop the backup.
    if (fs::exists(dest, ec) && fs::equivalent(dest, o.dataDir, ec))
        throw std::runtime_error("backup: " + dest + " is the data folder itself; give another folder");
    prepareDataFolder(dest);
    for (const auto& file : files) {
        // Each copy keeps its source file's name, inside DEST.
        const std::string copy = (fs::path(dest) / fs::path(file).filename()).string();
        backupDatabase(file, copy);
        std::printf("%s -> %s\n", file.c_str(), copy.c_str());
        std::fflush(stdout);
    }
    return 0;
}

// `init [--store STORE]`: the sales and accounting databases with their tables, created where
// missing and brought up to date where they exist.
int initCommand(const app::Options& o, const std::string& database) {
    app::Options chosen = o;
    // Arguments are read from index 1, after the command name. Only "--store VALUE" is taken;
    // anything else, including a trailing "--store" with no value, throws.
    for (std::size_t i = 1; i < o.command.size(); ++i) {
        if (o.command[i] == "--store" && i + 1 < o.command.size()) chosen.store = o.command[++i];
        else throw std::runtime_error("init: unexpected " + o.command[i] + " (see --help)");
    }
    // The store given after init overrides --store and [server] store; relative SQLite locations
    // resolve against the data folder.
    const store::StoreLocation where = store::StoreLocation::parse(app::chosenStore(chosen), o.dataDir);
    if (where.dialect == store::Dialect::Sqlite) {
        prepareDataFolder(o.dataDir);
        // Only existing SQLite files are verified, before anything is created or changed; missing
        // ones are made later.
        for (const auto& name : {database, std::string(contract::kAccountingDatabase)}) {
            std::error_code ec;
            if (std::filesystem::exists(salesPath(o, name), ec)) verifyDatabaseAtStart(salesPath(o, name));
        }
    }
    if (o.demo) {
        // The demo data: made in SQLite files as for `--demo`, and copied when the store is PostgreSQL.
        if (where.dialect == store::Dialect::Sqlite) {
            Clock clock;
            contract::createDemoDatabases(o.dataDir, clock.now());
        } else {
            namespace fs = std::filesystem;
            // mkdtemp replaces the trailing XXXXXX with a unique name and creates the folder; it
            // returns null on failure.
            std::string folder = (fs::temp_directory_path() / "zentavo-demo-XXXXXX").string();
            if (!::mkdtemp(folder.data())) throw std::runtime_error("init: cannot make a temporary folder");
            // The guard's destructor removes the temporary folder on every exit from this block,
            // including when creating or copying the demo data throws.
            struct Remove {
                std::string path;
                ~Remove() {
                    std::error_code ec;
                    fs::remove_all(path, ec);
                }
            } remove{folder};
            Clock clock;
            contract::createDemoDatabases(folder, clock.now());
            contract::copyDatabases(folder, where);
        }
    }
    // The schemas are applied after any demo data, so existing tables are brought up to date as
    // well.
    auto sales = store::open(where, database, true);
    contract::createSalesSchema(*sales);
    auto accounting = store::open(where, contract::kAccountingDatabase, true);
    contract::createAccountingSchema(*accounting);
    std::printf("databases %s and %s ready in %s\n", sales->database().c_str(), accounting->database().c_str(),
                where.describe().c_str());
    return 0;
}

// `copy [--from DIR] [--to STORE]`: every database file of DIR (default --data) into STORE
// (default --store), which must be another kind of store.
int copyCommand(const app::Options& o) {
    app::Options chosen = o;
    std::string from = o.dataDir;
    for (std::size_t i = 1; i < o.command.size(); ++i) {
        if (o.command[i] == "--from" && i + 1 < o.command.size()) from = o.command[++i];
        else if (o.command[i] == "--to" && i + 1 < o.command.size()) chosen.store = o.command[++i];
        else throw std::runtime_error("copy: unexpected " + o.command[i] + " (see --help)");
    }
    // The target is resolved like init's store, but with --to as the override.
    const store::StoreLocation to = store::StoreLocation::parse(app::chosenStore(chosen), o.dataDir);
    if (to.dialect == store::Dialect::Sqlite)
        throw std::runtime_error("copy: --to must be a PostgreSQL connection string (to copy SQLite files, use backup)");
    // One line per copied table with its row count, then a line naming the target.
    for (const auto& t : contract::copyDatabases(from, to))
        std::printf("%s.%s: %lld rows\n", t.database.c_str(), t.table.c_str(), static_cast<long long>(t.rows));
    std::printf("copied into %s\n", to.describe().c_str());
    return 0;
}

store::StoreLocation chosenLocation(const app::Options& o) {
    return store::StoreLocation::parse(app::chosenStore(o), o.dataDir);
}

// The sales and accounting databases of a PostgreSQL store, before anything is served or
// changed: the database answers and init has made both.
void verifyPostgresStore(const store::StoreLocation& where, const std::string& database) {
    // Both databases are opened once, only to test that they exist; the opened stores are not
    // kept.
    for (const auto& name : {database, std::string(contract::kAccountingDatabase)}) {
        try {
            store::open(where, name);
        } catch (const SqlError& e) {
            const std::string why = e.what();
            if (why.find("there is no schema") == std::string::npos) throw; // not reachable: the driver says why
            throw std::runtime_error(why + "\nCreate the databases first: zentavo-banca init --store <connection "
                                           "string> (--demo init for the demo data)");
        }
    }
}

// The house's connection to the sales database.
std::unique_ptr<contract::Admin> houseAdmin(const app::Options& o, const store::StoreLocation& where,
                                            const std::string& database) {
    // For PostgreSQL the store is checked first, so a missing schema gives the advice to run init
    // instead of a driver error.
    if (where.dialect == store::Dialect::Postgres) {
        verifyPostgresStore(where, database);
        return std::make_unique<contract::Admin>(store::open(where, database));
    }
    return std::make_unique<contract::Admin>(salesPath(o, database));
}

// c[0] is the command word. need(n) counts it too: need(2) means at least one argument after it.
int houseCommand(const app::Options& o, const std::string& database) {
    const auto& c = o.command;
    auto need = [&](std::size_t n) {
        if (c.size() < n) throw std::runtime_error(c[0] + ": missing arguments (see --help)");
    };
    // init and copy come before the store is resolved because each reads its own store option from
    // the command words.
    if (c[0] == "init") return initCommand(o, database);
    if (c[0] == "copy") return copyCommand(o);
    const store::StoreLocation where = chosenLocation(o);
    // check and backup work only on SQLite files, so they are refused for a PostgreSQL store
    // before anything is opened.
    if (where.dialect == store::Dialect::Postgres && (c[0] == "check" || c[0] == "backup"))
        throw std::runtime_error(c[0] + " works on the SQLite files of the data folder; a PostgreSQL store is checked "
                                        "and backed up with PostgreSQL's own tools (pg_dump, pg_basebackup, "
                                        "pg_amcheck)");
    if (c[0] == "check") return checkCommand(o);
    if (c[0] == "backup") {
        need(2);
        return backupCommand(o, c[1]);
    }
    // For SQLite, an empty sales database is refused before a house command works on it.
    if (where.dialect == store::Dialect::Sqlite) refuseEmptyDatabase(salesPath(o, database));
    const auto house = houseAdmin(o, where, database);
    contract::Admin& admin = *house;
    const std::string& what = c[0];
    if (what == "result") {
        // A result before its draw has closed at the server clock is refused unless forced:
        // the terminals would go on offering the draw while every sale on it is refused.
        std::vector<std::string> args;
        bool force = false;
        for (std::size_t i = 1; i < c.size(); ++i) {
            if (c[i] == "--force") force = true;
            else args.push_back(c[i]);
        }
        // --force may stand anywhere among the words. The rest are the date, the draw and one or
        // more codes: "result 20240101 D 12 --force" gives codes {"12"}.
        if (args.size() < 3) throw std::runtime_error("result: missing arguments (see --help)");
        const std::vector<std::string> codes(args.begin() + 2, args.end());
        contract::PostedResult posted;
        if (force) {
            posted = admin.postResult(args[0], args[1], codes);
        } else {
            Clock clock;
            // The cutoff is judged at the server clock, so the stored clock setting is applied
            // before the time is read.
            contract::applyClockSetting(clock, admin.clockSetting());
            try {
                posted = admin.postClosedResult(args[0], args[1], codes, clock.now());
            } catch (const SqlError& e) {
                // Only the before-closing refusal gets the --force hint; every other SQL error
                // passes on unchanged.
                if (e.number != contract::kResultBeforeClosing) throw;
                throw std::runtime_error(std::string(e.what()) + " Give --force to post it anyway.");
            }
        }
        std::printf("result posted: %s %s %s:", posted.fecha.c_str(), posted.loteria.c_str(),
                    posted.descripcion.c_str());
        // A code's name is printed only when it differs from the code itself.
        for (const auto& [code, name] : posted.codes) {
            std::printf(" %s", code.c_str());
            if (name != code) std::printf(" %s", name.c_str());
        }
        std::printf("\n");
    } else if (what == "message") {
        need(2);
        std::string agency, text;
        // Every word except "--agency" and its value joins the text, separated by single spaces;
        // an empty agency is passed when none is given.
        for (std::size_t i = 1; i < c.size(); ++i) {
            if (c[i] == "--agency" && i + 1 < c.size()) agency = c[++i];
            else text += (text.empty() ? "" : " ") + c[i];
        }
        Clock clock;
        contract::applyClockSetting(clock, admin.clockSetting());
        std::printf("message %lld sent\n", static_cast<long long>(admin.sendMessage(text, agency, clock.now())));
    } else if (what == "stop") {
        need(2);
        // Only the exact word "on" sets the flag; any other word clears it.
        admin.setStopFlag(c[1] == "on");
    } else if (what == "vendor") {
        need(3);
        const std::string& state = c[2];
        // normal, suspended and inactive map to status 1, 2 and 3; deactivate and activate set a
        // separate flag instead.
        if (state == "normal") admin.setVendorStatus(c[1], 1);
        else if (state == "suspended") admin.setVendorStatus(c[1], 2);
        else if (state == "inactive") admin.setVendorStatus(c[1], 3);
        else if (state == "deactivate" || state == "activate") admin.setVendorDeactivated(c[1], state == "deactivate");
        else throw std::runtime_error("vendor: normal, suspended, inactive, deactivate or activate");
    } else if (what == "clock") {
        need(2);
        std::string setting;
        // The words are joined back with spaces, so a fixed time split by the shell, as in clock
        // fixed 2024-01-01 12:00:00, is stored whole.
        for (std::size_t i = 1; i < c.size(); ++i) setting += (i > 1 ? " " : "") + c[i];
        // "machine" is stored as an empty setting; the serving loop also prints an empty setting
        // as "machine".
        admin.setClockSetting(setting == "machine" ? "" : setting);
    } else if (what == "unbind") {
        need(2);
        admin.resetMachineBinding(c[1]);
    } else if (what == "password") {
        need(3);
        admin.setUserPassword(c[1], c[2]);
    } else if (what == "tickets") {
        need(2);
        // The agency is optional; an empty string is passed when it is left out.
        printTable(admin.listTickets(c[1], c.size() > 2 ? c[2] : ""));
    } else {
        throw std::runtime_error("unknown command " + what + " (see --help)");
    }
    return 0;
}

// The data folder and the two databases, before anything is served: a file that cannot be
// used stops the start with a message that names it and says what to do.
void prepareStorage(const app::Options& o, const std::string& database) {
    const std::vector<std::string> files = {salesPath(o, database), salesPath(o, contract::kAccountingDatabase)};
    prepareDataFolder(o.dataDir);
    for (const auto& file : files) {
        std::error_code ec;
        // is_symlink also catches a dangling link, which exists() reports as absent, so such a
        // link is verified instead of being passed over.
        if (std::filesystem::exists(file, ec) || std::filesystem::is_symlink(file, ec)) verifyDatabaseAtStart(file);
    }
    if (o.demo) {
        Clock clock;
        // A line is printed only when the demo databases were newly created.
        if (contract::createDemoDatabases(o.dataDir, clock.now()))
            std::printf("demo databases created in %s\n", o.dataDir.c_str());
    } else {
        contract::createSalesDatabase(files[0]);
        contract::createAccountingDatabase(files[1]);
    }
}

// The SQLite files are prepared before the house connection opens them. House settings are applied
// before the engine starts, and the stored clock setting is applied before the server accepts
// clients.
int serve(const app::Options& o, const app::Settings& settings) {
    const std::string database = settings.contract.salesDatabase;
    const store::StoreLocation where = chosenLocation(o);
    // PostgreSQL: the databases are made by init (--demo init for the demo data), not here.
    if (where.dialect == store::Dialect::Sqlite) prepareStorage(o, database);
    const auto houseConnection = houseAdmin(o, where, database);
    contract::Admin& house = *houseConnection;
    // Each key and value of the settings file's [house] section is handed to the house connection.
    for (const auto& [key, value] : settings.house) house.applyHouseSetting(key, value);

    EngineConfig engineConfig = settings.engine;
    engineConfig.store = where;
    auto engine = std::make_shared<Engine>(engineConfig, std::make_shared<Registry>());
    contract::installContract(*engine, settings.contract);
    std::string clockSetting = house.clockSetting();
    contract::applyClockSetting(engine->clock(), clockSetting);

    ServerConfig config;
    config.tls = settings.tls;
    // The demo's self-signed pair is used only when no certificate was configured.
    if (o.demo && !config.tls.enabled()) {
        const auto demo = tds::demoTlsSettings(o.dataDir);
        config.tls.certificateFile = demo.certificateFile;
        config.tls.keyFile = demo.keyFile;
    }
    config.listenAddress = o.listen;
    config.port = static_cast<std::uint16_t>(o.port);
    config.verbosity = o.verbosity;
    config.statementLogPath = o.statementLog;
    config.limits = settings.limits;
    Server server(config, engine);
    server.start();
    std::printf("zentavo-banca listening on %s port %u, database %s\n", o.listen.c_str(), server.port(),
                database.c_str());
    if (where.dialect == store::Dialect::Postgres) std::printf("store: %s\n", where.describe().c_str());
    if (config.tls.enabled())
        std::printf("TLS certificate %s%s\n", config.tls.certificateFile.c_str(),
                    config.tls.required ? " (every client must encrypt)" : "");
    std::fflush(stdout);

    std::unique_ptr<app::DirIpEndpoint> dirIp;
    if (o.httpPort) {
        const std::string advertised = o.listen == "0.0.0.0" || o.listen == "::" ? "127.0.0.1" : o.listen;
        dirIp = std::make_unique<app::DirIpEndpoint>(static_cast<std::uint16_t>(*o.httpPort), advertised);
        std::printf("DirIP.txt served on http://127.0.0.1:%d/DirIP.txt\n", *o.httpPort);
        std::fflush(stdout);
    }

    // SIGINT and SIGTERM are blocked here so sigtimedwait can receive them. It returns below zero
    // after each second with no signal, which runs the body once; the loop ends when either signal
    // arrives.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const timespec second{1, 0};
    std::string lastClockError;
    while (sigtimedwait(&signals, nullptr, &second) < 0) {
        // The house's clock command writes the setting; apply it when it changes.
        try {
            // clockSetting starts as the setting applied at start; a line is printed only when
            // followClockSetting reports a change and -v was given.
            if (contract::followClockSetting(house, engine->clock(), clockSetting) && o.verbosity > 0)
                std::printf("server clock: %s\n", clockSetting.empty() ? "machine" : clockSetting.c_str());
            lastClockError.clear();
        } catch (const std::exception& e) {
            // Said once, not every second, while the database stays unreadable.
            if (lastClockError != e.what())
                std::fprintf(stderr, "zentavo-banca: reading the clock setting: %s\n", e.what());
            // An error's text is kept, so it is printed again only when it differs; a successful
            // read clears it, so a later failure is reported again.
            lastClockError = e.what();
        }
    }
    // The DirIP endpoint stops first; its destructor waits for its clients. The main server stops
    // after it.
    dirIp.reset();
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const app::Options options = app::parseOptions(argc, argv);
        if (options.help) {
            app::printHelp();
            return 0;
        }
        if (options.version) {
            app::printVersion();
            return 0;
        }
        if (!options.command.empty()) {
            // House commands read only [server] database from the settings file and fall back to
            // the demo database name; serving loads the full settings.
            std::string database = contract::demo::kDatabase;
            if (!options.configPath.empty()) {
                const auto ini = app::readIni(options.configPath);
                if (auto s = ini.find("server"); s != ini.end() && s->second.contains("database"))
                    database = s->second.at("database");
            }
            return houseCommand(options, database);
        }
        return serve(options, app::loadSettings(options));
    } catch (const banca::StorageError& e) {
        std::fprintf(stderr, "zentavo-banca: %s\n", e.what());
    } catch (const banca::SqlError& e) {
        std::fprintf(stderr, "zentavo-banca: %s (error %d)\n", e.what(), e.number);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zentavo-banca: %s\n", e.what());
    }
    return 1;
}
