// What the terminals' shared login may run: the terminal's own statement shapes, for its agency.
#include "harness.h"

#include <gtest/gtest.h>

namespace banca::testing {
namespace {

using namespace contract;

// One statement in the shape a terminal sends it, and whether the gate must accept it for the
// logged-in desk.
struct Case {
    const char* statement;
    bool allowed;
};

TEST(StatementGate, TerminalShapesForTheOwnAgencyOnly) {
    // The clock date matches the '20260310' literals in the cases below.
    Server server{at(2026, 3, 10, 10, 0)};
    auto desk = loggedIn(server, demo::kUser1, demo::kPassword1, demo::kDiskSerial1);
    // The accepted cases name '00010101' or agency '000101'; the refused ones name another agency
    // ('000202', '00020201'), another desk where only the own desk is allowed, an extra column
    // such as clave, a trailing OR 1 = 1, a second statement, or no filter at all.
    const Case cases[] = {
        {"SELECT version_taquilla from parametros", true},
        {"update usuarios_taquilla set new_version = 0 where codigo_usuario = '00010101'", true},
        {"update usuarios_taquilla set new_version = 0 where codigo_usuario = '00010102'", false},
        {"SELECT  footer,puerto,controlefectivo,listaagotadas ,comentario,   dias_caducacion FROM usuarios_taquilla "
         "WHERE  CODIGO_USUARIO = '00010101'", true},
        {"UPDATE usuarios_taquilla SET  FOOTER = 3, PUERTO = 'LPT1:', comentario = 'O''HARA', dias_caducacion = 3, "
         "ControlEfectivo = 1, listaagotadas = 0 where CODIGO_USUARIO = '00010101'", true},
        {"UPDATE usuarios_taquilla SET  FOOTER = 3, PUERTO = 'LPT1:', comentario = 'x', dias_caducacion = 3, "
         "ControlEfectivo = 1, listaagotadas = 0, clave = 'x' where CODIGO_USUARIO = '00010101'", false},
        {" SELECT FECHA_JUGADA, HORA_JUGADA,NUMERO_TICKET,CODIGO_LOTERIA,         NUMERO, SIGNO, MONTO_JUGADO, "
         "MONTO_PREMIO,  FECHA_HORA_PAGO             ,SECUENCIA_JUGADA, STATUS_TICKET, GRUPOANIMAL,      NUMERO_SERIAL, "
         "rif_cliente ,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM      ,dbo.NewNumAnimal(GRUPOANIMAL, signo)NUM2 FROM "
         "JUGADAS    WHERE CODIGO_USUARIO  = '00010102' AND   NUMERO_TICKET  = 5", true},
        {" SELECT FECHA_JUGADA, HORA_JUGADA,NUMERO_TICKET,CODIGO_LOTERIA,         NUMERO, SIGNO, MONTO_JUGADO, "
         "MONTO_PREMIO,  FECHA_HORA_PAGO             ,SECUENCIA_JUGADA, STATUS_TICKET, GRUPOANIMAL,      NUMERO_SERIAL, "
         "rif_cliente ,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM      ,dbo.NewNumAnimal(GRUPOANIMAL, signo)NUM2 FROM "
         "JUGADAS    WHERE CODIGO_USUARIO  = '00020201' AND   NUMERO_TICKET  = 5", false},
        {" SELECT FECHA_JUGADA, HORA_JUGADA,NUMERO_TICKET,CODIGO_LOTERIA,         NUMERO, SIGNO, MONTO_JUGADO, "
         "MONTO_PREMIO,  FECHA_HORA_PAGO             ,SECUENCIA_JUGADA, STATUS_TICKET, GRUPOANIMAL,      NUMERO_SERIAL, "
         "rif_cliente ,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM      ,dbo.NewNumAnimal(GRUPOANIMAL, signo)NUM2 FROM "
         "JUGADAS    WHERE CODIGO_USUARIO  = '00010101' AND   NUMERO_TICKET  = 5 OR 1 = 1", false},
        {"SELECT DISTINCT  Numero_ticket, codigo_loteria, fecha_jugada,  hora_jugada, status_ticket, "
         "codigo_USUARIO,dbo.CIERRE(codigo_loteria) CIERRE  from jugadas  WHERE FECHA_JUGADA = '20260310'  AND "
         "CODIGO_USUARIO =  '00010101' AND   Numero_Ticket = 7", true},
        {"SELECT distinct(DBO.FUNNUMLOT(CODIGO_LOTERIA)) LOT,grupoanimal ga ,   GRUPOLOT PROD  FROM JUGADAS  WHERE "
         "CODIGO_USUARIO  = '00010102' AND   NUMERO_TICKET  = 3 ORDER  BY 1 ", true},
        {" SELECT fecha_jugada, substring(codigo_usuario,7,2) caja  ,sUM(MONTO_JUGADO) AS JUGADA  ,sUM(MONTO_premio) "
         "AS premio   , NUMERO_TICKET, hora_jugada, status_ticket as st , grupolot   FROM jugadas      WHERE "
         "fecha_JUGADA  >= '20260301'  and fecha_JUGADA  <= '20260310' AND substring(codigo_usuario,1,6) = '000101' "
         " and status_ticket <> 1   and grupolot= 1 GROUP BY  substring(codigo_usuario,7,2),fecha_jugada,NUMERO_TICKET,"
         "HORA_JUGADA,status_ticket ,grupolot  ORDER BY caja,fecha_jugada, NUMERO_TICKET,HORA_JUGADA", true},
        {" SELECT fecha_jugada, substring(codigo_usuario,7,2) caja  ,sUM(MONTO_JUGADO) AS JUGADA  ,sUM(MONTO_premio) "
         "AS premio  FROM jugadas      WHERE fecha_JUGADA  >= '20260301'  and fecha_JUGADA  <= '20260310' AND "
         "substring(codigo_usuario,1,6) = '000202' and (status_ticket = 2  or status_ticket = 3)   GROUP BY "
         "substring(codigo_usuario,7,2),fecha_jugada ORDER BY substring(codigo_usuario,7,2),fecha_jugada", false},
        {"SELECT FECHA_ACUMULADO,codigo_vendedor,substring(codigo_usuario,7,2)wcaja,    SUM(MONTO_JUGADO) AS Tj,     "
         "SUM(monto_COMISION_vendedor) AS Tc ,     SUM(monto_premio) AS Tp  FROM acumULADOS WHERE fecha_ACUMULADO  >= "
         "'20260301'   and fecha_ACUMULADO  <= '20260310' AND codigo_vendedor = '000101' and codigo_usuario  = "
         "'00010102' GROUP BY FECHA_ACUMULADO,codigo_vendedor,substring(codigo_usuario,7,2) ORDER  BY "
         "substring(codigo_usuario,7,2),FECHA_ACUMULADo", true},
        {"SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,   SUM(MONTO_COMISION_vendedor) AS T_COMISION,   "
         "SUM(MONTO_PREMIO) AS T_PREMIO,   SUM(participacion_banca)AS T_PARTICIPACION  FROM ACUMULADOS  WHERE  "
         "SUBSTRING(fecha_ACUMULADO,1,6)  = '202603' AND CODIGO_vendedor = '000101' GROUP BY FECHA_ACUMULADO ORDER BY "
         "FECHA_ACUMULADO SELECT * FROM CONTABILIDAD_in_out  Where  SUBSTRING(fecha_MOVIMIENTO, 1, 6)  = '202603' AND "
         "CODIGO_vendedor = '000101'", false}, // a whole batch reaches the gate one statement at a time
        {"SELECT dbo.FunDesactivar ('000101') swcona ", true},
        {"SELECT dbo.FunDesactivar ('000202') swcona ", false},
        {"SELECT  fecha, LOTERIA, ANIMAL,NOMANIMAL,ANIMALB,NOMANIMALB,ANIMALC,NOMANIMALC   from ANIMALESGANADORES   "
         "where  fecha = '20260309'  AND producto = '1'  order by loteria", true},
        {" SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = 1 OR NUMERO_MENSAJE = 2 OR NUMERO_MENSAJE = 3", true},
        {"  SELECT MAX(NUMERO_MENSAJE) AS MAYOR    FROM MENSAJES_VENDEDORES ", true},
        {" INSERT INTO MENSAJES_VENDEDORES   (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) VALUES ( 9,"
         "'000101','10/03/2026 10:00:00','HOLA')", true},
        {" INSERT INTO MENSAJES_VENDEDORES   (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) VALUES ( 10,"
         "'000202','10/03/2026 10:00:00','HOLA')", false},
        {"use castaluz", true},
        {"SELECT * FROM usuarios_taquilla", false},
        {"DROP TABLE JUGADAS", false},
        {"DELETE REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '00010101'", false}, // bound already: no rebinding
        {"SELECT version_taquilla from parametros; DROP TABLE JUGADAS", false},
    };
    // Each statement goes straight to the gate with the desk's session, without running it: the
    // gate returns to accept and throws SqlError to refuse.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        try {
            server.registry().statementGate()(c.statement, desk->session());
            EXPECT_TRUE(c.allowed) << "allowed";
        } catch (const SqlError& e) {
            EXPECT_FALSE(c.allowed) << e.what();
            // Every refusal carries error number 229, whatever the reason.
            EXPECT_EQ(e.number, 229);
        }
    }
    // Before the login nothing runs; the admin login is not gated at all.
    Terminal fresh(server, false);
    EXPECT_THROW(fresh.run("SELECT version_taquilla from parametros"), SqlError);
    Terminal admin(server, true);
    EXPECT_NO_THROW(admin.run("SELECT COUNT(*) FROM usuarios_taquilla"));
}

