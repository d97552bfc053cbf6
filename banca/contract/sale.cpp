// Ticket numbers, validation and recording of sales, cancellation and the ticket listing.
#include "banca/contract/procedures.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace banca::contract {
namespace {

constexpr std::size_t kRecordLength = 11;

// The statement that takes an agency's next ticket number; greatest: the dialect's two-value
// maximum; with: a WITH clause before it; from: what follows its row's values (FROM ... WHERE).
std::string nextTicketSql(std::string_view greatest, std::string_view with = {}, std::string_view from = {}) {
    const std::string highest = "(SELECT COALESCE(MAX(NUMERO_TICKET), 0) FROM JUGADAS WHERE CODIGO_VENDEDOR = ?) + 1";
    return std::string(with) + "INSERT INTO numeracion_tickets (codigo_vendedor, ultimo) " +
           (from.empty() ? "VALUES (?, " + highest + ")" : "SELECT ?, " + highest + std::string(from)) +
           " ON CONFLICT (codigo_vendedor) DO UPDATE SET ultimo = " + std::string(greatest) +
           "(numeracion_tickets.ultimo, (SELECT COALESCE(MAX(NUMERO_TICKET), 0) FROM JUGADAS WHERE CODIGO_VENDEDOR = "
           "?)) + 1 RETURNING ultimo";
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A ticket number's commit is written to the write-ahead log without waiting for the disk;
// the recording of a sale waits for it (the connection's level is FULL again right after).
// The log is one file written in order, so the recording's sync puts on disk every number
// handed out before it, on whatever connection. A power loss can therefore only lose numbers
// that no recorded ticket carries (a sale is recorded after its number, and a ticket prints
// only after its recording is on disk); when such a number is handed out again it can still be
// recorded once only (the validation refuses a number already recorded, and a desk's ticket in
// doubt is cancelled by its own user code, never another desk's). A process that dies without
// a power loss loses nothing: the log's pages were already handed to the operating system.
// The level is a setting of the connection that SQLite refuses to change inside a transaction:
// it is set before the number's transaction and back after it.
class NumberCommitUnsynced {
public:
    explicit NumberCommitUnsynced(store::Connection& db) : db_(db.sqliteHandle()) {
        if (db_ && !sqlite3_get_autocommit(db_)) db_ = nullptr;
        if (db_) exec(db_, "PRAGMA synchronous = NORMAL");
    }
    ~NumberCommitUnsynced() {
        if (db_) sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    }
    NumberCommitUnsynced(const NumberCommitUnsynced&) = delete;
    NumberCommitUnsynced& operator=(const NumberCommitUnsynced&) = delete;

private:
    sqlite3* db_; // null inside the session's own transaction (its COMMIT syncs as always) and on PostgreSQL
};

// PostgreSQL, outside a session's transaction: the user's check and the number in one
// statement that commits by itself, its commit not waiting for the disk (set_config's local
// value lasts as long as the statement's own transaction). The reasoning of
// NumberCommitUnsynced holds for PostgreSQL's log as well: the recording of a sale is a synced
// commit written after the number's, and its flush puts every earlier commit on disk with it.
// The agency's row, which every desk of the agency takes in turn, is held for one statement
// and no sync.
std::optional<std::int64_t> unsyncedTicketNumber(store::Connection& db, const std::string& user) {
    static const std::string sql = nextTicketSql("GREATEST", "WITH unsynced AS (SELECT set_config('synchronous_commit', "
                                                             "'off', true)) ",
                                                 " FROM unsynced WHERE EXISTS (SELECT 1 FROM usuarios_taquilla WHERE "
                                                 "codigo_usuario = ?)");
    const std::string agency = user.substr(0, 6);
    Stmt next(db, sql);
    next.bindAll(agency, agency, user, agency);
    if (!next.step()) return std::nullopt;
    const std::int64_t number = next.integer(0);
    next.run();
    return number;
}

int ticketNumber(CallContext& ctx, std::span<const Param> params) {
    const Args a("SP_TAQ01_TICKET_DIGITAL", params, 1);
    const std::string user = trim(a.text(1));
    requireOwnUser(ctx, user);
    store::Connection& db = ctx.connection();
    std::int64_t number = 0;
    if (db.dialect() == store::Dialect::Postgres && !db.inTransaction()) {
        const auto next = unsyncedTicketNumber(db, user);
        if (!next) throw SqlError(50020, "Unknown user code " + user + ".");
        number = *next;
    } else {
        const NumberCommitUnsynced unsynced(db);
        Transaction tx(db); // the check and the number in one transaction
        if (!scalarInt(db, 0, "SELECT 1 FROM usuarios_taquilla WHERE codigo_usuario = ?", user))
            throw SqlError(50020, "Unknown user code " + user + ".");
        number = nextTicketNumber(db, user.substr(0, 6));
        tx.commit();
    }
    ResultSet rs;
    rs.columns = {{"ULTIMO_TICKET", SqlType::Int}};
    rs.rows.push_back({number});
    ctx.emit(std::move(rs));
    return 0;
}

struct Play {
    Draw draw;
    std::string numero;
    double pedido = 0;
    double aceptado = 0;
};

// The plays of the text, their draws and numbers looked up in one statement. The first fault in
// the order of the plays is the one reported. holdDraws: see lookUpPlays.
std::vector<Play> parsePlays(store::Connection& db, std::string_view text, std::int64_t count, bool holdDraws) {
    if (count <= 0) throw SqlError(50030, "The number of plays must be at least 1.");
    if (text.size() != kRecordLength * static_cast<std::size_t>(count))
        throw SqlError(50031, "The play text has " + std::to_string(text.size()) + " characters; " +
                                  std::to_string(count) + " plays of 11 characters need " +
                                  std::to_string(kRecordLength * static_cast<std::size_t>(count)) + ".");
    auto record = [&](std::int64_t i) { return text.substr(static_cast<std::size_t>(i) * kRecordLength, kRecordLength); };
    auto where = [&](std::int64_t i) { return "Play " + std::to_string(i + 1) + " ('" + std::string(record(i)) + "')"; };
    std::vector<std::pair<int, std::string>> wanted; // the plays before the first one not written as digits
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string_view r = record(i);
        if (!allDigits(r.substr(0, 3)) || !allDigits(r.substr(6, 5))) break;
        wanted.emplace_back(std::stoi(std::string(r.substr(0, 3))), std::string(r.substr(3, 3)));
    }
    const std::vector<PlayLookup> found = lookUpPlays(db, wanted, holdDraws);
    std::vector<Play> plays;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto n = static_cast<std::int64_t>(i);
        if (!found[i].draw)
            throw SqlError(50033, where(n) + ": unknown draw " + std::string(record(n).substr(0, 3)) + ".");
        if (!found[i].numero) throw SqlError(50034, where(n) + ": draw " + found[i].draw->cod + " has no such number.");
        plays.push_back({*found[i].draw, *found[i].numero, std::stod(std::string(record(n).substr(6, 5))), 0});
    }
    if (static_cast<std::int64_t>(wanted.size()) < count)
        throw SqlError(50032, where(static_cast<std::int64_t>(wanted.size())) + ": the draw and the amount must be digits.");
    return plays;
}

