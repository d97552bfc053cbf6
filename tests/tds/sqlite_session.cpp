/*
 * Gives the wire layer a working session backed by one SQLite file per database, so real clients
 * can be driven against it. sqliteSessions returns a factory that checks the login against the
 * shared config and builds a SqliteSession. That session opens DIR/NAME.sqlite, with NAME
 * upper-cased. execBatch handles a leading "USE " itself and otherwise prepares and steps each
 * statement of the text, turning rows into result sets and writes into row counts. Procedures are
 * looked up in the config by upper-case name, and interrupt() both raises a flag those procedures
 * can read and aborts the statement SQLite is running.
 */
#include "sqlite_session.h"

#include "banca/tds/sql_text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <sqlite3.h>

namespace testing_tds {

namespace {

// Database and procedure names are compared through this, so "banca" and "BANCA" match.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

class SqliteSession : public banca::Session {
public:
    SqliteSession(std::shared_ptr<SqliteSessionsConfig> config, banca::SessionInfo info)
        : config_(std::move(config)), info_(std::move(info)) {
        openDatabase(info_.database);
    }
    ~SqliteSession() override { sqlite3_close(db_); }

    banca::SessionInfo& info() override { return info_; }

    banca::Outcome execBatch(std::string_view sql) override {
        // Cleared at the start of every request, so an interrupt aimed at an earlier request is
        // not seen by a procedure run now.
        interrupted_ = false;
        banca::Outcome o;
        std::string text(sql);
        // Only the first four characters are tested, so "use OTRA;" matches but "USE  OTRA" keeps
        // two spaces in the name, and text shorter than four characters never matches.
        std::string trimmed = upper(text.substr(0, 4));
        if (trimmed == "USE ") {
            std::string name = text.substr(4);
            // Strips trailing spaces, semicolons and line ends, e.g. "OTRA ;\r\n" becomes "OTRA";
            // text made only of those characters leaves an empty name.
            name.erase(name.find_last_not_of(" ;\r\n") + 1);
            if (!exists(name)) {
                o.error = banca::SqlError(911, "Database '" + name + "' does not exist.");
                return o;
            }
            openDatabase(name);
            o.newDatabase = name;
            return o;
        }
        // sqlite3_prepare_v2 moves tail past each statement it compiles, so the loop walks a
        // multi-statement batch and stops at the terminating NUL.
        const char* tail = text.c_str();
        while (*tail) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db_, tail, -1, &st, &tail) != SQLITE_OK) {
                o.error = banca::SqlError(102, sqlite3_errmsg(db_), 15);
                return o;
            }
            // A statement-less remainder (whitespace or a comment) compiles to null, and tail has
            // still advanced past it.
            if (!st)
                continue;
            banca::ResultSet rs;
            int columns = sqlite3_column_count(st);
            for (int i = 0; i < columns; ++i)
                rs.columns.push_back({sqlite3_column_name(st, i), banca::SqlType::Auto});
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                std::vector<banca::Value> row;
                for (int i = 0; i < columns; ++i) {
                    switch (sqlite3_column_type(st, i)) {
                    case SQLITE_INTEGER:
                        row.emplace_back(std::int64_t{sqlite3_column_int64(st, i)});
                        break;
                    case SQLITE_FLOAT:
                        row.emplace_back(sqlite3_column_double(st, i));
                        break;
                    case SQLITE_NULL:
                        row.emplace_back();
                        break;
                    default:
                        // Text and blob columns both land here and are read as text.
                        row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
                    }
                }
                rs.rows.push_back(std::move(row));
            }
            // Read before finalize, which frees the statement.
            bool readOnly = sqlite3_stmt_readonly(st);
            sqlite3_finalize(st);
            // SQLITE_DONE is the only success; an interrupt maps to 3617 and any other failure to
            // 50000 with SQLite's message, and the items gathered from earlier statements stay in
            // the outcome.
            if (rc != SQLITE_DONE) {
                bool cancelled = rc == SQLITE_INTERRUPT;
                o.error = banca::SqlError(cancelled ? 3617 : 50000, cancelled ? "Query cancelled." : sqlite3_errmsg(db_));
                return o;
            }
            // A statement with columns yields a result set even when it has no rows; a writing
            // statement without columns yields its change count; anything else adds nothing.
            if (columns > 0)
                o.items.emplace_back(std::move(rs));
            else if (!readOnly)
                o.items.emplace_back(banca::RowCount{sqlite3_changes(db_)});
        }
        return o;
    }

    // Parameters by name, put in as literals. (Declared without `override` so that this
    // session builds against engines with and without this overload.)
    banca::Outcome execBatch(std::string_view sql, std::span<const banca::Param> params) {
        try {
            // A SqlError thrown while the parameters are put in as literals comes back as the
            // outcome's error instead of escaping.
            return execBatch(banca::tds::bindParameters(sql, "", params));
        } catch (const banca::SqlError& e) {
            banca::Outcome o;
            o.error = e;
            return o;
        }
    }

    banca::Outcome callProcedure(std::string_view name, std::vector<banca::Param> params) override {
        interrupted_ = false;
        auto found = config_->procedures.find(upper(std::string(name)));
        if (found == config_->procedures.end()) {
            banca::Outcome o;
            o.error = banca::SqlError(2812, "Could not find stored procedure '" + std::string(name) + "'.");
            return o;
        }
        // The procedure gets interrupted_ by reference, so it can poll the flag that interrupt()
        // sets while it runs.
        return found->second(db_, params, interrupted_);
    }

    // run throws SqlError 3902 when SQLite refuses, e.g. a COMMIT with no open transaction.
    void beginTransaction() override { run("BEGIN"); }
    void commit() override { run("COMMIT"); }
    void rollback() override { run("ROLLBACK"); }
    bool inTransaction() const override { return !sqlite3_get_autocommit(db_); }
    void interrupt() override {
        interrupted_ = true;
        sqlite3_interrupt(db_);
    }

