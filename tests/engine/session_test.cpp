/*
 * Drives a Session over the SQLite store and checks what a SQL Server client would see. This
 * covers logins, batches of several statements with no separators, USE, named parameters, SQL
 * Server text comparison, error numbers and severities mapped from SQLite failures, and procedures
 * registered in the Registry. It also covers nested transactions, the write lock between two
 * sessions, the statement gate for terminal logins, and interruption from another thread. Each
 * test registers what it needs on registry_, opens sessions through the fixture, and inspects the
 * Outcome items in the order the engine produced them.
 */
#include "engine_fixture.h"

#include <atomic>
#include <thread>

namespace banca::test {
namespace {

using namespace std::chrono_literals;

// std::get throws bad_variant_access when the item is not a RowCount, which fails the test with an
// exception.
std::int64_t rowCount(const OutcomeItem& item) { return std::get<RowCount>(item).count; }

TEST_F(EngineTest, LoginChecksBothLoginsAndTheDatabase) {
    struct Case {
        std::string login, password, database;
        int error; // 0 = accepted
        bool admin;
    };
    // Error 0 means open must succeed. Login names and database names match in any case, but
    // passwords must match exactly. A wrong login or password gives 18456. Any database that is
    // not exactly a known name gives 4060, including path-like or file-like names such as
    // "../RULET" and "RULET.sqlite".
    const Case cases[] = {
        {"taquilla", "Clave-Terminal", "RULET", 0, false},
        {"TAQUILLA", "Clave-Terminal", "rulet", 0, false}, // names are case-insensitive
        {"admin", "Clave-Admin", "castaluz", 0, true},
        {"taquilla", "clave-terminal", "RULET", 18456, false}, // passwords are not
        {"admin", "Clave-Terminal", "RULET", 18456, false},
        {"nadie", "", "RULET", 18456, false},
        {"", "", "RULET", 18456, false},
        {"taquilla", "Clave-Terminal", "RULETAS01", 4060, false},
        {"taquilla", "Clave-Terminal", "../RULET", 4060, false},
        {"taquilla", "Clave-Terminal", "RULET.sqlite", 4060, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login + "/" + c.password + "/" + c.database);
        try {
            auto s = engine_->open(c.login, c.password, c.database, "TAQ01", "zentavo");
            EXPECT_EQ(c.error, 0);
            EXPECT_EQ(s->info().admin, c.admin);
            // The session keeps the database name as the client typed it, so "rulet" stays lower
            // case.
            EXPECT_EQ(s->info().database, c.database);
            EXPECT_EQ(s->info().hostName, "TAQ01");
        } catch (const SqlError& e) {
            // When open throws on a case expected to pass (error 0), this comparison fails and
            // prints the unexpected error.
            EXPECT_EQ(e.number, c.error) << e.what();
            if (e.number == 18456) {
                EXPECT_EQ(e.severity, 14);
                EXPECT_EQ(std::string(e.what()), "Login failed for user '" + c.login + "'.");
            }
            if (e.number == 4060) {
                EXPECT_EQ(e.severity, 11);
                EXPECT_EQ(std::string(e.what()),
                          "Cannot open database \"" + c.database + "\" requested by the login. The login failed.");
            }
        }
    }
}

TEST_F(EngineTest, AccountStatementBatchGivesThreeResultSetsWithTheirAliases) {
    // a scalar function registered by a connection setup, called as dbo.FunDesactivar
    std::vector<std::string> setupDatabases;
    // The setup runs on each connection the engine opens after it is registered, and records that
    // connection's database. The final check shows it ran exactly once, with "RULET" in upper
    // case, although the session asked for "rulet".
    registry_->addConnectionSetup([&](sqlite3* db, const std::string& database) {
        setupDatabases.push_back(database);
        sqlite3_create_function_v2(
            db, "FunDesactivar", 1, SQLITE_UTF8, nullptr,
            [](sqlite3_context* ctx, int, sqlite3_value** argv) {
                const auto* agency = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
                // Returns 1 only for agency "000102", so the call with '000101' yields 0 in the
                // second result set.
                sqlite3_result_int(ctx, std::string(agency) == "000102" ? 1 : 0);
            },
            nullptr, nullptr, nullptr);
    });
    auto s = terminal("rulet");
    // Three SELECTs in one batch with no separators. Each must come back as its own result set,
    // with aliases written with or without AS, and even glued to the expression as in "2)wcaja".
    const Outcome o = s->execBatch(
        "SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,   SUM(MONTO_COMISION_vendedor) AS T_COMISION, "
        "  SUM(MONTO_PREMIO) AS T_PREMIO  FROM ACUMULADOS  WHERE  SUBSTRING(fecha_ACUMULADO,1,6)  = '202508' "
        "AND CODIGO_vendedor = '000101' GROUP BY FECHA_ACUMULADO ORDER BY FECHA_ACUMULADO"
        " SELECT dbo.FunDesactivar ('000101') swcona "
        " SELECT substring(codigo_usuario,7,2)wcaja, count(*) N FROM acumULADOS GROUP BY substring(codigo_usuario,7,2)");
    ASSERT_FALSE(o.error) << o.error->what();
    ASSERT_EQ(countResultSets(o), 3u);
    const ResultSet& totals = resultSet(o, 0);
    ASSERT_EQ(totals.columns.size(), 4u);
    EXPECT_EQ(totals.columns[1].name, "T_JUGADO");
    EXPECT_EQ(totals.columns[2].name, "T_COMISION");
    // SUBSTRING(...,1,6) = '202508' keeps both dates. On 20250801 the two desks played 20 + 5 =
    // 25. On 20250802 the prize total is 0.
    ASSERT_EQ(totals.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(totals.rows[0][0]), "20250801");
    // MONTO_JUGADO is REAL, so the sum comes back as a double, not an integer.
    EXPECT_EQ(std::get<double>(totals.rows[0][1]), 25.0);
    EXPECT_EQ(std::get<double>(totals.rows[1][3]), 0.0);
    EXPECT_EQ(resultSet(o, 1).columns[0].name, "swcona");
    EXPECT_EQ(std::get<std::int64_t>(resultSet(o, 1).rows[0][0]), 0);
    EXPECT_EQ(setupDatabases, std::vector<std::string>{"RULET"});
    const ResultSet& desks = resultSet(o, 2);
    EXPECT_EQ(desks.columns[0].name, "wcaja");
    // Desk "01" has two accumulated rows (one on each day), so its count is 2. Desk "02" has one.
    ASSERT_EQ(desks.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(desks.rows[1][0]), "02");
    EXPECT_EQ(std::get<std::int64_t>(desks.rows[0][1]), 2);
}

TEST_F(EngineTest, DmlGivesRowCountsAndDeleteNeedsNoFrom) {
    auto s = terminal();
    // REGISTRA_SERIAL: two statements in one batch, no separator
    const std::string registra = " DELETE REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '00010101'"
                                 " INSERT INTO REGISTROS_USUARIOS VALUES ( '5A3C-11F0','00010101','')";
    Outcome o = s->execBatch(registra);
    ASSERT_FALSE(o.error) << o.error->what();
    ASSERT_EQ(o.items.size(), 2u);
    // On the first run nothing matches the DELETE, so its count is 0 and the INSERT's is 1. On the
    // second run the DELETE removes that one row.
    EXPECT_EQ(rowCount(o.items[0]), 0);
    EXPECT_EQ(rowCount(o.items[1]), 1);
    o = s->execBatch(registra);
    ASSERT_EQ(o.items.size(), 2u);
    EXPECT_EQ(rowCount(o.items[0]), 1);

    o = s->execBatch("update usuarios_taquilla set new_version = 0 where codigo_usuario like '000101%'");
    ASSERT_EQ(o.items.size(), 1u);
    // LIKE '000101%' matches both seeded desks, so the count is 2.
    EXPECT_EQ(rowCount(o.items[0]), 2);

    // SET NOCOUNT ON drops the counts, as SQL Server does
    o = s->execBatch("SET NOCOUNT ON update usuarios_taquilla set new_version = 1");
    // Under NOCOUNT the UPDATE produces no item at all, not a zero count.
    EXPECT_TRUE(o.items.empty());
}

TEST_F(EngineTest, UseSwitchesTheCurrentDatabase) {
    auto s = terminal();
    Outcome o = s->execBatch("use castaluz");
    ASSERT_FALSE(o.error) << o.error->what();
    // The database name is reported exactly as written in USE, both in newDatabase and in the 5701
    // message.
    EXPECT_EQ(o.newDatabase, "castaluz");
    ASSERT_EQ(o.items.size(), 1u);
    const auto& info = std::get<InfoMessage>(o.items[0]);
    EXPECT_EQ(info.number, 5701);
    EXPECT_EQ(info.severity, 0);
    EXPECT_EQ(info.text, "Changed database context to 'castaluz'.");
    EXPECT_EQ(s->info().database, "castaluz");
    EXPECT_EQ(std::get<std::int64_t>(scalar(*s, "SELECT count(*) FROM CONTABILIDAD")), 0);

    // The USE takes effect within the same batch, so the SELECT after it counts RULET's three
    // plays.
    o = s->execBatch("use RULET SELECT count(*) FROM JUGADAS");
    EXPECT_EQ(o.newDatabase, "RULET");
    EXPECT_EQ(std::get<std::int64_t>(resultSet(o, 0).rows[0][0]), 3);

    o = s->execBatch("use ruletas01");
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->number, 911);
    // A failed USE (911) sets no newDatabase and leaves the session on its previous database.
    EXPECT_FALSE(o.newDatabase);
    EXPECT_EQ(s->info().database, "RULET");
}

TEST_F(EngineTest, DateTimeColumnsComeAsDateTimeValues) {
    auto s = admin();
    const Outcome o =
        s->execBatch("SELECT FECHA_HORA_PAGO, FECHA_JUGADA FROM JUGADAS WHERE NUMERO_TICKET = 7 ORDER BY 2, 1");
    const ResultSet& rs = resultSet(o, 0);
    // Only a column declared DATETIME is typed DateTime. The TEXT date column stays Auto, and its
    // value stays a string.
    EXPECT_EQ(rs.columns[0].type, SqlType::DateTime);
    EXPECT_EQ(rs.columns[1].type, SqlType::Auto);
    EXPECT_TRUE(isNull(rs.rows[0][0]));
    // Both rows of ticket 7 share the same date, so the order falls to FECHA_HORA_PAGO. The NULL
    // of the unpaid play comes first, and the paid play follows with its 250 milliseconds.
    EXPECT_EQ(std::get<DateTime>(rs.rows[1][0]), (DateTime{2025, 8, 1, 19, 30, 5, 250}));
}

TEST_F(EngineTest, ParametersBindByName) {
    auto s = terminal();
    // Parameters match by name in any case and in any order: "@p1" answers @P1. The trailing space
    // in '00010101 ' still matches, because text comparison ignores trailing spaces.
    const Param params[] = {{"@P2", SqlType::Int, std::int64_t{7}, false},
                            {"@p1", SqlType::NVarChar, std::string("00010101 "), false}};
    Outcome o = s->execBatch(
        "SELECT NUMERO_SERIAL FROM JUGADAS WHERE CODIGO_USUARIO = @P1 AND NUMERO_TICKET = @P2 AND SECUENCIA_JUGADA = 1",
        params);
    ASSERT_FALSE(o.error) << o.error->what();
    ASSERT_EQ(resultSet(o, 0).rows.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(resultSet(o, 0).rows[0][0]), 1234);

    o = s->execBatch("SELECT * FROM JUGADAS WHERE NUMERO_TICKET = @P3", params);
    ASSERT_TRUE(o.error);
    // A name with no matching parameter gives 137, the undeclared variable error.
    EXPECT_EQ(o.error->number, 137);
}

TEST_F(EngineTest, TextComparesAsOnSqlServerInWhereGroupByAndKeys) {
    auto s = admin();
    ASSERT_FALSE(s->execBatch("INSERT INTO REGISTROS_USUARIOS VALUES ('s1','ÁRBOL  ',''), ('s2','árbol',''), "
                              "('s3','arbol','')")
                     .error);
    // 'ÁRBOL  ' and 'árbol' match 'Árbol' because case and trailing spaces are ignored. 'arbol'
    // does not match, because accents count. So the count is 2.
    EXPECT_EQ(std::get<std::int64_t>(scalar(*s, "SELECT count(*) FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = 'Árbol'")), 2);
    // a computed value has no column collation: the literal brings it
    EXPECT_EQ(std::get<std::int64_t>(scalar(
                  *s, "SELECT count(*) FROM REGISTROS_USUARIOS WHERE substring(CODIGO_USUARIO,1,5) = 'ÁRBOL'")),
              2);
    // The same rules group the rows: two groups, ordered by size, with the accented pair as the
    // second group of 2.
    const Outcome groups = s->execBatch("SELECT CODIGO_USUARIO, count(*) N FROM REGISTROS_USUARIOS "
                                        "WHERE SERIAL LIKE 's%' GROUP BY CODIGO_USUARIO ORDER BY 2");
    ASSERT_EQ(resultSet(groups, 0).rows.size(), 2u);
    EXPECT_EQ(std::get<std::int64_t>(resultSet(groups, 0).rows[1][1]), 2);
    // a key holds one value per SQL Server comparison: '00010101 ' is '00010101'
    const Outcome dup = s->execBatch("INSERT INTO usuarios_taquilla VALUES ('00010101 ', 1, 'x', 0)");
    ASSERT_TRUE(dup.error);
    EXPECT_EQ(dup.error->number, 2627);

    // len ignores trailing spaces and counts characters, not bytes: 'ÁRBOL  ' gives 5.
    EXPECT_EQ(std::get<std::int64_t>(scalar(*s, "SELECT len(CODIGO_USUARIO) FROM REGISTROS_USUARIOS WHERE SERIAL = 's1'")), 5);
    EXPECT_TRUE(isNull(scalar(*s, "SELECT LEN(NULL)")));
    engine_->clock().setFixed(DateTime{2025, 8, 1, 10, 0, 0, 0});
    // With the clock fixed, getdate() returns a string with milliseconds.
    EXPECT_EQ(std::get<std::string>(scalar(*s, "SELECT getdate()")), "2025-08-01 10:00:00.000");
    EXPECT_EQ(std::get<std::int64_t>(scalar(*s, "SELECT isnull(NULL, 4)")), 4);
}

TEST_F(EngineTest, SqliteErrorsBecomeSqlServerErrors) {
    auto s = admin();
    struct Case {
        std::string sql;
        int number, severity;
        std::string message; // "" = not checked
    };
    // Each SQLite failure must map to a SQL Server number and severity. An empty message is not
    // compared. footer = 10 breaks the CHECK, and '999999' has no seller row, so both give 547. A
    // bracketed "[../RULET]" is still refused with 911.
    const Case cases[] = {
        {"SELECT * FROM NADA", 208, 16, "Invalid object name 'NADA'."},
        {"SELECT NADA FROM JUGADAS", 207, 16, "Invalid column name 'NADA'."},
        {"SELECT FROM WHERE", 102, 15, "Incorrect syntax near 'FROM'."},
        {"SELECT 'abc", 105, 15, ""},
        {"SELECT nada(1)", 195, 15, "'nada' is not a recognized built-in function name."},
        {"INSERT INTO usuarios_taquilla VALUES ('00010102', 1, 'x', 0)", 2627, 14, ""},
        {"INSERT INTO REGISTROS_USUARIOS VALUES ('s', NULL, '')", 515, 16,
         "Cannot insert the value NULL into column 'CODIGO_USUARIO', table 'REGISTROS_USUARIOS'; column does not "
         "allow nulls. INSERT fails."},
        {"UPDATE usuarios_taquilla SET footer = 10", 547, 16, ""},
        {"INSERT INTO MENSAJES_VENDEDORES VALUES (1, '999999', '', '')", 547, 16,
         "The INSERT statement conflicted with the FOREIGN KEY constraint."},
        {"CREATE TABLE JUGADAS (a)", 2714, 16, "There is already an object named 'JUGADAS' in the database."},
        {"INSERT INTO REGISTROS_USUARIOS VALUES ('a')", 213, 16, ""},
        {"SELECT * FROM JUGADAS WHERE NUMERO = @P1", 137, 15, "Must declare the scalar variable \"@P1\"."},
        {"EXEC NO_EXISTE 1", 2812, 16, "Could not find stored procedure 'NO_EXISTE'."},
        {"COMMIT", 3902, 16, ""},
        {"ROLLBACK TRAN", 3903, 16, ""},
        {"use nada", 911, 16, ""},
        {"use [../RULET]", 911, 16, ""},
    };
    for (const auto& c : cases) {
        const Outcome o = s->execBatch(c.sql);
        ASSERT_TRUE(o.error) << c.sql;
        EXPECT_EQ(o.error->number, c.number) << c.sql << ": " << o.error->what();
        EXPECT_EQ(o.error->severity, c.severity) << c.sql;
        if (!c.message.empty()) {
            EXPECT_EQ(std::string(o.error->what()), c.message) << c.sql;
        }
    }
}

TEST_F(EngineTest, ABatchStopsAtItsFirstError) {
    auto s = admin();
    // The NULL in the second statement stops the batch. The first SELECT's result set is kept, and
    // the third INSERT never runs, so the table stays empty.
    const Outcome o = s->execBatch("SELECT 1 A INSERT INTO REGISTROS_USUARIOS VALUES ('s', NULL, '') "
                                   "INSERT INTO REGISTROS_USUARIOS VALUES ('t', 'u', '')");
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->number, 515);
    ASSERT_EQ(o.items.size(), 1u);
    EXPECT_EQ(resultSet(o, 0).columns[0].name, "A");
    EXPECT_EQ(std::get<std::int64_t>(scalar(*s, "SELECT count(*) FROM REGISTROS_USUARIOS")), 0);
}

