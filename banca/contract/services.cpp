// Payment, the unprized-draw check, ticket detail, the day's tickets and the desk's cash control.
#include "banca/contract/procedures.h"

#include <cstdio>

namespace banca::contract {
namespace {

// Formats a desk number as at least two digits, zero-padded: 5 gives "05" and 12 gives "12". The
// result is appended to a six-character agency code to form an eight-character desk user.
std::string desk2(std::int64_t desk) {
    char b[16];
    std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(desk));
    return b;
}

// True while a draw of the ticket has no posted result.
bool hasUnprizedDraw(store::Connection& db, const std::string& agency, std::int64_t ticket) {
    // Any play of the ticket whose draw date and lottery have no row in ANIMALESGANADORES yields a
    // row with 1. With no such play there is no row, so scalarInt returns its fallback 0, which
    // reads as false.
    return scalarInt(db, 0,
                     "SELECT 1 FROM JUGADAS j WHERE j.CODIGO_VENDEDOR = ? AND j.NUMERO_TICKET = ? AND NOT EXISTS "
                     "(SELECT 1 FROM ANIMALESGANADORES g WHERE g.FECHA = j.FECHA_JUGADA AND g.LOTERIA = j.CODIGO_LOTERIA)",
                     agency, ticket) != 0;
}

int checkUnprized(CallContext& ctx, std::span<const Param> params) {
    const Args a("MA_CHEQUEA_LOTERIAS_SIN_PREMIAR", params, 3);
    const std::string user = trim(a.text(1));
    requireOwnAgency(ctx, user);
    const std::int64_t ticket = a.integer(2);
    ResultSet rs;
    rs.columns = {{"SW", SqlType::Int}};
    // The agency is the first six characters of the user, and a shorter user is passed whole. The
    // result is one row, SW, holding 1 when some draw of the ticket lacks a result and 0
    // otherwise.
    rs.rows.push_back({std::int64_t{hasUnprizedDraw(ctx.connection(), user.substr(0, 6), ticket) ? 1 : 0}});
    ctx.emit(std::move(rs));
    return 0;
}

int pay(CallContext& ctx, std::span<const Param> params) {
    const Args a("RULETAS_PAGAR_TICKET", params, 5);
    const std::string user = trim(a.text(1));
    requireOwnAgency(ctx, user);
    const std::int64_t ticket = a.integer(2);
    const std::string fecha = trim(a.text(3));
    // The desk is formatted with desk2, so desk 5 is recorded in CAJA_PAGO as "05". That matches
    // the two characters that cashControl takes from the user with substr(6, 2).
    const std::string payingDesk = desk2(a.integer(4));
    // The payment time comes from the engine's clock, so a fixed or offset Clock changes the
    // stamp, the day count used for expiry and the operation date.
    payTicket(ctx.connection(), ctx.clock().now(), operatorOf(ctx), user, ticket, fecha, payingDesk);
    return 0;
}

int ticketDetail(CallContext& ctx, std::span<const Param> params) {
    const Args a("RULETAS_SELECT_TICKET_0426", params, 4);
    const std::string fecha = trim(a.text(1));
    const std::string user = trim(a.text(2));
    requireOwnAgency(ctx, user);
    // Plays are keyed by the desk user: the agency part of the given user plus the two-digit desk.
    // For example, user "AG000103" with desk 5 gives "AG000105".
    const std::string desk = user.substr(0, 6) + desk2(a.integer(3));
    const std::int64_t ticket = a.integer(4);
    store::Connection& db = ctx.connection();
    // Three result sets follow in a fixed order: the play count, the stamp row, then the plays.
    ctx.emit(query(db, "SELECT COUNT(*) AS WRows FROM JUGADAS WHERE FECHA_JUGADA = ? AND CODIGO_USUARIO = ? "
                       "AND NUMERO_TICKET = ?",
                   fecha, desk, ticket));
    auto stamp = query(db,
                       "SELECT FECHA_HORA_PAGO AS FHP, HORA_OPERACION AS hS, USUARIO_OPERACION AS USUARIO, "
                       "MAQUINA_OPERACION AS maquina FROM JUGADAS WHERE FECHA_JUGADA = ? AND CODIGO_USUARIO = ? "
                       "AND NUMERO_TICKET = ? ORDER BY SECUENCIA_JUGADA LIMIT 1",
                       fecha, desk, ticket);
    // When the ticket has no plays, the stamp set still carries one row of four empty texts, so
    // the client always reads exactly one stamp row.
    if (stamp.rows.empty()) stamp.rows.push_back({std::string(), std::string(), std::string(), std::string()});
    ctx.emit(std::move(stamp));
    // The left join keeps plays whose lottery is missing from loterias. Plays are ordered by the
    // lottery's numl, then by their sequence.
    ctx.emit(query(db,
                   "SELECT j.CODIGO_LOTERIA, j.GRUPOANIMAL AS grupoanimal, j.NUMERO AS numero, "
                   "NewNumAnimal(j.GRUPOANIMAL, j.NUMERO) AS num, j.SIGNO AS signo, j.MONTO_JUGADO AS MONTO_jugado, "
                   "j.MONTO_PREMIO, j.STATUS_TICKET, j.HORA_JUGADA FROM JUGADAS j LEFT JOIN loterias l "
                   "ON l.cod = j.CODIGO_LOTERIA WHERE j.FECHA_JUGADA = ? AND j.CODIGO_USUARIO = ? "
                   "AND j.NUMERO_TICKET = ? ORDER BY l.numl, j.SECUENCIA_JUGADA",
                   fecha, desk, ticket));
    return 0;
}

int dayTickets(CallContext& ctx, std::span<const Param> params) {
    const Args a("RULETAS_SELECT_TICKETS", params, 2);
    const std::string fecha = trim(a.text(1));
    const std::string user = trim(a.text(2));
    requireOwnUser(ctx, user);
    // ?1 and ?2 each appear twice but are bound once: fecha to 1 and user to 2. Each play row
    // carries its ticket's totals from the grouped subquery, so a ticket with plays of 10 and 5
    // shows Jugada 15 on both rows.
    ctx.emit(query(ctx.connection(),
                   "SELECT j.NUMERO_TICKET, j.HORA_JUGADA, j.STATUS_TICKET, t.Jugada, t.premio FROM JUGADAS j JOIN "
                   "(SELECT NUMERO_TICKET, SUM(MONTO_JUGADO) AS Jugada, SUM(MONTO_PREMIO) AS premio FROM JUGADAS "
                   "WHERE FECHA_JUGADA = ?1 AND CODIGO_USUARIO = ?2 GROUP BY NUMERO_TICKET) t "
                   "ON t.NUMERO_TICKET = j.NUMERO_TICKET WHERE j.FECHA_JUGADA = ?1 AND j.CODIGO_USUARIO = ?2 "
                   "ORDER BY j.NUMERO_TICKET, j.SECUENCIA_JUGADA",
                   fecha, user));
    return 0;
}

int cashControl(CallContext& ctx, std::span<const Param> params) {
    const Args a("RULETAS_lista_cuadre", params, 3);
    const std::string user = trim(a.text(1));
    requireOwnUser(ctx, user);
    // Both bounds of the date range are inclusive.
    const std::string from = trim(a.text(2));
    const std::string to = trim(a.text(3));
    // The first set lists this desk's own sales in the range, one row per date, ticket and status.
    // The payment time and paying desk are filled in only for paid tickets (status 3).
    store::Connection& db = ctx.connection();
    // A cancelled ticket sells nothing and owes no prize.
    ctx.emit(query(db,
                   "SELECT FECHA_JUGADA AS fecha, NUMERO_TICKET AS TICKET, STATUS_TICKET AS STATUS, "
                   "CASE WHEN STATUS_TICKET = 1 THEN 0.0 ELSE SUM(MONTO_JUGADO) END AS Jugada, "
                   "CASE WHEN STATUS_TICKET = 1 THEN 0.0 ELSE SUM(MONTO_PREMIO) END AS premio, "
                   "CASE WHEN STATUS_TICKET = 3 THEN MAX(FECHA_HORA_PAGO) ELSE '' END AS fpago, "
                   "CASE WHEN STATUS_TICKET = 3 THEN MAX(CAJA_PAGO) ELSE '' END AS cajapago FROM JUGADAS "
                   "WHERE CODIGO_USUARIO = ? AND FECHA_JUGADA >= ? AND FECHA_JUGADA <= ? "
                   "GROUP BY FECHA_JUGADA, NUMERO_TICKET, STATUS_TICKET ORDER BY FECHA_JUGADA, NUMERO_TICKET",
                   user, from, to));
    // The second set lists tickets sold at other desks of the same agency but paid at this one,
    // filtered by operation date rather than sale date; cajaventa is the selling desk's two
    // characters. With user "AG000105" it matches CODIGO_VENDEDOR "AG0001" and CAJA_PAGO "05", and
    // it excludes rows whose CODIGO_USUARIO is "AG000105" itself.
    ctx.emit(query(db,
                   "SELECT FECHA_JUGADA AS fechatk, NUMERO_TICKET AS TICKET, MAX(MAQUINA_OPERACION) AS maquina, "
                   "SUM(MONTO_PREMIO) AS totpremios, substr(CODIGO_USUARIO, 7, 2) AS cajaventa FROM JUGADAS "
                   "WHERE CODIGO_VENDEDOR = ? AND CODIGO_USUARIO <> ? AND STATUS_TICKET = 3 AND CAJA_PAGO = ? "
                   "AND FECHA_OPERACION >= ? AND FECHA_OPERACION <= ? "
                   "GROUP BY FECHA_JUGADA, NUMERO_TICKET, CODIGO_USUARIO ORDER BY FECHA_JUGADA, NUMERO_TICKET",
                   user.substr(0, 6), user, user.substr(6, 2), from, to));
    return 0;
}

} // namespace