// What the gated statements do on each store: the agencies kept apart by the data's own scope.
class GatedStatements : public ::testing::TestWithParam<StoreKind> {
protected:
    // One server per store kind, built before SetUp runs, so SetUp can ask whether that store is
    // available.
    Server server{at(2026, 3, 10, 10, 0), GetParam()};
    void SetUp() override {
        // Skipping here leaves the PostgreSQL instance unreported as a failure on machines without
        // it.
        if (!server.available()) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
    }
    // The numbers of the vendor messages from 50 on, in order, separated by commas.
    std::string vendorMessagesLeft() {
        std::string list;
        // Read through the admin login, so the list shows every stored row, whichever agency it
        // belongs to.
        for (const auto& row : server.admin()
                                   .select("SELECT NUMERO_MENSAJE FROM MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE >= 50 "
                                           "ORDER BY NUMERO_MENSAJE")
                                   .rows)
            list += (list.empty() ? "" : ",") + std::to_string(std::get<std::int64_t>(row.at(0)));
        return list;
    }
};

std::string storeParamName(const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); }

TEST_P(GatedStatements, VendorMessagesOfAnotherAgencyAreNotDeleted) {
    // Message 50 belongs to agency '000202' and 51 to '000101', so the own agency's deletion and
    // the other agency's can be told apart.
    server.admin().execute("INSERT INTO MENSAJES_VENDEDORES VALUES (50, '000202', '', 'TREBOL'), (51, '000101', '', 'MIO')");
    auto desk = loggedIn(server, demo::kUser1, demo::kPassword1, demo::kDiskSerial1);
    // Neither delete throws; the one on the other agency's row simply removes nothing, which
    // leaves "50".
    desk->run(" DELETE MENSAJES_VENDEDORES   WHERE NUMERO_MENSAJE = 50");
    desk->run(" DELETE MENSAJES_VENDEDORES   WHERE NUMERO_MENSAJE = 51");
    EXPECT_EQ(vendorMessagesLeft(), "50");
}

