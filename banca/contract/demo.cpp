// The demo installation: one agency with two desks (and a second agency), the catalog, a few
// days of tickets with results, payments and cancellations, bank messages and accounting rows.
#include "banca/contract/internal.h"
#include "banca/contract/password.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace banca::contract {
namespace {

// Names for animal numbers 1 to 36 in every set; numbers above 36 take their names from
// kMoreAnimals.
constexpr std::array<const char*, 36> kAnimals = {
    "CARNERO", "TORO",    "CIEMPIES", "ALACRAN", "LEON",     "RANA",    "PERICO",  "RATON",  "AGUILA",
    "TIGRE",   "GATO",    "CABALLO",  "MONO",    "PALOMA",   "ZORRO",   "OSO",     "PAVO",   "BURRO",
    "CHIVO",   "COCHINO", "GALLO",    "CAMELLO", "CEBRA",    "IGUANA",  "GALLINA", "VACA",   "PERRO",
    "ZAMURO",  "ELEFANTE", "CAIMAN",  "LAPA",    "ARDILLA",  "PESCADO", "VENADO",  "JIRAFA", "CULEBRA"};
// Animal number n uses index n - 37 here: the 72-animal set uses all 36 names, the 50-animal set
// only the first 14.
constexpr std::array<const char*, 36> kMoreAnimals = {
    "PANTERA", "HIPOPOTAMO", "RINOCERONTE", "GORILA",   "CANGURO",  "KOALA",    "PINGUINO",  "FOCA",
    "BUHO",    "LORO",       "TUCAN",       "FLAMENCO", "CISNE",    "PATO",     "GANSO",     "CONEJO",
    "ERIZO",   "CASTOR",     "NUTRIA",      "MAPACHE",  "LOBO",     "HIENA",    "CHACAL",    "BISONTE",
    "ALCE",    "RENO",       "LLAMA",       "ALPACA",   "PEREZOSO", "ARMADILLO", "TORTUGA",  "COCODRILO",
    "CAMALEON", "SAPO",      "SALAMANDRA",  "MURCIELAGO"};

// One catalog product: its group, its sale-screen key, the prefix of its draws' short codes, and
// the pago and cupo inserted into productos.
struct Product {
    int codigo;
    const char* nombre;
    int grupo;
    const char* tecla;
    const char* prefijo; // of the draws' short codes
    double pago;
    double cupo;
};

// Product codes and keys as the sale screen's keys expect them.
constexpr std::array<Product, 14> kProducts = {{
    {1, "LOTTO ACTIVO", 1, "L", "LA", 30, 1500},   {2, "RULETA ACTIVA", 1, "A", "RA", 30, 1500},
    {3, "ZOOLOGICO", 1, "Z", "ZO", 30, 1500},      {6, "RULETA ANIMAL", 1, "R", "RN", 30, 1500},
    {9, "LA GRANJITA", 1, "G", "GR", 30, 1500},    {11, "ANIMALITOS", 1, "Y", "AN", 30, 1500},
    {17, "RULETA VIP", 1, "V", "RV", 30, 1500},    {10, "SELVA JUMANJI", 2, "J", "SJ", 60, 800},
    {21, "SELVA PLUS", 2, "E", "SP", 60, 800},     {18, "TRIPLE ZULIA", 3, "I", "TZ", 600, 100},
    {20, "TRIPLE ANIMAL", 3, "T", "TA", 600, 100}, {22, "GRANJA PLUS", 4, "F", "GP", 45, 1000},
    {23, "CHANCE ANIMAL", 5, "C", "CA", 30, 1500}, {16, "ZODIACO", 5, "W", "ZD", 30, 1500},
}};

// Each product gets one draw per slot; turno puts 10 and 12 in shift 1, 16 and 18 in shift 2, and
// 20 in shift 3.
struct Slot {
    int hour;        // the draw's hour
    const char* lim; // closing time
    int turno;
};
constexpr std::array<Slot, 5> kSlots = {{{10, "09:55", 1}, {12, "11:55", 1}, {16, "15:55", 2}, {18, "17:55", 2},
                                         {20, "19:55", 3}}};

// Animal sets are numbered like product groups, so a draw's gra is its product's group.
int setOfGroup(int group) { return group; }

// Fills groups, products, draws and animal sets; the draw short codes made here are the ones
// history later looks up.
void catalog(sqlite3* db) {
    exec(db, "UPDATE parametros SET otr1 = 'PAR.ANIMAL', otr2 = 'PAR.TRIPLE', otr3 = 'RULETAS', otr4 = 'AGENCIA', "
             "otr5 = 'GATO', otr6 = 'MATRIX', otr7 = 'RECARGA', otr8 = 'VARIOS'");
    exec(db, "INSERT INTO grupos (codigo, valor, nombre, cierre, tecla, orden) VALUES "
             "(1, 1, 'RULETAS', 1956, 'R', 1), (2, 2, 'SELVA JUMANJI', 1956, 'J', 2), (3, 3, 'TRIPLES', 1956, 'I', 3), "
             "(4, 4, 'GRANJA PLUS', 1956, 'P', 4), (5, 5, 'ZODIACO', 1956, 'S', 5)");
    Stmt product(db, "INSERT INTO productos (codigo, nombre, grupo, cierre, tecla, pago, cupo) VALUES (?,?,?,?,?,?,?)");
    Stmt draw(db, "INSERT INTO loterias (numl, tur, lim, producto, cod, des, gra, dias, nombre2) VALUES (?,?,?,?,?,?,?,?,?)");
    int numl = 0;
    for (const auto& p : kProducts) {
        product.bindAll(p.codigo, p.nombre, p.grupo, 1956, p.tecla, p.pago, p.cupo).run();
        product.reset();
        for (const auto& s : kSlots) {
            char cod[16], des[64];
            // Prefix plus two-digit hour, so LA and 16 give "LA16"; the description turns 16 into
            // "LOTTO ACTIVO 4 PM", while 10 stays "10 AM" and 12 gives "12 PM".
            std::snprintf(cod, sizeof cod, "%s%02d", p.prefijo, s.hour);
            std::snprintf(des, sizeof des, "%s %d %s", p.nombre, s.hour > 12 ? s.hour - 12 : s.hour, s.hour >= 12 ? "PM" : "AM");
            // numl runs from 1 to 70 across the 14 products and 5 slots.
            draw.bindAll(++numl, s.turno, s.lim, p.codigo, cod, des, setOfGroup(p.grupo), "1234567", p.nombre).run();
            draw.reset();
        }
    }
    Stmt animal(db, "INSERT INTO animales (grupo, numero, nombre, codigo) VALUES (?,?,?,?)");
    auto add = [&](int set, int numero, const std::string& nombre, const std::string& codigo) {
        animal.bindAll(set, numero, nombre, codigo).run();
        animal.reset();
    };
    // Set 3, the TRIPLES group's, gets no animals.
    for (int set : {1, 2, 4, 5}) {
        // Set 2 has 72 animals, set 4 has 50, the others 36, each followed by two extra numbers.
        const int count = set == 2 ? 72 : set == 4 ? 50 : 36;
        for (int n = 1; n <= count; ++n) {
            char code[8];
            std::snprintf(code, sizeof code, "%02d", n);
            add(set, n, n <= 36 ? kAnimals[static_cast<std::size_t>(n - 1)] : kMoreAnimals[static_cast<std::size_t>(n - 37)], code);
        }
        // DELFIN and BALLENA come right after the last regular number with codes "0" and "00"; in
        // a 36-animal set they are numbers 37 and 38.
        add(set, count + 1, "DELFIN", "0");
        add(set, count + 2, "BALLENA", "00");
    }
}

void vendors(sqlite3* db) {
    exec(db, "INSERT INTO vendedores (codigo_vendedor, nombre, status, grupo, comision, participacion, vigente) VALUES "
             "('000101', 'AGENCIA LA FORTUNA', 1, 1, 12, 10, '31/12/2030'), "
             "('000202', 'AGENCIA EL TREBOL', 1, 8, 10, 0, '31/12/2030')");
    Stmt user(db, "INSERT INTO usuarios_taquilla (codigo_usuario, codigo_vendedor, caja, clave, comentario) "
                  "VALUES (?,?,?,?,?)");
    const std::array<std::array<const char*, 3>, 3> users = {{{demo::kUser1, demo::kPassword1, "1"},
                                                              {demo::kUser2, demo::kPassword2, "2"},
                                                              {demo::kOtherUser, demo::kOtherPassword, "1"}}};
    for (const auto& u : users) {
        const std::string code = u[0];
        // The vendor code is the first six characters of the user code; the password is stored
        // only as its hash, and the desk number is parsed from text with stoi.
        user.bindAll(code, code.substr(0, 6), std::stoi(u[2]), hashPassword(u[1]), "GRACIAS POR SU COMPRA").run();
        user.reset();
    }
}

DateTime at(const DateTime& day, int hour, int minute) {
    DateTime t = day;
    t.hour = hour;
    t.minute = minute;
    t.second = 0;
    t.millisecond = 0;
    return t;
}

// Records one ticket with the same amount on each play; drawByCode's result is dereferenced, so
// every code must already be in the catalog.
std::int64_t sell(store::Connection& db, const DateTime& now, const std::string& user, std::int64_t serial,
                  const std::vector<std::pair<std::string, std::string>>& plays, double amount) {
    std::vector<SalePlay> sale;
    for (const auto& [cod, numero] : plays) sale.push_back({*drawByCode(db, cod), numero, amount});
    const std::int64_t ticket = nextTicketNumber(db, user.substr(0, 6));
    recordTicket(db, now, user, ticket, serial, sale);
    return ticket;
}

void history(store::Connection& db, const DateTime& today) {
    const Operator desk1{demo::kUser1, "DEMO-PC1"};
    // Four days, from three days back to today; serials shift with the offset, so the first
    // ticket's serial runs from 104 down to 101.
    for (int back = 3; back >= 0; --back) {
        const DateTime day = addSeconds(at(today, 0, 0), -86400LL * back);
        const std::string fecha = fechaAmd(day);
        const DateTime morning = at(day, 9, 0);
        const auto t1 = sell(db, morning, demo::kUser1, 101 + back, {{"LA10", "05"}, {"LA12", "05"}, {"RA10", "00"}}, 100);
        const auto t2 = sell(db, morning, demo::kUser1, 202 + back, {{"LA16", "12"}, {"LA18", "30"}}, 50);
        const auto t3 = sell(db, morning, demo::kUser2, 303 + back, {{"TZ12", "123"}, {"LA12", "0"}}, 20);
        const auto t4 = sell(db, morning, demo::kUser2, 404 + back, {{"SJ16", "72"}, {"GP20", "00"}}, 40);
        sell(db, morning, demo::kOtherUser, 505 + back, {{"LA10", "07"}}, 30);
        // The second ticket is cancelled five minutes after its sale on every day, today included.
        cancelTicket(db, at(day, 9, 5), desk1, demo::kUser1, t2);
        if (back == 0) continue; // today's draws are still to come
        // Fixed winners for the six draws the tickets play; for example, LA10 "05" matches the
        // first ticket, while SJ16 "14" differs from the "72" played.
        const std::array<std::pair<const char*, const char*>, 6> results = {
            {{"LA10", "05"}, {"LA12", "0"}, {"RA10", "00"}, {"TZ12", "123"}, {"SJ16", "14"}, {"GP20", "00"}}};
        for (const auto& [cod, code] : results) postDrawResult(db, fecha, cod, {code});
        Stmt others(db, "SELECT cod, gra FROM loterias WHERE cod NOT IN ('LA10','LA12','RA10','TZ12','SJ16','GP20')");
        std::vector<std::pair<std::string, int>> rest;
        while (others.step()) rest.emplace_back(others.text(0), static_cast<int>(others.integer(1)));
        // Draws of the triples set get "777", all others "17"; the codes are collected into rest
        // first, so the query has finished before any result is written.
        for (const auto& [cod, set] : rest) postDrawResult(db, fecha, cod, {set == kTriplesSet ? "777" : "17"});
        // Desk 01 pays its own winner and desk 02's triple; desk 02's animal ticket stays unpaid.
        payTicket(db, at(day, 20, 30), desk1, demo::kUser1, t1, fecha, "01");
        payTicket(db, at(day, 20, 35), desk1, demo::kUser2, t3, fecha, "01");
        (void)t4;
    }
}

// Bank and vendor messages and the monthly balance, in/out and comment rows go into the sales
// database; only LIBRO_DIARIO goes into the accounting one.
void messagesAndAccounting(sqlite3* db, sqlite3* accounting, const DateTime& today) {
    Stmt message(db, "INSERT INTO MENSAJES_BANCA (FECHA_MENSAJE, MENSAJE) VALUES (?, ?)");
    Stmt control(db, "INSERT INTO MENSAJES_BANCA_CONTROL (NUMERO_MENSAJE, CODIGO_VENDEDOR, STATUS_MENSAJE) VALUES (?,?,?)");
    const std::array<std::pair<const char*, int>, 2> texts = {
        {{"BIENVENIDOS AL NUEVO SISTEMA DE VENTAS. RECUERDE CERRAR CAJA AL FINAL DEL DIA.", 1},
         {"EL SORTEO DE LAS 8 PM DE HOY SE TRANSMITE EN VIVO.", 0}}};
    for (const auto& [text, read] : texts) {
        message.bindAll(sello(at(today, 8, 0)), text).run();
        message.reset();
        // The control row points at the message just inserted through SQLite's last insert rowid;
        // the first message is marked read (1), the second unread (0).
        control.bindAll(static_cast<std::int64_t>(sqlite3_last_insert_rowid(db)), demo::kAgency, read).run();
        control.reset();
    }
    exec(db, "INSERT INTO MENSAJES_VENDEDORES (CODIGO_VENDEDOR, FECHA_MENSAJE, MENSAJE) VALUES "
             "('000101', '01/01/2026 09:00:00', 'FAVOR ENVIAR ROLLOS DE PAPEL PARA LA IMPRESORA')");
    // The first six characters of the day's fechaAmd text; the rows below append "01" and "02" to
    // it as days.
    const std::string month = fechaAmd(today).substr(0, 6);
    // A January rolls back to month 12 of the previous year; any other month subtracts one, so
    // month 5 gives month 4 of the same year.
    const int year = today.year - (today.month == 1 ? 1 : 0);
    const int previousMonth = today.month == 1 ? 12 : today.month - 1;
    char previous[32];
    std::snprintf(previous, sizeof previous, "%04d%02d", year, previousMonth);
    Stmt(db, "INSERT INTO CONTABILIDAD_SALDO_VENDEDOR (FECHA_SALDO, CODIGO_VENDEDOR, MONTO_SALDO) VALUES (?, ?, ?)")
        .bindAll(previous, demo::kAgency, 1250.0)
        .run();
    // ?1 and ?2 are bound once and used in both VALUES rows: an entry of 500 on day 01 and an exit
    // of 150 on day 02.
    Stmt(db, "INSERT INTO CONTABILIDAD_in_out (FECHA_MOVIMIENTO, CODIGO_VENDEDOR, ENTRADA, Salida, OTRAS1) VALUES "
             "(?1 || '01', ?2, 500, 0, 20), (?1 || '02', ?2, 0, 150, 0)")
        .bindAll(month, demo::kAgency)
        .run();
    Stmt(db, "INSERT INTO CONTABILIDAD_COMENTARIOS (FECHA_COMENTARIO, CODIGO_VENDEDOR, COMENTARIO) VALUES "
             "(?1 || '01', ?2, 'DEPOSITO BANCO'), (?1 || '02', ?2, 'PAGO DE PREMIO MAYOR')")
        .bindAll(month, demo::kAgency)
        .run();
    Stmt(accounting, "INSERT INTO LIBRO_DIARIO (PERIODO, CODIGO_VENDEDOR, DIA, VENTAS, COMISION, PREMIOS, OTRAS7, "
                     "COMENTARIOS) VALUES (?1, ?2, 1, 800, 80, 300, 25, 'TRAMAL'), (?1, ?2, 2, 650, 65, 0, 0, '')")
        .bindAll(month, demo::kAgency)
        .run();
}

} // namespace