TEST_F(EngineTest, ProceduresTakeTypedParamsAndReturnResultSetsAndAStatus) {
    std::vector<Param> seen;
    // The procedure copies its arguments into seen before checking the count. That way even the
    // failing call can be inspected.
    registry_->addProcedure("RULETAS_SELECT_TICKETS", [&](CallContext& ctx, std::span<const Param> params) {
        seen.assign(params.begin(), params.end());
        if (params.size() != 2) throw SqlError(201, "Procedure or function expects 2 parameters.", 16);
        const auto* ticket = std::get_if<std::int64_t>(&params[0].value);
        ctx.runBatch("SELECT NUMERO_TICKET, MONTO_JUGADO Jugada FROM JUGADAS WHERE NUMERO_TICKET = " +
                     std::to_string(ticket ? *ticket : 0) + " ORDER BY SECUENCIA_JUGADA");
        ResultSet user;
        user.columns = {{"USUARIO", SqlType::NVarChar}};
        user.rows = {{params[1].value}};
        ctx.emit(std::move(user));
        ctx.emitRowCount(1);
        return 3;
    });
    auto s = terminal();
    // The name matches the registered one in any case, with the brackets and the dbo schema
    // removed.
    Outcome o = s->callProcedure("[dbo].[ruletas_select_tickets]",
                                 {{"", SqlType::SmallInt, std::int64_t{7}, false},
                                  {"", SqlType::NVarChar, std::string("00010101"), false}});
    ASSERT_FALSE(o.error) << o.error->what();
    EXPECT_EQ(o.returnStatus, 3);
    // The items come in emission order: the two plays of ticket 7 from runBatch, the user set,
    // then the row count 1.
    ASSERT_EQ(o.items.size(), 3u);
    EXPECT_EQ(resultSet(o, 0).rows.size(), 2u);
    EXPECT_EQ(resultSet(o, 0).columns[1].name, "Jugada");
    EXPECT_EQ(std::get<std::string>(resultSet(o, 1).rows[0][0]), "00010101");
    EXPECT_EQ(std::get<RowCount>(o.items[2]).count, 1);
    EXPECT_EQ(seen[0].type, SqlType::SmallInt);

    // the same through EXEC in a batch: positional literals with their types
    o = s->execBatch("EXEC RULETAS_SELECT_TICKETS 7, N'00010101'");
    ASSERT_FALSE(o.error) << o.error->what();
    EXPECT_EQ(o.returnStatus, 3);
    // The Outcome holds three items, but only two are result sets. The third is the row count
    // emitted by the procedure.
    EXPECT_EQ(countResultSets(o), 2u);
    ASSERT_EQ(seen.size(), 2u);
    // An unquoted integer literal arrives as Int, and an N'...' literal as NVarChar.
    EXPECT_EQ(seen[0].type, SqlType::Int);
    EXPECT_EQ(seen[1].type, SqlType::NVarChar);
    EXPECT_EQ(std::get<std::string>(seen[1].value), "00010101");

    // the batch's own parameters (sp_executesql of "EXEC P ?, ?") pass with their types
    const Param bound[] = {{"@P1", SqlType::NVarChar, std::string("00010102"), false}};
    // The database..procedure form resolves. A NULL literal arrives as a null value, and the bound
    // @P1 keeps its declared NVarChar type.
    o = s->execBatch("EXEC RULET..RULETAS_SELECT_TICKETS NULL, @P1", bound);
    ASSERT_FALSE(o.error) << o.error->what();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(isNull(seen[0].value));
    EXPECT_EQ(seen[1].type, SqlType::NVarChar);
    EXPECT_EQ(std::get<std::string>(seen[1].value), "00010102");

    o = s->execBatch("EXEC RULETAS_SELECT_TICKETS -2.5, NULL, @x = 'y' OUTPUT");
    // Three arguments make the procedure throw 201. Before that it recorded -2.5 as a double, the
    // NULL, and the named OUTPUT argument with its name and output flag.
    EXPECT_EQ(o.error->number, 201);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(std::get<double>(seen[0].value), -2.5);
    EXPECT_TRUE(isNull(seen[1].value));
    EXPECT_EQ(seen[2].name, "@x");
    EXPECT_TRUE(seen[2].output);
}