// A room: its draw's code and its number, in upper case (the order rooms are locked in).
using RoomKey = std::pair<std::string, std::string>;
RoomKey roomOf(const std::string& cod, const std::string& numero) { return {upper(cod), upper(numero)}; }

// PostgreSQL: the rooms a sale may take are locked before they are read, each made first when
// missing (with nothing sold) so that there is a row to lock, in the order of draw and number,
// the same for every sale and cancellation: two front ends never sell the same room twice, and
// never wait for each other in a circle. SQLite's write transaction holds the whole database.
// One statement makes, locks and reads them all; the room sold so far, by room.
std::map<RoomKey, double> lockRooms(store::Connection& db, const std::string& fecha, const std::vector<Play>& plays,
                                    const std::vector<bool>& candidate) {
    std::map<RoomKey, double> sold;
    if (db.dialect() != store::Dialect::Postgres) return sold;
    std::map<RoomKey, std::pair<std::string, std::string>> rooms; // ordered, once each
    for (std::size_t i = 0; i < plays.size(); ++i)
        if (candidate[i]) rooms.emplace(roomOf(plays[i].draw.cod, plays[i].numero), std::pair(plays[i].draw.cod, plays[i].numero));
    std::vector<const decltype(rooms)::value_type*> ordered;
    for (const auto& room : rooms) ordered.push_back(&room);
    for (std::size_t first = 0; first < ordered.size(); first += kRowsPerStatement) {
        const std::size_t n = std::min(kRowsPerStatement, ordered.size() - first);
        // PostgreSQL writes (and returns) the rows of a VALUES list in its order.
        Stmt lock(db, "INSERT INTO cupos (FECHA, CODIGO_LOTERIA, NUMERO, VENDIDO) VALUES " + placeholderRows(n, 4) +
                          " ON CONFLICT (FECHA, CODIGO_LOTERIA, NUMERO) DO UPDATE SET VENDIDO = cupos.VENDIDO "
                          "RETURNING VENDIDO");
        int column = 0;
        for (std::size_t i = first; i < first + n; ++i) {
            lock.bind(++column, fecha);
            lock.bind(++column, ordered[i]->second.first);
            lock.bind(++column, ordered[i]->second.second);
            lock.bind(++column, std::int64_t{0});
        }
        std::size_t i = first;
        while (lock.step())
            if (i < first + n) sold[ordered[i++]->first] = lock.number(0);
        if (i != first + n) throw SqlError(50000, "The rooms of the sale were not all locked.");
    }
    return sold;
}

