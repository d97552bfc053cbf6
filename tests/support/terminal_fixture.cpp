/*
 * Drives a Terminal through the calls a login makes against an EmbeddedCentral. loginAs binds the
 * user to a fixed disk serial in the database, connects, runs the login procedure and registers a
 * replay of it on the gateway. It then reads the server clock and builds the Catalog from the
 * result sets of two loading procedures, which are read strictly in order. handOverTo moves the
 * gateway and catalog to another terminal, leaving this one without them.
 */
#include "terminal_fixture.h"

#include "catalog/catalog.h"
#include "connection/connection_strings.h"
#include "connection/gateway.h"
#include "connection/server_clock.h"

#include <stdexcept>

namespace zentavo::testsupport {
namespace {

namespace demo = banca::contract::demo;

// Reads only the current record; NULL becomes an invalid QVariant, and any other value becomes its
// text.
QVariantMap currentRow(Recordset& rs, const QStringList& columns) {
    QVariantMap row;
    for (const QString& c : columns) {
        const DbValue v = rs.field(c);
        row.insert(c, v.isNull() ? QVariant() : QVariant(v.toString()));
    }
    return row;
}

// Walks the result set to eof, so its rows can be read only once.
QStringList textRows(Recordset& rs, const QString& column) {
    QStringList rows;
    for (; !rs.eof(); rs.moveNext()) rows << rs.field(column).toString();
    return rows;
}

} // namespace

InstallationSettings TerminalFixture::demoSettings() {
    InstallationSettings s;
    s.databaseUser = QString::fromLatin1(demo::kTerminalLogin);
    s.databasePassword = QString::fromLatin1(demo::kTerminalPassword);
    s.masterCode = QString::fromLatin1(demo::kMasterCode);
    s.setSystemClock = false;
    return s;
}

TerminalFixture::TerminalFixture(EmbeddedCentral& c) : central(c), terminal(fake.platform, demoSettings()) {
    // This version is the one sent to the login and catalog procedures.
    terminal.state.WVersion = QStringLiteral("25.08.03");
}

TerminalFixture::~TerminalFixture() = default;

void TerminalFixture::connect() {
    TerminalState& s = terminal.state;
    s.WServidor = central.servidor();
    s.WBaseDatos = QString::fromLatin1(demo::kDatabase);
    DriverSettings driver;
    driver.driver = terminal.settings.odbcDriver;
    // The gateway is created only once; later calls reconnect the same one.
    if (!terminal.gateway) terminal.gateway = std::make_unique<Gateway>();
    terminal.gateway->connect(odbcConnectionString(s, driver));
}

void TerminalFixture::refreshClock() {
    Gateway& g = *terminal.gateway;
    g.CIERRA_RS();
    g.callProcedure(QStringLiteral("RUL_PING_TIEMPO"), {});
    setServerClock(terminal.state, g.rs().field(QStringLiteral("fecha")).toDateTime());
    g.CIERRA_RS();
}

void TerminalFixture::loginAs(const QString& user, const QString& password) {
    TerminalState& s = terminal.state;
    s.WUsuario = user;
    // The agency is the first six characters of the user: "00010101" gives "000101".
    s.WAgencia = user.left(6);
    s.WSerialDisco = QStringLiteral("00000000042");
    // Delete then insert, so repeated logins of one user leave a single row bound to the fixed
    // serial.
    central.admin().execute("DELETE FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '" + user.toStdString() + "'");
    central.admin().execute("INSERT INTO REGISTROS_USUARIOS VALUES ('" + s.WSerialDisco.toStdString() + "', '" +
                            user.toStdString() + "', '')");
    connect();

    Gateway& g = *terminal.gateway;
    g.CIERRA_RS();
    g.callProcedure(QStringLiteral("RULET_CONTROL_LOGIN_TAQUILLA_250801"),
                    {Param::smallInt(1), Param::text(user), Param::text(password), Param::text(s.WSerialDisco),
                     Param::text(s.WVersion)});
    // Both Existe and CLAVE must be non-zero on the first row, or the login is refused.
    if (g.rs().field(QStringLiteral("Existe")).toInt() == 0 || g.rs().field(QStringLiteral("CLAVE")).toInt() == 0)
        throw std::runtime_error("the demo login was refused for " + user.toStdString());
    s.WNombreVendedor = g.rs().field(QStringLiteral("vendedor")).toString();
    s.WNuevaVersion = g.rs().field(QStringLiteral("NewVersion")).toString();
    g.CIERRA_RS();
    // Captures copies of the credentials, serial and version, so the callback remains valid after
    // loginAs returns.
    g.setSessionLogin([user, password, serial = s.WSerialDisco, version = s.WVersion](Gateway& again) {
        again.callProcedure(QStringLiteral("RULET_CONTROL_LOGIN_TAQUILLA_250801"),
                            {Param::smallInt(1), Param::text(user), Param::text(password), Param::text(serial),
                             Param::text(version)});
    });

    // The clock is read only after the login is accepted and before the catalog loads.
    refreshClock();

    g.callProcedure(QStringLiteral("RULET_TAQ_CARGA_TABLAS01_250801"), {Param::text(user), Param::text(s.WVersion)});
    Recordset& rs = g.rs();
    // The procedure returns three result sets, each read from its first row and advanced with
    // nextRecordset.
    const QVariantMap first = currentRow(rs, {"CAJA", "footer", "margen", "PUERTO", "controlefectivo", "COLOR1",
                                              "VERCAJA", "EDOCTA", "ListaAgotadas", "ControlTab1", "modlot",
                                              "Dias_Caducacion", "Comentario"});
    rs.nextRecordset();
    const QVariantMap second =
        currentRow(rs, {"Minutos_Anulacion", "Jugada_Minima", "Minima_jumayi", "Minima_bingo", "Minima_mercado",
                        "Minima_Dup", "version_taquilla", "TiempoEspera", "DOS_DECIMALES", "JugadaMaxima"});
    rs.nextRecordset();
    const QVariantMap third = currentRow(rs, {"TAni", "TLOT", "Tprod", "TMaxANI", "TMaxProd", "maxlot", "TGrupani"});
    g.CIERRA_RS();
    const CatalogSettings settings = settingsFromRows(first, second, third);

    g.callProcedure(QStringLiteral("RULET_TAQ_CARGA_TABLAS02_250801"), {Param::text(user)});
    CatalogRows rows;
    // Six result sets follow in order: four text lists, then the single grupo value, then otr1 to
    // otr8.
    rows.productos = textRows(rs, QStringLiteral("productos"));
    rs.nextRecordset();
    rows.loterias = textRows(rs, QStringLiteral("Loterias"));
    rs.nextRecordset();
    rows.animales = textRows(rs, QStringLiteral("Animales"));
    rs.nextRecordset();
    rows.grupos = textRows(rs, QStringLiteral("grupos"));
    rs.nextRecordset();
    rows.grupo = static_cast<qint16>(rs.field(QStringLiteral("grupo")).toInt());
    rs.nextRecordset();
    // otr1 to otr8 fill otros[0] to otros[7].
    for (int i = 0; i < 8; ++i) rows.otros[static_cast<size_t>(i)] = rs.field(QStringLiteral("otr%1").arg(i + 1)).toString();
    g.CIERRA_RS();

    terminal.catalog = std::make_unique<Catalog>(Catalog::build(settings, rows));
    // Set to true whatever DOS_DECIMALES the server returned.
    terminal.catalog->settings.WDosDecimales = true;
    s.WCaja = settings.WCaja;
    s.WEnLogin = false;
}

void TerminalFixture::handOverTo(Terminal& desk) {
    // State is copied while the gateway and catalog are moved, so this terminal's gateway is null
    // afterwards, and a later connect() creates a new one.
    desk.state = terminal.state;
    desk.gateway = std::move(terminal.gateway);
    desk.catalog = std::move(terminal.catalog);
}

PathSettings TerminalFixture::driveC(const QString& folder) {
    PathSettings paths;
    paths.drives.insert(QStringLiteral("C"), folder);
    return paths;
}

} // namespace zentavo::testsupport
