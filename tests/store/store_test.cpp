// The storage interface on both stores: the same statements give the same answers, texts
// compare as SQL Server compares them, and the same faults give the same error numbers.
#include "banca/contract/contract.h"
#include "banca/contract/internal.h"
#include "banca/engine/store.h"
#include "cli.h"
#include "support/test_postgres.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace banca::store {
namespace {

std::string storeName(const ::testing::TestParamInfo<Dialect>& info) {
    return info.param == Dialect::Sqlite ? "Sqlite" : "Postgres";
}

class Store : public ::testing::TestWithParam<Dialect> {
protected:
    void SetUp() override {
        if (GetParam() == Dialect::Sqlite) {
            where_ = StoreLocation::parse("sqlite", dir_.path.string());
        } else {
            const auto conninfo = zentavo::testing::newPostgresDatabase();
            if (!conninfo) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
            where_ = StoreLocation::parse(*conninfo);
        }
        db_ = open(where_, "RULET", true);
        contract::createSalesSchema(*db_);
    }

    std::int64_t count(std::string_view sql, const std::string& value) {
        auto st = db_->prepare(sql);
        st->bind(1, value);
        EXPECT_TRUE(st->step());
        return st->integer(0);
    }
    void addVendor(const std::string& code, const std::string& name) {
        db_->prepare("INSERT INTO vendedores (codigo_vendedor, nombre) VALUES (?, ?)")->bindAll(code, name).run();
    }
    std::vector<std::string> column(std::string_view sql) {
        std::vector<std::string> out;
        auto st = db_->prepare(sql);
        while (st->step()) out.push_back(st->text(0));
        return out;
    }

    testing::TempDir dir_;
    StoreLocation where_;
    std::unique_ptr<Connection> db_;
};

TEST_P(Store, TextsCompareAsSqlServer) {
    struct Case {
        std::string stored, probe;
        bool equal;
    };
    const Case cases[] = {
        {"BALLENA", "ballena", true},
        {"Ñandú", "ÑANDÚ", true},      // Latin-1 letters fold too
        {"árbol", "Árbol  ", true},    // trailing blanks do not count
        {"ZORRO  ", "zorro", true},    // on either side
        {"a", "á", false},             // accents do count
        {" a", "a", false},            // leading blanks do count
        {"a b", "ab", false},          // and blanks inside
        {"abc", "abd", false},
        {"ab", "abc", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string code = "V" + std::to_string(++n);
        addVendor(code, c.stored);
        auto st = db_->prepare("SELECT count(*) FROM vendedores WHERE codigo_vendedor = ? AND nombre = ?");
        st->bindAll(code, c.probe);
        ASSERT_TRUE(st->step());
        EXPECT_EQ(st->integer(0), c.equal ? 1 : 0) << "'" << c.stored << "' = '" << c.probe << "'";
    }
}

TEST_P(Store, KeysGroupsAndOrderIgnoreCaseAndTrailingBlanks) {
    for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
             {"a1", "Perro"}, {"a2", "PERRO"}, {"a3", "perro  "}, {"a4", "Pérro"}, {"a5", "gato"}, {"a6", "Zorro"}})
        addVendor(code, name);

    // a key is unique without case or trailing blanks
    try {
        addVendor("A1  ", "otro");
        ADD_FAILURE() << "a duplicate key was accepted";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.number, 2627) << e.what();
    }
    EXPECT_EQ(count("SELECT count(*) FROM vendedores WHERE codigo_vendedor = ?", "A3"), 1);

    EXPECT_EQ(count("SELECT count(DISTINCT nombre) FROM vendedores WHERE codigo_vendedor <> ?", ""), 4);
    std::map<std::string, std::int64_t> groups; // by the group's first code
    auto st = db_->prepare("SELECT min(codigo_vendedor), count(*) FROM vendedores GROUP BY nombre");
    while (st->step()) groups[st->text(0)] = st->integer(1);
    EXPECT_EQ(groups, (std::map<std::string, std::int64_t>{{"a1", 3}, {"a4", 1}, {"a5", 1}, {"a6", 1}}));

    // order without case (a binary order would put PERRO and Zorro before gato)
    EXPECT_EQ(column("SELECT nombre FROM vendedores WHERE codigo_vendedor IN ('a2', 'a5', 'a6') ORDER BY nombre"),
              (std::vector<std::string>{"gato", "PERRO", "Zorro"}));
    EXPECT_EQ(column("SELECT nombre FROM vendedores WHERE codigo_vendedor IN ('a2', 'a5', 'a6') ORDER BY nombre DESC"),
              (std::vector<std::string>{"Zorro", "PERRO", "gato"}));
}

