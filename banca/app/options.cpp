/*
 * Turns the command line and the INI settings file into the options and settings the program runs
 * with. parseOptions reads flags until the first plain word, after which every word belongs to the
 * command. readIni parses the file into sections of key and value text. loadSettings starts from
 * the demo values when --demo is given, then lets the file override them and checks the numbers
 * against their ranges. chosenStore picks the store from --store or the file's [server] store. A
 * malformed line, an out-of-range number or a missing login throws std::runtime_error, which names
 * the option or the file.
 */
#include "options.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace banca::app {
namespace {

// Lowers ASCII letters one byte at a time; the cast to unsigned char keeps tolower defined for
// bytes above 127.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Trims spaces, tabs and carriage returns at both ends, so "  a b \r" gives "a b" and text of only
// those characters gives "".
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The whole value must be the number and lie within [low, high]: with low 0 and high 65535, "12x"
// stops at 2 of 3 characters and is refused, and "70000" is refused by the range. stoi's own
// exceptions land in the same message.
int number(const std::string& option, const std::string& value, int low, int high) {
    try {
        std::size_t used = 0;
        const int n = std::stoi(value, &used);
        if (used == value.size() && n >= low && n <= high) return n;
    } catch (const std::exception&) {
    }
    throw std::runtime_error(option + ": expected a number from " + std::to_string(low) + " to " + std::to_string(high));
}

// Case-insensitive, so "Yes", "ON" and "1" are true; any other word throws.
bool yesNo(const std::string& option, const std::string& value) {
    const std::string v = lower(value);
    if (v == "yes" || v == "true" || v == "on" || v == "1") return true;
    if (v == "no" || v == "false" || v == "off" || v == "0") return false;
    throw std::runtime_error(option + ": expected yes or no");
}

// Splits on commas and trims each item, dropping empty ones: "a, ,b," gives {"a", "b"}.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!trimmed(item).empty()) out.push_back(trimmed(item));
    return out;
}

// [limits]: caps and times that keep misbehaving clients from stopping the server.
void readLimits(const std::string& path, const Ini& ini, ServerLimits& l) {
    // Gives nothing when the section or the key is missing, so the default in l stays.
    auto value = [&](const char* section, const char* key) -> std::optional<std::string> {
        const auto sec = ini.find(section);
        if (sec == ini.end()) return std::nullopt;
        const auto it = sec->second.find(key);
        if (it == sec->second.end()) return std::nullopt;
        return it->second;
    };
    // The error names the file and the key, such as "banca.ini: limits.login_seconds".
    auto integer = [&](const char* key, int low, int high) -> std::optional<int> {
        const auto v = value("limits", key);
        if (!v) return std::nullopt;
        return number(path + ": limits." + key, *v, low, high);
    };
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // Each key is optional and only overrides its default when present and in range.
    if (auto n = integer("connections", 1, 100000)) l.connections = static_cast<std::size_t>(*n);
    if (auto n = integer("connections_per_address", 1, 100000)) l.connectionsPerAddress = static_cast<std::size_t>(*n);
    if (auto n = integer("login_seconds", 1, 3600)) l.loginTime = seconds(*n);
    // Unlike the other time limits, this one accepts 0.
    if (auto n = integer("idle_transaction_seconds", 0, 3600)) l.idleTransaction = seconds(*n);
    if (auto n = integer("send_seconds", 1, 3600)) l.sendTime = seconds(*n);
    if (auto n = integer("login_attempts", 1, 1000)) l.loginAttempts = *n;
    if (auto n = integer("login_name_attempts", 1, 100000)) l.loginNameAttempts = *n;
    // Minutes are turned into seconds: 15 gives 900 s. The 60LL keeps the product in long long.
    if (auto n = integer("login_window_minutes", 1, 1440)) l.loginWindow = seconds(60LL * *n);
    if (auto n = integer("login_lockout_minutes", 1, 10080)) l.loginLockout = seconds(60LL * *n);
    // This setting is read from [logins], not [limits].
    if (auto v = value("logins", "admin_loopback_only")) l.adminLoopbackOnly = yesNo(path + ": logins.admin_loopback_only", *v);
}

} // namespace

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // value() takes the next argument and advances i, so the flag's value is not parsed again
        // as an option; a flag in last place with no value throws.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + ": missing value");
            return argv[++i];
        };
        // Once a command word is seen, every later argument is taken as it is, even one starting
        // with "-", so "result ... --force" reaches the command.
        if (!o.command.empty()) o.command.push_back(a);
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--version") o.version = true;
        else if (a == "--listen") o.listen = value();
        else if (a == "--port") o.port = number(a, value(), 0, 65535);
        else if (a == "--data") o.dataDir = value();
        else if (a == "--store") o.store = value();
        else if (a == "--demo") o.demo = true;
        else if (a == "--config") o.configPath = value();
        else if (a == "-v" || a == "--verbose") ++o.verbosity;
        else if (a == "--statement-log") o.statementLog = value();
        else if (a == "--http-port") o.httpPort = number(a, value(), 1, 65535);
        else if (a.starts_with("-")) throw std::runtime_error("unknown option " + a + " (see --help)");
        else o.command.push_back(a);
    }
    return o;
}

