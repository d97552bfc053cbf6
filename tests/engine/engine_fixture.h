/*
 * Gives each test a fresh temporary directory with an Engine over it, known terminal and admin
 * credentials, and two seeded databases. The seeding goes through the engine's own connections, so
 * sessions opened later on "RULET" or "CASTALUZ" see the same files. Tests open sessions with
 * admin() or terminal() and read an Outcome with resultSet, countResultSets and scalar. An
 * Outcome's items mix result sets, row counts and messages in the order they were produced.
 * TearDown removes the directory, so every test starts from the same three plays, two desks and
 * three accumulated rows.
 */
#pragma once
// A temporary data directory with an engine over it: database RULET (tables JUGADAS,
// REGISTROS_USUARIOS, usuarios_taquilla, MENSAJES_VENDEDORES, acumULADOS) and an empty CASTALUZ.

#include "banca/engine/engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace banca::test {

// Runs setup SQL on the raw SQLite handle, without the session layer. Because ASSERT_EQ in a void
// helper only returns from the helper, a failure marks the test failed but the caller goes on. The
// failure message prints SQLite's error text, or nothing when there is none, followed by the
// statement.
inline void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    ASSERT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\n" << sql;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing six X's in place, so the pattern must be a mutable
        // std::string whose data() is passed. A null return means no directory was made, and the
        // test stops before anything is configured.
        std::string pattern = (std::filesystem::temp_directory_path() / "engine-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        EngineConfig config;
        config.dataDir = dir_.string();
        config.terminalLogin = "taquilla";
        config.terminalPassword = "Clave-Terminal";
        config.adminLogin = "admin";
        config.adminPassword = "Clave-Admin";
        // A short busy timeout keeps the test that contends for the write lock (error 1222) from
        // waiting long.
        config.busyTimeout = std::chrono::milliseconds(300);
        // The registry is shared with the engine, so tests can add procedures, connection setups
        // and gates after the engine is built.
        registry_ = std::make_shared<Registry>();
        engine_ = std::make_unique<Engine>(config, registry_);
        auto db = engine_->connect("RULET", true);
        // Tests rely on these exact rows. Ticket 7 has two plays of desk 00010101, the second paid
        // with a millisecond timestamp. Ticket 8 belongs to 00010102. Accumulations fall on two
        // days of 202508. The footer CHECK limits values to 0..9, and MENSAJES_VENDEDORES refers
        // to usuarios_taquilla by foreign key.
        exec(db.get(), R"(
            CREATE TABLE JUGADAS (
                FECHA_JUGADA TEXT COLLATE SQLSERVER, HORA_JUGADA TEXT COLLATE SQLSERVER,
                CODIGO_USUARIO TEXT COLLATE SQLSERVER, NUMERO_TICKET INTEGER,
                NUMERO_SERIAL INTEGER, CODIGO_LOTERIA TEXT COLLATE SQLSERVER, GRUPOLOT INTEGER,
                GRUPOANIMAL INTEGER, NUMERO TEXT COLLATE SQLSERVER, SIGNO TEXT COLLATE SQLSERVER,
                MONTO_JUGADO REAL, MONTO_PREMIO REAL, FECHA_HORA_PAGO DATETIME,
                STATUS_TICKET INTEGER, SECUENCIA_JUGADA INTEGER);
            CREATE TABLE REGISTROS_USUARIOS (SERIAL TEXT COLLATE SQLSERVER,
                CODIGO_USUARIO TEXT COLLATE SQLSERVER NOT NULL, TEXTO TEXT COLLATE SQLSERVER);
            CREATE TABLE usuarios_taquilla (CODIGO_USUARIO TEXT COLLATE SQLSERVER PRIMARY KEY,
                footer INTEGER, puerto TEXT COLLATE SQLSERVER, new_version INTEGER,
                CHECK (footer BETWEEN 0 AND 9));
            CREATE TABLE MENSAJES_VENDEDORES (NUMERO_MENSAJE INTEGER PRIMARY KEY,
                CODIGO_VENDEDOR TEXT COLLATE SQLSERVER REFERENCES usuarios_taquilla(CODIGO_USUARIO),
                FECHA_MENSAJE TEXT, MENSAJE TEXT);
            CREATE TABLE acumULADOS (FECHA_ACUMULADO TEXT COLLATE SQLSERVER,
                codigo_vendedor TEXT COLLATE SQLSERVER, codigo_usuario TEXT COLLATE SQLSERVER,
                MONTO_JUGADO REAL, MONTO_COMISION_vendedor REAL, MONTO_PREMIO REAL);
            INSERT INTO usuarios_taquilla VALUES ('00010101', 3, 'WINDOW', 1), ('00010102', 2, 'LPT1', 0);
            INSERT INTO JUGADAS VALUES
                ('20250801','1000','00010101',7,1234,'LGR1000',1,1,'05',NULL,10,0,NULL,0,1),
                ('20250801','1000','00010101',7,1234,'LGR1100',1,1,'05',NULL,10,300,'2025-08-01 19:30:05.250',2,2),
                ('20250801','1005','00010102',8,99,'LGR1000',1,1,'0',NULL,5,0,NULL,1,1);
            INSERT INTO acumULADOS VALUES
                ('20250801','000101','00010101',20,2,0), ('20250801','000101','00010102',5,0.5,300),
                ('20250802','000101','00010101',7,0.7,0);
        )");
        // CASTALUZ gets one empty table so tests can USE it and count zero rows. The handle
        // returned by connect is a temporary that lives only until the end of this statement.
        exec(engine_->connect("CASTALUZ", true).get(), "CREATE TABLE CONTABILIDAD (N INTEGER);");
    }

    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(dir_, ec);
    }

    std::unique_ptr<Session> admin(const std::string& database = "RULET") {
        return engine_->open("admin", "Clave-Admin", database, "host", "tests");
    }
    // The terminal login uses host name "TAQ01". The login test checks this value in
    // info().hostName.
    std::unique_ptr<Session> terminal(const std::string& database = "RULET") {
        return engine_->open("taquilla", "Clave-Terminal", database, "TAQ01", "zentavo");
    }

    std::filesystem::path dir_;
    std::shared_ptr<Registry> registry_;
    std::unique_ptr<Engine> engine_;
};

// Counts only ResultSet items and skips row counts and messages, so index 0 is the first result
// set even when a row count comes before it. It throws out_of_range when there are too few, for
// example index 2 in an Outcome with two result sets.
inline const ResultSet& resultSet(const Outcome& o, std::size_t index) {
    std::size_t n = 0;
    for (const auto& item : o.items)
        if (const auto* rs = std::get_if<ResultSet>(&item))
            if (n++ == index) return *rs;
    throw std::out_of_range("no such result set");
}

inline std::size_t countResultSets(const Outcome& o) {
    std::size_t n = 0;
    for (const auto& item : o.items) n += std::holds_alternative<ResultSet>(item) ? 1 : 0;
    return n;
}

// The single value of a one-row, one-column answer.
inline Value scalar(Session& s, const std::string& sql) {
    const Outcome o = s.execBatch(sql);
    // Rethrows the batch's SqlError, so a failed query fails the test with its own message instead
    // of a missing result set.
    if (o.error) throw *o.error;
    const ResultSet& rs = resultSet(o, 0);
    // Anything other than exactly one row and one column throws, naming the SQL, rather than
    // returning a value that could mislead.
    if (rs.rows.size() != 1 || rs.columns.size() != 1) throw std::runtime_error("not a single value: " + sql);
    return rs.rows[0][0];
}

} // namespace banca::test