// After the rooms' locks (PostgreSQL), in one statement: the draws among `draws` whose result is
// posted (upper-case codes), and whether the ticket is recorded already.
struct Recorded {
    std::set<std::string> posted;
    bool ticket = false;
};
Recorded postedAndRecorded(store::Connection& db, const std::string& fecha, const std::vector<std::string>& draws,
                           const std::string& agency, std::int64_t ticket) {
    std::string sql;
    if (!draws.empty())
        sql = "SELECT 1, LOTERIA FROM ANIMALESGANADORES WHERE FECHA = ? AND LOTERIA IN " + placeholderRows(1, draws.size()) +
              " UNION ALL ";
    sql += "SELECT 2, '' WHERE EXISTS (SELECT 1 FROM JUGADAS WHERE CODIGO_VENDEDOR = ? AND NUMERO_TICKET = ?)";
    Stmt s(db, sql);
    int column = 0;
    if (!draws.empty()) {
        s.bind(++column, fecha);
        for (const auto& cod : draws) s.bind(++column, cod);
    }
    s.bind(++column, agency);
    s.bind(++column, ticket);
    Recorded found;
    while (s.step()) {
        if (s.integer(0) == 2) found.ticket = true;
        else found.posted.insert(upper(s.text(1)));
    }
    return found;
}

// A statement of the recording: its text and what binds its values from the first placeholder.
struct Piece {
    std::string sql;
    std::function<void(Stmt&, int&)> bind;
};

