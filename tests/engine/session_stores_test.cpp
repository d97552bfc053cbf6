// A session answers the same on both stores: the same batches, on the same data (the demo
// databases, copied into PostgreSQL), give the same result sets (names, types, values), row
// counts, messages, errors (by number), return statuses and transaction state.
#include "support/both_stores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace banca {
namespace {

using namespace std::chrono_literals;

using testing::render;

// A procedure of the test: its arguments, a statement on its connection, one on another
// database's, and a batch through the session's executor.
int echoProcedure(CallContext& ctx, std::span<const Param> params) {
    ResultSet args;
    args.columns = {Column{"nombre", SqlType::Auto}, Column{"valor", SqlType::Auto}};
    for (const auto& p : params) args.rows.push_back({Value(p.name), p.value});
    ctx.emit(std::move(args));
    auto st = ctx.connection().prepare("SELECT nombre FROM vendedores WHERE codigo_vendedor = ?");
    st->bind(1, "000101");
    ctx.emit(store::collect(*st));
    ctx.emitInfo(InfoMessage{0, 1, 0, "otra base " + ctx.connection("CASTALUZ").database()});
    ctx.runBatch("SELECT count(*) AS usuarios FROM usuarios_taquilla");
    return 7;
}

class SessionOnBothStores : public testing::DemoOnBothStores {
protected:
    void SetUp() override {
        DemoOnBothStores::SetUp();
        if (IsSkipped()) return;
        sqlite_ = withEcho(makeEngine(false));
        postgres_ = withEcho(makeEngine(true));
    }

    static std::shared_ptr<Engine> withEcho(std::shared_ptr<Engine> engine) {
        engine->registry().addProcedure("prueba_eco", echoProcedure);
        return engine;
    }

    // Runs the batches in order on one admin session per store; each must answer alike.
    struct Step {
        std::string sql;
        std::vector<Param> params = {};
        int error = 0; // the error number both must give (0: none)
    };
    void runOnBoth(const std::vector<Step>& steps) {
        auto a = sqlite_->open("banca", "clave", "RULET", "host", "tests");
        auto b = postgres_->open("banca", "clave", "RULET", "host", "tests");
        for (const auto& step : steps) {
            SCOPED_TRACE(step.sql);
            const Outcome x = a->execBatch(step.sql, step.params);
            const Outcome y = b->execBatch(step.sql, step.params);
            testing::expectAlike(x, y, step.error);
            EXPECT_EQ(b->inTransaction(), a->inTransaction()) << "the transaction left open";
        }
    }

