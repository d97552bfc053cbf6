// The compiled statements an engine connection keeps: handed out reset and unbound, a second
// copy for a text already in use, recompiled by SQLite after a schema change, gone with the
// connection.
#include "engine_fixture.h"

#include "banca/engine/statement_cache.h"

namespace banca::test {
namespace {

// Walks SQLite's own list of statements still prepared on the connection. The tests use it to
// count what the cache keeps alive and to check whether any of them is mid-step.
std::vector<sqlite3_stmt*> statementsOf(sqlite3* db) {
    std::vector<sqlite3_stmt*> all;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) all.push_back(s);
    return all;
}

TEST_F(EngineTest, KeptStatementsComeBackResetAndUnbound) {
    SqliteConnection db = engine_->connect("RULET");
    sqlite3_stmt* first = nullptr;
    {
        CachedStatement a;
        ASSERT_EQ(a.prepare(db.get(), "SELECT ?1 FROM usuarios_taquilla UNION ALL SELECT ?1"), SQLITE_OK);
        sqlite3_bind_int(a.get(), 1, 7);
        // One step without finishing leaves a busy. That is why b, with the same text, must get a
        // separately compiled handle.
        ASSERT_EQ(sqlite3_step(a.get()), SQLITE_ROW); // a read left open
        CachedStatement b;                            // the same text while the first is in use
        ASSERT_EQ(b.prepare(db.get(), "SELECT ?1 FROM usuarios_taquilla UNION ALL SELECT ?1"), SQLITE_OK);
        EXPECT_NE(a.get(), b.get());
        first = a.get();
    }
    // Once both wrappers are gone, no kept statement may still be busy, so the cache has to reset
    // a statement as it takes it back.
    for (sqlite3_stmt* s : statementsOf(db.get())) EXPECT_FALSE(sqlite3_stmt_busy(s)) << "a kept read holds no snapshot";
    CachedStatement again;
    ASSERT_EQ(again.prepare(db.get(), "SELECT ?1 FROM usuarios_taquilla UNION ALL SELECT ?1"), SQLITE_OK);
    const auto kept = statementsOf(db.get());
    EXPECT_EQ(kept.size(), 2u) << "both copies kept, none compiled again";
    // The cache may hand out either kept copy, so the check accepts first or any handle in the
    // kept list.
    EXPECT_TRUE(again.get() == first || std::find(kept.begin(), kept.end(), again.get()) != kept.end());
    ASSERT_EQ(sqlite3_step(again.get()), SQLITE_ROW);
    // ?1 was bound to 7 before the statement went back. A NULL here shows the bindings were
    // cleared as well as reset.
    EXPECT_EQ(sqlite3_column_type(again.get(), 0), SQLITE_NULL) << "bindings cleared";
    again.release();

    {
        CachedStatement two; // a text of two statements is compiled and finalized each time
        const char* tail = nullptr;
        // tail points just past the first statement, so the caller can go on with the remaining
        // text.
        ASSERT_EQ(two.prepare(db.get(), "SELECT 1; SELECT 2", &tail), SQLITE_OK);
        EXPECT_STREQ(tail, " SELECT 2");
    }
    // The count stays at 2: the two-statement text was finalized instead of joining the kept ones.
    EXPECT_EQ(statementsOf(db.get()).size(), 2u);
    dropStatements(db.get());
    EXPECT_TRUE(statementsOf(db.get()).empty());
}

TEST_F(EngineTest, TextsUsedOnceDoNotCrowdOutTheCache) {
    SqliteConnection db = engine_->connect("RULET");
    // Each pass uses a new text, so the loop prepares ten more distinct texts than the cache's
    // limit.
    for (std::size_t i = 0; i < kKeptStatementsPerConnection + 10; ++i) {
        CachedStatement once;
        ASSERT_EQ(once.prepare(db.get(), "SELECT " + std::to_string(i)), SQLITE_OK);
    }
    EXPECT_LE(statementsOf(db.get()).size(), kKeptStatementsPerConnection);
    sqlite3_stmt* kept = nullptr;
    {
        CachedStatement s;
        ASSERT_EQ(s.prepare(db.get(), "SELECT 'again'"), SQLITE_OK);
        kept = s.get();
    }
    CachedStatement s;
    ASSERT_EQ(s.prepare(db.get(), "SELECT 'again'"), SQLITE_OK);
    // A text prepared twice in a row gets the same handle back. This shows the single-use texts
    // above did not keep it out of the cache.
    EXPECT_EQ(s.get(), kept);
}

TEST_F(EngineTest, ASessionsKeptStatementFollowsASchemaChange) {
    auto s = engine_->open("admin", "Clave-Admin", "RULET", "TAQ01", "zentavo");
    const std::string query = "SELECT * FROM usuarios_taquilla";
    // The same text runs before and after ALTER TABLE. One more result column afterwards shows the
    // statement was recompiled and does not serve the old column list.
    const Outcome before = s->execBatch(query);
    ASSERT_FALSE(before.error);
    ASSERT_FALSE(s->execBatch("ALTER TABLE usuarios_taquilla ADD COLUMN extra INTEGER").error);
    const Outcome after = s->execBatch(query);
    ASSERT_FALSE(after.error) << after.error->what();
    EXPECT_EQ(resultSet(after, 0).columns.size(), resultSet(before, 0).columns.size() + 1);
}

} // namespace
} // namespace banca::test
