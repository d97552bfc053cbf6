// The terminal's plain statements, rewritten for PostgreSQL, give the answers the SQLite engine
// gives on the same data (the demo databases, copied).
#include "banca/contract/contract.h"
#include "banca/engine/store.h"
#include "banca/engine/tsql.h"
#include "cli.h"
#include "support/test_postgres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace banca::tsql {
namespace {

std::string render(const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.6f", *d);
        return buf;
    }
    if (const auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    return "NULL";
}

struct Answer {
    std::vector<std::string> columns;
    std::vector<std::string> rows; // rendered
    std::int64_t changes = -1;     // DML
};

bool ordered(std::string_view sql) {
    std::string up(sql);
    std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return up.find("ORDER") != std::string::npos;
}

Answer fromSqlite(Session& s, const std::string& sql, const std::vector<Param>& params) {
    const Outcome out = s.execBatch(sql, params);
    if (out.error) throw *out.error;
    Answer a;
    for (const auto& item : out.items) {
        if (const auto* rc = std::get_if<RowCount>(&item)) a.changes = rc->count;
        if (const auto* rs = std::get_if<ResultSet>(&item)) {
            for (const auto& c : rs->columns) a.columns.push_back(c.name);
            for (const auto& row : rs->rows) {
                std::string r;
                for (const auto& v : row) r += render(v) + " ";
                a.rows.push_back(r);
            }
        }
    }
    if (!ordered(sql)) std::sort(a.rows.begin(), a.rows.end());
    return a;
}

Answer fromPostgres(store::Connection& db, const std::string& sql, const std::vector<Param>& params) {
    const auto tokens = tokenize(sql);
    const auto statements = split(sql, tokens);
    EXPECT_EQ(statements.size(), 1u);
    const std::span<const Token> toks(tokens.data() + statements[0].firstToken,
                                      statements[0].endToken - statements[0].firstToken);
    const PostgresText pg = toPostgres(sql, toks, statements[0].kind);
    auto st = db.prepare(pg.sql);
    for (std::size_t i = 0; i < pg.parameters.size(); ++i) {
        const auto p = std::find_if(params.begin(), params.end(), [&](const Param& x) {
            return x.name.size() == pg.parameters[i].size() &&
                   std::equal(x.name.begin(), x.name.end(), pg.parameters[i].begin(),
                              [](char a, char b) { return std::toupper(a) == std::toupper(b); });
        });
        EXPECT_NE(p, params.end()) << pg.parameters[i];
        if (p != params.end()) st->bind(static_cast<int>(i + 1), p->value);
    }
    Answer a;
    bool first = true;
    while (st->step()) {
        if (first) {
            for (int c = 0; c < st->columnCount(); ++c) a.columns.push_back(st->columnName(c));
            first = false;
        }
        std::string r;
        for (int c = 0; c < st->columnCount(); ++c) r += render(st->value(c)) + " ";
        a.rows.push_back(r);
    }
    if (first)
        for (int c = 0; c < st->columnCount(); ++c) a.columns.push_back(st->columnName(c));
    if (statements[0].kind != StatementKind::Query) a.changes = st->changes();
    if (!ordered(sql)) std::sort(a.rows.begin(), a.rows.end());
    return a;
}

TEST(PostgresStatements, AnswerAsTheSqliteEngineDoes) {
    const auto conninfo = zentavo::testing::newPostgresDatabase();
    if (!conninfo) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
    banca::testing::TempDir dir;
    const std::string data = dir.path.string();
    ASSERT_TRUE(contract::createDemoDatabases(data, DateTime{2026, 3, 10, 10, 0, 0, 0}));
    contract::copyDatabases(data, store::StoreLocation::parse(*conninfo));
    auto pg = store::open(store::StoreLocation::parse(*conninfo), "RULET");

    EngineConfig config;
    config.dataDir = data;
    config.adminLogin = "banca";
    config.adminPassword = "clave";
    auto engine = std::make_shared<Engine>(config, std::make_shared<Registry>());
    contract::installContract(*engine, contract::demoSettings());
    auto sqlite = engine->open("banca", "clave", "RULET", "test", "test");

    struct Case {
        std::string sql;
        std::vector<Param> params;
    };
    const std::vector<Case> cases = {
        {"SELECT version_taquilla from parametros", {}},
        {"SELECT  footer,puerto,controlefectivo,listaagotadas ,comentario,   dias_caducacion FROM usuarios_taquilla "
         "WHERE  CODIGO_USUARIO = '00010101'", {}},
        {" SELECT FECHA_JUGADA, HORA_JUGADA,NUMERO_TICKET,CODIGO_LOTERIA,         NUMERO, SIGNO, MONTO_JUGADO, "
         "MONTO_PREMIO,  FECHA_HORA_PAGO             ,SECUENCIA_JUGADA, STATUS_TICKET, GRUPOANIMAL,      NUMERO_SERIAL, "
         "rif_cliente FROM dbo.JUGADAS    WHERE CODIGO_USUARIO  = '00010102' AND   NUMERO_TICKET  = 11", {}},
        {" SELECT fecha_jugada, substring(codigo_usuario,7,2) caja  ,sUM(MONTO_JUGADO) AS JUGADA  ,sUM(MONTO_premio) "
         "AS premio   , NUMERO_TICKET, hora_jugada, status_ticket as st , grupolot   FROM jugadas      WHERE "
         "fecha_JUGADA  >= '20260301'  and fecha_JUGADA  <= '20260310' AND substring(codigo_usuario,1,6) = '000101' "
         " and status_ticket <> 1   and grupolot= 1 GROUP BY  substring(codigo_usuario,7,2),fecha_jugada,NUMERO_TICKET,"
         "HORA_JUGADA,status_ticket ,grupolot  ORDER BY caja,fecha_jugada, NUMERO_TICKET,HORA_JUGADA", {}},
        {"SELECT FECHA_ACUMULADO,codigo_vendedor,substring(codigo_usuario,7,2)wcaja,    SUM(MONTO_JUGADO) AS Tj,     "
         "SUM(monto_COMISION_vendedor) AS Tc ,     SUM(monto_premio) AS Tp  FROM acumULADOS WHERE fecha_ACUMULADO  >= "
         "'20260301'   and fecha_ACUMULADO  <= '20260310' AND codigo_vendedor = '000101' and codigo_usuario  = "
         "'00010102' GROUP BY FECHA_ACUMULADO,codigo_vendedor,substring(codigo_usuario,7,2) ORDER  BY "
         "substring(codigo_usuario,7,2),FECHA_ACUMULADo", {}},
        {"SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,   SUM(MONTO_COMISION_vendedor) AS T_COMISION,   "
         "SUM(MONTO_PREMIO) AS T_PREMIO,   SUM(participacion_banca)AS T_PARTICIPACION  FROM ACUMULADOS  WHERE  "
         "SUBSTRING(fecha_ACUMULADO,1,6)  = '202603' AND CODIGO_vendedor = '000101' GROUP BY FECHA_ACUMULADO ORDER BY "
         "FECHA_ACUMULADO", {}},
        {"SELECT  fecha, LOTERIA, ANIMAL,NOMANIMAL,ANIMALB,NOMANIMALB,ANIMALC,NOMANIMALC   from ANIMALESGANADORES   "
         "where  fecha = '20260309'  AND producto = '1'  order by loteria", {}},
        {"  SELECT MAX(NUMERO_MENSAJE) AS MAYOR    FROM MENSAJES_VENDEDORES ", {}},
        {"SELECT ISNULL(MAX(NUMERO_MENSAJE), 0) AS N FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE > 1000", {}},
        // texts: case, trailing blanks, LIKE
        {"SELECT codigo_vendedor, nombre FROM vendedores WHERE nombre = N'agencia la fortuna   '", {}},
        {"SELECT nombre FROM vendedores WHERE nombre LIKE '%trebol%' /* either case */", {}},
        {"SELECT nombre FROM vendedores WHERE nombre NOT LIKE 'AGENCIA EL%'", {}},
        // the client's own parameters, one of them twice
        {"SELECT NUMERO_TICKET, CODIGO_LOTERIA FROM JUGADAS WHERE CODIGO_USUARIO = @P1 AND NUMERO_TICKET = @P2 "
         "AND substring(CODIGO_USUARIO, 1, 6) = substring(@p1, 1, 6)",
         {Param{"@P1", SqlType::NVarChar, std::string("00010102"), false},
          Param{"@P2", SqlType::Int, std::int64_t{11}, false}}},
        // the functions the terminal's statements call
        {" SELECT NUMERO, SIGNO, dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM      ,dbo.NewNumAnimal(GRUPOANIMAL, signo)NUM2 "
         "FROM JUGADAS WHERE CODIGO_USUARIO  = '00010102' AND   NUMERO_TICKET  = 11", {}},
        {"SELECT distinct(DBO.FUNNUMLOT(CODIGO_LOTERIA)) LOT,grupoanimal ga ,   GRUPOLOT PROD  FROM JUGADAS  WHERE "
         "CODIGO_USUARIO  = '00010102' AND   NUMERO_TICKET  = 11 ORDER  BY 1 ", {}},
        {"SELECT dbo.FunDesactivar ('000101') swcona ", {}},
        {"SELECT LEN(nombre) AS n, LEN('ab  ') AS m, LEN(codigo_vendedor) AS c FROM vendedores "
         "WHERE codigo_vendedor = '000101'", {}},
        // changes
        {" INSERT INTO MENSAJES_VENDEDORES   (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) VALUES ( 9,"
         "'000101','10/03/2026 10:00:00','HOLA')", {}},
        {"update usuarios_taquilla set new_version = 0 where codigo_usuario = '00010101'", {}},
        {"DELETE MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 9", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const Answer expected = fromSqlite(*sqlite, c.sql, c.params);
        const Answer got = fromPostgres(*pg, c.sql, c.params);
        EXPECT_EQ(got.columns, expected.columns);
        EXPECT_EQ(got.rows, expected.rows);
        EXPECT_EQ(got.changes, expected.changes);
        if (expected.rows.empty() && expected.changes < 0) ADD_FAILURE() << "no rows to compare";
    }
}

} // namespace
} // namespace banca::tsql