    std::shared_ptr<Engine> sqlite_, postgres_;
};

Param text(const char* name, const char* value) { return Param{name, SqlType::NVarChar, std::string(value), false}; }
Param number(const char* name, std::int64_t value) { return Param{name, SqlType::Int, value, false}; }

TEST_F(SessionOnBothStores, StatementsParametersCountsAndErrors) {
    runOnBoth({
        {"SELECT  footer,puerto,controlefectivo ,comentario FROM usuarios_taquilla WHERE CODIGO_USUARIO = '00010101'"},
        {" SELECT FECHA_JUGADA, HORA_JUGADA,NUMERO_TICKET,CODIGO_LOTERIA, NUMERO, MONTO_JUGADO, FECHA_HORA_PAGO "
         "FROM dbo.JUGADAS WHERE CODIGO_USUARIO  = '00010102' AND NUMERO_TICKET = 11 ORDER BY SECUENCIA_JUGADA"},
        {"SELECT codigo_vendedor, nombre FROM vendedores WHERE nombre = N'agencia la fortuna   ' "
         "SELECT nombre FROM vendedores WHERE nombre LIKE '%trebol%' ORDER BY nombre"},
        {" SELECT fecha_jugada, substring(codigo_usuario,7,2) caja  ,sUM(MONTO_JUGADO) AS JUGADA  ,sUM(MONTO_premio) "
         "AS premio   , NUMERO_TICKET, hora_jugada, status_ticket as st , grupolot   FROM jugadas      WHERE "
         "fecha_JUGADA  >= '20260301'  and fecha_JUGADA  <= '20260310' AND substring(codigo_usuario,1,6) = '000101' "
         " and status_ticket <> 1   and grupolot= 1 GROUP BY  substring(codigo_usuario,7,2),fecha_jugada,NUMERO_TICKET,"
         "HORA_JUGADA,status_ticket ,grupolot  ORDER BY caja,fecha_jugada, NUMERO_TICKET,HORA_JUGADA"},
        {"SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,   SUM(MONTO_COMISION_vendedor) AS T_COMISION,   "
         "SUM(MONTO_PREMIO) AS T_PREMIO FROM ACUMULADOS  WHERE  SUBSTRING(fecha_ACUMULADO,1,6)  = '202603' AND "
         "CODIGO_vendedor = '000101' GROUP BY FECHA_ACUMULADO ORDER BY FECHA_ACUMULADO"},
        {"SELECT A.NUMERO_MENSAJE, B.FECHA_MENSAJE, B.MENSAJE FROM MENSAJES_BANCA_CONTROL A, MENSAJES_BANCA B "
         "WHERE A.NUMERO_MENSAJE = B.NUMERO_MENSAJE AND CODIGO_VENDEDOR = '000101' ORDER BY 1"},
        {"SELECT ISNULL(MAX(NUMERO_MENSAJE), 0) AS N FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE > 1000"},
        // parameters by name, any case, one of them twice
        {"SELECT NUMERO_TICKET, CODIGO_LOTERIA FROM JUGADAS WHERE CODIGO_USUARIO = @usuario AND NUMERO_TICKET = @T "
         "AND substring(CODIGO_USUARIO, 1, 6) = substring(@USUARIO, 1, 6) ORDER BY SECUENCIA_JUGADA",
         {text("@USUARIO", "00010102"), number("@t", 11)}},
        {"SELECT codigo_usuario FROM usuarios_taquilla WHERE codigo_usuario = @nadie", {}, 137},
        // aggregates: a sum of integers stays an integer, an average does not
        {"SELECT SUM(NUMERO_TICKET) AS s, COUNT(*) AS n, AVG(NUMERO_TICKET) AS a, SUM(MONTO_JUGADO) AS m "
         "FROM JUGADAS WHERE CODIGO_USUARIO = '00010102'"},
        // the server clock, fixed
        {"SELECT CASE WHEN getdate() >= '2026-03-10 10:00:00' AND getdate() < '2026-03-10 10:00:01' THEN 1 ELSE 0 "
         "END AS ahora"},
        // row counts, and none under NOCOUNT
        {"update usuarios_taquilla set new_version = 0 where codigo_usuario = '00010101'"},
        {"SET NOCOUNT ON update usuarios_taquilla set new_version = 0 where codigo_usuario = '00010101' "
         "SET NOCOUNT OFF DELETE MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 77"},
        {"INSERT INTO MENSAJES_VENDEDORES (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) VALUES "
         "(77,'000101','10/03/2026 10:00:00','HOLA')"},
        // faults, by SQL Server's numbers; a batch stops at its first error
        {"INSERT INTO MENSAJES_VENDEDORES (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) VALUES "
         "(77,'000101','10/03/2026 10:00:00','OTRO') SELECT 1 AS nunca",
         {}, 2627},
        {"INSERT INTO MENSAJES_VENDEDORES (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) VALUES "
         "(78,NULL,'10/03/2026 10:00:00','OTRO')",
         {}, 515},
        {"SELECT count(*) AS n FROM no_hay_tal", {}, 208},
        {"SELECT no_hay_tal FROM vendedores", {}, 207},
        {"SELECT nombre FROM vendedores WHERE", {}, 102},
        {"SELECT MENSAJE FROM MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 77"},
    });
}

TEST_F(SessionOnBothStores, UseTransactionsAndProcedures) {
    runOnBoth({
        {"USE CASTALUZ SELECT count(*) AS n FROM LIBRO_DIARIO WHERE PERIODO = '190001'"},
        {"USE RULET"},
        {"USE NO_EXISTE", {}, 911},
        // T-SQL's count: the outer COMMIT commits, any ROLLBACK rolls everything back
        {"BEGIN TRANSACTION BEGIN TRAN update usuarios_taquilla set new_version = 5 where codigo_usuario = '00010101' "
         "COMMIT"},
        {"ROLLBACK SELECT new_version FROM usuarios_taquilla WHERE codigo_usuario = '00010101'"},
        {"COMMIT", {}, 3902},
        {"ROLLBACK TRANSACTION", {}, 3903},
        // a failed statement leaves the transaction open and usable
        {"BEGIN TRANSACTION update usuarios_taquilla set new_version = 7 where codigo_usuario = '00010101'"},
        {"SELECT count(*) AS n FROM no_hay_tal", {}, 208},
        {"INSERT INTO MENSAJES_VENDEDORES (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) SELECT "
         "NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE FROM MENSAJES_VENDEDORES",
         {}, 2627},
        {"update usuarios_taquilla set footer = 4 where codigo_usuario = '00010101'"},
        {"COMMIT SELECT new_version, footer FROM usuarios_taquilla WHERE codigo_usuario = '00010101'"},
        // procedures: arguments as literals and the batch's own parameters, results in order
        {"EXEC prueba_eco @n = 5, -2.5, N'hola', @p, NULL", {text("@P", "uno")}},
        {"BEGIN TRANSACTION EXEC dbo.prueba_eco 1 COMMIT"},
        {"EXEC no_existe 1", {}, 2812},
        {"EXEC prueba_eco @nadie", {}, 137},
    });
}

// PostgreSQL reads the session (the desk's agency) from values set on each connection: they
// follow the session before each request and after each procedure, on every database it uses.
TEST_F(SessionOnBothStores, SessionValuesFollowTheSessionOnEveryConnection) {
    postgres_->registry().setSessionValues([](const SessionInfo& session) {
        const auto it = session.attributes.find("prueba");
        return std::vector<std::pair<std::string, std::string>>{
            {"zentavo.prueba", it == session.attributes.end() ? "" : it->second}};
    });
    postgres_->registry().addProcedure("prueba_fija", [](CallContext& ctx, std::span<const Param> params) {
        ctx.session().attributes["prueba"] = std::get<std::string>(params[0].value);
        return 0;
    });
    auto s = postgres_->open("banca", "clave", "RULET", "host", "tests");
    auto read = [&](const std::string& batch) {
        const Outcome o = s->execBatch(batch + " SELECT current_setting('zentavo.prueba', true) AS v");
        if (o.error) throw *o.error;
        return render(std::get<ResultSet>(o.items.back()).rows.at(0).at(0));
    };
    EXPECT_EQ(read(""), "''");
    EXPECT_FALSE(s->callProcedure("prueba_fija", {text("@v", "A")}).error);
    EXPECT_EQ(read(""), "'A'");
    EXPECT_EQ(read("EXEC prueba_fija 'B'"), "'B'");
    EXPECT_EQ(read("USE CASTALUZ"), "'B'");
    s->info().attributes["prueba"] = "C";
    EXPECT_EQ(read(""), "'C'");
    EXPECT_EQ(read("USE RULET"), "'C'");
}

TEST_F(SessionOnBothStores, TheTerminalLoginPassesTheGate) {
    for (auto* engine : {sqlite_.get(), postgres_.get()}) {
        auto s = engine->open("taquilla", "clave-t", "RULET", "TAQ01", "zentavo");
        const Outcome o = s->execBatch("SELECT count(*) FROM JUGADAS");
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->number, 229) << o.error->what();
        EXPECT_THROW(s->beginTransaction(), SqlError);
    }
    EXPECT_THROW(postgres_->open("taquilla", "clave-t", "NO_EXISTE", "TAQ01", "zentavo"), SqlError);
}