private:
    bool exists(const std::string& name) const {
        auto& dbs = config_->databases;
        return std::any_of(dbs.begin(), dbs.end(), [&](const std::string& d) { return upper(d) == upper(name); });
    }
    // The previous handle is closed first. "banca" opens DIR/BANCA.sqlite, which sqlite3_open
    // creates when missing. The 5-second busy timeout makes sessions that share a file wait for
    // its locks instead of failing at once. info_ keeps the name as it was given.
    void openDatabase(const std::string& name) {
        if (db_)
            sqlite3_close(db_);
        sqlite3_open((config_->directory + "/" + upper(name) + ".sqlite").c_str(), &db_);
        sqlite3_busy_timeout(db_, 5000);
        info_.database = name;
    }
    void run(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw banca::SqlError(3902, sqlite3_errmsg(db_));
    }

    std::shared_ptr<SqliteSessionsConfig> config_;
    banca::SessionInfo info_;
    sqlite3* db_ = nullptr;
    std::atomic<bool> interrupted_{false};
};

} // namespace

banca::SessionFactory sqliteSessions(std::shared_ptr<SqliteSessionsConfig> config) {
    // Credentials must match exactly. An empty database means the first configured one, and a name
    // is accepted case-insensitively; each session shares the same config, procedures included.
    return [config](const banca::LoginRequest& r) -> std::unique_ptr<banca::Session> {
        if (r.login != config->login || r.password != config->password)
            throw banca::SqlError(18456, "Login failed for user '" + r.login + "'.", 14);
        std::string database = r.database.empty() ? config->databases.front() : r.database;
        bool known = std::any_of(config->databases.begin(), config->databases.end(),
                                 [&](const std::string& d) { return upper(d) == upper(database); });
        if (!known)
            throw banca::SqlError(4060, "Cannot open database \"" + database + "\" requested by the login. The login failed.", 11);
        banca::SessionInfo info;
        info.login = r.login;
        info.hostName = r.hostName;
        info.appName = r.appName;
        info.database = database;
        return std::make_unique<SqliteSession>(config, info);
    };
}

} // namespace testing_tds