TEST_F(EngineTest, ProceduresBelongToTheirDatabaseOrToAll) {
    // A procedure registered for "castaluz" is found only while the session is on that database,
    // or when the name is qualified with CASTALUZ.dbo. One registered without a database is found
    // everywhere.
    registry_->addProcedure("TALVO_CONTABILIDAD_ML_RULETAS_210728", [](CallContext&, std::span<const Param>) { return 1; },
                            "castaluz");
    registry_->addProcedure("RUL_PING_TIEMPO", [](CallContext&, std::span<const Param>) { return 2; });
    auto s = terminal();
    EXPECT_EQ(s->callProcedure("TALVO_CONTABILIDAD_ML_RULETAS_210728", {}).error->number, 2812);
    EXPECT_EQ(s->callProcedure("CASTALUZ.dbo.TALVO_CONTABILIDAD_ML_RULETAS_210728", {}).returnStatus, 1);
    EXPECT_EQ(s->callProcedure("RUL_PING_TIEMPO", {}).returnStatus, 2);
    ASSERT_FALSE(s->execBatch("use castaluz").error);
    EXPECT_EQ(s->callProcedure("talvo_contabilidad_ml_ruletas_210728", {}).returnStatus, 1);
    EXPECT_EQ(s->callProcedure("RUL_PING_TIEMPO", {}).returnStatus, 2);
}

