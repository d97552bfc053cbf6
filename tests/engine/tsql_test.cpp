/*
 * Tests the T-SQL front end, which works in three steps. tokenize turns a batch into tokens, split
 * groups those tokens into statements with a kind and their source text, and toSqlite rewrites one
 * statement's token range into SQLite syntax. split and toSqlite both take the same sql text
 * together with the tokens made from it, so tokenize must run first on that exact text. The cases
 * cover batches whose statements have no separators, keywords hidden inside strings, comments and
 * bracketed names, trigger bodies, errors for unclosed texts, and the rewrites a terminal's
 * statements need.
 */
#include "banca/engine/engine.h"
#include "banca/engine/tsql.h"

#include <gtest/gtest.h>

namespace banca::tsql {
namespace {

// One expected statement: its kind and an owned copy of its text, compared field by field against
// what split returns.
struct Expected {
    StatementKind kind;
    std::string text;
};

// Runs tokenize and split over the same sql, as the split call needs, and copies each statement's
// kind and text into an Expected.
std::vector<Expected> splitBatch(std::string_view sql) {
    const auto tokens = tokenize(sql);
    std::vector<Expected> out;
    for (const auto& st : split(sql, tokens)) out.push_back({st.kind, std::string(st.text)});
    return out;
}

// Rewrites only input that splits into exactly one statement. Otherwise it returns a marker such
// as "<2 statements>", so a case expecting SQLite text fails and shows the count. The token range
// is half-open: firstToken 2 and endToken 7 give subspan(2, 5), which is tokens 2 through 6.
std::string rewrite(std::string_view sql) {
    const auto tokens = tokenize(sql);
    const auto statements = split(sql, tokens);
    if (statements.size() != 1) return "<" + std::to_string(statements.size()) + " statements>";
    const auto& st = statements[0];
    return toSqlite(sql, std::span(tokens).subspan(st.firstToken, st.endToken - st.firstToken), st.kind);
}

using K = StatementKind;

// Statement starts are found from keywords, with no semicolons needed. A SELECT inside INSERT ...
// SELECT, inside parentheses or after UNION ALL, the DELETE after a WITH clause, ON DELETE in a
// column definition, and the statements inside a trigger's BEGIN ... END do not start a new
// statement. The final batch, made only of semicolons and a comment, yields no statements.
TEST(BatchSplit, TerminalBatchesAndTheKeywordsThatDoNotStartAStatement) {
    struct Case {
        std::string batch;
        std::vector<Expected> statements;
    };
    const std::vector<Case> cases = {
        // the serial registration: two statements, no separator
        {" DELETE REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '00010101' INSERT INTO REGISTROS_USUARIOS VALUES "
         "( '5A3C-11F0','00010101','')",
         {{K::Delete, "DELETE REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '00010101'"},
          {K::Insert, "INSERT INTO REGISTROS_USUARIOS VALUES ( '5A3C-11F0','00010101','')"}}},
        // the account statement: three SELECTs
        {"SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,   SUM(MONTO_COMISION_vendedor) AS T_COMISION, "
         "  SUM(MONTO_PREMIO) AS T_PREMIO,   SUM(participacion_banca)AS T_PARTICIPACION  FROM ACUMULADOS  WHERE  "
         "SUBSTRING(fecha_ACUMULADO,1,6)  = '202508' AND CODIGO_vendedor = '000101' GROUP BY FECHA_ACUMULADO "
         "ORDER BY FECHA_ACUMULADO"
         " SELECT * FROM CONTABILIDAD_in_out  Where  SUBSTRING(fecha_MOVIMIENTO, 1, 6)  = '202508' AND "
         "CODIGO_vendedor = '000101'"
         " SELECT  * FROM CONTABILIDAD_COMENTARIOS  Where  SUBSTRING(fecha_comentario, 1, 6)  = '202508' AND "
         "CODIGO_vendedor = '000101'",
         {{K::Query, "SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,   SUM(MONTO_COMISION_vendedor) AS "
                     "T_COMISION,   SUM(MONTO_PREMIO) AS T_PREMIO,   SUM(participacion_banca)AS T_PARTICIPACION  "
                     "FROM ACUMULADOS  WHERE  SUBSTRING(fecha_ACUMULADO,1,6)  = '202508' AND CODIGO_vendedor = "
                     "'000101' GROUP BY FECHA_ACUMULADO ORDER BY FECHA_ACUMULADO"},
          {K::Query, "SELECT * FROM CONTABILIDAD_in_out  Where  SUBSTRING(fecha_MOVIMIENTO, 1, 6)  = '202508' AND "
                     "CODIGO_vendedor = '000101'"},
          {K::Query, "SELECT  * FROM CONTABILIDAD_COMENTARIOS  Where  SUBSTRING(fecha_comentario, 1, 6)  = "
                     "'202508' AND CODIGO_vendedor = '000101'"}}},
        // keywords inside texts, UPDATE ... SET, INSERT with a column list
        {"UPDATE usuarios_taquilla SET  FOOTER = 3, PUERTO = 'WINDOW', comentario = 'SELECT; DELETE x', "
         "dias_caducacion = 3 where CODIGO_USUARIO = '00010101'",
         {{K::Update, "UPDATE usuarios_taquilla SET  FOOTER = 3, PUERTO = 'WINDOW', comentario = 'SELECT; DELETE "
                      "x', dias_caducacion = 3 where CODIGO_USUARIO = '00010101'"}}},
        {" INSERT INTO MENSAJES_VENDEDORES   (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) VALUES ( "
         "4,'000101','01/08/2025','Hola, ''banca'' INSERT')  DELETE MENSAJES_VENDEDORES   WHERE NUMERO_MENSAJE = 3",
         {{K::Insert, "INSERT INTO MENSAJES_VENDEDORES   (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) "
                      "VALUES ( 4,'000101','01/08/2025','Hola, ''banca'' INSERT')"},
          {K::Delete, "DELETE MENSAJES_VENDEDORES   WHERE NUMERO_MENSAJE = 3"}}},
        {"use castaluz EXEC TALVO_CONTABILIDAD_ML_RULETAS_210728 '000101', 202508 use ruletas01",
         {{K::Use, "use castaluz"},
          {K::Exec, "EXEC TALVO_CONTABILIDAD_ML_RULETAS_210728 '000101', 202508"},
          {K::Use, "use ruletas01"}}},
        {"INSERT INTO t (a) SELECT a FROM u WHERE b IN (SELECT b FROM v) SELECT 2",
         {{K::Insert, "INSERT INTO t (a) SELECT a FROM u WHERE b IN (SELECT b FROM v)"}, {K::Query, "SELECT 2"}}},
        {"INSERT INTO t VALUES (1) SELECT 2", {{K::Insert, "INSERT INTO t VALUES (1)"}, {K::Query, "SELECT 2"}}},
        {"SELECT 1 UNION ALL SELECT 2 SELECT 3", {{K::Query, "SELECT 1 UNION ALL SELECT 2"}, {K::Query, "SELECT 3"}}},
        {"WITH c AS (SELECT 1 x) DELETE FROM t WHERE a IN (SELECT x FROM c); SELECT 2",
         {{K::Delete, "WITH c AS (SELECT 1 x) DELETE FROM t WHERE a IN (SELECT x FROM c)"}, {K::Query, "SELECT 2"}}},
        {"SELECT 1 -- SELECT 2\n; /* SELECT 3 /* nested */ SELECT 4 */ SELECT [a]]SELECT] FROM \"SELECT\"",
         {{K::Query, "SELECT 1"}, {K::Query, "SELECT [a]]SELECT] FROM \"SELECT\""}}},
        {"BEGIN TRAN UPDATE t SET a = 1 COMMIT TRANSACTION ROLLBACK",
         {{K::Begin, "BEGIN TRAN"}, {K::Update, "UPDATE t SET a = 1"}, {K::Commit, "COMMIT TRANSACTION"},
          {K::Rollback, "ROLLBACK"}}},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET a = CASE WHEN 1 THEN 2 END; DELETE FROM v; END; "
         "SELECT 1",
         {{K::Other, "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET a = CASE WHEN 1 THEN 2 END; DELETE "
                     "FROM v; END"},
          {K::Query, "SELECT 1"}}},
        {"CREATE TABLE t (a INTEGER REFERENCES p ON DELETE SET NULL) ALTER TABLE t DROP COLUMN a",
         {{K::Other, "CREATE TABLE t (a INTEGER REFERENCES p ON DELETE SET NULL)"},
          {K::Other, "ALTER TABLE t DROP COLUMN a"}}},
        {"  ;; -- nothing\n", {}},
    };
    // SCOPED_TRACE tags any failure with its batch. The size check is an ASSERT so a short result
    // is never indexed past its end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        const auto got = splitBatch(c.batch);
        ASSERT_EQ(got.size(), c.statements.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.statements[i].kind) << i;
            EXPECT_EQ(got[i].text, c.statements[i].text);
        }
    }
}

