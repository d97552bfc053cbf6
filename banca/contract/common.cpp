/*
 * Shared helpers of the contract procedures: civil-date arithmetic and the text forms of dates and
 * times, conversion of procedure parameters with SQL Server's error numbers, checks that a call
 * belongs to the session's user or agency, and lookups of draws and animal codes. The ledger part
 * keeps acumULADOS in step with the plays. Callers gather per-key changes in a TotalsChanges and
 * call apply inside their own transaction, which takes a row-locking path on PostgreSQL. Ticket
 * cancellation and result posting each run as one transaction through retriedOnConflict, so a
 * conflict repeats the whole attempt, and both pass their figures through TotalsChanges before
 * committing.
 */
#include "banca/contract/internal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace banca::contract {
namespace {

// Zero-pads to at least two digits, so 7 gives "07" and 123 stays "123".
std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long daysFromCivil(int y, int m, int d) {
    // Counts years from March so that February, with its leap day, is the last month of the year.
    // January and February belong to the previous year: 1970-01-01 is taken as month 10 of 1969.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Tracing 1970-01-01: era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 =
    // 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(long z, int& y, int& m, int& d) {
    // The inverse of daysFromCivil. The shift by 719468 moves day 0 to 0000-03-01, so the era and
    // March-based day of year come out whole, and day 0 gives back 1970-01-01.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Rounds to cents, half away from zero, as std::round does: 12.3456 becomes 1234.56, then 1235,
// then 12.35.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

std::string formatNumber(double v) {
    // Whole values below 1e15 print as integers, so 5.0 gives "5". Others print with ten
    // significant digits, so 2.5 gives "2.5".
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char b[64];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}

} // namespace

// ------------------------------------------------------------------ dates and times

std::string fechaAmd(const DateTime& t) { return std::to_string(t.year) + two(t.month) + two(t.day); }
std::string horaHhmm(const DateTime& t) { return two(t.hour) + two(t.minute); }
// The same HHMM number that closingTime makes of a draw's closing time: 18:05 gives 1805, so
// drawClosed compares the two as plain integers.
int horaNumero(const DateTime& t) { return t.hour * 100 + t.minute; }
std::string horaCompleta(const DateTime& t) { return two(t.hour) + ":" + two(t.minute) + ":" + two(t.second); }
// Prints as dd/mm/yyyy hh:mm:ss, for example 05/03/2024 18:05:09.
std::string sello(const DateTime& t) {
    return two(t.day) + "/" + two(t.month) + "/" + std::to_string(t.year) + " " + horaCompleta(t);
}
std::string selloIso(const DateTime& t) {
    return std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + " " + horaCompleta(t);
}

DateTime addSeconds(const DateTime& t, long long seconds) {
    long long total = (daysFromCivil(t.year, t.month, t.day) * 86400LL) + t.hour * 3600LL + t.minute * 60LL + t.second +
                      seconds;
    // Floor division keeps the time of day non-negative before the epoch. One day's start minus 20
    // seconds gives a total of -10, so days becomes -1 and the rest is 86390, which reads
    // 1969-12-31 23:59:50.
    const long days = static_cast<long>(std::floor(static_cast<double>(total) / 86400.0));
    long long rest = total - days * 86400LL;
    DateTime r = t;
    civilFromDays(days, r.year, r.month, r.day);
    r.hour = static_cast<int>(rest / 3600);
    r.minute = static_cast<int>(rest / 60 % 60);
    r.second = static_cast<int>(rest % 60);
    return r;
}

// Accepts exactly eight ASCII digits as yyyymmdd, with month 1 to 12 and day 1 to 31, and returns
// the days since 1970-01-01. "19700102" gives 1, and "2024-3-1" gives nullopt.
std::optional<long> dayNumber(std::string_view amd) {
    if (amd.size() != 8 || !std::all_of(amd.begin(), amd.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const int y = std::stoi(std::string(amd.substr(0, 4)));
    const int m = std::stoi(std::string(amd.substr(4, 2)));
    const int d = std::stoi(std::string(amd.substr(6, 2)));
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    return daysFromCivil(y, m, d);
}

bool parseIso(std::string_view text, DateTime& out) {
    DateTime t;
    const std::string s(text);
    // All six fields must be read, so a date without a time, such as "2024-03-05", is refused and
    // out is left unchanged.
    if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second) != 6)
        return false;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    out = t;
    return true;
}

// Only spaces are stripped; other whitespace stays. An all-space or empty input gives "".
std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Compares as a padded, case-insensitive text would: trailing spaces and letter case are ignored,
// so "ab  " equals "AB". Leading spaces still count.
bool sameText(std::string_view a, std::string_view b) {
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    return upper(a) == upper(b);
}

// ------------------------------------------------------------------ parameters

Args::Args(std::string_view procedure, std::span<const Param> params, std::size_t expected)
    : procedure_(procedure), params_(params) {
    // Checks the count at construction, so no procedure reads a missing parameter. With three
    // expected and two supplied, the message names '@p3'.
    if (params.size() > expected)
        throw SqlError(8144, "Procedure or function " + procedure_ + " has too many arguments specified.");
    if (params.size() < expected)
        throw SqlError(201, "Procedure or function '" + procedure_ + "' expects parameter '@p" +
                                std::to_string(params.size() + 1) + "', which was not supplied.");
}

const Value& Args::at(std::size_t i) const {
    // Parameters are numbered from 1, so at(1) reads params_[0]. A NULL value of any type is
    // rejected here, before any conversion.
    const Value& v = params_[i - 1].value;
    if (isNull(v))
        throw SqlError(50000, "Procedure " + procedure_ + ": parameter " + std::to_string(i) + " must not be NULL.");
    return v;
}

std::string Args::text(std::size_t i) const {
    const Value& v = at(i);
    // Strings come back untrimmed, integers in decimal, and doubles through formatNumber. A
    // DateTime becomes its yyyymmdd date, and its time is dropped.
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (auto d = std::get_if<double>(&v)) return formatNumber(*d);
    const auto& t = std::get<DateTime>(v);
    return fechaAmd(t);
}

std::int64_t Args::integer(std::size_t i) const {
    const Value& v = at(i);
    if (auto n = std::get_if<std::int64_t>(&v)) return *n;
    // A double is truncated toward zero, so 3.9 gives 3 and -3.9 gives -3.
    if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    if (auto s = std::get_if<std::string>(&v)) {
        const std::string t = trim(*s);
        std::int64_t r = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
        // The trimmed text must parse completely: " 42 " gives 42, while "42x", "4.2" and an
        // all-space string raise error 245.
        if (ec == std::errc{} && end == t.data() + t.size() && !t.empty()) return r;
        throw SqlError(245, "Conversion failed when converting the nvarchar value '" + *s + "' to data type int.");
    }
    throw SqlError(206, "Operand type clash: datetime is incompatible with int");
}

double Args::number(std::size_t i) const {
    const Value& v = at(i);
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
    if (auto s = std::get_if<std::string>(&v)) {
        const std::string t = trim(*s);
        double r = 0;
        // The whole trimmed text must parse as a double, so "1e3" gives 1000 while "1,5" raises
        // error 8114.
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
        if (ec == std::errc{} && end == t.data() + t.size() && !t.empty()) return r;
        throw SqlError(8114, "Error converting data type nvarchar to float.");
    }
    throw SqlError(206, "Operand type clash: datetime is incompatible with float");
}

// ------------------------------------------------------------------ sessions

void requireLogin(CallContext& ctx) {
    const auto& s = ctx.session();
    // Admin sessions pass every session check without having logged in as a terminal user.
    if (s.admin) return;
    if (!s.attributes.contains(kAttrUser))
        throw SqlError(229, "The terminal has not logged in: call RULET_CONTROL_LOGIN_TAQUILLA_250801 first.", 14);
}

void requireOwnUser(CallContext& ctx, std::string_view user) {
    requireLogin(ctx);
    const auto& s = ctx.session();
    // The user attribute exists here because requireLogin has passed for a non-admin session. The
    // comparison ignores case and trailing spaces.
    if (!s.admin && !sameText(s.attributes.at(kAttrUser), user))
        throw SqlError(229, "User code " + trim(user) + " is not the user of this session.", 14);
}

void requireOwnAgency(CallContext& ctx, std::string_view userOrAgency) {
    requireLogin(ctx);
    const auto& s = ctx.session();
    if (s.admin) return;
    // The agency is the first six characters of the trimmed code, so a user code and its agency
    // code pass alike: "  AB1234XY" gives "AB1234". A non-admin session must carry the agency
    // attribute, or at() throws.
    const std::string agency = trim(userOrAgency).substr(0, 6);
    if (!sameText(s.attributes.at(kAttrAgency), agency))
        throw SqlError(229, "Agency " + agency + " is not the agency of this session.", 14);
}

Operator operatorOf(CallContext& ctx) {
    auto& s = ctx.session();
    const auto user = s.attributes.find(kAttrUser);
    // The operator is the terminal user when one has logged in, else the session's login name,
    // together with the client's host name.
    return {user != s.attributes.end() ? user->second : s.login, s.hostName};
}

// ------------------------------------------------------------------ catalog

namespace {
// The order of these nine columns is the order drawAt reads by index 0 to 8, and lookUpPlays
// appends its own columns 9 and 10 after them.
constexpr const char* kDrawColumns = "l.numl, l.cod, l.des, l.producto, p.grupo, l.gra, l.lim, p.pago, p.cupo";
const std::string kDrawSelect =
    std::string("SELECT ") + kDrawColumns + " FROM loterias l JOIN productos p ON p.codigo = l.producto ";

// The closing time HH:MM as the number HHMM (the digits before anything else, as a cast reads them).
int closingTime(const std::string& lim) {
    std::string digits;
    for (char c : lim)
        if (c != ':') digits += c;
    int value = 0;
    const std::string t = trim(digits);
    // from_chars stops at the first non-digit and leaves value at 0 when there is none: "18:30"
    // gives 1830, "7:05" gives 705, and an empty time gives 0.
    std::from_chars(t.data(), t.data() + t.size(), value);
    return value;
}

// The draw of the current row (kDrawColumns first).
Draw drawAt(const Stmt& s) {
    return Draw{static_cast<int>(s.integer(0)), s.text(1), s.text(2), static_cast<int>(s.integer(3)),
                static_cast<int>(s.integer(4)), static_cast<int>(s.integer(5)), closingTime(s.text(6)),
                s.number(7), s.number(8)};
}

std::optional<Draw> readDraw(Stmt& s) {
    if (!s.step()) return std::nullopt;
    return drawAt(s);
}

// A triple's number: one to three digits, as typed.
std::optional<std::string> tripleCode(const std::string& t) {
    // A triple's number is kept exactly as typed, so "007" stays "007". An empty text, a text of
    // four or more characters or any non-digit gives nullopt.
    const bool digits = !t.empty() && t.size() <= 3 &&
                        std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    return digits ? std::optional(t) : std::nullopt;
}
} // namespace

std::string placeholderRows(std::size_t rows, std::size_t columns) {
    std::string row = "(";
    // For example, two rows of three columns give "(?, ?, ?), (?, ?, ?)".
    for (std::size_t c = 0; c < columns; ++c) row += c ? ", ?" : "?";
    row += ")";
    std::string out;
    for (std::size_t r = 0; r < rows; ++r) out += (r ? ", " : "") + row;
    return out;
}

// One statement for many plays: the pairs as a VALUES list joined to the draws, the number
// found by the same seek of animales_codigo that playCode makes.
std::vector<PlayLookup> lookUpPlays(store::Connection& db, const std::vector<std::pair<int, std::string>>& wanted,
                                    bool holdDraws) {
    std::vector<PlayLookup> found(wanted.size());
    // Works in chunks of at most kRowsPerStatement pairs. Each VALUES row carries the pair's
    // index, its draw number and its trimmed code, so results can be put back in the caller's
    // order.
    for (std::size_t first = 0; first < wanted.size(); first += kRowsPerStatement) {
        const std::size_t n = std::min(kRowsPerStatement, wanted.size() - first);
        Stmt s(db, std::string("SELECT ") + kDrawColumns + ", (SELECT a.codigo FROM animales a WHERE a.grupo = l.gra AND a.codigo = "
                   "v.column3 LIMIT 1), v.column1 FROM (VALUES " +
                       placeholderRows(n, 3) +
                       ") AS v JOIN loterias l ON l.numl = v.column2 JOIN productos p ON p.codigo = l.producto" +
                       (holdDraws ? " FOR SHARE OF l" : ""));
        for (std::size_t i = 0; i < n; ++i) {
            const int column = static_cast<int>(3 * i);
            // Placeholders are three per row starting at 1, so the pair at index i of the chunk
            // binds 3i+1 to 3i+3.
            s.bind(column + 1, static_cast<std::int64_t>(first + i));
            s.bind(column + 2, wanted[first + i].first);
            s.bind(column + 3, trim(wanted[first + i].second));
        }
        while (s.step()) {
            const auto i = static_cast<std::size_t>(s.integer(10));
            // The first result for an index wins. A pair whose draw number matches no draw keeps
            // an empty draw and numero.
            if (i >= wanted.size() || found[i].draw) continue;
            found[i].draw = drawAt(s);
            // For triples the number comes from the typed text and not from animales. For other
            // sets it is the animal code found by the subquery, or it stays empty when the set has
            // no such code.
            if (found[i].draw->gra == kTriplesSet) found[i].numero = tripleCode(trim(wanted[i].second));
            else if (!s.isNull(9)) found[i].numero = s.text(9);
        }
    }
    return found;
}

std::optional<Draw> drawByNumber(store::Connection& db, int numl) {
    Stmt s(db, std::string(kDrawSelect) + "WHERE l.numl = ?");
    s.bind(1, numl);
    return readDraw(s);
}

std::optional<Draw> drawByCode(store::Connection& db, std::string_view cod) {
    Stmt s(db, std::string(kDrawSelect) + "WHERE l.cod = ?");
    s.bind(1, cod);
    return readDraw(s);
}

// A draw counts as closed from the closing minute on: a closing time of 1830 is closed at 18:30
// and open at 18:29.
bool drawClosed(const Draw& d, const DateTime& now) { return horaNumero(now) >= d.cierre; }

int animalIndex(int set, std::string_view code) {
    const std::string t = trim(code);
    // "0" and "00" are separate codes, and each gets a fixed index per set from this switch; any
    // other set gives 0 for both.
    if (t == "0" || t == "00") {
        const bool single = t == "0";
        switch (set) {
        case 1:
        case 5: return single ? 37 : 38;
        case 2: return single ? 73 : 74;
        case 4: return single ? 51 : 52;
        default: return 0;
        }
    }
    // Any other code gives the value of its leading digits: "12" gives 12, and a code without
    // leading digits gives 0.
    int value = 0;
    std::from_chars(t.data(), t.data() + t.size(), value);
    return value;
}

std::string animalName(store::Connection& db, int set, std::string_view code) {
    return scalarText(db, "", "SELECT nombre FROM animales WHERE grupo = ? AND codigo = ?", set, trim(code));
}

std::optional<std::string> playCode(store::Connection& db, int set, std::string_view code) {
    const std::string t = trim(code);
    // Triples need no lookup. Other sets must have the trimmed code in animales, and the code
    // comes back spelled as the table stores it.
    if (set == kTriplesSet) return tripleCode(t);
    Stmt s(db, "SELECT codigo FROM animales WHERE grupo = ? AND codigo = ?");
    s.bindAll(set, t);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

// ------------------------------------------------------------------ ledger

void TotalsChanges::add(const std::string& fecha, const std::string& usuario, std::int64_t producto, double sold,
                        double prizes) {
    // Changes with the same date, user and product add up into one entry, so apply rewrites each
    // row once.
    auto& c = changes_[{fecha, usuario, producto}];
    c.sold += sold;
    c.prizes += prizes;
}

namespace {
// A row of acumULADOS rewritten from its running figures: commission and participation follow
// from the new sold and prizes as they always did.
struct Figures {
    double sold, commission, prizes, participation;
};
Figures figures(double sold, double prizes, double commissionRate, double participationRate) {
    // For example, sold 1000, prizes 300, commission rate 10 and participation rate 50 give a
    // commission of 100 and a participation of -round2(600 * 0.5) = -300.
    const double commission = round2(sold * commissionRate / 100.0);
    return {sold, commission, prizes, -round2((sold - commission - prizes) * participationRate / 100.0)};
}

// A row goes when its last standing play was cancelled.
bool dropped(store::Connection& db, const std::string& fecha, const std::string& usuario, std::int64_t producto,
             double soldChange) {
    // Only a reduction of sales, as a cancellation makes, can remove a row, and only when no play
    // of that day, user and product remains standing. Prize-only changes always keep the row.
    if (soldChange >= 0 || playsStanding(db, fecha, usuario, producto)) return false;
    Stmt(db, "DELETE FROM acumULADOS WHERE FECHA_ACUMULADO = ? AND CODIGO_USUARIO = ? AND GRUPOLOT = ?")
        .bindAll(fecha, usuario, producto)
        .run();
    return true;
}
} // namespace

// Each row of acumULADOS is found by its key and rewritten from its own running figures: no
// statement here reads the day's plays.
//
// PostgreSQL: several front ends write at once, so each row is made when missing and locked
// before it is read (in the order of the keys, the same in every transaction); SQLite's write
// transaction already holds the whole database.
void TotalsChanges::apply(store::Connection& db) const {
    // The SQLite path below reads and rewrites each key with its own statements.
    if (db.dialect() == store::Dialect::Postgres) {
        applyLocked(db);
        return;
    }
    Stmt current(db, "SELECT MONTO_JUGADO, MONTO_PREMIO FROM acumULADOS WHERE FECHA_ACUMULADO = ? "
                     "AND CODIGO_USUARIO = ? AND GRUPOLOT = ?");
    Stmt rates(db, "SELECT comision, participacion FROM vendedores WHERE codigo_vendedor = ?");
    std::string ratedAgency;
    double commissionRate = 0, participationRate = 0;
    for (const auto& [key, change] : changes_) {
        const auto& [fecha, usuario, producto] = key;
        current.bindAll(fecha, usuario, producto);
        // known is false when there is no row yet, and the row is then inserted from the change
        // alone. current is reset before dropped runs, so the two statements do not overlap.
        const bool known = current.step();
        const double sold = (known ? current.number(0) : 0) + change.sold;
        const double prizes = (known ? current.number(1) : 0) + change.prizes;
        current.reset();
        if (dropped(db, fecha, usuario, producto, change.sold)) continue;
        const std::string agency = usuario.substr(0, 6);
        // Rates are read again only when the agency differs from the previous key's agency. A
        // vendor missing from vendedores gives rates of 0, so commission and participation are 0.
        if (agency != ratedAgency) {
            rates.bind(1, agency);
            const bool rated = rates.step();
            commissionRate = rated ? rates.number(0) : 0;
            participationRate = rated ? rates.number(1) : 0;
            rates.reset();
            ratedAgency = agency;
        }
        const Figures f = figures(sold, prizes, commissionRate, participationRate);
        if (known)
            Stmt(db, "UPDATE acumULADOS SET MONTO_JUGADO = ?, MONTO_COMISION_VENDEDOR = ?, MONTO_PREMIO = ?, "
                     "PARTICIPACION_BANCA = ? WHERE FECHA_ACUMULADO = ? AND CODIGO_USUARIO = ? AND GRUPOLOT = ?")
                .bindAll(f.sold, f.commission, f.prizes, f.participation, fecha, usuario, producto)
                .run();
        else
            Stmt(db, "INSERT INTO acumULADOS (FECHA_ACUMULADO, CODIGO_VENDEDOR, CODIGO_USUARIO, GRUPOLOT, MONTO_JUGADO, "
                     "MONTO_COMISION_VENDEDOR, MONTO_PREMIO, PARTICIPACION_BANCA) VALUES (?,?,?,?,?,?,?,?)")
                .bindAll(fecha, agency, usuario, producto, f.sold, f.commission, f.prizes, f.participation)
                .run();
    }
}

// PostgreSQL: the rows of several keys are made when missing, locked and read (with their
// desk's rates) in one statement, and rewritten in one more. A statement names a row once:
// keys that the collation takes for the same row go to the next statement, which then reads
// what the first wrote.
void TotalsChanges::applyLocked(store::Connection& db) const {
    using Entry = std::pair<const std::tuple<std::string, std::string, std::int64_t>, Change>;
    // Pointers into changes_, which stays unchanged for the whole call.
    std::vector<const Entry*> batch;
    std::set<std::tuple<std::string, std::string, std::int64_t>> named; // the batch's rows, by upper-case key
    auto flush = [&] {
        if (batch.empty()) return;
        // The upsert makes a missing row and locks an existing one. Its no-op update lets
        // RETURNING give back existing rows as well, so each key yields its current figures and
        // its agency's rates in one statement.
        Stmt lock(db, "INSERT INTO acumULADOS (FECHA_ACUMULADO, CODIGO_USUARIO, GRUPOLOT, CODIGO_VENDEDOR) VALUES " +
                          placeholderRows(batch.size(), 4) +
                          " ON CONFLICT (FECHA_ACUMULADO, CODIGO_USUARIO, GRUPOLOT) DO UPDATE SET MONTO_JUGADO = "
                          "acumULADOS.MONTO_JUGADO RETURNING FECHA_ACUMULADO, CODIGO_USUARIO, GRUPOLOT, MONTO_JUGADO, "
                          "MONTO_PREMIO, (SELECT comision FROM vendedores WHERE codigo_vendedor = "
                          "left(acumULADOS.CODIGO_USUARIO, 6)), (SELECT participacion FROM vendedores WHERE "
                          "codigo_vendedor = left(acumULADOS.CODIGO_USUARIO, 6))");
        int column = 0;
        for (const Entry* e : batch) {
            const auto& [fecha, usuario, producto] = e->first;
            lock.bind(++column, fecha);
            lock.bind(++column, usuario);
            lock.bind(++column, producto);
            lock.bind(++column, usuario.substr(0, 6));
        }
        // A row for each key, in the order of the VALUES list (the order the rows are written in).
        struct Row {
            std::string fecha, usuario; // as the row spells them
            std::int64_t producto;
            double sold, prizes, commissionRate, participationRate;
        };
        std::vector<Row> rows;
        while (lock.step())
            rows.push_back({lock.text(0), lock.text(1), lock.integer(2), lock.number(3), lock.number(4),
                            lock.isNull(5) ? 0 : lock.number(5), lock.isNull(6) ? 0 : lock.number(6)});
        lock.reset();
        // A row for every key is required, because rows[i] is matched to batch[i] by position
        // below.
        if (rows.size() != batch.size()) throw SqlError(50000, "The daily totals were not all locked.");
        std::vector<std::pair<const Row*, Figures>> rewrite;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const auto& [fecha, usuario, producto] = batch[i]->first;
            const Change& change = batch[i]->second;
            // A key whose row is deleted by dropped gets no rewrite, though its row was made or
            // locked above.
            if (dropped(db, fecha, usuario, producto, change.sold)) continue;
            const Row& r = rows[i];
            rewrite.emplace_back(&r, figures(r.sold + change.sold, r.prizes + change.prizes, r.commissionRate,
                                             r.participationRate));
        }
        if (!rewrite.empty()) {
            Stmt update(db, "UPDATE acumULADOS SET MONTO_JUGADO = v.column4, MONTO_COMISION_VENDEDOR = v.column5, "
                            "MONTO_PREMIO = v.column6, PARTICIPACION_BANCA = v.column7 FROM (VALUES " +
                                placeholderRows(rewrite.size(), 7) +
                                ") AS v WHERE FECHA_ACUMULADO = v.column1 AND CODIGO_USUARIO = v.column2 AND "
                                "GRUPOLOT = v.column3");
            int at = 0;
            for (const auto& [r, f] : rewrite) {
                // The row's own spelling of date and user is bound, so the WHERE matches the
                // stored row even when the key differs from it in case.
                for (const auto& v : {r->fecha, r->usuario}) update.bind(++at, v);
                update.bind(++at, r->producto);
                for (const double v : {f.sold, f.commission, f.prizes, f.participation}) update.bind(++at, v);
            }
            update.run();
        }
        batch.clear();
        named.clear();
    };
    for (const Entry& e : changes_) {
        const auto& [fecha, usuario, producto] = e.first;
        // A new batch starts when the batch is full, or when a key equals one already in the batch
        // once upper-cased. After the flush, the key is recorded again in the emptied set.
        if (batch.size() == kRowsPerStatement || !named.emplace(upper(fecha), upper(usuario), producto).second) {
            flush();
            named.emplace(upper(fecha), upper(usuario), producto);
        }
        batch.push_back(&e);
    }
    flush();
}

// Two seeks of the index jugadas_producto: a play sold (0), or won, or paid (2, 3).
bool playsStanding(store::Connection& db, const std::string& fecha, const std::string& usuario, std::int64_t producto) {
    // Any status other than 1 counts as standing.
    return scalarInt(db, 0,
                     "SELECT EXISTS (SELECT 1 FROM JUGADAS WHERE FECHA_JUGADA = ?1 AND CODIGO_USUARIO = ?2 "
                     "AND GRUPOLOT = ?3 AND STATUS_TICKET < 1) OR EXISTS (SELECT 1 FROM JUGADAS WHERE "
                     "FECHA_JUGADA = ?1 AND CODIGO_USUARIO = ?2 AND GRUPOLOT = ?3 AND STATUS_TICKET > 1)",
                     fecha, usuario, producto) != 0;
}

void lockTicket(store::Connection& db, const std::string& usuario, std::int64_t ticket) {
    // On SQLite this does nothing, since the write transaction already holds the database.
    if (db.dialect() != store::Dialect::Postgres) return;
    Stmt(db, "SELECT 1 FROM JUGADAS WHERE CODIGO_USUARIO = ? AND NUMERO_TICKET = ? FOR UPDATE").bindAll(usuario, ticket).run();
}

namespace {
CancelOutcome cancelOnce(store::Connection& db, const DateTime& now, const Operator& op, const std::string& usuario,
                         std::int64_t ticket) {
    Transaction tx(db);
    // The ticket's rows are locked before they are read, so two cancellations of one ticket run
    // one after the other.
    lockTicket(db, usuario, ticket);
    Stmt plays(db, "SELECT FECHA_JUGADA, STATUS_TICKET, CODIGO_LOTERIA, NUMERO, MONTO_JUGADO, MONTO_PREMIO, GRUPOLOT "
                   "FROM JUGADAS WHERE CODIGO_USUARIO = ? AND NUMERO_TICKET = ?");
    plays.bindAll(usuario, ticket);
    struct Play {
        std::string fecha, loteria, numero;
        int status;
        double monto, premio;
        std::int64_t producto;
    };
    std::vector<Play> rows;
    while (plays.step())
        rows.push_back({plays.text(0), plays.text(2), plays.text(3), static_cast<int>(plays.integer(1)), plays.number(4),
                        plays.number(5), plays.integer(6)});
    plays.reset();
    if (rows.empty()) return CancelOutcome::NotFound;
    const std::string name = "Ticket " + std::to_string(ticket);
    // Only the first row's status is checked. A second attempt on a cancelled ticket returns
    // AlreadyCancelled and raises no error.
    if (rows.front().status == 1) return CancelOutcome::AlreadyCancelled;
    if (rows.front().status == 3) throw SqlError(50001, name + " is paid and cannot be cancelled.");
    if (rows.front().fecha != fechaAmd(now)) throw SqlError(50002, name + " is not of today and cannot be cancelled.");
    std::set<std::string> checked;
    for (const auto& p : rows) {
        // Each draw is checked once, compared without regard to case.
        if (!checked.insert(upper(p.loteria)).second) continue;
        const auto draw = drawByCode(db, p.loteria);
        const bool posted = scalarInt(db, 0, "SELECT 1 FROM ANIMALESGANADORES WHERE FECHA = ? AND LOTERIA = ?",
                                      p.fecha, p.loteria) != 0;
        // A draw blocks the cancellation when it is no longer in the catalog, when the clock has
        // reached its closing time, or when its result for the play's date is posted.
        if (!draw || drawClosed(*draw, now) || posted)
            throw SqlError(50003, name + " has a closed draw (" + p.loteria + ") and cannot be cancelled.");
    }
    Stmt(db, "UPDATE JUGADAS SET STATUS_TICKET = 1, FECHA_HORA_PAGO = ?, USUARIO_OPERACION = ?, "
             "MAQUINA_OPERACION = ?, HORA_OPERACION = ?, FECHA_OPERACION = ? "
             "WHERE CODIGO_USUARIO = ? AND NUMERO_TICKET = ?")
        .bindAll(sello(now), op.usuario, op.maquina, horaCompleta(now), fechaAmd(now), usuario, ticket)
        .run();
    // The room given back never goes below 0. Only the function name differs between the two
    // dialects.
    Stmt giveBack(db, db.dialect() == store::Dialect::Postgres
                          ? "UPDATE cupos SET VENDIDO = GREATEST(0, VENDIDO - ?) WHERE FECHA = ? AND CODIGO_LOTERIA = ? "
                            "AND NUMERO = ?"
                          : "UPDATE cupos SET VENDIDO = max(0, VENDIDO - ?) WHERE FECHA = ? AND CODIGO_LOTERIA = ? "
                            "AND NUMERO = ?");
    TotalsChanges totals;
    // The rooms in the order a sale locks them (see lockRooms).
    std::sort(rows.begin(), rows.end(), [](const Play& a, const Play& b) {
        // Sorting by upper-cased draw and number makes every transaction take the cupos rows in
        // one order.
        return std::pair(upper(a.loteria), upper(a.numero)) < std::pair(upper(b.loteria), upper(b.numero));
    });
    for (const auto& p : rows) {
        giveBack.bindAll(p.monto, p.fecha, p.loteria, p.numero).run();
        giveBack.reset();
        // Plays already at status 1 were taken out of the totals before, so only the others are
        // subtracted, as negative sales and prizes.
        if (p.status != 1) totals.add(p.fecha, usuario, p.producto, -p.monto, -p.premio);
    }
    totals.apply(db);
    tx.commit();
    return CancelOutcome::Cancelled;
}
} // namespace

CancelOutcome cancelTicket(store::Connection& db, const DateTime& now, const Operator& op, const std::string& usuario,
                           std::int64_t ticket) {
    // On a conflict the whole transaction runs again, from the ticket lock on.
    return retriedOnConflict(db, [&] { return cancelOnce(db, now, op, usuario, ticket); });
}

namespace {

// The texts a triple's number may be recorded as: "5", "05" and "005" are the same triple.
std::vector<std::string> tripleForms(std::int64_t n) {
    std::vector<std::string> forms;
    const std::string digits = std::to_string(n);
    // Leading zeros are added until three characters: 5 gives "5", "05", "005", while 123 gives
    // only "123".
    for (std::string form = digits; form.size() <= 3; form.insert(form.begin(), '0')) forms.push_back(form);
    return forms;
}

} // namespace

namespace {
PostedResult postOnce(store::Connection& db, const std::string& fecha, const std::string& loteria,
                      const std::vector<std::string>& codes, const DateTime* closedAt) {
    Transaction tx(db);
    const auto draw = drawByCode(db, loteria);
    if (!draw) throw SqlError(50010, "Unknown draw " + loteria + ".");
    const std::optional<long> day = dayNumber(fecha);
    if (!day) throw SqlError(50011, "The date must be yyyymmdd: " + fecha + ".");
    if (closedAt) {
        // Terminals keep selling a draw until the server clock reaches its closing time.
        const long today = dayNumber(fechaAmd(*closedAt)).value_or(0);
        // With a server clock, a result is refused for a later date, or for today before the draw
        // closes. A date before today passes.
        if (*day > today || (*day == today && !drawClosed(*draw, *closedAt))) {
            char closing[16];
            // The HHMM closing number prints as HH:MM: 1830 gives "18:30".
            std::snprintf(closing, sizeof closing, "%02d:%02d", draw->cierre / 100 % 100, draw->cierre % 100);
            throw SqlError(kResultBeforeClosing, "Draw " + draw->cod + " of " + fecha + " closes at " + closing +
                                                     " and the server clock reads " + selloIso(*closedAt) +
                                                     ": its result cannot be posted before it closes.");
        }
    }
    if (codes.empty() || codes.size() > 3) throw SqlError(50012, "A result has one to three codes.");
    // PostgreSQL: the sales of the draw in progress end first (see lockDraws); later ones see the result.
    if (db.dialect() == store::Dialect::Postgres)
        Stmt(db, "SELECT 1 FROM loterias WHERE cod = ? FOR UPDATE").bind(1, draw->cod).run();
    // The check comes after the PostgreSQL lock on the draw, so two postings of one draw cannot
    // both pass it.
    if (scalarInt(db, 0, "SELECT 1 FROM ANIMALESGANADORES WHERE FECHA = ? AND LOTERIA = ?", fecha, draw->cod))
        throw SqlError(50013, "The result of " + draw->cod + " on " + fecha + " is already posted.");
    std::vector<std::string> canonical, names;
    for (const auto& c : codes) {
        const auto code = playCode(db, draw->gra, c);
        if (!code) throw SqlError(50014, "Draw " + draw->cod + " has no number " + c + ".");
        canonical.push_back(*code);
        names.push_back(draw->gra == kTriplesSet ? *code : animalName(db, draw->gra, *code));
    }
    // Missing second and third codes are stored as empty strings.
    canonical.resize(3);
    names.resize(3);
    Stmt(db, "INSERT INTO ANIMALESGANADORES (FECHA, LOTERIA, PRODUCTO, ANIMAL, NOMANIMAL, ANIMALB, NOMANIMALB, "
             "ANIMALC, NOMANIMALC) VALUES (?,?,?,?,?,?,?,?,?)")
        .bindAll(fecha, draw->cod, std::to_string(draw->producto), canonical[0], names[0], canonical[1], names[1],
                 canonical[2], names[2])
        .run();

    // The winning plays, found through the index jugadas_numero by their number: only they are
    // read and written, however many plays the draw has.
    std::vector<std::string> numbers;
    // A triple's canonical code is one to three digits, so std::stoll reads it. Plays recorded in
    // any padding of the number are found: "5" also finds "05" and "005".
    if (draw->gra == kTriplesSet) numbers = tripleForms(std::stoll(canonical[0]));
    else numbers = {canonical[0]};
    // A play with a sign wins only when its sign is the second code of the result.
    Stmt winners(db, draw->gra == kTriplesSet
                         ? "SELECT CODIGO_VENDEDOR, NUMERO_TICKET, SECUENCIA_JUGADA, MONTO_PREMIO, MONTO_JUGADO FROM JUGADAS "
                           "WHERE FECHA_JUGADA = ?1 AND CODIGO_LOTERIA = ?2 AND NUMERO = ?3"
                         : "SELECT CODIGO_VENDEDOR, NUMERO_TICKET, SECUENCIA_JUGADA, MONTO_PREMIO, MONTO_JUGADO FROM JUGADAS "
                           "WHERE FECHA_JUGADA = ?1 AND CODIGO_LOTERIA = ?2 AND NUMERO = ?3 AND (SIGNO = '' OR SIGNO = ?4)");
    struct Won {
        std::string agency;
        std::int64_t ticket, sequence;
        double before, stake;
    };
    std::vector<Won> won;
    for (const auto& number : numbers) {
        winners.bindAll(fecha, draw->cod, number);
        // The sign is the second code of the result, or "" when only one code was given, so that
        // then only plays without a sign win.
        if (draw->gra != kTriplesSet) winners.bind(4, canonical[1]);
        while (winners.step())
            won.push_back({winners.text(0), winners.integer(1), winners.integer(2), winners.number(3), winners.number(4)});
        winners.reset();
    }
    Stmt prize(db, "UPDATE JUGADAS SET MONTO_PREMIO = ? WHERE CODIGO_VENDEDOR = ? AND NUMERO_TICKET = ? "
                   "AND SECUENCIA_JUGADA = ? "
                   "RETURNING CODIGO_VENDEDOR, NUMERO_TICKET, CODIGO_USUARIO, GRUPOLOT, STATUS_TICKET, MONTO_PREMIO");
    std::set<std::pair<std::string, std::int64_t>> winningTickets;
    TotalsChanges totals;
    for (const auto& [agency, ticket, sequence, before, stake] : won) {
        // The prize is the stake times the product's payout, rounded to cents, and it replaces the
        // old prize rather than adding to it.
        prize.bindAll(round2(stake * draw->pago), agency, ticket, sequence);
        if (prize.step()) {
            const double after = prize.number(5);
            // Only tickets whose play now has a prize above zero are marked as winning.
            if (after > 0) winningTickets.emplace(prize.text(0), prize.integer(1));
            // A cancelled play gets its prize too, but the totals count standing plays only.
            if (prize.integer(4) != 1) totals.add(fecha, prize.text(2), prize.integer(3), 0, after - before);
            prize.run();
        }
        prize.reset();
    }
    Stmt status(db, "UPDATE JUGADAS SET STATUS_TICKET = 2 WHERE CODIGO_VENDEDOR = ? AND NUMERO_TICKET = ? "
                    "AND STATUS_TICKET = 0");
    for (const auto& [agency, ticket] : winningTickets) {
        status.bindAll(agency, ticket).run();
        status.reset();
    }
    totals.apply(db);
    tx.commit();
    PostedResult posted{fecha, draw->cod, draw->descripcion, {}};
    // The codes returned are only the ones given, in their canonical spelling and with their
    // names.
    for (std::size_t i = 0; i < codes.size(); ++i) posted.codes.emplace_back(canonical[i], names[i]);
    return posted;
}
} // namespace

PostedResult postDrawResult(store::Connection& db, const std::string& fecha, const std::string& loteria,
                            const std::vector<std::string>& codes, const DateTime* closedAt) {
    // On a conflict the posting runs again from the start, including the check that the result is
    // not already posted.
    return retriedOnConflict(db, [&] { return postOnce(db, fecha, loteria, codes, closedAt); });
}

} // namespace banca::contract