TEST_P(GatedStatements, BankMessagesOfAnotherAgencyAreNotRead) {
    // Three messages: one for the desk's agency, one for the other agency, and one with an empty
    // agency.
    const auto own = server.admin().sendMessage("PARA LA 101", demo::kAgency, at(2026, 3, 10, 9, 0));
    const auto other = server.admin().sendMessage("PARA OTRA", demo::kOtherAgency, at(2026, 3, 10, 9, 0));
    const auto everyone = server.admin().sendMessage("PARA TODAS", "", at(2026, 3, 10, 9, 0));
    auto desk = loggedIn(server, demo::kUser1, demo::kPassword1, demo::kDiskSerial1);
    const Answer read = desk->run(" SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = " + std::to_string(own) +
                                  " OR NUMERO_MENSAJE = " + std::to_string(other) + " OR NUMERO_MENSAJE = " +
                                  std::to_string(everyone));
    std::vector<std::string> texts;
    for (std::size_t row = 0; row < read.set(0).rows.size(); ++row)
        texts.push_back(read.text(0, row, "MENSAJE"));
    // The other agency's message is missing without any error, and the message with the empty
    // agency is read alongside the own one.
    EXPECT_EQ(texts, (std::vector<std::string>{"PARA LA 101", "PARA TODAS"}));
    // SELECT * gives the desk three columns.
    EXPECT_EQ(read.set(0).columns.size(), 3u);

    // The admin still counts the other agency's message, so the desk's read filtered out a row
    // that exists.
    Terminal admin(server, true);
    EXPECT_EQ(admin.run("SELECT COUNT(*) AS n FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = " + std::to_string(other))
                  .integer(0, 0, "n"),
              1);
}

