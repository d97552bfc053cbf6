// The terminal's plain statements answer alike on both stores: each statement, built by the
// terminal's own builder, runs on a desk's session of each store (the terminals' login, its
// gate, the demo data copied into PostgreSQL) and must give the same result sets (column names,
// wire types, values), row counts and error numbers. A second table does the same for ad-hoc
// statements of the house's login (texts, computed columns, parameters).
#include "banca/contract/contract.h"
#include "banca/engine/sqlserver.h"
#include "banca/engine/store.h"
#include "connection/login.h"
#include "messages/message_statements.h"
#include "printing/print_parameters.h"
#include "reports/account_statement.h"
#include "reports/lottery_results.h"
#include "reports/results_report.h"
#include "reports/sales_report.h"
#include "reports/two_product_statement.h"
#include "services/play_duplication.h"
#include "services/ticket_cancellation.h"
#include "services/ticket_payment.h"
#include "services/ticket_query.h"
#include "support/both_stores.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace banca {
namespace {

namespace demo = contract::demo;

using testing::render;

// Compares a SQLite-backed session with a PostgreSQL-backed one, statement by statement. Each Step
// carries a name for the trace, its SQL, the error number expected from both and any bound
// parameters. runOnBoth executes every step on both sessions in order and hands both outcomes to
// expectAlike. The fixture builds one engine per store after the shared demo setup. The first test
// writes extra rows through the house login, then drives desk sessions through the login procedure
// and the terminal's own statement builders; the second sends hand-written statements as the house
// login. Steps share each session's state, so their order matters: later steps read what earlier
// ones wrote.
struct Step {
    std::string name;
    std::string sql;
    int error = 0;                // the error number both must give (0: none)
    // Bound by name in both execBatch calls; most steps leave it empty.
    std::vector<Param> params = {};
};

// Both helpers pass false as the last field. text binds the value as NVarChar, copied into a
// std::string; number binds it as Int. login passes empty names for the procedure's arguments.
Param text(const char* name, const char* value) { return Param{name, SqlType::NVarChar, std::string(value), false}; }
Param number(const char* name, std::int64_t value) { return Param{name, SqlType::Int, value, false}; }

class StatementsOnBothStores : public testing::DemoOnBothStores {
protected:
    // Engines are built only when the base setup did not skip. Slot 0 is made with false and slot
    // 1 with true; the tests pass slot 0's session as the sqlite argument of runOnBoth and login.
    void SetUp() override {
        DemoOnBothStores::SetUp();
        if (IsSkipped()) return;
        engines_[0] = makeEngine(false);
        engines_[1] = makeEngine(true);
    }

    // Runs the steps in order, one session per store; each step must answer alike.
    static void runOnBoth(Session& sqlite, Session& postgres, const std::vector<Step>& steps) {
        // SCOPED_TRACE attaches the step's name and SQL to any failure reported in this iteration,
        // so a mismatch names its step.
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name + ": " + step.sql);
            // Both outcomes are taken before they are compared, so a step that differs still
            // advances both sessions equally and later steps start from the same state.
            const Outcome x = sqlite.execBatch(step.sql, step.params);
            const Outcome y = postgres.execBatch(step.sql, step.params);
            testing::expectAlike(x, y, step.error);
        }
    }

    // A desk's login (the procedure the terminal calls), compared on both stores; its machine
    // binding column.
    static std::int64_t login(Session& sqlite, Session& postgres) {
        // The same procedure call, with the same five positional arguments, is made on each store.
        auto call = [](Session& s) {
            return s.callProcedure("RULET_CONTROL_LOGIN_TAQUILLA_250801",
                                   {number("", 1), text("", demo::kUser1), text("", demo::kPassword1),
                                    text("", demo::kDiskSerial1), text("", "25.08.03")});
        };
        const Outcome x = call(sqlite);
        // The rendered outcomes are compared as a whole, so the login's columns, values and errors
        // must all match. The check is non-fatal, and only the SQLite answer is inspected
        // afterwards.
        EXPECT_EQ(render(call(postgres)), render(x)) << "the login's answer";
        // A login error is rethrown, so the test stops instead of searching an error outcome for
        // rows.
        if (x.error) throw *x.error;
        // The first item must be a result set. std::get throws if it holds something else, and
        // at(0) throws if there are no items or no rows.
        const auto& rs = std::get<ResultSet>(x.items.at(0));
        // Column names are compared upper-cased, so swserial and SwSerial both match. The first
        // row's value in that column is returned and must be held as int64.
        for (std::size_t c = 0; c < rs.columns.size(); ++c)
            if (QString::fromStdString(rs.columns[c].name).toUpper() == QLatin1String("SWSERIAL"))
                return std::get<std::int64_t>(rs.rows.at(0).at(c));
        throw std::runtime_error("no SWSERIAL in the login's answer");
    }

    // Slot 0 feeds the sessions passed as sqlite, slot 1 those passed as postgres.
    std::shared_ptr<Engine> engines_[2];
};