// The plays of an accepted ticket written, in the transaction the caller holds.
void recordPlays(store::Connection& db, const DateTime& now, const std::string& usuario, std::int64_t ticket,
                 std::int64_t serial, const std::vector<SalePlay>& plays) {
    const std::string fecha = fechaAmd(now);
    const std::string hora = horaHhmm(now);
    const std::string agency = usuario.substr(0, 6);
    std::vector<Piece> inserts, rooms;
    for (std::size_t first = 0; first < plays.size(); first += kRowsPerStatement) {
        const std::size_t n = std::min(kRowsPerStatement, plays.size() - first);
        inserts.push_back({"INSERT INTO JUGADAS (FECHA_JUGADA, HORA_JUGADA, CODIGO_USUARIO, CODIGO_VENDEDOR, NUMERO_TICKET, "
                           "NUMERO_SERIAL, CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, GRUPOANIMAL, NUMERO, MONTO_JUGADO, "
                           "SECUENCIA_JUGADA) VALUES " +
                               placeholderRows(n, 13),
                           [&, first, n](Stmt& insert, int& column) {
                               for (std::size_t i = first; i < first + n; ++i) {
                                   const SalePlay& p = plays[i];
                                   for (const std::string* v : {&fecha, &hora, &usuario, &agency}) insert.bind(++column, *v);
                                   insert.bind(++column, ticket);
                                   insert.bind(++column, serial);
                                   insert.bind(++column, p.draw.cod);
                                   for (const int v : {p.draw.grupo, p.draw.producto, p.draw.gra}) insert.bind(++column, v);
                                   insert.bind(++column, p.numero);
                                   insert.bind(++column, p.monto);
                                   insert.bind(++column, static_cast<std::int64_t>(i + 1));
                               }
                           }});
    }
    // The room each play takes, several plays in one statement; a statement names a room once
    // (PostgreSQL refuses a row twice in one INSERT ... ON CONFLICT), so a room a ticket plays
    // again goes to the next statement, and each room is added to in the order of the plays.
    std::vector<std::vector<const SalePlay*>> rounds;
    std::map<RoomKey, std::size_t> taken;
    for (const auto& p : plays) {
        const std::size_t round = taken[roomOf(p.draw.cod, p.numero)]++;
        if (rounds.size() <= round) rounds.resize(round + 1);
        rounds[round].push_back(&p);
    }
    for (const auto& round : rounds)
        for (std::size_t first = 0; first < round.size(); first += kRowsPerStatement) {
            const std::size_t n = std::min(kRowsPerStatement, round.size() - first);
            rooms.push_back({"INSERT INTO cupos (FECHA, CODIGO_LOTERIA, NUMERO, VENDIDO) VALUES " + placeholderRows(n, 4) +
                                 " ON CONFLICT (FECHA, CODIGO_LOTERIA, NUMERO) DO UPDATE SET VENDIDO = cupos.VENDIDO + "
                                 "excluded.VENDIDO",
                             [&, round = &round, first, n](Stmt& room, int& column) {
                                 for (std::size_t i = first; i < first + n; ++i) {
                                     room.bind(++column, fecha);
                                     room.bind(++column, (*round)[i]->draw.cod);
                                     room.bind(++column, (*round)[i]->numero);
                                     room.bind(++column, (*round)[i]->monto);
                                 }
                             }});
        }
    // PostgreSQL: the plays and the first rooms in one statement (the plays' INSERT as a WITH
    // clause, run whole before the statement ends), one round trip less while the rooms are held.
    std::vector<Piece> pieces;
    if (db.dialect() == store::Dialect::Postgres && inserts.size() == 1 && !rooms.empty()) {
        Piece& plays0 = inserts.front();
        Piece& rooms0 = rooms.front();
        pieces.push_back({"WITH jugadas AS (" + plays0.sql + ") " + rooms0.sql, [&](Stmt& st, int& column) {
                              plays0.bind(st, column);
                              rooms0.bind(st, column);
                          }});
        pieces.insert(pieces.end(), rooms.begin() + 1, rooms.end());
    } else {
        pieces = inserts;
        pieces.insert(pieces.end(), rooms.begin(), rooms.end());
    }
    for (const Piece& piece : pieces) {
        Stmt st(db, piece.sql);
        int column = 0;
        piece.bind(st, column);
        st.run();
    }
    TotalsChanges totals;
    for (const auto& p : plays) totals.add(fecha, usuario, p.draw.producto, p.monto, 0);
    totals.apply(db);
}

