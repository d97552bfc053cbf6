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
#include "headless_login.h"
#include "support/terminal_fixture.h"

#include "catalog/catalog.h"
#include "catalog/catalog_load.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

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
        headlessLogin(terminal, central.servidor(), user, Password);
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