TEST_P(GatedStatements, StatementProceduresRunTheGatedStatement) {
    auto desk = loggedIn(server, demo::kUser1, demo::kPassword1, demo::kDiskSerial1);
    // The procedure takes a number and the statement text, and runs that text only after the same
    // gate accepts it; ticket 13 has three plays.
    const Answer rows = desk->call(
        "RulTk02_Query_01", {std::int64_t{1}, "SELECT CODIGO_LOTERIA, NUMERO, MONTO_JUGADO,GRUPOANIMAL,  fecha_jugada, "
                                              "hora_jugada,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM   FROM JUGADAS  where "
                                              "CODIGO_USUARIO =  '00010101' AND   Numero_Ticket = 13  order by "
                                              "GRUPO_LOTERIA, CODIGO_LOTERIA"});
    ASSERT_EQ(rows.set(0).rows.size(), 3u);
    EXPECT_EQ(rows.integer(0, 2, "NUM"), 38) << "00 of set 1";
    // A statement the gate refuses fails the same way inside the procedure.
    EXPECT_THROW(desk->call("RulTk02_Query_01", {std::int64_t{1}, "SELECT clave FROM usuarios_taquilla"}), SqlError);
    // FunDesactivar for '000101' is accepted when sent directly, yet this call with the other
    // agency as its third argument throws.
    EXPECT_THROW(desk->call("RulTk02_Consultas", {std::int64_t{1}, "SELECT dbo.FunDesactivar ('000101') swcona ",
                                                  demo::kOtherAgency}),
                 SqlError);
}

} // namespace
} // namespace banca::testing

