#pragma once
// The central database contract of the embedded server: the schema of the sales database
// and of the accounting database, the procedures and scalar functions the terminals call,
// the statement gate of the terminals' login, demo data and the house's admin operations.
//
//   auto engine = std::make_shared<banca::Engine>(config, std::make_shared<banca::Registry>());
//   banca::contract::installContract(*engine, settings);
//   banca::contract::createDemoDatabases(config.dataDir, engine->clock().now());

#include "banca/engine/engine.h"
#include "banca/engine/store.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace banca::contract {

// Values of the demo installation, in one place: `zentavo-banca --demo` and the terminal's
// `--demo` start an in-process server with them, and `--help` prints them.
namespace demo {
inline constexpr const char* kDatabase = "RULET";
inline constexpr const char* kTerminalLogin = "taquilla";
inline constexpr const char* kTerminalPassword = "Taquilla.2508";
inline constexpr const char* kAdminLogin = "banca";
inline constexpr const char* kAdminPassword = "Banca.2508";
inline constexpr const char* kAgency = "000101";
inline constexpr const char* kUser1 = "00010101";
inline constexpr const char* kPassword1 = "CLAVE01";
inline constexpr const char* kUser2 = "00010102";
inline constexpr const char* kPassword2 = "CLAVE02";
inline constexpr const char* kOtherAgency = "000202"; // a second agency, for the gate
inline constexpr const char* kOtherUser = "00020201";
inline constexpr const char* kOtherPassword = "CLAVE21";
inline constexpr const char* kMasterCode = "MZ";
inline constexpr const char* kDiskSerial1 = "00012345678";
} // namespace demo

inline constexpr const char* kAccountingDatabase = "CASTALUZ";

// The longest statement the terminals' login may send (bytes of text, blanks included): the
// terminal's own take a few KiB at most; a longer one is refused (229) before it is looked at.
inline constexpr std::size_t kMaxStatementBytes = 64 * 1024;

// Installation settings of the contract (the server's --config file).
struct ContractSettings {
    std::string masterCode;               // "" = no master code
    std::vector<std::string> masterUsers; // user codes that may log in with the master code
    int lockoutAttempts = 5;              // wrong passwords ...
    int lockoutWindowMinutes = 15;        // ... within this many minutes ...
    int lockoutMinutes = 15;              // ... lock the user code for this long
    // A desk login whose password was verified is remembered in memory this long, so that its
    // reconnections skip the password hash (0: never remembered).
    std::chrono::seconds verifiedLoginLifetime{600};
    std::string salesDatabase = demo::kDatabase; // whose daily totals the accounting database reads
};

ContractSettings demoSettings();

// Registers procedures, scalar functions and the statement gate with the engine's registry.
// Call before the server starts.
void installContract(Engine& engine, const ContractSettings& settings);
// The same with the registry and the clock the scalar functions read.
void installContract(Registry& registry, Clock& clock, const ContractSettings& settings);

// Creates the tables of a sales database (idempotent) on a connection of either store.
void createSalesSchema(store::Connection& db);
// The same for the accounting database.
void createAccountingSchema(store::Connection& db);

// Creates the tables of a sales database (idempotent) in the file at path.
void createSalesDatabase(const std::string& path);
// Creates the tables of the accounting database (idempotent).
void createAccountingDatabase(const std::string& path);

// What copyDatabases copied: a table of a database and its rows.
struct CopiedTable {
    std::string database;
    std::string table;
    std::int64_t rows = 0;
};

// Copies every database file (<NAME>.sqlite) of dataDir, every row of every table, into the
// store `to` (the accounting database's file as the accounting database, any other as a sales
// database), creating the schema there first. A database is copied in one transaction from one
// consistent moment of its file; the target's tables must be empty (the house parameters' row
// is replaced), else nothing is written there. Throws with a message for the operator.
std::vector<CopiedTable> copyDatabases(const std::string& dataDir, const store::StoreLocation& to);

