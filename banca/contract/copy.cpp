// Moving a house's SQLite databases into another store, every row of every table.
#include "banca/contract/contract.h"
#include "banca/engine/storage.h"

#include <filesystem>
#include <stdexcept>

namespace banca::contract {
namespace {

// Table and column names come from the files' own schema; only plain names are copied.
bool plainName(const std::string& name) {
    // An empty name is refused, so a blank table or column name never reaches the SQL built by
    // concatenation below.
    if (name.empty()) return false;
    // Only ASCII letters, digits and underscore pass; a name such as "my table" or "a-b" makes the
    // copy throw before any row of that file is written.
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// PostgreSQL block run after the rows are in: for each identity column of the current schema it
// sets the column's sequence to max + 1 with is_called false, so the next generated value is
// exactly that; a highest copied id of 41 gives 42 next, and an empty table restarts at 1 through
// COALESCE.
constexpr const char* kIdentitiesFollowTheRows = R"sql(
DO $d$
DECLARE c record;
BEGIN
    FOR c IN SELECT table_name, column_name FROM information_schema.columns
             WHERE table_schema = current_schema() AND is_identity = 'YES'
    LOOP
        EXECUTE format('SELECT setval(pg_get_serial_sequence(%L, %L), COALESCE((SELECT max(%I) FROM %I), 0) + 1, false)',
                       c.table_name, c.column_name, c.column_name, c.table_name);
    END LOOP;
END $d$;
)sql";

std::vector<std::string> tablesOf(store::Connection& db) {
    std::vector<std::string> tables;
    // User tables in name order; the escaped underscore makes LIKE match the literal prefix
    // "sqlite_", which skips SQLite's internal tables such as sqlite_sequence.
    auto st = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                         "ESCAPE '\\' ORDER BY name");
    while (st->step()) tables.push_back(st->text(0));
    return tables;
}

std::int64_t rowCount(store::Connection& db, const std::string& table) {
    auto st = db.prepare("SELECT count(*) FROM " + table);
    return st->step() ? st->integer(0) : 0;
}

// Streams every row of one table into the target and returns how many were inserted; the table
// name must already have passed plainName, since both statements concatenate it.
std::int64_t copyTable(store::Connection& from, store::Connection& to, const std::string& table) {
    auto read = from.prepare("SELECT * FROM " + table);
    std::unique_ptr<store::Statement> write;
    std::int64_t rows = 0;
    while (read->step()) {
        const int columns = read->columnCount();
        // The INSERT is built from the first row's column names, so an empty table prepares
        // nothing and returns 0; columns a and b give "INSERT INTO t (a, b) VALUES (?, ?)".
        if (!write) {
            std::string names, marks;
            for (int c = 0; c < columns; ++c) {
                const std::string name = read->columnName(c);
                if (!plainName(name))
                    throw std::runtime_error("copy: the column \"" + name + "\" of " + table + " is not a plain name");
                names += (c ? ", " : "") + name;
                marks += c ? ", ?" : "?";
            }
            write = to.prepare("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")");
        }
        // One prepared insert serves every row and is reset before rebinding; parameters are
        // 1-based, hence c + 1.
        write->reset();
        for (int c = 0; c < columns; ++c) write->bind(c + 1, read->value(c));
        write->run();
        ++rows;
    }
    return rows;
}

} // namespace

std::vector<CopiedTable> copyDatabases(const std::string& dataDir, const store::StoreLocation& to) {
    const std::vector<std::string> files = databaseFiles(dataDir);
    if (files.empty()) throw StorageError("there is no database file (<NAME>.sqlite) in the data folder " + dataDir);
    const auto source = store::StoreLocation::parse("sqlite", dataDir);
    std::vector<CopiedTable> copied;
    for (const auto& file : files) {
        const std::string name = std::filesystem::path(file).stem().string();
        verifyDatabaseAtStart(file);
        auto from = store::open(source, name);
        auto target = store::open(to, name, true);
        // The target's schema is chosen by database name: the accounting database gets its own,
        // every other file the sales schema.
        if (target->database() == kAccountingDatabase) createAccountingSchema(*target);
        else createSalesSchema(*target);

        const std::vector<std::string> tables = tablesOf(*from);
        // Every table is checked before any row is written, so a bad name or a target already in
        // use stops this file with the target untouched.
        for (const auto& table : tables) {
            if (!plainName(table)) throw std::runtime_error("copy: the table \"" + table + "\" of " + file + " is not a plain name");
            // A table the new schema fills by itself (the house parameters' one row) is replaced;
            // any other row there means the target is in use: nothing is mixed into it.
            if (table != "parametros" && rowCount(*target, table) > 0)
                throw std::runtime_error("copy: " + table + " of " + target->database() + " already has rows in " +
                                         to.describe() + "; copy only into databases init has just created");
        }
        from->exec("BEGIN"); // one consistent moment of the file, without holding off its writers
        target->begin();
        for (const auto& table : tables) {
            if (table == "parametros") target->exec("DELETE FROM parametros");
            const std::int64_t rows = copyTable(*from, *target, table);
            // The target's count must equal the rows inserted; any difference throws before this
            // file's commit.
            if (rowCount(*target, table) != rows)
                throw std::runtime_error("copy: " + table + " of " + target->database() + " does not hold the " +
                                         std::to_string(rows) + " rows copied");
            copied.push_back(CopiedTable{target->database(), table, rows});
        }
        // Numbers the tables hand out (a message's) go on from the highest copied, as on SQLite.
        if (target->dialect() == store::Dialect::Postgres) target->exec(kIdentitiesFollowTheRows);
        // Each file commits on its own, so when a later file throws, the earlier files stay copied
        // in the target.
        target->commit();
        // The source transaction only held a read snapshot; rolling it back ends it without
        // changes.
        from->exec("ROLLBACK");
    }
    return copied;
}

} // namespace banca::contract
