#include "engine_fixture.h"

#include <atomic>
#include <thread>

namespace banca::test {
namespace {

using namespace std::chrono_literals;

std::int64_t rowCount(const OutcomeItem& item) { return std::get<RowCount>(item).count; }

TEST_F(EngineTest, LoginChecksBothLoginsAndTheDatabase) {
    struct Case {
        std::string login, password, database;
        int error; // 0 = accepted
        bool admin;
    };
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
            EXPECT_EQ(s->info().database, c.database);
            EXPECT_EQ(s->info().hostName, "TAQ01");
        } catch (const SqlError& e) {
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
    auto s = terminal();
    const Outcome o = s->execBatch(
        "SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,   SUM(MONTO_COMISION_vendedor) AS T_COMISION, "
        "  SUM(MONTO_PREMIO) AS T_PREMIO  FROM ACUMULADOS  WHERE  SUBSTRING(fecha_ACUMULADO,1,6)  = '202508' "
        "AND CODIGO_vendedor = '000101' GROUP BY FECHA_ACUMULADO ORDER BY FECHA_ACUMULADO"
        " SELECT dbo.FunDesactivar_absent_is_fine FROM (SELECT 1 AS FunDesactivar_absent_is_fine)"
        " SELECT substring(codigo_usuario,7,2)wcaja, count(*) N FROM acumULADOS GROUP BY substring(codigo_usuario,7,2)");
    ASSERT_FALSE(o.error) << o.error->what();
    ASSERT_EQ(countResultSets(o), 3u);
    const ResultSet& totals = resultSet(o, 0);
    ASSERT_EQ(totals.columns.size(), 4u);
    EXPECT_EQ(totals.columns[1].name, "T_JUGADO");
    EXPECT_EQ(totals.columns[2].name, "T_COMISION");
    ASSERT_EQ(totals.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(totals.rows[0][0]), "20250801");
    EXPECT_EQ(std::get<double>(totals.rows[0][1]), 25.0);
    EXPECT_EQ(std::get<double>(totals.rows[1][3]), 0.0);
    const ResultSet& desks = resultSet(o, 2);
    EXPECT_EQ(desks.columns[0].name, "wcaja");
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
    EXPECT_EQ(rowCount(o.items[0]), 0);
    EXPECT_EQ(rowCount(o.items[1]), 1);
    o = s->execBatch(registra);
    ASSERT_EQ(o.items.size(), 2u);
    EXPECT_EQ(rowCount(o.items[0]), 1);

    o = s->execBatch("update usuarios_taquilla set new_version = 0 where codigo_usuario like '000101%'");
    ASSERT_EQ(o.items.size(), 1u);
    EXPECT_EQ(rowCount(o.items[0]), 2);

    // SET NOCOUNT ON drops the counts, as SQL Server does
    o = s->execBatch("SET NOCOUNT ON update usuarios_taquilla set new_version = 1");
    EXPECT_TRUE(o.items.empty());
}

TEST_F(EngineTest, UseSwitchesTheCurrentDatabase) {
    auto s = terminal();
    Outcome o = s->execBatch("use castaluz");
    ASSERT_FALSE(o.error) << o.error->what();
    EXPECT_EQ(o.newDatabase, "castaluz");
    ASSERT_EQ(o.items.size(), 1u);
    const auto& info = std::get<InfoMessage>(o.items[0]);
    EXPECT_EQ(info.number, 5701);
    EXPECT_EQ(info.severity, 0);
    EXPECT_EQ(info.text, "Changed database context to 'castaluz'.");
    EXPECT_EQ(s->info().database, "castaluz");
    EXPECT_EQ(std::get<std::int64_t>(scalar(*s, "SELECT count(*) FROM CONTABILIDAD")), 0);

    o = s->execBatch("use RULET SELECT count(*) FROM JUGADAS");
    EXPECT_EQ(o.newDatabase, "RULET");
    EXPECT_EQ(std::get<std::int64_t>(resultSet(o, 0).rows[0][0]), 3);

    o = s->execBatch("use ruletas01");
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->number, 911);
    EXPECT_FALSE(o.newDatabase);
    EXPECT_EQ(s->info().database, "RULET");
}

TEST_F(EngineTest, DateTimeColumnsComeAsDateTimeValues) {
    auto s = admin();
    const Outcome o =
        s->execBatch("SELECT FECHA_HORA_PAGO, FECHA_JUGADA FROM JUGADAS WHERE NUMERO_TICKET = 7 ORDER BY 2, 1");
    const ResultSet& rs = resultSet(o, 0);
    EXPECT_EQ(rs.columns[0].type, SqlType::DateTime);
    EXPECT_EQ(rs.columns[1].type, SqlType::Auto);
    EXPECT_TRUE(isNull(rs.rows[0][0]));
    EXPECT_EQ(std::get<DateTime>(rs.rows[1][0]), (DateTime{2025, 8, 1, 19, 30, 5, 250}));
}

TEST_F(EngineTest, ParametersBindByName) {
    auto s = terminal();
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
    EXPECT_EQ(o.error->number, 137);
}

} // namespace
} // namespace banca::test