int validate(CallContext& ctx, std::span<const Param> params) {
    const Args a("RULET_TAQ_VALIDA_JUGADAS_250801", params, 6);
    const std::string user = trim(a.text(1));
    requireOwnUser(ctx, user);
    const std::int64_t ticket = a.integer(2);
    const std::int64_t serial = a.integer(3);
    const std::int64_t count = a.integer(4);
    const double total = a.number(5);
    const std::string text = a.text(6);
    const std::string agency = user.substr(0, 6);
    store::Connection& db = ctx.connection();
    const DateTime now = ctx.clock().now();
    const std::string fecha = fechaAmd(now);
    const bool postgres = db.dialect() == store::Dialect::Postgres;

    // One write transaction from the first read: the checks and the recording see the same
    // books, and the connection takes its locks once (no read may start before it: a read's
    // older snapshot could not turn into a write, SQLITE_BUSY_SNAPSHOT).
    std::vector<Play> plays;
    const double accepted = retriedOnConflict(db, [&] {
        Transaction tx(db);
        Stmt desk(db, "SELECT v.status, (SELECT ultimo FROM numeracion_tickets WHERE codigo_vendedor = ?) FROM "
                      "usuarios_taquilla u JOIN vendedores v ON v.codigo_vendedor = u.codigo_vendedor WHERE "
                      "u.codigo_usuario = ?");
        desk.bindAll(agency, user);
        const bool known = desk.step() && !desk.isNull(0);
        const std::int64_t vendorStatus = known ? desk.integer(0) : -1;
        const std::int64_t issued = known && !desk.isNull(1) ? desk.integer(1) : 0;
        desk.reset();
        if (vendorStatus < 0) throw SqlError(50020, "Unknown user code " + user + ".");
        if (vendorStatus == 2) throw SqlError(50035, "Vendor " + agency + " is suspended: no sales.");

        // PostgreSQL: the draws of the sale are held (shared) until it ends, so that a result
        // posted meanwhile waits for the sale and then prizes its plays, or is seen by it first
        // (below, after the lock: the draw is closed to it). Sales never wait for each other's
        // shared locks, and a result locks its one draw only: the order they are taken in is free.
        plays = parsePlays(db, text, count, postgres);
        if (ticket <= 0 || ticket > issued)
            throw SqlError(50036, "Ticket number " + std::to_string(ticket) + " was not issued to agency " + agency + ".");

        std::vector<bool> eligible(plays.size());
        std::vector<std::string> draws; // of the plays that may take room, once each
        std::set<std::string> listed;
        for (std::size_t i = 0; i < plays.size(); ++i) {
            const Play& p = plays[i];
            eligible[i] = p.pedido > 0 && !drawClosed(p.draw, now);
            if (eligible[i] && listed.insert(upper(p.draw.cod)).second) draws.push_back(p.draw.cod);
        }
        const std::map<RoomKey, double> locked = lockRooms(db, fecha, plays, eligible);
        // After the rooms' locks: the same ticket sent again through another front end while the
        // first was recording it waits for that one here, and then finds it recorded.
        const Recorded recorded = postedAndRecorded(db, fecha, draws, agency, ticket);
        if (recorded.ticket) throw SqlError(50037, "Ticket " + std::to_string(ticket) + " is already recorded.");
        for (std::size_t i = 0; i < plays.size(); ++i)
            if (recorded.posted.contains(upper(plays[i].draw.cod))) eligible[i] = false;

        Stmt sold(db, "SELECT VENDIDO FROM cupos WHERE FECHA = ? AND CODIGO_LOTERIA = ? AND NUMERO = ?");
        std::map<RoomKey, double> taken; // room used by earlier plays of this ticket
        double sum = 0;
        for (std::size_t i = 0; i < plays.size(); ++i) {
            Play& p = plays[i];
            p.aceptado = 0;
            if (!eligible[i]) continue;
            const RoomKey room = roomOf(p.draw.cod, p.numero);
            double already = 0;
            if (postgres) {
                already = locked.at(room);
            } else {
                sold.bindAll(fecha, p.draw.cod, p.numero);
                already = sold.step() ? sold.number(0) : 0;
                sold.reset();
            }
            auto& mine = taken[room];
            p.aceptado = std::max(0.0, std::min(p.pedido, p.draw.cupo - already - mine));
            mine += p.aceptado;
            sum += p.aceptado;
        }

        const bool complete = sum > 0 && std::fabs(sum - total) < 0.005;
        if (complete) {
            std::vector<SalePlay> taking;
            for (const auto& p : plays)
                if (p.aceptado > 0) taking.push_back({p.draw, p.numero, p.aceptado}); // closed and sold-out plays are not recorded
            recordPlays(db, now, user, ticket, serial, taking);
            tx.commit();
        }
        return sum;
    });
    const bool complete = accepted > 0 && std::fabs(accepted - total) < 0.005;

    ResultSet head;
    head.columns = {{"TOTVENTA", SqlType::Float}};
    head.rows.push_back({accepted});
    ctx.emit(std::move(head));
    if (!complete && accepted > 0) {
        ResultSet detail;
        detail.columns = {{"indice", SqlType::Int}, {"MONTO_VENTA", SqlType::Float}};
        for (std::size_t i = 0; i < plays.size(); ++i)
            detail.rows.push_back({static_cast<std::int64_t>(i + 1), plays[i].aceptado});
        ctx.emit(std::move(detail));
    }
    return 0;
}

