// The house's operations on a sales database file.
#include "banca/contract/internal.h"
#include "banca/contract/password.h"

#include <memory>

namespace banca::contract {

// Holds a SQLite handle only when Admin opens the file itself. With a connection passed in, db
// stays empty and store alone is used.
struct Admin::Impl {
    std::unique_ptr<sqlite3, DbCloser> db;    // when opened by path
    std::unique_ptr<store::Connection> store; // the sales database through the storage interface
};

// The store wraps the raw handle without taking it over: db keeps the ownership, which is why the
// destructor lets go of store first.
Admin::Admin(const std::string& salesDatabasePath) : impl_(std::make_unique<Impl>()) {
    impl_->db.reset(openDatabase(salesDatabasePath, false));
    impl_->store = store::wrapSqlite(impl_->db.get(), "RULET");
}

Admin::Admin(std::unique_ptr<store::Connection> sales) : impl_(std::make_unique<Impl>()) {
    impl_->store = std::move(sales);
}

// Releases the wrapper before the member db closes the handle it wraps.
Admin::~Admin() {
    impl_->store.reset();
}

namespace {
// Runs a change that must touch exactly one row.
void changeOne(Stmt& st, const std::string& what) {
    st.run();
    // Zero changed rows means the key matched nothing, and more than one changed row raises the
    // same error.
    if (st.changes() != 1) throw SqlError(50080, what + " does not exist.");
}
} // namespace

PostedResult Admin::postResult(const std::string& fecha, const std::string& loteria,
                              const std::vector<std::string>& codes) {
    // Without a clock the result is posted whatever the draw's closing time.
    return postDrawResult(*impl_->store, fecha, loteria, codes);
}

PostedResult Admin::postClosedResult(const std::string& fecha, const std::string& loteria,
                                    const std::vector<std::string>& codes, const DateTime& now) {
    // Passing now makes postDrawResult refuse a result for a draw that has not closed by that
    // time.
    return postDrawResult(*impl_->store, fecha, loteria, codes, &now);
}

std::int64_t Admin::sendMessage(const std::string& text, const std::string& agency, const DateTime& now) {
    store::Connection& db = *impl_->store;
    Transaction tx(db);
    Stmt add(db, "INSERT INTO MENSAJES_BANCA (FECHA_MENSAJE, MENSAJE) VALUES (?, ?) RETURNING NUMERO_MENSAJE");
    add.bindAll(sello(now), text);
    // RETURNING gives the message's new number as the insert's only row.
    if (!add.step()) throw SqlError(50000, "The message was not recorded.");
    const std::int64_t number = add.integer(0);
    add.run();
    Stmt to(db, "INSERT INTO MENSAJES_BANCA_CONTROL (NUMERO_MENSAJE, CODIGO_VENDEDOR) SELECT ?, codigo_vendedor "
                "FROM vendedores WHERE ? = '' OR codigo_vendedor = ?");
    // An empty agency sends the message to every vendor. The bind order matches the three
    // placeholders, with agency used twice.
    to.bindAll(number, agency, agency).run();
    // No recipient rows means an unknown agency, and the error comes before commit, so the message
    // is not committed.
    if (to.changes() == 0) throw SqlError(50081, "Agency " + agency + " does not exist.");
    tx.commit();
    return number;
}

void Admin::setStopFlag(bool stop) {
    // Updates every row of parametros, storing 1 for stop and 0 otherwise.
    Stmt(*impl_->store, "UPDATE parametros SET swend = ?").bind(1, stop ? 1 : 0).run();
}

void Admin::setVendorStatus(const std::string& agency, int status) {
    // Only 1, 2 and 3 are accepted, before anything is written.
    if (status < 1 || status > 3) throw SqlError(50082, "Vendor status is 1 (normal), 2 (suspended) or 3 (inactive).");
    Stmt st(*impl_->store, "UPDATE vendedores SET status = ? WHERE codigo_vendedor = ?");
    st.bindAll(status, agency);
    changeOne(st, "Agency " + agency);
}

void Admin::setVendorDeactivated(const std::string& agency, bool deactivated) {
    Stmt st(*impl_->store, "UPDATE vendedores SET desactivado = ? WHERE codigo_vendedor = ?");
    st.bindAll(deactivated ? 1 : 0, agency);
    changeOne(st, "Agency " + agency);
}

void Admin::resetMachineBinding(const std::string& user) {
    // Removing no rows is not an error, unlike the changes made through changeOne.
    Stmt(*impl_->store, "DELETE FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = ?").bind(1, user).run();
}

void Admin::setUserPassword(const std::string& user, const std::string& password) {
    // The terminal sends passwords upper-cased: they compare without regard to case.
    Stmt st(*impl_->store, "UPDATE usuarios_taquilla SET clave = ?, fallos = 0, primer_fallo = '', bloqueado_hasta = '' "
                           "WHERE codigo_usuario = ?");
    // Signing in afterwards compares against this hash of the upper-cased text, so "abc" and "ABC"
    // set the same password. The failure count and lock fields are cleared as well.
    st.bindAll(hashPassword(upper(password)), user);
    changeOne(st, "User code " + user);
}

void Admin::setClockSetting(const std::string& setting) {
    // The setting is first applied to a throwaway Clock, so a setting that makes applyClockSetting
    // throw is never stored.
    Clock probe;
    applyClockSetting(probe, setting);
    Stmt(*impl_->store, "UPDATE parametros SET reloj = ?").bind(1, trim(setting)).run();
}

std::string Admin::clockSetting() { return scalarText(*impl_->store, "", "SELECT reloj FROM parametros"); }

void Admin::applyHouseSetting(const std::string& key, const std::string& value) {
    store::Connection& db = *impl_->store;
    // Used only by the keys that need a number, so "version" takes any text. std::stod reads
    // leading digits, so "12abc" gives 12.
    auto number = [&] {
        try {
            return std::stod(value);
        } catch (const std::exception&) {
            throw SqlError(50083, "House setting " + key + ": " + value + " is not a number.");
        }
    };
    // expiry_days and cancel_minutes are truncated to integers: 2.9 stores 2.
    if (key == "expiry_days") {
        Stmt(db, "UPDATE parametros SET dias_caducacion = ?").bind(1, static_cast<std::int64_t>(number())).run();
    } else if (key == "cancel_minutes") {
        Stmt(db, "UPDATE parametros SET minutos_anulacion = ?").bind(1, static_cast<std::int64_t>(number())).run();
    } else if (key == "version") {
        Stmt(db, "UPDATE parametros SET version_taquilla = ?").bind(1, value).run();
    } else if (key.starts_with("payout.") || key.starts_with("room.")) {
        const bool payout = key.starts_with("payout.");
        // The product code is what follows the first dot, so "payout.3" updates the payout of
        // product "3" and "room.3" updates its room.
        const std::string product = key.substr(key.find('.') + 1);
        Stmt st(db, payout ? "UPDATE productos SET pago = ? WHERE codigo = ?" : "UPDATE productos SET cupo = ? WHERE codigo = ?");
        st.bindAll(number(), product);
        changeOne(st, "Product " + product);
    } else {
        throw SqlError(50084, "Unknown house setting " + key + ".");
    }
}

ResultSet Admin::listTickets(const std::string& fecha, const std::string& agency) {
    // An empty agency lists the tickets of every agency for the date. Each row sums one ticket's
    // plays.
    return query(*impl_->store,
                 "SELECT CODIGO_USUARIO, NUMERO_TICKET, HORA_JUGADA, NUMERO_SERIAL, STATUS_TICKET, "
                 "SUM(MONTO_JUGADO) AS Jugada, SUM(MONTO_PREMIO) AS premio, MAX(FECHA_HORA_PAGO) AS sello "
                 "FROM JUGADAS WHERE FECHA_JUGADA = ?1 AND (?2 = '' OR CODIGO_VENDEDOR = ?2) "
                 "GROUP BY CODIGO_USUARIO, NUMERO_TICKET, HORA_JUGADA, NUMERO_SERIAL, STATUS_TICKET "
                 "ORDER BY CODIGO_USUARIO, NUMERO_TICKET",
                 fecha, agency);
}

void Admin::writePlay(const PlayRow& p) {
    store::Connection& db = *impl_->store;
    // The agency is the first six characters of the user code. An unknown draw code stores 0 for
    // the three group columns and does not stop the insert.
    const auto draw = drawByCode(*impl_->store, p.loteria);
    Stmt(db, "INSERT INTO JUGADAS (FECHA_JUGADA, HORA_JUGADA, CODIGO_USUARIO, CODIGO_VENDEDOR, NUMERO_TICKET, "
             "NUMERO_SERIAL, CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, GRUPOANIMAL, NUMERO, SIGNO, MONTO_JUGADO, "
             "MONTO_PREMIO, FECHA_HORA_PAGO, STATUS_TICKET, SECUENCIA_JUGADA) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
        .bindAll(p.fecha, p.hora, p.usuario, p.usuario.substr(0, 6), p.ticket, p.serial, p.loteria,
                 draw ? draw->grupo : 0, draw ? draw->producto : 0, draw ? draw->gra : 0, p.numero, p.signo, p.monto,
                 p.premio, p.fechaHoraPago, p.status, p.secuencia)
        .run();
}

// Runs the given SQL text as it is, through the store, without a transaction of its own.
void Admin::execute(const std::string& sql) { impl_->store->exec(sql); }

ResultSet Admin::select(const std::string& sql) { return query(*impl_->store, sql); }

} // namespace banca::contract