// Any read or parse failure throws. Lines before the first section go into the "" section. Section
// names and keys are lowered and values keep their case. A repeated key keeps its last value.
Ini readIni(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the settings file " + path);
    struct stat st {};
    // Any group or other permission bit triggers the warning; it is only a warning, and reading
    // continues.
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        std::fprintf(stderr, "zentavo-banca: warning: %s holds passwords and is readable by others (chmod 600)\n",
                     path.c_str());
    Ini ini;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // A line that starts with '[' but does not end with ']' is not a section header and must
        // be a key = value line.
        if (line.front() == '[' && line.back() == ']') {
            section = lower(trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) throw std::runtime_error(path + ": not a key = value line: " + line);
        // Only the first '=' splits the line, so a value may itself contain '='.
        ini[section][lower(trimmed(line.substr(0, eq)))] = trimmed(line.substr(eq + 1));
    }
    return ini;
}

// The demo values are set first so the file can override any of them.
Settings loadSettings(const Options& options) {
    Settings s;
    s.engine.dataDir = options.dataDir;
    if (options.demo) {
        s.engine.terminalLogin = contract::demo::kTerminalLogin;
        s.engine.terminalPassword = contract::demo::kTerminalPassword;
        s.engine.adminLogin = contract::demo::kAdminLogin;
        s.engine.adminPassword = contract::demo::kAdminPassword;
        s.contract = contract::demoSettings();
    }
    if (options.configPath.empty()) {
        // Without a settings file, only --demo supplies the logins.
        if (!options.demo) throw std::runtime_error("without --demo, --config FILE must give the logins (see --help)");
        return s;
    }
    const Ini ini = readIni(options.configPath);
    auto get = [&](const std::string& section, const std::string& key, std::string& target) {
        const auto sec = ini.find(section);
        if (sec == ini.end()) return;
        const auto it = sec->second.find(key);
        if (it != sec->second.end()) target = it->second;
    };
    get("logins", "terminal_user", s.engine.terminalLogin);
    get("logins", "terminal_password", s.engine.terminalPassword);
    get("logins", "admin_user", s.engine.adminLogin);
    get("logins", "admin_password", s.engine.adminPassword);
    get("master", "code", s.contract.masterCode);
    std::string users;
    get("master", "users", users);
    // The list replaces the default only when the key is given and not empty.
    if (!users.empty()) s.contract.masterUsers = split(users);
    std::string n;
    get("lockout", "attempts", n);
    if (!n.empty()) s.contract.lockoutAttempts = number("lockout.attempts", n, 1, 100);
    n.clear();
    get("lockout", "window_minutes", n);
    if (!n.empty()) s.contract.lockoutWindowMinutes = number("lockout.window_minutes", n, 1, 1440);
    n.clear();
    get("lockout", "minutes", n);
    if (!n.empty()) s.contract.lockoutMinutes = number("lockout.minutes", n, 1, 10080);
    n.clear();
    get("lockout", "remember_minutes", n);
    // 0 is allowed here, unlike the other lockout times.
    if (!n.empty())
        s.contract.verifiedLoginLifetime = std::chrono::minutes(number("lockout.remember_minutes", n, 0, 1440));
    get("server", "database", s.contract.salesDatabase);
    readLimits(options.configPath, ini, s.limits);
    // Certificate and key paths are relative to the settings file's folder.
    const auto besideSettings = [&](const std::string& path) {
        if (path.empty()) return path;
        return (std::filesystem::path(options.configPath).parent_path() / path).lexically_normal().string();
    };
    get("tls", "certificate", s.tls.certificateFile);
    get("tls", "key", s.tls.keyFile);
    s.tls.certificateFile = besideSettings(s.tls.certificateFile);
    s.tls.keyFile = besideSettings(s.tls.keyFile);
    // Exactly one of certificate and key is refused; neither or both pass.
    if (s.tls.certificateFile.empty() != s.tls.keyFile.empty())
        throw std::runtime_error(options.configPath + ": [tls] needs both certificate and key");
    n.clear();
    get("tls", "required", n);
    if (!n.empty()) s.tls.required = yesNo("tls.required", n);
    n.clear();
    get("tls", "allow_clear_text", n);
    if (!n.empty()) s.tls.allowClearText = yesNo("tls.allow_clear_text", n);
    // The whole [house] section is kept as key and value text for the house connection.
    if (const auto house = ini.find("house"); house != ini.end()) s.house = house->second;
    // This runs after every override, so an empty value in the file fails here even in demo mode.
    for (const auto* v : {&s.engine.terminalLogin, &s.engine.terminalPassword, &s.engine.adminLogin,
                          &s.engine.adminPassword})
        if (v->empty()) throw std::runtime_error(options.configPath + ": [logins] needs terminal_user, terminal_password, "
                                                                      "admin_user and admin_password");
    return s;
}