// Returns false without touching anything when both files exist; if only one exists, both are
// built again and the renames replace it.
bool createDemoDatabases(const std::string& dataDir, const DateTime& today) {
    namespace fs = std::filesystem;
    const fs::path dir(dataDir);
    const fs::path sales = dir / (std::string(demo::kDatabase) + ".sqlite");
    const fs::path accounting = dir / (std::string(kAccountingDatabase) + ".sqlite");
    if (fs::exists(sales) && fs::exists(accounting)) return false;
    fs::create_directories(dir);
    // Built under temporary names and renamed at the end: a start that is cut short leaves nothing half-made.
    const fs::path salesTmp = sales.string() + ".new";
    const fs::path accountingTmp = accounting.string() + ".new";
    // Leftovers of an earlier cut-short start are removed so creation begins from nothing.
    for (const auto& p : {salesTmp, accountingTmp}) fs::remove(p);
    createSalesDatabase(salesTmp.string());
    createAccountingDatabase(accountingTmp.string());
    {
        std::unique_ptr<sqlite3, DbCloser> db(openDatabase(salesTmp.string(), false));
        std::unique_ptr<sqlite3, DbCloser> ledger(openDatabase(accountingTmp.string(), false));
        WriteTransaction tx(db.get());
        catalog(db.get());
        vendors(db.get());
        // The connection wraps the same handle, so history's writes fall inside the open
        // transaction; the ledger writes are not part of it.
        const auto connection = store::wrapSqlite(db.get(), demo::kDatabase);
        history(*connection, today);
        messagesAndAccounting(db.get(), ledger.get(), today);
        tx.commit();
        // Leaving WAL before the handles close keeps each temporary database in one file, with no
        // -wal or -shm file named after the .new path left behind by the rename.
        exec(db.get(), "PRAGMA journal_mode = DELETE");
        exec(ledger.get(), "PRAGMA journal_mode = DELETE");
    }
    // Accounting is renamed first and sales last: if a start stops between the two, the sales file
    // is missing, so the next call builds both again.
    fs::rename(accountingTmp, accounting);
    fs::rename(salesTmp, sales);
    for (const auto& p : {sales, accounting}) {
        std::unique_ptr<sqlite3, DbCloser> db(openDatabase(p.string(), false));
        // WAL is turned back on under the final names.
        exec(db.get(), "PRAGMA journal_mode = WAL");
    }
    return true;
}

} // namespace banca::contract
