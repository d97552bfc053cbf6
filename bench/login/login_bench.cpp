// The terminal's whole login against a central server whose catalog is full size (100
// products, every draw a 16-bit draw code allows, five animal sets, 13 groups) beside a bare
// ODBC client making the same calls and fetching every row of every result set. The login is
// the one window A00_LOGIN runs once "Conectar" is pressed, without the window: connection,
// login procedure, version check, the every-login mark, the clock, the catalog (Carga_Tablas:
// three settings rows, six lists, the tables and lookups built) and the journal of tickets in
// doubt. Also the catalog load alone on an open connection. Prints medians and ratios.
//
//   login_bench [--logins N]

#include "../../tests/tds/odbc_client.h"
#include "support/terminal_fixture.h"

#include "catalog/catalog.h"
#include "catalog/catalog_load.h"
#include "connection/login.h"
#include "connection/ping.h"
#include "connection/terminal_links.h"
#include "sale/sale_journal.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

using namespace zentavo;
using testsupport::EmbeddedCentral;
using testsupport::TerminalFixture;
using Stopwatch = std::chrono::steady_clock;

namespace {

namespace demo = banca::contract::demo;

constexpr int Products = Catalog::MaxProductos;
constexpr int Draws = 32767; // draw codes 1 to the highest a 16-bit "maxlot" holds
constexpr int Groups = Catalog::MaxGrupos;
const QString Password = QStringLiteral("CLAVE01");

double millisecondsSince(Stopwatch::time_point start) {
    return std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The demo catalog grown to full size: products 1 to 100, draws 1 to 32767 spread over the
// products (each on its product's animal set), animal set 3 beside the demo's 1, 2, 4 and 5,
// groups 1 to 13.
void fillCatalog(banca::contract::Admin& admin) {
    const auto upTo = [](int last) {
        return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(last) + ") ";
    };
    admin.execute(upTo(Groups) + "INSERT OR IGNORE INTO grupos (codigo, valor, nombre, cierre, tecla, orden) "
                                 "SELECT i, i, 'GRUPO ' || i, 1956, char(96 + i), i FROM n");
    admin.execute(upTo(Products) + "INSERT OR IGNORE INTO productos (codigo, nombre, grupo, cierre, tecla, pago, cupo) "
                                   "SELECT i, 'PRODUCTO ' || i, 1 + (i - 1) % 5, 1956, 'K', 30, 1500 FROM n");
    admin.execute(upTo(Draws) + "INSERT OR IGNORE INTO loterias (numl, tur, lim, producto, cod, des, gra, dias, nombre2) "
                                "SELECT n.i, 1 + n.i % 3, '19:55', p.codigo, 'S' || n.i, p.nombre || ' ' || n.i, "
                                "p.grupo, '1234567', p.nombre FROM n JOIN productos p ON p.codigo = 1 + n.i % " +
                  std::to_string(Products));
    admin.execute(upTo(36) + "INSERT OR IGNORE INTO animales (grupo, numero, nombre, codigo) "
                             "SELECT 3, i, 'ANIMAL ' || i, printf('%02d', i) FROM n");
    admin.execute("INSERT OR IGNORE INTO animales (grupo, numero, nombre, codigo) VALUES "
                  "(3, 37, 'DELFIN', '0'), (3, 38, 'BALLENA', '00')");
}

// Window TaqPing is never shown while the server answers.
class NoReconnectionWindow : public ReconnectionWindow {
public:
    void showReconnecting() override { throw std::runtime_error("the login's ping lost the server"); }
    void showAttempt(const QString&) override {}
    void closeReconnecting() override {}
};

// What A00_LOGIN does from "Conectar" to the sale screen, with the fields already checked.
void terminalLogin(Terminal& terminal, const QString& servidor, const QString& user) {
    TerminalState& s = terminal.state;
    s.WServidor = servidor;
    s.WBaseDatos = QString::fromLatin1(demo::kDatabase);
    s.WUsuario = user;
    s.WAgencia = user.left(6);
    terminal.gateway = std::make_unique<Gateway>(); // as at the start of the program
    Gateway& gateway = *terminal.gateway;
    if (!login::CONECTA(gateway, s, driverSettings(terminal.settings), {.progress = [](const QString&) {},
                                                                          .processEvents = [] {}}))
        throw std::runtime_error("the terminal cannot connect");

    const login::LoginCheck check = login::CONTROL_LOGIN(gateway, user, Password, s.WSerialDisco, s.WVersion);
    if (check.verdict != login::LoginVerdict::Accepted) throw std::runtime_error("the login was refused");
    s.WNuevaVersion = check.answer.newVersion;
    s.WNombreVendedor = check.answer.vendedor;
    gateway.setSessionLogin([user, serial = s.WSerialDisco, version = s.WVersion](Gateway& again) {
        login::CONTROL_LOGIN(again, user, Password, serial, version);
    });

    if (login::checkVersion(gateway, s, terminal.platform.processes) != login::VersionCheck::Current)
        throw std::runtime_error("the login asked for another version");
    login::modUser(gateway, 2, s);
    NoReconnectionWindow taqPing;
    PingContext ping = pingContext(terminal);
    if (PING_TIEMPO(ping, taqPing) == PingResult::ProgramEnded) throw std::runtime_error("the ping ended the program");
    terminal.platform.systemTime.set(QDateTime(QDate(s.WAnio, s.WMes, s.WDia), QTime(s.WHora, s.WMinuto, s.WSegundo)));

    terminal.catalog = Carga_Tablas(gateway, s.WUsuario, s.WVersion);
    s.WCaja = terminal.catalog->settings.WCaja;
    settleSaleJournal(terminal);
}

using testing_tds::OdbcConnection;
using testing_tds::OdbcParam;

// The catalog's two calls from the bare client; the rows fetched.
std::size_t bareCatalog(OdbcConnection& bare, const std::string& user, const std::string& version) {
    std::size_t rows = 0;
    for (const auto& result : bare.execute("{call RULET_TAQ_CARGA_TABLAS01_250801(?,?)}",
                                           {{SQL_WVARCHAR, user}, {SQL_WVARCHAR, version}}))
        rows += result.rows.size();
    for (const auto& result : bare.execute("{call RULET_TAQ_CARGA_TABLAS02_250801(?)}", {{SQL_WVARCHAR, user}}))
        rows += result.rows.size();
    return rows;
}

// The same server calls as the terminal's login, on a new connection.
std::size_t bareLogin(const std::string& connection, const std::string& user, const std::string& serial,
                      const std::string& version) {
    OdbcConnection bare(connection);
    bare.execute("{call RULET_CONTROL_LOGIN_TAQUILLA_250801(?,?,?,?,?)}",
                 {{SQL_SMALLINT, std::int16_t{1}}, {SQL_WVARCHAR, user}, {SQL_WVARCHAR, Password.toStdString()},
                  {SQL_WVARCHAR, serial}, {SQL_WVARCHAR, version}});
    bare.execute("{call RulTk01_ModUserTk_01(?,?,?,?)}", {{SQL_INTEGER, std::int32_t{2}}, {SQL_WVARCHAR, user},
                                                         {SQL_WVARCHAR, version}, {SQL_INTEGER, std::int32_t{0}}});
    bare.execute("{call RUL_PING_TIEMPO}");
    return bareCatalog(bare, user, version);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int logins = 11;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--logins") == 0 && i + 1 < argc) {
            logins = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: login_bench [--logins N]\n");
            return 2;
        }
    }

