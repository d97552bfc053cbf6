// The house's operations on a sales database file.
#include "banca/contract/internal.h"
#include "banca/contract/password.h"

#include <sqlite3.h>

#include <memory>

namespace banca::contract {

struct Admin::Impl {
    std::unique_ptr<sqlite3, DbCloser> db;
    std::unique_ptr<store::Connection> store; // the same handle through the storage interface
};

Admin::Admin(const std::string& salesDatabasePath) : impl_(std::make_unique<Impl>()) {
    impl_->db.reset(openDatabase(salesDatabasePath, false));
    impl_->store = store::wrapSqlite(impl_->db.get(), "RULET");
}

Admin::~Admin() = default;

namespace {
void requireOneRow(sqlite3* db, const std::string& what) {
    if (sqlite3_changes(db) != 1) throw SqlError(50080, what + " does not exist.");
}
} // namespace

PostedResult Admin::postResult(const std::string& fecha, const std::string& loteria,
                              const std::vector<std::string>& codes) {
    return postDrawResult(*impl_->store, fecha, loteria, codes);
}

PostedResult Admin::postClosedResult(const std::string& fecha, const std::string& loteria,
                                    const std::vector<std::string>& codes, const DateTime& now) {
    return postDrawResult(*impl_->store, fecha, loteria, codes, &now);
}

std::int64_t Admin::sendMessage(const std::string& text, const std::string& agency, const DateTime& now) {
    sqlite3* db = impl_->db.get();
    WriteTransaction tx(db);
    Stmt(db, "INSERT INTO MENSAJES_BANCA (FECHA_MENSAJE, MENSAJE) VALUES (?, ?)").bindAll(sello(now), text).run();
    const std::int64_t number = sqlite3_last_insert_rowid(db);
    Stmt(db, "INSERT INTO MENSAJES_BANCA_CONTROL (NUMERO_MENSAJE, CODIGO_VENDEDOR) SELECT ?, codigo_vendedor "
             "FROM vendedores WHERE ? = '' OR codigo_vendedor = ?")
        .bindAll(number, agency, agency)
        .run();
    if (sqlite3_changes(db) == 0) throw SqlError(50081, "Agency " + agency + " does not exist.");
    tx.commit();
    return number;
}

void Admin::setStopFlag(bool stop) {
    Stmt(impl_->db.get(), "UPDATE parametros SET swend = ?").bind(1, stop ? 1 : 0).run();
}

void Admin::setVendorStatus(const std::string& agency, int status) {
    if (status < 1 || status > 3) throw SqlError(50082, "Vendor status is 1 (normal), 2 (suspended) or 3 (inactive).");
    Stmt(impl_->db.get(), "UPDATE vendedores SET status = ? WHERE codigo_vendedor = ?").bindAll(status, agency).run();
    requireOneRow(impl_->db.get(), "Agency " + agency);
}

void Admin::setVendorDeactivated(const std::string& agency, bool deactivated) {
    Stmt(impl_->db.get(), "UPDATE vendedores SET desactivado = ? WHERE codigo_vendedor = ?")
        .bindAll(deactivated ? 1 : 0, agency)
        .run();
    requireOneRow(impl_->db.get(), "Agency " + agency);
}

void Admin::resetMachineBinding(const std::string& user) {
    Stmt(impl_->db.get(), "DELETE FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = ?").bind(1, user).run();
}

void Admin::setUserPassword(const std::string& user, const std::string& password) {
    // The terminal sends passwords upper-cased: they compare without regard to case.
    Stmt(impl_->db.get(), "UPDATE usuarios_taquilla SET clave = ?, fallos = 0, primer_fallo = '', bloqueado_hasta = '' "
                          "WHERE codigo_usuario = ?")
        .bindAll(hashPassword(upper(password)), user)
        .run();
    requireOneRow(impl_->db.get(), "User code " + user);
}

void Admin::setClockSetting(const std::string& setting) {
    Clock probe;
    applyClockSetting(probe, setting);
    Stmt(impl_->db.get(), "UPDATE parametros SET reloj = ?").bind(1, trim(setting)).run();
}

std::string Admin::clockSetting() { return scalarText(impl_->db.get(), "", "SELECT reloj FROM parametros"); }

void Admin::applyHouseSetting(const std::string& key, const std::string& value) {
    sqlite3* db = impl_->db.get();
    auto number = [&] {
        try {
            return std::stod(value);
        } catch (const std::exception&) {
            throw SqlError(50083, "House setting " + key + ": " + value + " is not a number.");
        }
    };
    if (key == "expiry_days") {
        Stmt(db, "UPDATE parametros SET dias_caducacion = ?").bind(1, static_cast<std::int64_t>(number())).run();
    } else if (key == "cancel_minutes") {
        Stmt(db, "UPDATE parametros SET minutos_anulacion = ?").bind(1, static_cast<std::int64_t>(number())).run();
    } else if (key == "version") {
        Stmt(db, "UPDATE parametros SET version_taquilla = ?").bind(1, value).run();
    } else if (key.starts_with("payout.") || key.starts_with("room.")) {
        const bool payout = key.starts_with("payout.");
        const std::string product = key.substr(key.find('.') + 1);
        Stmt(db, payout ? "UPDATE productos SET pago = ? WHERE codigo = ?" : "UPDATE productos SET cupo = ? WHERE codigo = ?")
            .bindAll(number(), product)
            .run();
        requireOneRow(db, "Product " + product);
    } else {
        throw SqlError(50084, "Unknown house setting " + key + ".");
    }
}

ResultSet Admin::listTickets(const std::string& fecha, const std::string& agency) {
    return query(impl_->db.get(),
                 "SELECT CODIGO_USUARIO, NUMERO_TICKET, HORA_JUGADA, NUMERO_SERIAL, STATUS_TICKET, "
                 "SUM(MONTO_JUGADO) AS Jugada, SUM(MONTO_PREMIO) AS premio, MAX(FECHA_HORA_PAGO) AS sello "
                 "FROM JUGADAS WHERE FECHA_JUGADA = ?1 AND (?2 = '' OR CODIGO_VENDEDOR = ?2) "
                 "GROUP BY CODIGO_USUARIO, NUMERO_TICKET, HORA_JUGADA, NUMERO_SERIAL, STATUS_TICKET "
                 "ORDER BY CODIGO_USUARIO, NUMERO_TICKET",
                 fecha, agency);
}

void Admin::writePlay(const PlayRow& p) {
    sqlite3* db = impl_->db.get();
    const auto draw = drawByCode(*impl_->store, p.loteria);
    Stmt(db, "INSERT INTO JUGADAS (FECHA_JUGADA, HORA_JUGADA, CODIGO_USUARIO, CODIGO_VENDEDOR, NUMERO_TICKET, "
             "NUMERO_SERIAL, CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, GRUPOANIMAL, NUMERO, SIGNO, MONTO_JUGADO, "
             "MONTO_PREMIO, FECHA_HORA_PAGO, STATUS_TICKET, SECUENCIA_JUGADA) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
        .bindAll(p.fecha, p.hora, p.usuario, p.usuario.substr(0, 6), p.ticket, p.serial, p.loteria,
                 draw ? draw->grupo : 0, draw ? draw->producto : 0, draw ? draw->gra : 0, p.numero, p.signo, p.monto,
                 p.premio, p.fechaHoraPago, p.status, p.secuencia)
        .run();
}

void Admin::execute(const std::string& sql) { exec(impl_->db.get(), sql); }

ResultSet Admin::select(const std::string& sql) { return query(impl_->db.get(), sql); }

} // namespace banca::contract