TEST_P(Store, ValuesKeepTheirTypes) {
    addVendor("000101", "Agencia Ñ");
    addVendor("000202", "Otra");
    auto up = db_->prepare("UPDATE vendedores SET status = ?, comision = ? WHERE codigo_vendedor <> ?");
    up->bindAll(std::int64_t{1} << 40, 12.5, "none").run();
    EXPECT_EQ(up->changes(), 2);

    auto st = db_->prepare("SELECT status, comision, nombre, vigente, NULL FROM vendedores WHERE codigo_vendedor = ?");
    st->bind(1, "000101");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0), Value(std::int64_t{1} << 40));
    EXPECT_EQ(st->value(1), Value(12.5));
    EXPECT_EQ(st->value(2), Value(std::string("Agencia Ñ")));
    EXPECT_EQ(st->value(3), Value(std::string()));
    EXPECT_TRUE(st->isNull(4));
    EXPECT_EQ(st->columnCount(), 5);
    EXPECT_EQ(st->columnName(2), "nombre");
    EXPECT_FALSE(st->step());

    // run again with another value: the statement is reused
    st->reset();
    st->bind(1, "000202");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->text(2), "Otra");
}

TEST_P(Store, SameFaultsGiveSameErrorNumbers) {
    addVendor("000101", "Agencia");
    struct Case {
        const char* sql;
        int number;
    };
    const Case cases[] = {
        {"INSERT INTO vendedores (codigo_vendedor, nombre) VALUES ('000101', 'otra')", 2627},
        {"INSERT INTO vendedores (codigo_vendedor, nombre) VALUES ('000303', NULL)", 515},
        {"SELECT * FROM no_such_table", 208},
        {"SELECT no_such_column FROM vendedores", 207},
        {"SELEC 1", 102},
        {"SELECT no_such_function(1)", 195},
        {"INSERT INTO vendedores (codigo_vendedor, nombre) VALUES ('000505', 'x', 'y')", 213},
    };
    for (const auto& c : cases) {
        try {
            db_->prepare(c.sql)->run();
            ADD_FAILURE() << c.sql << ": no error";
        } catch (const SqlError& e) {
            EXPECT_EQ(e.number, c.number) << c.sql << ": " << e.what();
        }
    }
    // a failed statement inside a transaction leaves it to be rolled back, nothing written
    db_->begin();
    addVendor("000404", "Nueva");
    EXPECT_THROW(addVendor("000101", "Repetida"), SqlError);
    db_->rollback();
    EXPECT_FALSE(db_->inTransaction());
    EXPECT_EQ(count("SELECT count(*) FROM vendedores WHERE codigo_vendedor = ?", "000404"), 0);
}

TEST_P(Store, SchemaCreationIsRepeatable) {
    contract::createSalesSchema(*db_);
    auto accounting = open(where_, contract::kAccountingDatabase, true);
    contract::createAccountingSchema(*accounting);
    contract::createAccountingSchema(*accounting);
    EXPECT_EQ(count("SELECT count(*) FROM parametros WHERE version_taquilla <> ?", ""), 1);
    EXPECT_EQ(column("SELECT version_taquilla FROM parametros"), std::vector<std::string>{"25.08.03"});
    accounting->prepare("INSERT INTO LIBRO_DIARIO (PERIODO, CODIGO_VENDEDOR, DIA) VALUES (?, ?, ?)")
        ->bindAll("202508", "000101", 1)
        .run();
    // each database sees its own tables only
    EXPECT_THROW(db_->prepare("SELECT * FROM LIBRO_DIARIO")->run(), SqlError);
    EXPECT_THROW(accounting->prepare("SELECT * FROM vendedores")->run(), SqlError);
    // a database nobody created does not open
    try {
        open(where_, "NINGUNA");
        ADD_FAILURE() << "a missing database opened";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.number, 4060) << e.what();
    }
}