    EmbeddedCentral central;
    fillCatalog(central.admin());
    TerminalFixture f(central);
    const QString user = QString::fromLatin1(demo::kUser1);
    f.loginAs(user, Password); // binds the desk to this machine
    Terminal& terminal = f.terminal;
    const std::string userText = user.toStdString(), serial = terminal.state.WSerialDisco.toStdString(),
                      version = terminal.state.WVersion.toStdString();
    // The bare client asks for what the terminal asks for: encryption if the server offers it.
    const std::string connection = testing_tds::odbcConnectionString(central.port(), demo::kDatabase,
                                                                     demo::kTerminalLogin, demo::kTerminalPassword) +
                                   "Encryption=request;";

    std::vector<double> terminalLogins, bareLogins, terminalLoads, bareLoads;
    std::size_t bareRows = 0;
    for (int round = 0; round <= logins; ++round) { // round 0 warms up and is not counted
        auto start = Stopwatch::now();
        terminalLogin(terminal, central.servidor(), user);
        const double terminalMs = millisecondsSince(start);
        start = Stopwatch::now();
        bareRows = bareLogin(connection, userText, serial, version);
        const double bareMs = millisecondsSince(start);
        if (round == 0) continue;
        terminalLogins.push_back(terminalMs);
        bareLogins.push_back(bareMs);
    }
    OdbcConnection bare(connection);
    bare.execute("{call RULET_CONTROL_LOGIN_TAQUILLA_250801(?,?,?,?,?)}",
                 {{SQL_SMALLINT, std::int16_t{1}}, {SQL_WVARCHAR, userText}, {SQL_WVARCHAR, Password.toStdString()},
                  {SQL_WVARCHAR, serial}, {SQL_WVARCHAR, version}});
    for (int round = 0; round < logins; ++round) {
        auto start = Stopwatch::now();
        terminal.catalog = Carga_Tablas(*terminal.gateway, user, terminal.state.WVersion);
        terminalLoads.push_back(millisecondsSince(start));
        start = Stopwatch::now();
        bareCatalog(bare, userText, version);
        bareLoads.push_back(millisecondsSince(start));
    }

    const Catalog& c = *terminal.catalog;
    std::printf("catalog: %d products, %d draws (maxlot %d), %d animals in %d sets, %d groups; %zu rows fetched\n",
                c.WNumProductos, c.WNumLoterias, c.settings.WMaxLot, c.WNumAnimales, c.settings.WTGrupAni,
                c.WNumGrupos, bareRows);
    const double tl = median(terminalLogins), bl = median(bareLogins), tc = median(terminalLoads),
                 bc = median(bareLoads);
    std::printf("whole login, median of %d: terminal %.2f ms, bare ODBC client %.2f ms, ratio %.3f\n", logins, tl, bl,
                tl / bl);
    std::printf("catalog load alone, median of %d: terminal %.2f ms, bare ODBC client %.2f ms, ratio %.3f\n", logins,
                tc, bc, tc / bc);
    return 0;
}