// Fifteen SET lines separated only by newlines must split into fifteen Set statements. A
// multi-word setting such as the isolation level must stay in one piece.
TEST(BatchSplit, TediousSessionSettingsAreFifteenSetStatements) {
    const auto got = splitBatch("set textsize 2147483647\nset language us_english\nset dateformat mdy\n"
                                "set datefirst 7\nset lock_timeout -1\nset quoted_identifier on\nset arithabort on\n"
                                "set ansi_null_dflt_on on\nset ansi_warnings on\nset ansi_padding on\n"
                                "set ansi_nulls on\nset concat_null_yields_null on\nset cursor_close_on_commit off\n"
                                "set implicit_transactions off\nset transaction isolation level read committed\n");
    ASSERT_EQ(got.size(), 15u);
    for (const auto& st : got) EXPECT_EQ(st.kind, K::Set) << st.text;
    EXPECT_EQ(got.back().text, "set transaction isolation level read committed");
}

// An unclosed quote, a text that ends on a doubled quote, an unclosed bracket, and a nested
// comment with two openings but one close must each throw SqlError. Unclosed texts and names give
// 105, the comment gives 113, and every case has severity 15. ADD_FAILURE is reached only when
// tokenize returns normally.
TEST(BatchSplit, UnclosedTextsAndCommentsAreErrors) {
    const std::pair<std::string, int> cases[] = {
        {"SELECT 'abc", 105}, {"SELECT 'it''s", 105}, {"SELECT [abc", 105}, {"SELECT 1 /* x /* y */", 113}};
    for (const auto& [sql, number] : cases) {
        try {
            tokenize(sql);
            ADD_FAILURE() << sql;
        } catch (const SqlError& e) {
            EXPECT_EQ(e.number, number) << sql;
            EXPECT_EQ(e.severity, 15);
        }
    }
}