TEST_P(Store, AnInterruptedStatementStopsAndTheConnectionGoesOn) {
    std::atomic<bool> done{false};
    std::thread attention([&] {
        while (!done) { // until the statement has stopped: it may not have started at the first call
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            db_->interrupt();
        }
    });
    try {
        db_->prepare("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c")->run();
        ADD_FAILURE() << "an endless statement ended by itself";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.number, kErrorInterrupted) << e.what();
    }
    done = true;
    attention.join();
    EXPECT_EQ(count("SELECT count(*) FROM vendedores WHERE codigo_vendedor <> ?", ""), 0);
}

// The contract's write transaction: kept only when committed, and inside a transaction already
// open it undoes only its own writes.
TEST_P(Store, ContractTransactionsCommitOrUndoTheirOwnWrites) {
    {
        contract::Transaction tx(*db_);
        addVendor("A1", "KEPT");
        tx.commit();
    }
    {
        contract::Transaction tx(*db_);
        addVendor("A2", "UNDONE");
    }
    db_->begin();
    addVendor("B1", "OUTER");
    {
        contract::Transaction inner(*db_);
        addVendor("B2", "INNER UNDONE");
    }
    {
        contract::Transaction inner(*db_);
        addVendor("B3", "INNER KEPT");
        inner.commit();
    }
    EXPECT_TRUE(db_->inTransaction());
    db_->commit();
    EXPECT_EQ(column("SELECT codigo_vendedor FROM vendedores ORDER BY codigo_vendedor"),
              (std::vector<std::string>{"A1", "B1", "B3"}));
}

