// Ticket numbers, validation and recording of sales, cancellation and the ticket listing.
#include "banca/contract/procedures.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <map>
#include <optional>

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

std::vector<Play> parsePlays(store::Connection& db, std::string_view text, std::int64_t count) {
    if (count <= 0) throw SqlError(50030, "The number of plays must be at least 1.");
    if (text.size() != kRecordLength * static_cast<std::size_t>(count))
        throw SqlError(50031, "The play text has " + std::to_string(text.size()) + " characters; " +
                                  std::to_string(count) + " plays of 11 characters need " +
                                  std::to_string(kRecordLength * static_cast<std::size_t>(count)) + ".");
    std::vector<Play> plays;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string_view record = text.substr(static_cast<std::size_t>(i) * kRecordLength, kRecordLength);
        const std::string where = "Play " + std::to_string(i + 1) + " ('" + std::string(record) + "')";
        const std::string_view drawDigits = record.substr(0, 3);
        const std::string_view amountDigits = record.substr(6, 5);
        if (!allDigits(drawDigits) || !allDigits(amountDigits))
            throw SqlError(50032, where + ": the draw and the amount must be digits.");
        const auto draw = drawByNumber(db, std::stoi(std::string(drawDigits)));
        if (!draw) throw SqlError(50033, where + ": unknown draw " + std::string(drawDigits) + ".");
        const auto numero = playCode(db, draw->gra, record.substr(3, 3));
        if (!numero) throw SqlError(50034, where + ": draw " + draw->cod + " has no such number.");
        plays.push_back({*draw, *numero, std::stod(std::string(amountDigits)), 0});
    }
    return plays;
}

// PostgreSQL: the draws of a sale are held (shared) until it ends, so that a result posted
// meanwhile waits for the sale and then prizes its plays, or is seen by it first (and the draw
// is closed to it). In the order of their codes, the same for every sale.
void lockDraws(store::Connection& db, const std::vector<Play>& plays) {
    if (db.dialect() != store::Dialect::Postgres) return;
    std::map<std::string, std::string> draws;
    for (const auto& p : plays) draws.emplace(upper(p.draw.cod), p.draw.cod);
    Stmt hold(db, "SELECT 1 FROM loterias WHERE cod = ? FOR SHARE");
    for (const auto& [key, cod] : draws) {
        hold.bind(1, cod).run();
        hold.reset();
    }
}

