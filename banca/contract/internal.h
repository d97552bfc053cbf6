#pragma once
// Shared pieces of the contract: dates, parameters, catalog lookups and the ticket ledger.

#include "banca/contract/contract.h"
#include "banca/contract/sql.h"

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace banca::contract {

// ------------------------------------------------------------------ dates and times

std::string fechaAmd(const DateTime& t);          // yyyymmdd
std::string horaHhmm(const DateTime& t);          // HHMM
int horaNumero(const DateTime& t);                // HHMM as a number
std::string horaCompleta(const DateTime& t);      // HH:MM:SS
std::string sello(const DateTime& t);             // dd/mm/yyyy hh:mm:ss (payment, cancellation)
std::string selloIso(const DateTime& t);          // yyyy-mm-dd hh:mm:ss (ordered comparisons)
DateTime addSeconds(const DateTime& t, long long seconds);
std::optional<long> dayNumber(std::string_view amd); // days since 1970-01-01 of a yyyymmdd text
bool parseIso(std::string_view text, DateTime& out); // yyyy-mm-dd hh:mm:ss
std::string trim(std::string_view s);
std::string upper(std::string_view s);
bool sameText(std::string_view a, std::string_view b); // as the SQLSERVER collation compares

// ------------------------------------------------------------------ parameters

// The positional parameters of one procedure call, converted as SQL Server converts them.
class Args {
public:
    Args(std::string_view procedure, std::span<const Param> params, std::size_t expected);
    std::string text(std::size_t i) const;
    std::int64_t integer(std::size_t i) const;
    double number(std::size_t i) const;
private:
    const Value& at(std::size_t i) const;
    std::string procedure_;
    std::span<const Param> params_;
};

// ------------------------------------------------------------------ sessions

// Attributes a terminal session carries after the login procedure accepted it.
inline constexpr const char* kAttrUser = "usuario";
inline constexpr const char* kAttrAgency = "agencia";
inline constexpr const char* kAttrPendingSerial = "serial_por_registrar"; // machine to bind (verdict 0)
inline constexpr const char* kAttrPendingUser = "usuario_por_registrar";  // ... for this user code

// Refuses a terminal session that has not logged in, or names another user/agency.
// Admin sessions pass.
void requireLogin(CallContext& ctx);
void requireOwnUser(CallContext& ctx, std::string_view user);
void requireOwnAgency(CallContext& ctx, std::string_view userOrAgency);

// ------------------------------------------------------------------ catalog

struct Draw {
    int numl = 0;
    std::string cod;
    std::string descripcion;
    int producto = 0;
    int grupo = 0;      // product group
    int gra = 0;        // animal set
    int cierre = 0;     // HHMM
    double pago = 0;
    double cupo = 0;
};

std::optional<Draw> drawByNumber(store::Connection& db, int numl);
std::optional<Draw> drawByCode(store::Connection& db, std::string_view cod);
bool drawClosed(const Draw& d, const DateTime& now);
// The draw of each (draw number, play code) pair and the play's number as the draw's set spells
// it (see playCode), in the order given, with one statement per kRowsPerStatement pairs.
// holdDraws (PostgreSQL): the draws found stay locked (shared) until the transaction ends.
struct PlayLookup {
    std::optional<Draw> draw;
    std::optional<std::string> numero;
};
std::vector<PlayLookup> lookUpPlays(store::Connection& db, const std::vector<std::pair<int, std::string>>& wanted,
                                    bool holdDraws);

// Statements over several rows at once take at most this many rows each.
inline constexpr std::size_t kRowsPerStatement = 32;
// "(?, ?, ?), (?, ?, ?)": rows of `columns` placeholders for a VALUES list.
std::string placeholderRows(std::size_t rows, std::size_t columns);
constexpr int kTriplesSet = 3;
// The catalog index of an animal code in a set ("0"/"00" map as the terminal maps them).
int animalIndex(int set, std::string_view code);
// The animal's catalog name, or "" when the set has no such code.
std::string animalName(store::Connection& db, int set, std::string_view code);
// The canonical code of a play's number, or nullopt when the set has no such number.
std::optional<std::string> playCode(store::Connection& db, int set, std::string_view code);

// ------------------------------------------------------------------ ledger

// Who paid or cancelled: the session's user code and machine.
struct Operator {
    std::string usuario;
    std::string maquina;
};

// Changes of the daily totals (acumULADOS, per date, desk and product) made by one change of
// the plays, applied in the same transaction as the change itself: sold and prizes of the
// plays that stand (not cancelled) move by the given amounts.
class TotalsChanges {
public:
    void add(const std::string& fecha, const std::string& usuario, std::int64_t producto, double sold, double prizes);
    void apply(store::Connection& db) const;
private:
    void applyLocked(store::Connection& db) const;
    struct Change {
        double sold = 0;
        double prizes = 0;
    };
    std::map<std::tuple<std::string, std::string, std::int64_t>, Change> changes_;
};
// True while a play of the desk and product on that date is not cancelled.
bool playsStanding(store::Connection& db, const std::string& fecha, const std::string& usuario, std::int64_t producto);

// PostgreSQL: locks the rows of a desk's ticket until the transaction ends, so that two front
// ends never pay or cancel it at once (SQLite's write transaction holds the whole database).
void lockTicket(store::Connection& db, const std::string& usuario, std::int64_t ticket);

// Runs a rule's write transaction; on PostgreSQL one chosen as a deadlock or serialisation
// victim (1205) runs again from its start a few times, when it was the connection's own
// transaction (inside a session's transaction the whole of it is lost: the error goes back).
// The rules check what they are about to write, so a run again never writes twice.
template <class F> decltype(auto) retriedOnConflict(store::Connection& db, F&& work) {
    const bool retry = db.dialect() == store::Dialect::Postgres && !db.inTransaction();
    for (int attempt = 1;; ++attempt) {
        try {
            return work();
        } catch (const SqlError& e) {
            if (!retry || e.number != 1205 || attempt >= 5) throw;
        }
    }
}

enum class CancelOutcome { Cancelled, NotFound, AlreadyCancelled };
// Cancels a ticket of the user code: status 1, stamp, room given back, totals corrected.
// Refuses (SqlError) a paid ticket, a ticket of another day and one with a closed draw.
CancelOutcome cancelTicket(store::Connection& db, const DateTime& now, const Operator& op, const std::string& usuario,
                           std::int64_t ticket);

// A fresh ticket number of the agency (never repeated, never below a recorded one).
std::int64_t nextTicketNumber(store::Connection& db, const std::string& agency);

struct SalePlay {
    Draw draw;
    std::string numero;
    double monto = 0;
};
// Records an accepted ticket: plays with amount (sequence from 1), room consumed, daily totals.
void recordTicket(store::Connection& db, const DateTime& now, const std::string& usuario, std::int64_t ticket,
                  std::int64_t serial, const std::vector<SalePlay>& plays);

// Pays a ticket of the user code from the paying desk ("00"); refuses what cannot be paid.
void payTicket(store::Connection& db, const DateTime& now, const Operator& op, const std::string& usuario, std::int64_t ticket,
               const std::string& fecha, const std::string& payingDesk);

// Posts a draw's result; with closedAt, refuses it while the draw has not closed at that time.
PostedResult postDrawResult(store::Connection& db, const std::string& fecha, const std::string& loteria,
                            const std::vector<std::string>& codes, const DateTime* closedAt = nullptr);

Operator operatorOf(CallContext& ctx);

// ------------------------------------------------------------------ connection scope

// The scope the SQL function agencia_sesion() gives views and triggers: NULL for the house
// (its own connections and admin sessions), the agency of a desk whose login was fully
// accepted, and '' (no agency: nothing of any agency's data) for a terminals' session that has
// not got that far.
std::optional<std::string> sessionAgency(const SessionInfo& session);
// The same as the session value zentavo.agencia that agencia_sesion() reads on PostgreSQL:
// "" for the house, "=" and the agency, "-" for no agency.
std::string sessionAgencyValue(const std::optional<std::string>& agency);

// SQLite: the session each client connection belongs to, for agencia_sesion().
class SessionScopes {
public:
    void attach(sqlite3* db, const SessionInfo& session); // db belongs to session until cleared
    void clear(sqlite3* db);                               // db is the house's
    std::optional<std::string> agency(sqlite3* db) const;
private:
    mutable std::mutex mutex_;
    std::map<sqlite3*, const SessionInfo*> sessions_;
};

// Registers agencia_sesion() on a connection; without scopes it answers NULL.
void registerSessionAgency(sqlite3* db, const SessionScopes* scopes);

} // namespace banca::contract