// Ticket numbers taken by several connections at once (front ends on one database): each number
// once, one unbroken run, continuing after the agency's highest recorded ticket.
TEST_P(Store, TicketNumbersNeverRepeatAcrossConnections) {
    db_->prepare("INSERT INTO JUGADAS (FECHA_JUGADA, HORA_JUGADA, CODIGO_USUARIO, CODIGO_VENDEDOR, NUMERO_TICKET, "
                 "NUMERO_SERIAL, CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, GRUPOANIMAL, NUMERO, MONTO_JUGADO, "
                 "SECUENCIA_JUGADA) VALUES ('20260310', '0900', '00010101', '000101', 40, 1, 'LA10', 1, 1, 1, '05', 10, 1)")
        ->run();
    constexpr int kConnections = 4;
    constexpr int kEach = 25;
    std::vector<std::vector<std::int64_t>> taken(kConnections);
    std::vector<std::thread> desks;
    for (int i = 0; i < kConnections; ++i)
        desks.emplace_back([&, i] {
            try {
                auto own = open(where_, "RULET");
                for (int n = 0; n < kEach; ++n) taken[static_cast<std::size_t>(i)].push_back(contract::nextTicketNumber(*own, "000101"));
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
    for (auto& desk : desks) desk.join();
    std::set<std::int64_t> numbers;
    for (const auto& mine : taken) numbers.insert(mine.begin(), mine.end());
    ASSERT_EQ(numbers.size(), std::size_t{kConnections * kEach});
    EXPECT_EQ(*numbers.begin(), 41);
    EXPECT_EQ(*numbers.rbegin(), 40 + kConnections * kEach);
    EXPECT_EQ(contract::nextTicketNumber(*db_, "000202"), 1); // another agency starts its own run
}

INSTANTIATE_TEST_SUITE_P(Stores, Store, ::testing::Values(Dialect::Sqlite, Dialect::Postgres), storeName);

// PostgreSQL only: what SQLite's own tests cover elsewhere, done there in PostgreSQL's words.
class PostgresStore : public ::testing::Test {
protected:
    void SetUp() override {
        const auto conninfo = zentavo::testing::newPostgresDatabase();
        if (!conninfo) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
        where_ = StoreLocation::parse(*conninfo);
        db_ = open(where_, "RULET", true);
        contract::createSalesSchema(*db_);
    }
    StoreLocation where_;
    std::unique_ptr<Connection> db_;
};

TEST_F(PostgresStore, TextsWrittenInTheStatementLoseTheirTrailingBlanks) {
    db_->exec("INSERT INTO vendedores (codigo_vendedor, nombre) VALUES ('000101  ', 'Zorro   ')");
    auto st = db_->prepare("SELECT codigo_vendedor, nombre FROM vendedores WHERE nombre = 'zorro'");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->text(0), "000101");
    EXPECT_EQ(st->text(1), "Zorro");
}

TEST_F(PostgresStore, ADeskDeletesOnlyItsOwnAgencysMessages) {
    db_->exec("INSERT INTO MENSAJES_VENDEDORES VALUES (1, '000101', '20250801', 'uno'), (2, '000202', '20250801', 'dos')");
    db_->setSessionValue("zentavo.agencia", contract::sessionAgencyValue("000101"));
    auto del = db_->prepare("DELETE FROM MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE IN (1, 2)");
    del->run();
    EXPECT_EQ(del->changes(), 1);
    db_->setSessionValue("zentavo.agencia", contract::sessionAgencyValue(std::nullopt));
    auto left = db_->prepare("SELECT CODIGO_VENDEDOR FROM MENSAJES_VENDEDORES");
    ASSERT_TRUE(left->step());
    EXPECT_EQ(left->text(0), "000202");
    EXPECT_FALSE(left->step());
}

// A schema made before the bank's messages were a view numbered by their table is brought up
// to date by the next init: its rows kept, the next number after the highest.
TEST_F(PostgresStore, InitAgainUpgradesTheBankMessages) {
    db_->exec("DROP VIEW MENSAJES_BANCA; ALTER TABLE mensajes_banca_todos RENAME TO mensajes_banca; "
              "ALTER TABLE mensajes_banca ALTER COLUMN numero_mensaje DROP IDENTITY; "
              "INSERT INTO mensajes_banca VALUES (7, '10/03/2026 09:00:00', 'VIEJO'); "
              "INSERT INTO vendedores (codigo_vendedor, nombre) VALUES ('000101', 'Agencia')");
    contract::createSalesSchema(*db_);
    contract::createSalesSchema(*db_);
    contract::Admin house(open(where_, "RULET"));
    EXPECT_EQ(house.sendMessage("NUEVO", "000101", DateTime{2026, 3, 10, 10, 0, 0, 0}), 8);
    db_->setSessionValue("zentavo.agencia", contract::sessionAgencyValue("000101"));
    auto seen = db_->prepare("SELECT MENSAJE FROM MENSAJES_BANCA ORDER BY NUMERO_MENSAJE");
    ASSERT_TRUE(seen->step());
    EXPECT_EQ(seen->text(0), "NUEVO") << "a desk reads only its agency's";
    EXPECT_FALSE(seen->step());
}

// The scope a session's value gives agencia_sesion(): the house, a desk's agency, or none.
TEST_F(PostgresStore, SessionAgencyValues) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {std::nullopt, "NULL"}, {std::string("000101"), "000101"}, {std::string(), ""}, {std::string("-"), "-"}};
    for (const auto& [agency, expected] : cases) {
        db_->setSessionValue("zentavo.agencia", contract::sessionAgencyValue(agency));
        auto st = db_->prepare("SELECT agencia_sesion()");
        ASSERT_TRUE(st->step());
        EXPECT_EQ(st->isNull(0) ? std::string("NULL") : st->text(0), expected) << expected;
    }
}

