#pragma once
// The SQLite driver's statement, for callers that build it in place (the contract's statements
// on SQLite: no allocation for each of the many short-lived ones). Everyone else gets it from
// Connection::prepare().

#include "banca/engine/sqlserver.h"
#include "banca/engine/statement_cache.h"
#include "banca/engine/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace banca::store {

class SqliteStatement final : public Statement {
public:
    // The first statement of sql, kept by the connection's cache when it keeps statements.
    SqliteStatement(sqlite3* db, std::string_view sql);

    void bind(int index, const Value& v) override;
    void bindText(int index, std::string_view v) override;
    void bindInteger(int index, std::int64_t v) override;
    void bindNumber(int index, double v) override;
    bool step() override;
    void reset() override;
    std::int64_t changes() const override { return changes_; }
    int columnCount() const override;
    std::string columnName(int col) const override;
    Value value(int col) const override;
    // Read straight from SQLite, as SQLite converts (a REAL read as an integer truncates),
    // without making a Value first.
    bool isNull(int col) const override;
    std::int64_t integer(int col) const override;
    double number(int col) const override;
    std::string text(int col) const override;

private:
    StatementVerb verb() const;

    sqlite3* db_;
    CachedStatement kept_;
    sqlite3_stmt* st_ = nullptr;
    bool done_ = false;
    std::int64_t changes_ = 0;
};

} // namespace banca::store