// Turns a builder's QString into the std::string a Step holds.
std::string s(const QString& q) { return q.toStdString(); }
const QString kUser = QString::fromLatin1(demo::kUser1);
const QString kUser2 = QString::fromLatin1(demo::kUser2);
const QString kAgency = QString::fromLatin1(demo::kAgency);

// The rows the cases need besides the demo data, written alike on both stores: a ticket with
// a sign and a customer's name with accents, a winning animal's name with accents.
const char* const kFixture[] = {
    "INSERT INTO JUGADAS (FECHA_JUGADA, HORA_JUGADA, CODIGO_USUARIO, CODIGO_VENDEDOR, NUMERO_TICKET, NUMERO_SERIAL, "
    "CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, GRUPOANIMAL, NUMERO, SIGNO, MONTO_JUGADO, SECUENCIA_JUGADA, rif_cliente) "
    "SELECT FECHA_JUGADA, HORA_JUGADA, '00010101', CODIGO_VENDEDOR, 900, 990, CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, "
    "GRUPOANIMAL, NUMERO, CASE WHEN SECUENCIA_JUGADA = 1 THEN 'Aries' ELSE '' END, MONTO_JUGADO, SECUENCIA_JUGADA, "
    "'V-Ñandú é' FROM JUGADAS WHERE CODIGO_USUARIO = '00010102' AND FECHA_JUGADA = '20260310' AND "
    "CODIGO_LOTERIA = 'TZ12'",
    "INSERT INTO ANIMALESGANADORES (FECHA, LOTERIA, PRODUCTO, ANIMAL, NOMANIMAL) VALUES "
    "('20260309', 'ZZ99', '1', '0', 'ÑANDÚ é')",
};