// PostgreSQL: the rooms a sale may take are locked before they are read, each made first when
// missing (with nothing sold) so that there is a row to lock, in the order of draw and number,
// the same for every sale and cancellation: two front ends never sell the same room twice, and
// never wait for each other in a circle. SQLite's write transaction holds the whole database.
void lockRooms(store::Connection& db, const std::string& fecha, const std::vector<Play>& plays,
               const std::vector<bool>& eligible) {
    if (db.dialect() != store::Dialect::Postgres) return;
    std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> rooms; // ordered, once each
    for (std::size_t i = 0; i < plays.size(); ++i)
        if (eligible[i]) rooms.emplace(std::pair(upper(plays[i].draw.cod), upper(plays[i].numero)),
                                   std::pair(plays[i].draw.cod, plays[i].numero));
    // One statement makes the row when missing and locks it.
    Stmt lock(db, "INSERT INTO cupos (FECHA, CODIGO_LOTERIA, NUMERO, VENDIDO) VALUES (?, ?, ?, 0) "
                  "ON CONFLICT (FECHA, CODIGO_LOTERIA, NUMERO) DO UPDATE SET VENDIDO = cupos.VENDIDO");
    for (const auto& [key, room] : rooms) {
        lock.bindAll(fecha, room.first, room.second).run();
        lock.reset();
    }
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

    // One write transaction from the first read: the checks and the recording see the same
    // books, and the connection takes its locks once (no read may start before it: a read's
    // older snapshot could not turn into a write, SQLITE_BUSY_SNAPSHOT).
    std::vector<Play> plays;
    const double accepted = retriedOnConflict(db, [&] {
        Transaction tx(db);
        const auto vendorStatus = scalarInt(db, -1, "SELECT v.status FROM usuarios_taquilla u JOIN vendedores v "
                                                    "ON v.codigo_vendedor = u.codigo_vendedor WHERE u.codigo_usuario = ?",
                                            user);
        if (vendorStatus < 0) throw SqlError(50020, "Unknown user code " + user + ".");
        if (vendorStatus == 2) throw SqlError(50035, "Vendor " + agency + " is suspended: no sales.");

        plays = parsePlays(db, text, count);
        const std::int64_t issued = scalarInt(db, 0, "SELECT ultimo FROM numeracion_tickets WHERE codigo_vendedor = ?", agency);
        if (ticket <= 0 || ticket > issued)
            throw SqlError(50036, "Ticket number " + std::to_string(ticket) + " was not issued to agency " + agency + ".");

        lockDraws(db, plays);
        std::vector<bool> eligible(plays.size());
        for (std::size_t i = 0; i < plays.size(); ++i) {
            const Play& p = plays[i];
            const bool posted = scalarInt(db, 0, "SELECT 1 FROM ANIMALESGANADORES WHERE FECHA = ? AND LOTERIA = ?", fecha,
                                          p.draw.cod) != 0;
            eligible[i] = p.pedido > 0 && !drawClosed(p.draw, now) && !posted;
        }
        lockRooms(db, fecha, plays, eligible);
        // After the rooms' locks: the same ticket sent again through another front end while the
        // first was recording it waits for that one here, and then finds it recorded.
        if (scalarInt(db, 0, "SELECT 1 FROM JUGADAS WHERE CODIGO_VENDEDOR = ? AND NUMERO_TICKET = ?", agency, ticket))
            throw SqlError(50037, "Ticket " + std::to_string(ticket) + " is already recorded.");
        Stmt sold(db, "SELECT VENDIDO FROM cupos WHERE FECHA = ? AND CODIGO_LOTERIA = ? AND NUMERO = ?");
        std::map<std::pair<std::string, std::string>, double> taken; // room used by earlier plays of this ticket
        double sum = 0;
        for (std::size_t i = 0; i < plays.size(); ++i) {
            Play& p = plays[i];
            p.aceptado = 0;
            if (!eligible[i]) continue;
            sold.bindAll(fecha, p.draw.cod, p.numero);
            const double already = sold.step() ? sold.number(0) : 0;
            sold.reset();
            auto& mine = taken[{upper(p.draw.cod), upper(p.numero)}];
            p.aceptado = std::max(0.0, std::min(p.pedido, p.draw.cupo - already - mine));
            mine += p.aceptado;
            sum += p.aceptado;
        }

        const bool complete = sum > 0 && std::fabs(sum - total) < 0.005;
        if (complete) {
            std::vector<SalePlay> recorded;
            for (const auto& p : plays)
                if (p.aceptado > 0) recorded.push_back({p.draw, p.numero, p.aceptado}); // closed and sold-out plays are not recorded
            recordTicket(db, now, user, ticket, serial, recorded);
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
    Stmt s(db, "SELECT l.numl, j.GRUPOANIMAL, j.NUMERO, j.MONTO_JUGADO, u.modlot FROM JUGADAS j JOIN loterias l "
               "ON l.cod = j.CODIGO_LOTERIA LEFT JOIN usuarios_taquilla u ON u.codigo_usuario = j.CODIGO_USUARIO "
               "WHERE j.FECHA_JUGADA = ? AND j.CODIGO_USUARIO = ? AND j.NUMERO_TICKET = ? ORDER BY j.SECUENCIA_JUGADA");
    s.bindAll(fecha, user, ticket);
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
    const std::string fecha = fechaAmd(now);
    Stmt insert(db, "INSERT INTO JUGADAS (FECHA_JUGADA, HORA_JUGADA, CODIGO_USUARIO, CODIGO_VENDEDOR, NUMERO_TICKET, "
                    "NUMERO_SERIAL, CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, GRUPOANIMAL, NUMERO, MONTO_JUGADO, "
                    "SECUENCIA_JUGADA) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    Stmt room(db, "INSERT INTO cupos (FECHA, CODIGO_LOTERIA, NUMERO, VENDIDO) VALUES (?,?,?,?) "
                  "ON CONFLICT (FECHA, CODIGO_LOTERIA, NUMERO) DO UPDATE SET VENDIDO = cupos.VENDIDO + excluded.VENDIDO");
    int sequence = 0;
    TotalsChanges totals;
    for (const auto& p : plays) {
        insert.bindAll(fecha, horaHhmm(now), usuario, usuario.substr(0, 6), ticket, serial, p.draw.cod, p.draw.grupo,
                       p.draw.producto, p.draw.gra, p.numero, p.monto, ++sequence);
        insert.run();
        insert.reset();
        room.bindAll(fecha, p.draw.cod, p.numero, p.monto);
        room.run();
        room.reset();
        totals.add(fecha, usuario, p.draw.producto, p.monto, 0);
    }
    totals.apply(db);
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