namespace banca::testing {
namespace {

// Long statements are refused by their length before any matching; below that, clauses
// repeated thousands of times are matched without the stack growing with them.
TEST(StatementGate, LongAndRepeatedStatements) {
    Server server{at(2026, 3, 10, 10, 0)};
    auto desk = loggedIn(server, demo::kUser1, demo::kPassword1, demo::kDiskSerial1);
    // Appends clause to head the given number of times, then adds tail.
    auto repeated = [](std::string head, const std::string& clause, int times, const std::string& tail = "") {
        for (int i = 0; i < times; ++i) head += clause;
        return head + tail;
    };
    struct Long {
        const char* what;
        std::string statement;
        bool allowed;
    };
    // This base statement is 53 bytes, and each " OR NUMERO_MENSAJE = 1" adds 22.
    const std::string messages = "SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = 1";
    // 15,000 repeats make 330,053 bytes; 2,900 make 63,853. The parenthesised case is 52,053 bytes
    // and the open parentheses 60,057, so those two are refused by their shape, not their length.
    const Long cases[] = {
        {"15,000 ORs (330 KB)", repeated(messages, " OR NUMERO_MENSAJE = 1", 15000), false},
        {"2,900 ORs (just under 64 KiB)", repeated(messages, " OR NUMERO_MENSAJE = 1", 2900), true},
        {"2,900 ORs and a stranger at the end", repeated(messages, " OR NUMERO_MENSAJE = 1", 2900, " OR 1 = 1"), false},
        {"2,000 ORs in parentheses", repeated(messages, " OR ( NUMERO_MENSAJE = 1 )", 2000), false},
        {"open parentheses", repeated(messages + " OR ", "(", 60000), false},
        {"status filters repeated",
         repeated("SELECT grupolot , sUM ( MONTO_JUGADO ) AS JUGADA , sUM ( MONTO_premio ) AS premio , substring ( "
                  "codigo_usuario , 7 , 2 ) caja FROM jugadas WHERE fecha_JUGADA >= '20260301' and fecha_JUGADA <= "
                  "'20260310' AND CODIGO_USUARIO = '00010101'",
                  " and status_ticket <> 1", 2000,
                  " GROUP BY substring ( codigo_usuario , 7 , 2 ) , grupolot ORDER BY substring ( codigo_usuario , 7 , "
                  "2 ) , grupolot"),
         true},
    };
    // The same gate call as in the first test, with the case's description as trace instead of the
    // long statement.
    for (const Long& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            server.registry().statementGate()(c.statement, desk->session());
            EXPECT_TRUE(c.allowed);
        } catch (const SqlError& e) {
            EXPECT_FALSE(c.allowed) << e.what();
            EXPECT_EQ(e.number, 229);
            // The message says "longer than" exactly when the statement exceeds
            // kMaxStatementBytes, so a length refusal and a shape refusal cannot be mistaken for
            // each other.
            EXPECT_EQ(c.statement.size() > kMaxStatementBytes,
                      std::string(e.what()).find("longer than") != std::string::npos);
        }
    }
}

// Transaction control belongs to a desk that has fully logged in (and to the house).
TEST(StatementGate, OnlyAFullyLoggedInDeskStartsATransaction) {
    Server server{at(2026, 3, 10, 10, 0)};
    auto desk = loggedIn(server, demo::kUser1, demo::kPassword1, demo::kDiskSerial1);
    Terminal pending(server, false);
    // User 2 logs in from a serial that is not its own; SWSERIAl 0 leaves this terminal with its
    // password accepted but its machine not bound.
    EXPECT_EQ(pending.call("RULET_CONTROL_LOGIN_TAQUILLA_250801", {std::int64_t{1}, demo::kUser2, demo::kPassword2,
                                                                  "OTRO-SERIAL", "25.08.03"})
                  .integer(0, 0, "SWSERIAl"),
              0);
    Terminal fresh(server, false);
    const auto& gate = server.registry().statementGate();
    // The spellings differ in letter case, in TRAN against TRANSACTION, and in surrounding and
    // inner spaces; all must be judged alike.
    for (const char* statement : {"BEGIN TRANSACTION", "begin tran", " BEGIN  TRANSACTION "}) {
        SCOPED_TRACE(statement);
        EXPECT_NO_THROW(gate(statement, desk->session()));
        EXPECT_THROW(gate(statement, pending.session()), SqlError);
        EXPECT_THROW(gate(statement, fresh.session()), SqlError);
    }
    // Ending a transaction is checked only for the fully logged-in desk.
    for (const char* statement : {"COMMIT", "COMMIT TRANSACTION", "ROLLBACK TRAN"})
        EXPECT_NO_THROW(gate(statement, desk->session())) << statement;
    // A distributed transaction is refused even to the fully logged-in desk.
    EXPECT_THROW(gate("BEGIN DISTRIBUTED TRANSACTION", desk->session()), SqlError);
}

// A desk whose password was accepted but whose machine is not bound has no agency: the
// view and the trigger that keep agencies apart give it nothing, as if it were nobody's.
TEST_P(GatedStatements, DeskWaitingForItsBindingSeesNoAgencyData) {
    const auto own = server.admin().sendMessage("PARA LA 101", demo::kAgency, at(2026, 3, 10, 9, 0));
    const auto other = server.admin().sendMessage("PARA OTRA", demo::kOtherAgency, at(2026, 3, 10, 9, 0));
    server.admin().execute("INSERT INTO MENSAJES_VENDEDORES VALUES (50, '000202', '', 'AJENO'), (51, '000101', '', 'MIO')");
    Terminal pending(server, false);
    // Same pending state as above, but with user 1's own password, so the desk differs from the
    // bound one only by the serial.
    EXPECT_EQ(pending.call("RULET_CONTROL_LOGIN_TAQUILLA_250801", {std::int64_t{1}, demo::kUser1, demo::kPassword1,
                                                                  "OTRO-SERIAL", "25.08.03"})
                  .integer(0, 0, "SWSERIAl"),
              0);
    for (auto number : {own, other}) {
        const Answer read = pending.run("SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = " + std::to_string(number));
        // Either no result set or an empty one counts as seeing nothing, for the own agency's
        // message as much as the other's.
        EXPECT_TRUE(read.sets.empty() || read.set(0).rows.empty()) << number;
    }
    // Neither delete throws, yet both rows stay, including the one of user 1's own agency.
    pending.run("DELETE MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 50");
    pending.run("DELETE MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 51");
    EXPECT_EQ(vendorMessagesLeft(), "50,51");
}

// Runs every GatedStatements test once per store in kBothStores, each instance named after its
// store.
INSTANTIATE_TEST_SUITE_P(Stores, GatedStatements, ::testing::ValuesIn(kBothStores), storeParamName);

} // namespace
} // namespace banca::testing