int cancelAfterPrintFailure(CallContext& ctx, std::span<const Param> params) {
    const Args a("MA_TAQ_ANULAR_0904", params, 2);
    const std::string user = trim(a.text(1));
    requireOwnUser(ctx, user);
    // An unknown or already cancelled number answers quietly: a sale in doubt settles either way.
    cancelTicket(ctx.connection(), ctx.clock().now(), operatorOf(ctx), user, a.integer(2));
    return 0;
}

int cancelFromWindow(CallContext& ctx, std::span<const Param> params) {
    const Args a("RULETAS_ANULAR_TICKET", params, 2);
    const std::string user = trim(a.text(1));
    requireOwnUser(ctx, user);
    const std::int64_t ticket = a.integer(2);
    switch (cancelTicket(ctx.connection(), ctx.clock().now(), operatorOf(ctx), user, ticket)) {
    case CancelOutcome::NotFound: throw SqlError(50040, "Ticket " + std::to_string(ticket) + " does not exist.");
    case CancelOutcome::AlreadyCancelled:
        throw SqlError(50041, "Ticket " + std::to_string(ticket) + " is already cancelled.");
    case CancelOutcome::Cancelled: break;
    }
    return 0;
}

// The recorded ticket listed for printing: plays of the same kind and amount on the same set
// of draws form one row (with the desk's print grouping "modlot" other than 0: on the same draw).
int ticketListing(CallContext& ctx, std::span<const Param> params) {
    const Args a("A00_tickets_250801", params, 3);
    const std::string fecha = trim(a.text(1));
    const std::string user = trim(a.text(2));
    requireOwnUser(ctx, user);
    const std::int64_t ticket = a.integer(3);
    store::Connection& db = ctx.connection();

    // The desk's print grouping comes with the plays: one statement, one read of the books.
    // The ticket's rows are found by the desk and number (jugadas_ticket_dia), the date only
    // checked on them: an expression, which no index of the day's plays can serve. PostgreSQL's
    // planner would otherwise weigh the two alike on a young table (no statistics yet, or none
    // of today's date) and may read the whole day's plays by date to print one ticket.
    Stmt s(db, "SELECT l.numl, j.GRUPOANIMAL, j.NUMERO, j.MONTO_JUGADO, u.modlot FROM JUGADAS j JOIN loterias l "
               "ON l.cod = j.CODIGO_LOTERIA LEFT JOIN usuarios_taquilla u ON u.codigo_usuario = j.CODIGO_USUARIO "
               "WHERE j.CODIGO_USUARIO = ? AND j.NUMERO_TICKET = ? AND (j.FECHA_JUGADA || '') COLLATE SQLSERVER = ? "
               "ORDER BY j.SECUENCIA_JUGADA");
    s.bindAll(user, ticket, fecha);
    bool perDraw = false;
    struct Number {
        int tipo;
        std::string numero;
        double monto;
        std::vector<int> draws;
    };
    std::vector<Number> numbers; // in sale order
    while (s.step()) {
        perDraw = s.integer(4) != 0;
        const int draw = static_cast<int>(s.integer(0));
        const int tipo = static_cast<int>(s.integer(1));
        const std::string numero = tipo == kTriplesSet ? trim(s.text(2)) : std::to_string(animalIndex(tipo, s.text(2)));
        const double monto = s.number(3);
        auto same = std::find_if(numbers.begin(), numbers.end(), [&](const Number& n) {
            return !perDraw && n.tipo == tipo && n.numero == numero && n.monto == monto;
        });
        if (same == numbers.end()) numbers.push_back({tipo, numero, monto, {draw}});
        else same->draws.push_back(draw);
    }
    struct Row {
        int tipo;
        double monto;
        std::vector<int> draws;
        std::string numeros;
    };
    std::vector<Row> rows;
    for (auto& n : numbers) {
        std::sort(n.draws.begin(), n.draws.end());
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
            return r.tipo == n.tipo && r.monto == n.monto && r.draws == n.draws;
        });
        if (row == rows.end()) row = rows.insert(rows.end(), Row{n.tipo, n.monto, n.draws, {}});
        row->numeros += n.numero + ",";
    }
    ResultSet rs;
    rs.columns = {{"Loterias", SqlType::VarChar}, {"Numeros", SqlType::VarChar}, {"Monto", SqlType::Float},
                  {"tipo", SqlType::SmallInt}};
    for (const auto& r : rows) {
        std::string loterias;
        for (int d : r.draws) loterias += std::to_string(d) + "*";
        rs.rows.push_back({loterias, r.numeros, r.monto, std::int64_t{r.tipo}});
    }
    ctx.emit(std::move(rs));
    return 0;
}

} // namespace