// The fixture rows are written through the house login on each engine before any desk session
// opens. ASSERT_FALSE leaves the test at the first failing insert and prints its SQL.
TEST_F(StatementsOnBothStores, TerminalStatementsAnswerAlike) {
    for (auto& engine : engines_) {
        auto admin = engine->open("banca", "clave", demo::kDatabase, "host", "tests");
        for (const char* sql : kFixture) {
            const Outcome o = admin->execBatch(sql);
            ASSERT_FALSE(o.error) << o.error->what() << "\n" << sql;
        }
    }
    // Both desk sessions use the same credentials and machine name, so each store sees the same
    // demo desk.
    auto a = engines_[0]->open("taquilla", "clave-t", demo::kDatabase, "DEMO-PC1", "zentavo");
    auto b = engines_[1]->open("taquilla", "clave-t", demo::kDatabase, "DEMO-PC1", "zentavo");
    // The login: nothing runs before it; an unbound machine binds itself and logs in again.
    runOnBoth(*a, *b, {{"before the login", s(zentavo::login::kVersionQuery), 229}});
    // A first login returning 0 means the machine is unbound. The binding statement then runs on
    // both stores, and the second login must return 1. Because login compares both stores each
    // time, the binding must also take effect alike.
    if (login(*a, *b) == 0)
        runOnBoth(*a, *b, {{"machine binding", s(zentavo::login::registraSerialStatement(
                                                   QString::fromLatin1(demo::kDiskSerial1), kUser))}});
    ASSERT_EQ(login(*a, *b), 1);

    // Steps accumulate in one vector and run in a single pass at the end, so state carries over.
    // For example, the read-back after saving print parameters sees the row the save wrote.
    std::vector<Step> steps = {
        {"version", s(zentavo::login::kVersionQuery)},
        {"new version cleared", s(zentavo::login::clearNewVersionStatement(kUser))},
        {"print parameters", s(zentavo::LEE_PARAMETROS(kUser))},
    };
    {
        // The comment text holds an apostrophe, accented capitals and two trailing blanks, so the
        // saved statement and the read-back exercise quoting and text handling on both stores.
        zentavo::ParametrosForm form;
        form.saltos = QStringLiteral("3");
        form.Text2 = QStringLiteral("5");
        form.Text3 = QStringLiteral("Señal ÁÉ O'HARA  ");
        form.vigente = QStringLiteral("lpt1:");
        form.efectivo = true;
        // PROCESAR must yield ParametrosGuardados for this form; any other alternative makes
        // std::get throw.
        const auto saved = std::get<zentavo::ParametrosGuardados>(zentavo::PROCESAR(form, kUser));
        steps.push_back({"print parameters saved", s(saved.WSql)});
        steps.push_back({"print parameters read back", s(zentavo::LEE_PARAMETROS(kUser))});
    }
    // Tickets of the demo: each day desk 01 sells t1 (paid from the next day on) and t2
    // (cancelled), desk 02 t3 (paid by desk 01) and t4; 900 is the fixture's, with a sign.
    for (int ticket : {1, 2, 3, 4, 13, 900, 7777}) {
        // Tickets 3 and 4 are desk 02's, so their lookups go out under kUser2; every other ticket
        // uses kUser.
        const QString user = ticket == 3 || ticket == 4 ? kUser2 : kUser;
        // The suffix keeps step names apart; ticket 900 gives "payment lookup 900".
        const std::string n = " " + std::to_string(ticket);
        steps.push_back({"payment lookup" + n, s(zentavo::payment::lookupStatement(user, ticket))});
        steps.push_back({"duplication lotteries" + n, s(zentavo::duplication::lotteriesStatement(user, ticket))});
        steps.push_back({"duplication plays" + n, s(zentavo::duplication::playsStatement(user, ticket))});
        // This continue leaves tickets 3 and 4 with only the payment and duplication steps.
        // Cancellation and query run only for desk 01, on two days each.
        if (user != kUser) continue;
        for (const char* day : {"20260307", "20260310"}) {
            steps.push_back({"cancellation lookup" + n + " " + day,
                             s(zentavo::cancellation::lookupStatement(QString::fromLatin1(day), kUser, ticket))});
            steps.push_back({"ticket query" + n + " " + day,
                             s(zentavo::query::playsStatement(QString::fromLatin1(day), kUser, ticket))});
        }
        steps.push_back({"cancellation listing" + n, s(zentavo::cancellation::listingStatement(kUser, ticket))});
    }
    // A desk code with blanks after it names the same desk.
    steps.push_back({"payment lookup, blanks after the desk",
                     s(zentavo::payment::lookupStatement(kUser + QStringLiteral("  "), 1))});
    // Each of the two trailing-blank steps must answer exactly as the unpadded desk code would.
    steps.push_back(
        {"print parameters, blanks after the desk", s(zentavo::LEE_PARAMETROS(kUser + QStringLiteral(" ")))});
    // Reports: every filter, desk and product choice.
    for (bool detailed : {false, true})
        for (bool allDesks : {false, true})
            for (int status = 0; status < 6; ++status)
                for (int product : {0, 1}) {
                    // The four loops give 2 × 2 × 6 × 2 = 48 sales-by-desk steps. Sales by product
                    // runs only for the 6 statuses with one desk, not detailed and product 0.
                    zentavo::reports::SalesQuery q{QStringLiteral("20260301"), QStringLiteral("20260310"), kUser,
                                                   allDesks, 2, status, product, detailed};
                    // Each bool prints as 0 or 1. Detailed, one desk, status 3, product 1 gives
                    // the suffix " 1031".
                    const std::string n = " " + std::to_string(detailed) + std::to_string(allDesks) +
                                          std::to_string(status) + std::to_string(product);
                    steps.push_back({"sales by desk" + n, s(zentavo::reports::salesByDeskStatement(q))});
                    if (!detailed && !allDesks && product == 0)
                        steps.push_back({"sales by product" + n, s(zentavo::reports::salesByProductStatement(q))});
                }
    // 3 kinds × 2 desk choices × 2 products give 12 result steps, named by the kind's integer
    // value.
    for (auto kind : {zentavo::reports::ResultsKind::FechaGlobal, zentavo::reports::ResultsKind::FechaCaja,
                      zentavo::reports::ResultsKind::Productos})
        for (bool allDesks : {false, true})
            for (int product : {0, 2}) {
                zentavo::reports::ResultsQuery q{QStringLiteral("20260301"), QStringLiteral("20260310"), kAgency, kind,
                                                 allDesks, 1, product};
                steps.push_back({"results " + std::to_string(static_cast<int>(kind)) + std::to_string(allDesks) +
                                     std::to_string(product),
                                 s(zentavo::reports::resultsStatement(q))});
            }
    // All four winners steps share one name, so only the SQL in the trace tells them apart.
    for (const char* day : {"20260309", "20260310"})
        for (int product : {1, 2})
            steps.push_back({"winners", s(zentavo::reports::winnersStatement(QString::fromLatin1(day), product))});
    // These steps depend on their order. "send, number taken" reuses message 2 right after "send".
    // The replace runs between BEGIN and COMMIT. The abandoned delete is rolled back, so "sent
    // after replace" sees the replacement. The last deletes remove messages 2 and 1 before the
    // final highest-sent query.
    const std::vector<Step> rest = {
        {"roulette sales", s(zentavo::reports::rouletteSalesStatement(QStringLiteral("202603"), kAgency))},
        {"account", s(zentavo::reports::accountBatchStatement(QStringLiteral("202603"), kAgency))},
        {"account, no month", s(zentavo::reports::accountBatchStatement(QStringLiteral("202512"), kAgency))},
        {"previous balance", s(zentavo::reports::previousBalanceStatement(QStringLiteral("202602"), kAgency))},
        {"accounting database", s(zentavo::reports::useAccountingStatement())},
        {"own database", s(zentavo::reports::useOwnDatabaseStatement(QStringLiteral("RULET")))},
        {"unknown database", s(zentavo::reports::useOwnDatabaseStatement(QStringLiteral("RULETAS04"))), 911},
        // Messages: read, mark, send, replace (in a transaction), delete; none left is NULL.
        {"deactivated", s(zentavo::messages::desactivarStatement(kAgency))},
        {"received", s(zentavo::messages::receivedMessagesStatement(kAgency))},
        {"pending", s(zentavo::messages::pendingMessagesStatement({1, 2, 99}))},
        {"mark read", s(zentavo::messages::marcaLeidoStatement(2, kAgency))},
        {"mark read, none", s(zentavo::messages::marcaLeidoStatement(99, kAgency))},
        {"highest sent", s(zentavo::messages::highestSentNumberStatement())},
        {"send", s(zentavo::messages::insertSentMessageStatement(2, kAgency, QStringLiteral("10/03/2026 10:00:00"),
                                                                  QStringLiteral("Ñandú é O'HARA  ")))},
        {"send, number taken",
         s(zentavo::messages::insertSentMessageStatement(2, kAgency, QStringLiteral("10/03/2026 10:00:00"),
                                                         QStringLiteral("OTRO"))),
         2627},
        {"sent", s(zentavo::messages::sentMessagesStatement(kAgency))},
        {"replace: begin", "BEGIN TRAN"},
        {"replace: delete", s(zentavo::messages::replaceDeleteStatement(2, kAgency))},
        {"replace: insert", s(zentavo::messages::insertSentMessageStatement(2, kAgency,
                                                                            QStringLiteral("10/03/2026 10:05:00"),
                                                                            QStringLiteral("CAMBIADO")))},
        {"replace: commit", "COMMIT TRAN"},
        {"commit without a transaction", "COMMIT TRAN", 3902},
        {"abandoned: begin", "BEGIN TRANSACTION"},
        {"abandoned: delete", s(zentavo::messages::replaceDeleteStatement(2, kAgency))},
        {"abandoned: rollback", "ROLLBACK TRANSACTION"},
        {"sent after replace", s(zentavo::messages::sentMessagesStatement(kAgency))},
        {"delete", s(zentavo::messages::deleteSentMessageStatement(2, kAgency))},
        {"delete the demo's", s(zentavo::messages::deleteSentMessageStatement(1, kAgency))},
        {"highest sent, none", s(zentavo::messages::highestSentNumberStatement())},
        // Another agency's desk or agency is refused alike.
        {"another agency", s(zentavo::messages::sentMessagesStatement(QStringLiteral("000202"))), 229},
        {"another desk", s(zentavo::LEE_PARAMETROS(kUser2)), 229},
    };
    // The fixed steps go after the generated ones, so the message steps run once all lookups and
    // reports are done.
    steps.insert(steps.end(), rest.begin(), rest.end());
    // Desk sessions a and b are the ones that logged in above; the statements rely on that login.
    runOnBoth(*a, *b, steps);
}