TEST_F(SessionOnBothStores, InterruptStopsALongQuery) {
    for (auto* engine : {sqlite_.get(), postgres_.get()}) {
        auto s = engine->open("banca", "clave", "RULET", "host", "tests");
        std::atomic<bool> done{false};
        Outcome o;
        std::thread worker([&] {
            o = s->execBatch("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n "
                             "FROM c");
            done = true;
        });
        while (!done) { // the flag is reset when a request starts: ask until the query has stopped
            s->interrupt();
            std::this_thread::sleep_for(20ms);
        }
        worker.join();
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->number, kErrorInterrupted) << o.error->what();
        const Outcome after = s->execBatch("SELECT count(*) AS n FROM vendedores");
        EXPECT_FALSE(after.error) << after.error->what();
    }
}

// The draw-closing check reads the server clock (fixed here) on both stores. PostgreSQL needs
// the contract's cierre_en() in the sales schema.
TEST_F(SessionOnBothStores, ClosedDrawCheckFollowsTheServerClock) {
    {
        auto c = store::open(postgres_->store(), "RULET");
        auto st = c->prepare("SELECT 1 FROM pg_proc WHERE proname = 'cierre_en'");
        if (!st->step()) GTEST_SKIP() << "cierre_en() is not in the PostgreSQL schema yet";
    }
    for (const char* at : {"2026-03-10 08:00:00", "2026-03-10 23:59:00"}) {
        DateTime t = *parseDateTime(at);
        sqlite_->clock().setFixed(t);
        postgres_->clock().setFixed(t);
        runOnBoth({{"SELECT DISTINCT CODIGO_LOTERIA, dbo.CIERRE(codigo_loteria) CIERRE FROM JUGADAS "
                    "ORDER BY CODIGO_LOTERIA"}});
    }
}

} // namespace
} // namespace banca