TEST_F(EngineTest, ProcedureFailuresKeepWhatCameBefore) {
    registry_->addProcedure("FALLA", [](CallContext& ctx, std::span<const Param> params) -> int {
        ctx.runBatch("SELECT 1 N");
        // A thrown SqlError keeps its number and text. Any other exception becomes error 50000
        // carrying what(), as the second call shows.
        if (params.empty()) throw SqlError(50001, "ERROR: TICKET NO EXISTE", 16);
        throw std::runtime_error("disk on fire");
    });
    registry_->addProcedure("RECURSIVA", [](CallContext& ctx, std::span<const Param>) {
        ctx.runBatch("EXEC RECURSIVA");
        return 0;
    });
    registry_->addProcedure("CAMBIA_BASE", [](CallContext& ctx, std::span<const Param>) {
        ctx.runBatch("use castaluz");
        return 0;
    });
    auto s = admin();
    Outcome o = s->callProcedure("FALLA", {});
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->number, 50001);
    EXPECT_EQ(std::string(o.error->what()), "ERROR: TICKET NO EXISTE");
    // The result set from runBatch before the throw is kept, and no return status is set.
    EXPECT_EQ(countResultSets(o), 1u);
    EXPECT_FALSE(o.returnStatus);

    o = s->callProcedure("FALLA", {{"", SqlType::Int, std::int64_t{1}, false}});
    EXPECT_EQ(o.error->number, 50000);
    EXPECT_EQ(std::string(o.error->what()), "disk on fire");

    // A procedure that calls itself through EXEC ends with 217.
    EXPECT_EQ(s->callProcedure("RECURSIVA", {}).error->number, 217);
    // USE inside a procedure gives 154, and the session's database stays RULET.
    EXPECT_EQ(s->callProcedure("CAMBIA_BASE", {}).error->number, 154);
    EXPECT_EQ(s->info().database, "RULET");
}