// One statement, so it is atomic whether or not a transaction is open: SQLite writes under the
// database's lock, PostgreSQL's conflict branch locks the agency's row and updates the latest
// committed version of it, so two front ends never hand out the same number. The agency's
// highest recorded ticket is one seek of JUGADAS's key.
std::int64_t nextTicketNumber(store::Connection& db, const std::string& agency) {
    static const std::string kSqlite = nextTicketSql("max"), kPostgres = nextTicketSql("GREATEST");
    Stmt next(db, db.dialect() == store::Dialect::Postgres ? kPostgres : kSqlite);
    next.bindAll(agency, agency, agency); // each its own placeholder: PostgreSQL types each once
    if (!next.step()) throw SqlError(50000, "No ticket number for agency " + agency + ".");
    const std::int64_t number = next.integer(0);
    next.run();
    return number;
}

void recordTicket(store::Connection& db, const DateTime& now, const std::string& usuario, std::int64_t ticket,
                  std::int64_t serial, const std::vector<SalePlay>& plays) {
    Transaction tx(db);
    recordPlays(db, now, usuario, ticket, serial, plays);
    tx.commit();
}

void addSaleProcedures(Registry& registry) {
    registry.addProcedure("SP_TAQ01_TICKET_DIGITAL", ticketNumber);
    registry.addProcedure("RULET_TAQ_VALIDA_JUGADAS_250801", validate);
    registry.addProcedure("MA_TAQ_ANULAR_0904", cancelAfterPrintFailure);
    registry.addProcedure("RULETAS_ANULAR_TICKET", cancelFromWindow);
    registry.addProcedure("A00_tickets_250801", ticketListing);
}

} // namespace banca::contract