std::string chosenStore(const Options& options) {
    // --store wins. Without a settings file the result may be empty. Otherwise the file is read
    // again for [server] store.
    if (!options.store.empty() || options.configPath.empty()) return options.store;
    const Ini ini = readIni(options.configPath);
    if (const auto s = ini.find("server"); s != ini.end())
        if (const auto it = s->second.find("store"); it != s->second.end()) return it->second;
    return {};
}

void printHelp() {
    using namespace contract::demo;
    // The %s slots are filled in order by the arguments below: the demo database name twice, then
    // the logins, the desk users and the master code.
    std::printf(R"(zentavo-banca: the embedded central server (SQL Server's protocol over SQLite or PostgreSQL)

Serve:
  zentavo-banca [options]
    --listen ADDR         address to listen on (default 127.0.0.1; beyond it clients must use TLS, see [tls])
    --port N              TCP port (default 1433; 0 = any free port, printed)
    --data DIR            folder of the database files (default ./banca-data)
    --store STORE         sqlite (the files of --data, the default) or a PostgreSQL connection string
                          (postgresql://...; also [server] store) whose databases init has made
    --demo                create or reuse the demo database %s and a self-signed TLS pair in DIR
    --config FILE         settings: [logins] [master] [lockout] [limits] [house] [server] [tls] (see README)
    -v, --verbose         more log lines (repeat for more)
    --statement-log FILE  every batch and procedure call received, one line each
    --http-port N         also serve DirIP.txt (the server address) over HTTP on 127.0.0.1:N
    -h, --help            this text
    --version             the program's name and version

House commands (on the store: --data's files, or --store / [server] store; safe while the server runs):
  zentavo-banca [--data DIR] [--demo] init [--store STORE]     create the sales and accounting databases
                                                              (or bring their tables up to date; --demo:
                                                              with the demo data)
  zentavo-banca copy [--from DIR] --to STORE                   copy every database file of DIR into PostgreSQL
  zentavo-banca [--data DIR] result YYYYMMDD DRAW CODE [SIGN] [--force]
                                              post a draw's result once it has closed at the
                                              server clock (--force: before that too)
  zentavo-banca [--data DIR] message [--agency A] TEXT          a bank message (TEXT "..*****..." stops terminals)
  zentavo-banca [--data DIR] stop on|off                        the stop flag of every terminal
  zentavo-banca [--data DIR] vendor AGENCY normal|suspended|inactive|deactivate|activate
  zentavo-banca [--data DIR] clock machine|fixed "YYYY-MM-DD HH:MM:SS"|offset SECONDS
  zentavo-banca [--data DIR] unbind USER                        forget a user's machine binding
  zentavo-banca [--data DIR] password USER PASSWORD             set a desk user's password
  zentavo-banca [--data DIR] tickets YYYYMMDD [AGENCY]          list a day's tickets
  zentavo-banca [--data DIR] check                              full integrity check of every database file
  zentavo-banca [--data DIR] backup DEST                        copy every database file into the new folder DEST
                                              (check and backup: SQLite files; PostgreSQL: pg_dump)

Demo values (--demo):
  database %s; terminals' login %s / %s; admin login %s / %s
  desk users %s / %s and %s / %s; master code %s (user %s only)
)",
                kDatabase, kDatabase, kTerminalLogin, kTerminalPassword, kAdminLogin, kAdminPassword, kUser1, kPassword1,
                kUser2, kPassword2, kMasterCode, kUser1);
}

void printVersion() {
    // The version text comes from the ZENTAVO_BANCA_VERSION macro.
    std::printf("zentavo-banca %s\n", ZENTAVO_BANCA_VERSION);
}

} // namespace banca::app