TEST_F(EngineTest, BatchTransactionsNestAndRollBack) {
    auto s = admin();
    const std::string insert = " INSERT INTO REGISTROS_USUARIOS VALUES ('x','00010101','') ";
    auto count = [&] { return std::get<std::int64_t>(scalar(*s, "SELECT count(*) FROM REGISTROS_USUARIOS")); };

    // Two BEGINs open two levels. The COMMIT only brings the count down by one, and both inserts
    // stay visible inside the open transaction.
    Outcome o = s->execBatch("BEGIN TRAN" + insert + "BEGIN TRANSACTION" + insert + "COMMIT TRAN");
    ASSERT_FALSE(o.error) << o.error->what();
    EXPECT_TRUE(s->inTransaction()); // the inner COMMIT only counts down
    EXPECT_EQ(count(), 2);
    // an error inside the transaction ends the statement, not the transaction
    o = s->execBatch("INSERT INTO REGISTROS_USUARIOS VALUES ('x', NULL, '')");
    EXPECT_EQ(o.error->number, 515);
    EXPECT_TRUE(s->inTransaction());
    // A single ROLLBACK undoes both levels, so the count goes back to 0.
    ASSERT_FALSE(s->execBatch("ROLLBACK").error);
    EXPECT_FALSE(s->inTransaction());
    EXPECT_EQ(count(), 0);

    s->beginTransaction();
    ASSERT_FALSE(s->execBatch(insert).error);
    s->commit();
    EXPECT_EQ(count(), 1);
    // A second commit with no transaction open throws.
    EXPECT_THROW(s->commit(), SqlError);
}