TEST_F(PostgresStore, ALostConnectionIsMadeAgainWithItsSession) {
    db_->setSessionValue("zentavo.agencia", contract::sessionAgencyValue("000101"));
    db_->exec("INSERT INTO vendedores (codigo_vendedor, nombre) VALUES ('000101', 'Agencia')");
    auto byCode = [&] {
        auto st = db_->prepare("SELECT count(*) FROM vendedores WHERE codigo_vendedor = ?");
        st->bindAll("000101");
        return st->step() ? st->integer(0) : -1;
    };
    EXPECT_EQ(byCode(), 1); // kept on the server by this session
    auto pid = db_->prepare("SELECT pg_backend_pid()");
    ASSERT_TRUE(pid->step());
    const std::int64_t backend = pid->integer(0);
    // what a database restart does to a session: its backend ends
    auto other = open(where_, "RULET");
    other->prepare("SELECT pg_terminate_backend(?::int)")->bindAll(backend).run();

    try {
        db_->prepare("SELECT 1")->run();
        ADD_FAILURE() << "a statement on a terminated session succeeded";
    } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("connection to the PostgreSQL database was lost"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(db_->inTransaction());
    auto again = db_->prepare("SELECT agencia_sesion(), count(*) FROM vendedores");
    ASSERT_TRUE(again->step());
    EXPECT_EQ(again->text(0), "000101"); // the session's value came back with it
    EXPECT_EQ(again->integer(1), 1);     // and its database
    EXPECT_EQ(byCode(), 1);              // a kept statement is kept again on the new connection
}

TEST_F(PostgresStore, LockConflictsGiveSqlServersNumbers) {
    db_->exec("INSERT INTO vendedores (codigo_vendedor, nombre) VALUES ('A', 'a'), ('B', 'b')");
    auto other = open(where_, "RULET");
    auto lock = [](Connection& c, const char* code) {
        c.prepare("UPDATE vendedores SET status = status + 1 WHERE codigo_vendedor = ?")->bindAll(code).run();
    };

    // a row another session holds: waited for up to the lock timeout, then 1222
    db_->begin();
    lock(*db_, "A");
    other->exec("SET lock_timeout = '200ms'");
    try {
        lock(*other, "A");
        ADD_FAILURE() << "a locked row was updated";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.number, 1222) << e.what();
    }
    db_->rollback();

    // two sessions waiting for each other: one is chosen, 1205, and the other goes on
    other->exec("SET lock_timeout = '10s'");
    db_->begin();
    other->begin();
    lock(*db_, "A");
    lock(*other, "B");
    std::optional<SqlError> first, second;
    std::thread t([&] {
        try {
            lock(*db_, "B");
        } catch (const SqlError& e) {
            first = e;
        }
    });
    try {
        lock(*other, "A");
    } catch (const SqlError& e) {
        second = e;
    }
    t.join();
    ASSERT_NE(first.has_value(), second.has_value()) << "exactly one session gives way";
    EXPECT_EQ((first ? first : second)->number, 1205);
    db_->rollback();
    other->rollback();
}

TEST(StoreLocation, TellsTheStoresApart) {
    EXPECT_EQ(StoreLocation::parse("", "d").dialect, Dialect::Sqlite);
    EXPECT_EQ(StoreLocation::parse("sqlite", "d").dialect, Dialect::Sqlite);
    EXPECT_EQ(StoreLocation::parse("postgresql://banca@db.example/zentavo").dialect, Dialect::Postgres);
    EXPECT_EQ(StoreLocation::parse("host=/run/pg dbname=zentavo").dialect, Dialect::Postgres);
    EXPECT_THROW(StoreLocation::parse("mysql://x"), std::invalid_argument);
    // never the password
    const auto where = StoreLocation::parse("postgresql://banca:Secreto.1@db.example:5433/zentavo");
    EXPECT_EQ(where.describe(), "the PostgreSQL database zentavo on db.example port 5433");
}

} // namespace
} // namespace banca::store
