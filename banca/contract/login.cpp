// Login, desk settings, clock, catalog, bank messages and the statement procedures.
#include "banca/contract/procedures.h"
#include "banca/contract/password.h"
#include "banca/contract/verified_logins.h"

#include <algorithm>
#include <optional>

namespace banca::contract {
namespace {

Column col(const char* name, SqlType type = SqlType::Auto) { return {name, type}; }

// Fields in the order of the login answer's columns. existe is 1 once the user code has a row,
// clave 1 once the password is accepted, and swSerial is 1 when the user's bound machine is this
// serial, 3 when it is bound to another (named in wSerial), 2 when the user is unbound but the
// serial belongs to another user (wUser), and 0 when neither is bound.
struct Verdict {
    int existe = 0, clave = 0, status = 0, newVersion = 0, swSerial = 0;
    std::string vendedor, vigente, wSerial, wUser;
};

// Sends one row of nine columns. A default Verdict gives zeros and empty texts, the answer for an
// unknown user code or a refused password.
void emitVerdict(CallContext& ctx, const Verdict& v) {
    ResultSet rs;
    rs.columns = {col("Existe", SqlType::Int),     col("CLAVE", SqlType::Int),     col("STATUS", SqlType::Int),
                  col("NewVersion", SqlType::Int), col("vendedor"),                col("vigente"),
                  col("SWSERIAl", SqlType::Int),   col("wSERIAl"),                 col("WUSER")};
    rs.rows.push_back({std::int64_t{v.existe}, std::int64_t{v.clave}, std::int64_t{v.status},
                       std::int64_t{v.newVersion}, v.vendedor, v.vigente, std::int64_t{v.swSerial}, v.wSerial,
                       v.wUser});
    ctx.emit(std::move(rs));
}

// Counts a wrong password; the user code locks after too many within the window.
void recordFailure(store::Connection& db, const ContractSettings& settings, const std::string& user, const DateTime& now) {
    // Committed only at the end, so a user code without a row returns at the step below without
    // writing anything.
    Transaction tx(db);
    // PostgreSQL: the user code's row held until the count is written, so that wrong passwords
    // tried through several front ends at once all count.
    Stmt s(db, db.dialect() == store::Dialect::Postgres
                   ? "SELECT fallos, primer_fallo FROM usuarios_taquilla WHERE codigo_usuario = ? FOR UPDATE"
                   : "SELECT fallos, primer_fallo FROM usuarios_taquilla WHERE codigo_usuario = ?");
    s.bind(1, user);
    if (!s.step()) return;
    std::int64_t failures = s.integer(0);
    std::string first = s.text(1);
    // Example: with a 15-minute window and now 10:30:00, windowStart is 10:15:00. A first failure
    // stamped 10:10:00 compares lower as text, because selloIso stamps order as dates do, so the
    // count restarts at 1.
    const std::string windowStart = selloIso(addSeconds(now, -60LL * settings.lockoutWindowMinutes));
    if (first.empty() || first < windowStart) {
        failures = 1;
        first = selloIso(now);
    } else {
        ++failures;
    }
    std::string lockedUntil;
    // Example: with 5 attempts allowed, the fifth failure in the window sets the lock to now plus
    // lockoutMinutes and clears the count and first stamp, so counting starts afresh after the
    // lock.
    if (failures >= settings.lockoutAttempts) {
        lockedUntil = selloIso(addSeconds(now, 60LL * settings.lockoutMinutes));
        failures = 0;
        first.clear();
    }
    // lockedUntil is bound twice, once per placeholder. When it is empty the CASE keeps the stored
    // lock instead of clearing it.
    Stmt(db, "UPDATE usuarios_taquilla SET fallos = ?, primer_fallo = ?, bloqueado_hasta = "
             "CASE WHEN ? = '' THEN bloqueado_hasta ELSE ? END WHERE codigo_usuario = ?")
        .bindAll(failures, first, lockedUntil, lockedUntil, user)
        .run();
    tx.commit();
}

int login(CallContext& ctx, std::span<const Param> params, const ContractSettings& settings,
          VerifiedLogins& verified) {
    // Parameters are read from index 2 to 5; the first is not used here.
    const Args a("RULET_CONTROL_LOGIN_TAQUILLA_250801", params, 5);
    // The user code and password are trimmed and upper-cased, while serial and version are only
    // trimmed.
    const std::string user = upper(trim(a.text(2)));
    const std::string password = upper(trim(a.text(3)));
    const std::string serial = trim(a.text(4));
    const std::string version = trim(a.text(5));
    const DateTime now = ctx.clock().now();
    store::Connection& db = ctx.connection();
    auto& attributes = ctx.session().attributes;
    // The session's grants are dropped before any check, so a refused or partial login never keeps
    // what an earlier login on the same session granted.
    attributes.erase(kAttrUser);
    attributes.erase(kAttrAgency);
    attributes.erase(kAttrPendingSerial);
    attributes.erase(kAttrPendingUser);

    struct Account {
        std::string clave, lockedUntil, vendedor, vigente, version;
        std::int64_t newVersion = 0, status = 0;
    };
    std::optional<Account> account;
    {
        Stmt s(db, "SELECT u.clave, u.new_version, u.bloqueado_hasta, v.status, v.nombre, v.vigente, "
                   "p.version_taquilla FROM usuarios_taquilla u JOIN vendedores v "
                   "ON v.codigo_vendedor = u.codigo_vendedor, parametros p WHERE u.codigo_usuario = ?");
        s.bind(1, user);
        // Account's members take the columns in declaration order: texts 0, 2, 4, 5 and 6, then
        // integers 1 and 3.
        if (s.step()) account = Account{s.text(0), s.text(2), s.text(4), s.text(5), s.text(6), s.integer(1), s.integer(3)};
    }
    Verdict v;
    // An unknown user code counts no failure, since there is no row to count it on.
    if (!account) {
        emitVerdict(ctx, v);
        return 0;
    }
    v.existe = 1;
    // Stamps compare as text. The lock ends once now reaches bloqueado_hasta, and an empty value
    // means no lock.
    const bool locked = !account->lockedUntil.empty() && selloIso(now) < account->lockedUntil;
    // The master code needs a non-empty setting, compares upper-cased, and works only for user
    // codes listed in masterUsers.
    const bool master = !settings.masterCode.empty() && password == upper(settings.masterCode) &&
                        std::any_of(settings.masterUsers.begin(), settings.masterUsers.end(),
                                    [&](const std::string& u) { return sameText(u, user); });
    // A password verified shortly before (the desk's last login) is not hashed again.
    const bool recalled = !locked && !master && verified.recall(user, password, account->clave);
    // The stored hash is checked only when nothing earlier decided the case.
    const bool verifiedNow = !locked && !master && !recalled && verifyPassword(password, account->clave);
    // A lock refuses even the master code.
    const bool accepted = !locked && (master || recalled || verifiedNow);
    // Failures during a lock are not counted, so retrying while locked does not extend the lock.
    if (!accepted) {
        verified.forget(user);
        if (!locked) recordFailure(db, settings, user, now);
        emitVerdict(ctx, v);
        return 0;
    }
    v.clave = 1;
    v.status = static_cast<int>(account->status);
    // Status 2 is accepted but drops any remembered verification and, further down, grants no
    // session attributes. Only a password just checked against the hash is remembered; a recalled
    // one and the master code are not.
    if (v.status == 2) verified.forget(user);
    else if (verifiedNow) verified.remember(user, password, account->clave);
    // An update is offered when the account is flagged or the terminal's version text differs from
    // parametros.version_taquilla.
    v.newVersion = (account->newVersion != 0 || !sameText(version, account->version)) ? 1 : 0;
    v.vendedor = account->vendedor;
    v.vigente = account->vigente;
    // The WHERE skips the write when there is nothing to reset.
    Stmt(db, "UPDATE usuarios_taquilla SET fallos = 0, primer_fallo = '', bloqueado_hasta = '' "
             "WHERE codigo_usuario = ? AND (fallos <> 0 OR bloqueado_hasta <> '')")
        .bind(1, user)
        .run();

    // The first binding written (the table has no key; PostgreSQL's row address stands in for
    // SQLite's row number: its rows are only ever inserted and deleted).
    const bool pg = db.dialect() == store::Dialect::Postgres;
    // scalarText gives "" when no row matches; with several bindings the first written is taken.
    const std::string bound = scalarText(db, "",
                                         pg ? "SELECT SERIAL FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = ? ORDER BY ctid"
                                            : "SELECT SERIAL FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = ? ORDER BY rowid",
                                         user);
    if (!bound.empty()) {
        v.swSerial = sameText(bound, serial) ? 1 : 3;
        if (v.swSerial == 3) v.wSerial = bound;
    } else {
        v.wUser = scalarText(db, "",
                             pg ? "SELECT CODIGO_USUARIO FROM REGISTROS_USUARIOS WHERE SERIAL = ? ORDER BY ctid"
                                : "SELECT CODIGO_USUARIO FROM REGISTROS_USUARIOS WHERE SERIAL = ? ORDER BY rowid",
                             serial);
        v.swSerial = v.wUser.empty() ? 0 : 2;
    }
    // The session may work only on its bound machine; an unbound user may only bind itself.
    if (v.status != 2) {
        // Only a matching machine grants the user and its agency, the first six characters of the
        // user code. Case 0 only records what may be bound, and cases 2 and 3 grant nothing.
        if (v.swSerial == 1) {
            attributes[kAttrUser] = user;
            attributes[kAttrAgency] = user.substr(0, 6);
        } else if (v.swSerial == 0) {
            attributes[kAttrPendingSerial] = serial;
            attributes[kAttrPendingUser] = user;
        }
    }
    emitVerdict(ctx, v);
    return 0;
}

// Operation 1 or 2 records the terminal's version, login stamp and host name, and 3 stores the
// colour. Any other operation fails with 50021.
int modUser(CallContext& ctx, std::span<const Param> params) {
    const Args a("RulTk01_ModUserTk_01", params, 4);
    const std::int64_t operation = a.integer(1);
    const std::string user = trim(a.text(2));
    requireOwnUser(ctx, user);
    store::Connection& db = ctx.connection();
    // scalarInt gives 0 when no row matches, turning an unknown code into error 50020.
    if (!scalarInt(db, 0, "SELECT 1 FROM usuarios_taquilla WHERE codigo_usuario = ?", user))
        throw SqlError(50020, "Unknown user code " + user + ".");
    const DateTime now = ctx.clock().now();
    switch (operation) {
    case 1: // the terminal starts its updater
    case 2: // every login
        Stmt(db, "UPDATE usuarios_taquilla SET version_terminal = ?, ultimo_ingreso = ?, maquina = ? "
                 "WHERE codigo_usuario = ?")
            .bindAll(trim(a.text(3)), selloIso(now), ctx.session().hostName, user)
            .run();
        break;
    case 3: // the sale screen's colour
        // Parameter 3 is not read for the colour operation.
        Stmt(db, "UPDATE usuarios_taquilla SET color1 = ? WHERE codigo_usuario = ?").bindAll(a.integer(4), user).run();
        break;
    default: throw SqlError(50021, "RulTk01_ModUserTk_01: unknown operation " + std::to_string(operation) + ".");
    }
    return 0;
}

int ping(CallContext& ctx, std::span<const Param> params) {
    // The Args object is built only to check that the call carries no parameters.
    Args("RUL_PING_TIEMPO", params, 0);
    ResultSet rs;
    rs.columns = {col("SWEND", SqlType::Int), col("fecha", SqlType::DateTime)};
    // swend defaults to 0 when parametros has no row.
    rs.rows.push_back({scalarInt(ctx.connection(), 0, "SELECT swend FROM parametros"), ctx.clock().now()});
    ctx.emit(std::move(rs));
    return 0;
}

int loadSettings(CallContext& ctx, std::span<const Param> params) {
    const Args a("RULET_TAQ_CARGA_TABLAS01_250801", params, 2);
    const std::string user = trim(a.text(1));
    requireOwnUser(ctx, user);
    store::Connection& db = ctx.connection();
    // least: the dialect's smaller of two values
    static const auto deskSql = [](std::string_view least) {
        return "SELECT u.caja AS CAJA, u.footer, u.margen, u.puerto AS PUERTO, u.controlefectivo, "
               "u.color1 AS COLOR1, u.vercaja AS VERCAJA, u.edocta AS EDOCTA, u.listaagotadas AS ListaAgotadas, "
               "u.controltab1 AS ControlTab1, u.modlot, " + std::string(least) + "(u.dias_caducacion, p.dias_caducacion) AS "
               "Dias_Caducacion, u.comentario AS Comentario FROM usuarios_taquilla u, parametros p "
               "WHERE u.codigo_usuario = ?";
    };
    static const std::string kSqlite = deskSql("min"), kPostgres = deskSql("LEAST");
    auto desk = query(db, db.dialect() == store::Dialect::Postgres ? kPostgres : kSqlite, user);
    // An unknown user code fails before any result set is sent. Otherwise three sets follow in
    // order: desk, parameters, catalog sizes.
    if (desk.rows.empty()) throw SqlError(50020, "Unknown user code " + user + ".");
    ctx.emit(std::move(desk));
    ctx.emit(query(db, "SELECT minutos_anulacion AS Minutos_Anulacion, jugada_minima AS Jugada_Minima, "
                       "minima_jumayi AS Minima_jumayi, minima_bingo AS Minima_bingo, minima_mercado AS "
                       "Minima_mercado, minima_dup AS Minima_Dup, version_taquilla, tiempo_espera AS TiempoEspera, "
                       "dos_decimales AS DOS_DECIMALES, CAST(jugada_maxima AS INTEGER) AS JugadaMaxima "
                       "FROM parametros"));
    // COALESCE makes each maximum 0 on an empty table.
    ctx.emit(query(db, "SELECT (SELECT COUNT(*) FROM animales) AS TAni, (SELECT COUNT(*) FROM loterias) AS TLOT, "
                       "(SELECT COUNT(*) FROM productos) AS Tprod, (SELECT COALESCE(MAX(numero), 0) FROM animales) "
                       "AS TMaxANI, (SELECT COALESCE(MAX(codigo), 0) FROM productos) AS TMaxProd, "
                       "(SELECT COALESCE(MAX(numl), 0) FROM loterias) AS maxlot, "
                       "(SELECT COALESCE(MAX(grupo), 0) FROM animales) AS TGrupani"));
    return 0;
}

int loadLists(CallContext& ctx, std::span<const Param> params) {
    const Args a("RULET_TAQ_CARGA_TABLAS02_250801", params, 1);
    const std::string user = trim(a.text(1));
    requireOwnUser(ctx, user);
    store::Connection& db = ctx.connection();
    // Each row is one text with fields joined by ';;'. Under SQL's || rules a NULL field makes
    // that row's whole text NULL.
    ctx.emit(query(db, "SELECT codigo || ';;' || nombre || ';;' || grupo || ';;' || cierre || ';;' || tecla "
                       "AS productos FROM productos ORDER BY codigo"));
    ctx.emit(query(db, "SELECT numl || ';;' || tur || ';;' || lim || ';;' || producto || ';;' || cod || ';;' || des "
                       "|| ';;' || gra || ';;' || dias || ';;' || nombre2 AS Loterias FROM loterias ORDER BY numl"));
    ctx.emit(query(db, "SELECT grupo || ';;' || numero || ';;' || nombre || ';;' || codigo AS Animales "
                       "FROM animales ORDER BY grupo, numero"));
    ctx.emit(query(db, "SELECT codigo || ';;' || valor || ';;' || orden || ';;' || nombre || ';;' || cierre || ';;' "
                       "|| tecla AS grupos FROM grupos ORDER BY orden"));
    // An unknown user code gives an empty set here rather than an error.
    ctx.emit(query(db, "SELECT v.grupo AS grupo FROM usuarios_taquilla u JOIN vendedores v "
                       "ON v.codigo_vendedor = u.codigo_vendedor WHERE u.codigo_usuario = ?",
                   user));
    ctx.emit(query(db, "SELECT otr1, otr2, otr3, otr4, otr5, otr6, otr7, otr8 FROM parametros"));
    return 0;
}

int pendingMessages(CallContext& ctx, std::span<const Param> params) {
    const Args a("AS_CONSULTAR_MENSAJES_BANCA", params, 1);
    const std::string agency = trim(a.text(1));
    requireOwnAgency(ctx, agency);
    // Only messages with status 0 are listed, in message-number order.
    ctx.emit(query(ctx.connection(),
                   "SELECT NUMERO_MENSAJE FROM MENSAJES_BANCA_CONTROL WHERE CODIGO_VENDEDOR = ? AND STATUS_MENSAJE = 0 "
                   "ORDER BY NUMERO_MENSAJE",
                   agency));
    return 0;
}

// Any logged-in session may run the batch given as parameter 2; parameter 1 is not read.
int runQuery(CallContext& ctx, std::span<const Param> params) {
    const Args a("RulTk02_Query_01", params, 2);
    requireLogin(ctx);
    ctx.runBatch(a.text(2));
    return 0;
}

// Parameter 3 must name the session's own agency before the batch in parameter 2 runs.
int runConsulta(CallContext& ctx, std::span<const Param> params) {
    const Args a("RulTk02_Consultas", params, 3);
    requireOwnAgency(ctx, a.text(3));
    ctx.runBatch(a.text(2));
    return 0;
}

} // namespace

void addLoginProcedures(Registry& registry, const ContractSettings& settings) {
    // One VerifiedLogins is shared by every login call through the lambda's copy of the pointer,
    // and settings are copied into the lambda.
    auto verified = std::make_shared<VerifiedLogins>(settings.verifiedLoginLifetime);
    registry.addProcedure("RULET_CONTROL_LOGIN_TAQUILLA_250801",
                          [settings, verified](CallContext& ctx, std::span<const Param> p) {
                              return login(ctx, p, settings, *verified);
                          });
    registry.addProcedure("RulTk01_ModUserTk_01", modUser);
    registry.addProcedure("RUL_PING_TIEMPO", ping);
    registry.addProcedure("RULET_TAQ_CARGA_TABLAS01_250801", loadSettings);
    registry.addProcedure("RULET_TAQ_CARGA_TABLAS02_250801", loadLists);
    registry.addProcedure("AS_CONSULTAR_MENSAJES_BANCA", pendingMessages);
    registry.addProcedure("RulTk02_Query_01", runQuery);
    registry.addProcedure("RulTk02_Consultas", runConsulta);
}

} // namespace banca::contract