TEST_F(EngineTest, ATransactionHoldsTheWriteLockUntilItEnds) {
    auto first = admin();
    auto second = terminal();
    // The first session's transaction holds the write lock. The second session's INSERT waits out
    // the 300 ms busy timeout and fails with 1222, and its own beginTransaction throws too.
    first->beginTransaction();
    Outcome o = second->execBatch("INSERT INTO REGISTROS_USUARIOS VALUES ('x','00010101','')");
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->number, 1222); // after the busy timeout
    EXPECT_THROW(second->beginTransaction(), SqlError);
    // readers are not blocked
    EXPECT_EQ(std::get<std::int64_t>(scalar(*second, "SELECT count(*) FROM JUGADAS")), 3);
    first->rollback();
    o = second->execBatch("INSERT INTO REGISTROS_USUARIOS VALUES ('x','00010101','')");
    // Once the first session rolls back, the same insert goes through.
    EXPECT_FALSE(o.error);
}

TEST_F(EngineTest, WriteTransactionCommitsOrRollsBack) {
    registry_->addProcedure("GRABA", [](CallContext& ctx, std::span<const Param> params) {
        // WriteTransaction commits only on commit(). Leaving its scope without commit() rolls it
        // back. A nested one acts as a savepoint.
        WriteTransaction tx(ctx);
        ctx.runBatch("INSERT INTO REGISTROS_USUARIOS VALUES ('a','00010101','')");
        {
            WriteTransaction inner(ctx); // a savepoint inside
            ctx.runBatch("INSERT INTO REGISTROS_USUARIOS VALUES ('b','00010101','')");
            // With one argument the procedure returns before inner.commit(), so both levels roll
            // back. With two, the inner level commits, the throw rolls back the outer one, and
            // nothing is kept.
            if (params.size() == 1) return 1; // inner rolled back, outer not committed either
            inner.commit();
        }
        if (params.size() == 2) throw SqlError(50002, "no");
        tx.commit();
        return 0;
    });
    registry_->addProcedure("DEJA_ABIERTA", [](CallContext& ctx, std::span<const Param>) {
        ctx.runBatch("INSERT INTO REGISTROS_USUARIOS VALUES ('c','00010101','')");
        // The raw BEGIN IMMEDIATE comes after 'c' was inserted. 'c' is kept, while 'd' belongs to
        // the transaction left open, which ends with 266 and is lost.
        sqlite3_exec(ctx.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        ctx.runBatch("INSERT INTO REGISTROS_USUARIOS VALUES ('d','00010101','')");
        return 0;
    });
    auto s = terminal();
    auto other = admin();
    // Reads from a second session, so it sees only committed rows.
    auto serials = [&] {
        std::string out;
        const Outcome o = other->execBatch("SELECT SERIAL FROM REGISTROS_USUARIOS ORDER BY 1");
        for (const auto& row : resultSet(o, 0).rows) out += std::get<std::string>(row[0]);
        return out;
    };
    const Param one{"", SqlType::Int, std::int64_t{1}, false};
    EXPECT_EQ(s->callProcedure("GRABA", {one}).returnStatus, 1);
    EXPECT_EQ(s->callProcedure("GRABA", {one, one}).error->number, 50002);
    EXPECT_EQ(serials(), "");
    EXPECT_FALSE(s->callProcedure("GRABA", {}).error);
    EXPECT_EQ(serials(), "ab");

    // inside the client's transaction the procedure's work is the client's to keep or drop
    s->beginTransaction();
    EXPECT_FALSE(s->callProcedure("GRABA", {}).error);
    s->rollback();
    // Inside the client's transaction, the procedure's commit does not end that transaction. The
    // client's rollback then drops the second 'a' and 'b'.
    EXPECT_EQ(serials(), "ab");

    // a procedure that leaves its own transaction open gets 266 and loses that transaction
    const Outcome o = s->callProcedure("DEJA_ABIERTA", {});
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->number, 266);
    EXPECT_EQ(serials(), "abc");
    // The DELETE succeeding shows that the open transaction of DEJA_ABIERTA no longer holds the
    // write lock.
    EXPECT_FALSE(other->execBatch("DELETE REGISTROS_USUARIOS").error); // the lock is free
}