namespace {
// All checks and the update run inside one Transaction. A throw before commit leaves the rollback
// to its destructor, so a refused payment changes nothing.
void payOnce(store::Connection& db, const DateTime& now, const Operator& op, const std::string& user, std::int64_t ticket,
             const std::string& fecha, const std::string& payingDesk) {
    const std::string name = "Ticket " + std::to_string(ticket);

    Transaction tx(db);
    lockTicket(db, user, ticket);
    // Rows are grouped by sale date and status, and only the first group is read. The prize is the
    // sum of MONTO_PREMIO within that group.
    Stmt s(db, "SELECT FECHA_JUGADA, STATUS_TICKET, SUM(MONTO_PREMIO) FROM JUGADAS WHERE CODIGO_USUARIO = ? "
               "AND NUMERO_TICKET = ? GROUP BY FECHA_JUGADA, STATUS_TICKET");
    s.bindAll(user, ticket);
    if (!s.step()) throw SqlError(50050, name + " does not exist.");
    const std::string sold = s.text(0);
    const auto status = s.integer(1);
    const double prize = s.number(2);
    // An empty fecha skips the sale-date check; otherwise sameText compares it with the stored
    // sale date.
    if (!fecha.empty() && !sameText(fecha, sold)) throw SqlError(50051, name + " was not sold on " + fecha + ".");
    if (status == 1) throw SqlError(50052, name + " is cancelled.");
    if (status == 3) throw SqlError(50053, name + " is already paid.");
    // The checks run in this order, so a cancelled ticket reports 50052 even when it has no prize.
    // The unprized-draw query runs only for an unpaid ticket that has a prize.
    if (prize <= 0) throw SqlError(50054, name + " has no prized plays.");
    if (hasUnprizedDraw(db, user.substr(0, 6), ticket)) throw SqlError(50055, name + " has draws without result.");
    // The number of days a ticket stays payable comes from parametros.dias_caducacion. It is 3
    // when the table has no row or the value is NULL.
    const long expiry = scalarInt(db, 3, "SELECT dias_caducacion FROM parametros");
    const auto soldDay = dayNumber(sold);
    const auto today = dayNumber(fechaAmd(now));
    // A date that dayNumber cannot read counts as expired. With expiry 3, a ticket sold on day 10
    // is still payable on day 13 (13 - 10 = 3, not above 3) and expired on day 14.
    if (!soldDay || !today || *today - *soldDay > expiry)
        throw SqlError(50056, name + " is expired (payable " + std::to_string(expiry) + " days).");
    // Every play row of the ticket is marked paid (status 3), with the paying desk and the
    // operator's stamp.
    Stmt(db, "UPDATE JUGADAS SET STATUS_TICKET = 3, FECHA_HORA_PAGO = ?, CAJA_PAGO = ?, USUARIO_OPERACION = ?, "
             "MAQUINA_OPERACION = ?, HORA_OPERACION = ?, FECHA_OPERACION = ? WHERE CODIGO_USUARIO = ? AND NUMERO_TICKET = ?")
        .bindAll(sello(now), payingDesk, op.usuario, op.maquina, horaCompleta(now), fechaAmd(now), user, ticket)
        .run();
    tx.commit();
}
} // namespace

void payTicket(store::Connection& db, const DateTime& now, const Operator& op, const std::string& user, std::int64_t ticket,
               const std::string& fecha, const std::string& payingDesk) {
    // Each attempt runs payOnce from the start, with a new Transaction and fresh reads, so a retry
    // checks the ticket again.
    retriedOnConflict(db, [&] { payOnce(db, now, op, user, ticket, fecha, payingDesk); });
}

void addServiceProcedures(Registry& registry) {
    // Registry upper-cases names, so these procedures are found case-insensitively; for example,
    // "ruletas_lista_cuadre" finds cashControl.
    registry.addProcedure("MA_CHEQUEA_LOTERIAS_SIN_PREMIAR", checkUnprized);
    registry.addProcedure("RULETAS_PAGAR_TICKET", pay);
    registry.addProcedure("RULETAS_SELECT_TICKET_0426", ticketDetail);
    registry.addProcedure("RULETAS_SELECT_TICKETS", dayTickets);
    registry.addProcedure("RULETAS_lista_cuadre", cashControl);
}

} // namespace banca::contract