// A DELETE gets FROM when it has none. A dbo or [dbo] qualifier before a name is dropped, but a
// column named dbo after an alias stays. In DML, a text literal or @P parameter compared with a
// value gets COLLATE SQLSERVER, unless it already has a COLLATE or sits in an IN list; a numeric
// comparison such as status_ticket <> 1 gets nothing. The N prefix is dropped, ISNULL becomes
// IFNULL, comments go, and outer blanks are trimmed.
TEST(Rewrite, TerminalStatementsBecomeSqlite) {
    const std::pair<std::string, std::string> cases[] = {
        // DELETE without FROM
        {"  DELETE MENSAJES_VENDEDORES  WHERE NUMERO_MENSAJE = 5", "DELETE FROM MENSAJES_VENDEDORES  WHERE NUMERO_MENSAJE = 5"},
        {"DELETE from t", "DELETE from t"},
        // dbo. before functions and tables; the alias right after the parenthesis stays as written
        {" SELECT FECHA_JUGADA, NUMERO_SERIAL, rif_cliente ,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM"
         "      ,dbo.NewNumAnimal(GRUPOANIMAL, signo)NUM2 FROM JUGADAS    WHERE CODIGO_USUARIO  = '00010101'"
         " AND   NUMERO_TICKET  = 7",
         "SELECT FECHA_JUGADA, NUMERO_SERIAL, rif_cliente ,NewNumAnimal(GRUPOANIMAL, NUMERO)NUM"
         "      ,NewNumAnimal(GRUPOANIMAL, signo)NUM2 FROM JUGADAS    WHERE CODIGO_USUARIO  = '00010101' COLLATE "
         "SQLSERVER AND   NUMERO_TICKET  = 7"},
        {"SELECT distinct(DBO.FUNNUMLOT(CODIGO_LOTERIA)) LOT,grupoanimal ga ,   GRUPOLOT PROD  FROM JUGADAS  ORDER  BY 1 ",
         "SELECT distinct(FUNNUMLOT(CODIGO_LOTERIA)) LOT,grupoanimal ga ,   GRUPOLOT PROD  FROM JUGADAS  ORDER  BY 1"},
        {"SELECT dbo.FunDesactivar ('000101') swcona ", "SELECT FunDesactivar ('000101') swcona"},
        {"SELECT DISTINCT   Numero_ticket, codigo_USUARIO,dbo.CIERRE(codigo_loteria) CIERRE  from [dbo].jugadas",
         "SELECT DISTINCT   Numero_ticket, codigo_USUARIO,CIERRE(codigo_loteria) CIERRE  from jugadas"},
        {"SELECT a.dbo FROM t a", "SELECT a.dbo FROM t a"},
        // texts and parameters compared with a computed value follow the server's comparison
        {" SELECT fecha_jugada, substring(codigo_usuario,7,2) caja  FROM jugadas      WHERE fecha_JUGADA  >= "
         "'20250801'  and fecha_JUGADA  <= '20250807' AND substring(codigo_usuario,1,6) = '000101' and "
         "status_ticket <> 1   GROUP BY substring(codigo_usuario,7,2),fecha_jugada",
         "SELECT fecha_jugada, substring(codigo_usuario,7,2) caja  FROM jugadas      WHERE fecha_JUGADA  >= "
         "'20250801' COLLATE SQLSERVER  and fecha_JUGADA  <= '20250807' COLLATE SQLSERVER AND "
         "substring(codigo_usuario,1,6) = '000101' COLLATE SQLSERVER and status_ticket <> 1   GROUP BY "
         "substring(codigo_usuario,7,2),fecha_jugada"},
        {"SELECT * FROM t WHERE @P1 = a AND b = 'x' COLLATE BINARY AND c IN ('y')",
         "SELECT * FROM t WHERE @P1 COLLATE SQLSERVER = a AND b = 'x' COLLATE BINARY AND c IN ('y')"},
        {"INSERT INTO t VALUES ('a', N'ñandú')", "INSERT INTO t VALUES ('a', 'ñandú')"},
        // T-SQL's ISNULL function; comments
        {"SELECT ISNULL(MAX(NUMERO_MENSAJE), 0) /* the highest */ AS MAYOR FROM t -- end",
         "SELECT IFNULL(MAX(NUMERO_MENSAJE), 0) AS MAYOR FROM t"},
        // statements other than DML keep their texts' comparisons as they are
        {"CREATE TABLE dbo.t (a TEXT DEFAULT 'x' CHECK (a <> 'y'))", "CREATE TABLE t (a TEXT DEFAULT 'x' CHECK (a <> 'y'))"},
    };
    // Each pair is the T-SQL input and the exact SQLite text expected from rewrite.
    for (const auto& [tsqlText, sqlite] : cases) EXPECT_EQ(rewrite(tsqlText), sqlite) << tsqlText;
}

// The seven tokens are EXEC, [dbo], the dot, [P], N'it''s', the comma and "a""b". identifier
// strips brackets or double quotes and undoubles an inner quote. stringValue drops the N prefix
// and turns two single quotes into one.
TEST(Rewrite, NamesAndTextsAreReadAsWritten) {
    const std::string sql = "EXEC [dbo].[P] N'it''s', \"a\"\"b\"";
    const auto t = tokenize(sql);
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(identifier(sql, t[1]), "dbo");
    EXPECT_EQ(identifier(sql, t[3]), "P");
    EXPECT_EQ(stringValue(sql, t[4]), "it's");
    EXPECT_EQ(identifier(sql, t[6]), "a\"b");
    EXPECT_EQ(t[5].kind, TokenKind::Symbol);
}

} // namespace
} // namespace banca::tsql