// The house's login runs any statement; the rewrite keeps SQLite's answers for these too.
TEST_F(StatementsOnBothStores, AdHocStatementsAnswerAlike) {
    // Both sessions use the house login, which runs statements a desk session would be refused.
    auto a = engines_[0]->open("banca", "clave", demo::kDatabase, "host", "tests");
    auto b = engines_[1]->open("banca", "clave", demo::kDatabase, "host", "tests");
    // The fixture inserts three messages that differ only in case and accents, and the last step
    // deletes numbers 40 and up again. The steps between probe comparisons with case, accents and
    // trailing blanks, LIKE, parameters, and the names given to computed columns. The two
    // parameter steps bind @P1 and @P2, or @p once for both @p and @P, and "named by =" must fail
    // on both stores with error 207.
    runOnBoth(*a, *b, {
        {"fixture", "INSERT INTO MENSAJES_VENDEDORES (NUMERO_MENSAJE, CODIGO_VENDEDOR, FECHA_MENSAJE, MENSAJE) VALUES "
                    "(40, '000101', '', 'Ñandú é'), (41, '000101', '', 'ñANDÚ É'), "
                    "(42, '000101', '', 'nandu e')"},
        // texts: case (ASCII and Latin-1), accents, trailing blanks, LIKE
        {"equal, any case", "SELECT codigo_vendedor, nombre FROM vendedores WHERE nombre = N'agencia la fortuna   '"},
        {"equal, Latin-1 case", "SELECT NUMERO_MENSAJE FROM MENSAJES_VENDEDORES WHERE MENSAJE = 'ÑANDÚ É' "
                                "ORDER BY NUMERO_MENSAJE"},
        {"in, between", "SELECT nombre FROM vendedores WHERE nombre IN ('agencia la fortuna ', 'x') OR nombre NOT "
                        "BETWEEN 'agencia a  ' AND 'AGENCIA LA FORTUNA  ' ORDER BY 1"},
        {"case x when", "SELECT CASE nombre WHEN 'agencia el trebol  ' THEN 'T  ' ELSE 'F' END AS c FROM vendedores "
                        "ORDER BY 1"},
        {"like", "SELECT nombre FROM vendedores WHERE nombre LIKE '%trebol%' /* either case */"},
        {"not like", "SELECT nombre FROM vendedores WHERE nombre NOT LIKE 'AGENCIA EL%'"},
        {"computed by a parameter", "SELECT NUMERO_TICKET FROM JUGADAS WHERE CODIGO_USUARIO = @P1 AND NUMERO_TICKET = "
                                    "@P2 AND substring(CODIGO_USUARIO, 1, 6) = substring(@p1, 1, 6) ORDER BY 1",
         0, {text("@P1", "00010102"), number("@P2", 3)}},
        {"len", "SELECT LEN(nombre) AS n, LEN('ab  ') AS m, LEN(codigo_vendedor) AS c FROM vendedores "
                "WHERE codigo_vendedor = '000101'"},
        // computed columns without a name of their own are named as SQLite names them
        {"unnamed aggregates", "SELECT count(*), max(NUMERO_TICKET), ISNULL(MIN(MONTO_JUGADO), 0), "
                               "sum(MONTO_JUGADO)/2 FROM JUGADAS WHERE CODIGO_USUARIO = '00010101'"},
        {"unnamed functions", "SELECT dbo.NewNumAnimal(GRUPOANIMAL, NUMERO), DBO.FUNNUMLOT(CODIGO_LOTERIA), "
                              "substring(codigo_usuario,7,2), NUMERO FROM JUGADAS WHERE CODIGO_USUARIO = '00010101' "
                              "AND NUMERO_TICKET = 1 ORDER BY SECUENCIA_JUGADA"},
        {"unnamed literals", "SELECT 1, 'a''b', N'x', 2 + 3, NULL, CASE WHEN nombre = 'x ' THEN 'si' END, "
                             "(codigo_vendedor), v.nombre FROM vendedores v WHERE codigo_vendedor = '000101'"},
        {"named", "SELECT count(*) n, count(*) AS [m], max(nombre) AS [Ultimo Nombre] FROM [dbo].[VENDEDORES]"},
        {"named by a text", "SELECT count(*) AS 'Total', max(nombre) AS N'Último' FROM vendedores"},
        {"with", "WITH v AS (SELECT codigo_vendedor, count(*) AS n FROM vendedores GROUP BY codigo_vendedor) "
                 "SELECT max(n), count(*) FROM v"},
        {"named by =", "SELECT k = count(*) FROM vendedores", 207},
        {"distinct", "SELECT DISTINCT substring(codigo_usuario,1,6) FROM JUGADAS ORDER BY 1"},
        {"parameter", "SELECT @p, @P + 1", 0, {number("@p", 4)}},
        {"empty", "SELECT count(*), max(NUMERO_TICKET) FROM JUGADAS WHERE NUMERO_TICKET < 0"},
        {"sub-select", "SELECT (SELECT count(*) FROM vendedores), nombre FROM vendedores WHERE codigo_vendedor = "
                       "(SELECT max(codigo_vendedor) FROM vendedores)"},
        {"delete fixture", "DELETE MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE >= 40"},
    });
}

} // namespace
} // namespace banca