// Creates the demo databases in dataDir (<dataDir>/RULET.sqlite and CASTALUZ.sqlite) unless
// they exist; returns false when they were already there (a second start reuses them).
bool createDemoDatabases(const std::string& dataDir, const DateTime& today);

// One play written as it stands, for states the business rules never produce.
struct PlayRow {
    std::string fecha;          // yyyymmdd
    std::string hora = "1000";  // HHMM
    std::string usuario;        // 8-character user code
    std::int64_t ticket = 0;
    std::int64_t serial = 1;
    std::string loteria;        // the draw's short code
    std::string numero;
    std::string signo;
    double monto = 0;
    double premio = 0;
    int status = 0;
    int secuencia = 1;
    std::string fechaHoraPago;
};

// What a posted result holds: the draw and, for each code given, the code as stored with its
// animal's name (a triple is its own name).
struct PostedResult {
    std::string fecha;
    std::string loteria;
    std::string descripcion;
    std::vector<std::pair<std::string, std::string>> codes;
};

// The error of a result posted before its draw has closed at the server clock.
inline constexpr int kResultBeforeClosing = 50015;

// The house's operations (admin subcommands, tests, demo). Each opens its own connection to
// the sales database file and works in a write transaction, so it is safe while a server runs.
class Admin {
public:
    explicit Admin(const std::string& salesDatabasePath);
    // The sales database on a connection of either store (store::open(where, salesDatabase)).
    explicit Admin(std::unique_ptr<store::Connection> sales);
    ~Admin();
    Admin(const Admin&) = delete;
    Admin& operator=(const Admin&) = delete;

    // Posts a draw's result: one code (animal code or triple), two for draws with a sign.
    // Fills ANIMALESGANADORES, prizes the winning plays and updates the daily totals.
    // Returns what was posted.
    PostedResult postResult(const std::string& fecha, const std::string& loteria,
                            const std::vector<std::string>& codes);
    // The same, refused (kResultBeforeClosing) while the draw has not closed at `now`, the
    // server clock: a day still to come, or that day before the draw's closing time.
    PostedResult postClosedResult(const std::string& fecha, const std::string& loteria,
                                  const std::vector<std::string>& codes, const DateTime& now);
    // A bank message to one agency, or to every agency when agency is "".
    std::int64_t sendMessage(const std::string& text, const std::string& agency, const DateTime& now);
    void setStopFlag(bool stop);
    void setVendorStatus(const std::string& agency, int status); // 1 normal, 2 suspended, 3 inactive
    void setVendorDeactivated(const std::string& agency, bool deactivated);
    void resetMachineBinding(const std::string& user);
    void setUserPassword(const std::string& user, const std::string& password);
    // The server clock kept in the database: "" machine time, "fixed yyyy-mm-dd hh:mm:ss",
    // "offset <seconds>". A running server applies it within a second.
    void setClockSetting(const std::string& setting);
    std::string clockSetting();
    // A house setting of the settings file: expiry_days, cancel_minutes, version,
    // payout.<product> (prize multiplier), room.<product> (room per number, draw and day).
    void applyHouseSetting(const std::string& key, const std::string& value);
    // Tickets of a day (one row per ticket), optionally of one agency.
    ResultSet listTickets(const std::string& fecha, const std::string& agency);

    // Test API: rows written as given (no rules applied) and plain statements.
    void writePlay(const PlayRow& play);
    void execute(const std::string& sql);
    ResultSet select(const std::string& sql);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Applies a stored clock setting to a clock ("" = machine time). Throws on a malformed one.
void applyClockSetting(Clock& clock, const std::string& setting);

// Follows the setting the house's clock command stores while a server runs: when the stored
// setting differs from `applied`, applies it to the clock, keeps it in `applied` and returns
// true. Throws when the setting cannot be read or applied (`applied` then stays).
bool followClockSetting(Admin& house, Clock& clock, std::string& applied);

} // namespace banca::contract