TEST_F(EngineTest, TheGateSeesEveryTerminalStatementButNotTheAdmins) {
    std::vector<std::string> seen;
    // The gate gets each terminal statement with surrounding spaces removed, but not SET NOCOUNT.
    // A throw from it stops the batch at that statement.
    registry_->setStatementGate([&](std::string_view statement, SessionInfo& info) {
        seen.emplace_back(statement);
        EXPECT_FALSE(info.admin);
        if (statement.substr(0, 6) != "SELECT" && statement.substr(0, 4) != "EXEC")
            throw SqlError(50010, "Sentencia no permitida para esta taquilla.", 16);
    });
    registry_->addProcedure("RulTk02_Query_01", [](CallContext& ctx, std::span<const Param> params) {
        ctx.runBatch(std::get<std::string>(params[1].value));
        return 0;
    });
    auto s = terminal();
    Outcome o = s->execBatch("SET NOCOUNT OFF SELECT 1 A  DELETE REGISTROS_USUARIOS WHERE 1 = 1 SELECT 2 B");
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->number, 50010);
    // Only "SELECT 1 A" ran before the DELETE was refused. "SELECT 2 B" never reached the gate.
    EXPECT_EQ(countResultSets(o), 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"SELECT 1 A", "DELETE REGISTROS_USUARIOS WHERE 1 = 1"}));

    // statements a procedure runs for the terminal pass the gate too; the call itself does not
    seen.clear();
    o = s->callProcedure("RulTk02_Query_01", {{"", SqlType::SmallInt, std::int64_t{1}, false},
                                              {"", SqlType::NVarChar, std::string("  DELETE JUGADAS"), false}});
    EXPECT_EQ(o.error->number, 50010);
    EXPECT_EQ(seen, (std::vector<std::string>{"DELETE JUGADAS"}));

    seen.clear();
    auto a = admin();
    EXPECT_FALSE(a->execBatch("DELETE REGISTROS_USUARIOS WHERE 1 = 1").error);
    EXPECT_TRUE(seen.empty());
    // Admin statements skip the gate entirely. JUGADAS still holding three plays shows the
    // terminal's DELETE JUGADAS did not run.
    EXPECT_EQ(std::get<std::int64_t>(scalar(*a, "SELECT count(*) FROM JUGADAS")), 3);
}

TEST_F(EngineTest, InterruptStopsALongQueryFromAnotherThread) {
    auto s = admin();
    std::atomic<bool> done{false};
    Outcome o;
    std::thread worker([&] {
        // The recursive CTE has no stopping condition, so only the interrupt ends it.
        o = s->execBatch("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
        done = true;
    });
    // the flag is reset when a request starts, so keep asking until the query has stopped
    while (!done) {
        // The interrupt flag is reset when a request starts. If it arrives before execBatch begins
        // it is lost, so the loop keeps repeating it every 20 ms until the worker finishes.
        s->interrupt();
        std::this_thread::sleep_for(20ms);
    }
    worker.join();
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->number, kErrorInterrupted);
    // After the interrupted query the same session still answers normally.
    EXPECT_EQ(std::get<std::int64_t>(scalar(*s, "SELECT count(*) FROM JUGADAS")), 3); // still usable
}

} // namespace
} // namespace banca::test
