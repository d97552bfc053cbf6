#pragma once
// Command line and settings file of zentavo-banca.
#include "banca/contract/contract.h"
#include "banca/server.h"
#include "banca/tds/tls.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace banca::app {

struct Options {
    std::string listen = "127.0.0.1";
    int port = 1433;
    std::string dataDir = "banca-data";
    std::string store;                // --store: "" = the setting [server] store, else the SQLite files
    bool demo = false;
    std::string configPath;
    int verbosity = 1;
    std::string statementLog;
    std::optional<int> httpPort;
    bool help = false;
    bool version = false;
    std::vector<std::string> command; // an admin subcommand and its arguments, or empty: serve
};

// Throws std::runtime_error with a message for the user.
Options parseOptions(int argc, char** argv);

// The settings file: INI sections and keys, lower-cased names.
using Ini = std::map<std::string, std::map<std::string, std::string>>;
Ini readIni(const std::string& path);

struct Settings {
    EngineConfig engine;
    contract::ContractSettings contract;
    std::map<std::string, std::string> house; // [house] keys applied to the sales database at start
    ServerLimits limits;                       // [limits], and [logins] admin_loopback_only
    tds::TlsSettings tls;                      // [tls]; the demo makes its own pair when none is set
};
// Demo values unless the file says otherwise; without --demo the file must name the logins.
Settings loadSettings(const Options& options);

// Where the databases live: --store, else the settings file's [server] store, else "" (the
// SQLite files of the data folder).
std::string chosenStore(const Options& options);

void printHelp();
void printVersion();

} // namespace banca::app
