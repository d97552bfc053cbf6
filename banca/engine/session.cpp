/*
 * Runs one session's client requests (plain batches, batches with bound parameters, procedure
 * calls and transaction requests) over per-database SQLite connections. Each entry point clears
 * the interrupt flag and calls beforeRequest. A batch is tokenized and split, each non-SET
 * statement passes the statement gate for non-admin sessions, and it is then dispatched as USE,
 * BEGIN, COMMIT, ROLLBACK or EXEC, or rewritten by toSqlite and stepped into result sets and row
 * counts. Procedures get a ProcedureContext that appends to the caller's item list and nests
 * batches one level deeper. A SqlError stops the request and lands in Outcome.error, with the
 * items produced before it kept.
 */
#include "banca/engine/session_impl.h"
#include "banca/engine/statement_cache.h"
#include "banca/engine/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <thread>

namespace banca {
namespace {

using tsql::StatementKind;
using tsql::Token;
using tsql::TokenKind;

// The depth limit for procedures reached through EXEC inside nested batches. The client's own call
// runs at depth 0, so depths 0 to 31 run and a call made at depth 32 fails with 217.
constexpr int kMaxNesting = 32;

using session_detail::findParam;
using session_detail::verbOf;

// Severity 15, with the offending token's text quoted as written.
[[noreturn]] void syntaxErrorNear(std::string_view sql, const Token& t) {
    throw SqlError(102, "Incorrect syntax near '" + std::string(tsql::tokenText(sql, t)) + "'.", 15);
}

// A case-insensitive substring test: only the declared type's letters are upper-cased before being
// compared with the upper-case word, so "datetime2" matches DATE and "timestamp" matches TIME.
// Expression columns have no declared type (null) and never match.
bool isDateType(const char* declared) {
    if (!declared) return false;
    const std::string_view d(declared);
    auto has = [&](std::string_view w) {
        return std::search(d.begin(), d.end(), w.begin(), w.end(), [](char a, char b) {
                   return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b;
               }) != d.end();
    };
    return has("DATE") || has("TIME");
}

// Maps SQLite's storage class to a Value. BLOB bytes become a string as they are, and a null blob
// pointer (zero length) becomes an empty string. The default case is TEXT.
Value columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(st, i);
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
        return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    }
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    }
    }
}

// A column declared DATETIME/DATE whose values are all ISO texts (or NULL) is sent as datetime.
void typeDateColumn(ResultSet& rs, std::size_t c) {
    // All or nothing: a single non-NULL value that is not a string parseDateTime accepts (a
    // number, or text such as "n/a") leaves the whole column untouched.
    for (const auto& row : rs.rows) {
        const auto* text = std::get_if<std::string>(&row[c]);
        if (!isNull(row[c]) && !(text && parseDateTime(*text))) return;
    }
    // Second pass: every text is converted, and NULLs stay monostate.
    for (auto& row : rs.rows)
        if (const auto* text = std::get_if<std::string>(&row[c])) row[c] = *parseDateTime(*text);
    rs.columns[c].type = SqlType::DateTime;
}

// Strings are bound SQLITE_STATIC, so SQLite reads the Param's own buffer without copying it. The
// DateTime text is a local and is bound SQLITE_TRANSIENT, so SQLite copies it before the local
// goes away.
void bindValue(sqlite3_stmt* st, int i, const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) sqlite3_bind_int64(st, i, *n);
    else if (const auto* d = std::get_if<double>(&v)) sqlite3_bind_double(st, i, *d);
    else if (const auto* s = std::get_if<std::string>(&v))
        sqlite3_bind_text64(st, i, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
    else if (const auto* t = std::get_if<DateTime>(&v)) {
        const std::string text = formatDateTime(*t);
        sqlite3_bind_text64(st, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else sqlite3_bind_null(st, i);
}

// Every placeholder in the statement must match a Param by name, and SQLite's names keep their
// prefix (for example "@id"). A nameless positional "?" is never looked up and fails as an unknown
// variable "?".
void bindParams(sqlite3_stmt* st, std::span<const Param> params) {
    const int count = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(st, i);
        const Param* p = name ? findParam(params, name) : nullptr;
        // unknownVariable always throws, so p is non-null below.
        if (!p) session_detail::unknownVariable(name ? name : "?");
        bindValue(st, i, p->value);
    }
}

// A numeric literal of an EXEC argument list.
Param numberParam(std::string_view text, bool negative) {
    // A literal whose second character is x or X is read as hex after the prefix ("0x1F" gives 31,
    // Int), but "0x" alone is too short. An integer that fits int32 is Int and a larger one is
    // BigInt (3000000000). A literal with '.', 'e' or 'E', or one too large for int64, falls to
    // the double branch as Float.
    Param p;
    const char* b = text.data();
    const char* e = b + text.size();
    std::int64_t n = 0;
    const bool hex = text.size() > 2 && (text[1] == 'x' || text[1] == 'X');
    const bool integral = hex || text.find_first_of(".eE") == std::string_view::npos;
    if (integral && std::from_chars(hex ? b + 2 : b, e, n, hex ? 16 : 10).ec == std::errc{}) {
        // Negation is applied after parsing: "-2147483648" parses as 2147483648, is negated to the
        // int32 minimum, and stays Int.
        n = negative ? -n : n;
        p.value = n;
        p.type = (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
                     ? SqlType::Int
                     : SqlType::BigInt;
    } else {
        double d = 0;
        // The result is unchecked. A failed parse leaves d at 0.
        std::from_chars(b, e, d);
        p.value = negative ? -d : d;
        p.type = SqlType::Float;
    }
    return p;
}

// Runs sql on a connection outside the executor (transaction control), compiled once per connection.
int execSimple(sqlite3* db, std::string_view sql) { return runKept(db, sql); }

// What a procedure handler sees.
class ProcedureContext final : public CallContext {
public:
    // The context forwards to the session. Every emit appends to the caller's item list, so a
    // procedure's output sits in order among the batch's own items. depth is already one more than
    // the caller's.
    ProcedureContext(SessionBase& session, std::vector<OutcomeItem>& items, int depth)
        : session_(session), items_(items), depth_(depth) {}
    sqlite3* db() override { return session_.currentDb(); }
    store::Connection& connection() override { return session_.currentConnection(); }
    store::Connection& connection(const std::string& database) override { return session_.connectionTo(database); }
    SessionInfo& session() override { return session_.info(); }
    Clock& clock() override { return session_.engine().clock(); }
    void emit(ResultSet rs) override { items_.push_back(std::move(rs)); }
    void emitRowCount(std::int64_t n) override { items_.emplace_back(std::in_place_type<RowCount>, RowCount{n}); }
    void emitInfo(InfoMessage m) override { items_.push_back(std::move(m)); }
    void runBatch(std::string_view sql) override {
        // A Sink without a client Outcome: USE is refused with 154 inside it, and an EXEC there
        // does not set a RETURNSTATUS.
        session_.runBatch(sql, {}, SessionBase::Sink{items_, nullptr, depth_});
    }

private:
    SessionBase& session_;
    std::vector<OutcomeItem>& items_;
    int depth_;
};

} // namespace

namespace session_detail {

// A linear search in which the first match wins when names repeat. Comparison goes through
// tsql::sameName (case-insensitive, as the header states).
const Param* findParam(std::span<const Param> params, std::string_view name) {
    for (const auto& p : params)
        if (tsql::sameName(p.name, name)) return &p;
    return nullptr;
}

void unknownVariable(std::string_view name) {
    throw SqlError(137, "Must declare the scalar variable \"" + std::string(name) + "\".", 15);
}

// Only INSERT, UPDATE and DELETE map to a verb that runPlain reports a row count for.
StatementVerb verbOf(StatementKind kind) {
    switch (kind) {
    case StatementKind::Insert: return StatementVerb::Insert;
    case StatementKind::Update: return StatementVerb::Update;
    case StatementKind::Delete: return StatementVerb::Delete;
    default: return StatementVerb::Other;
    }
}

} // namespace session_detail

SqlError noSuchDatabase(const std::string& name) {
    return SqlError(911, "Database '" + name + "' does not exist. Make sure that the name is entered correctly.", 16);
}

SqlError SessionBase::noTransaction(bool commit) {
    if (commit) return SqlError(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", 16);
    return SqlError(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.", 16);
}

// The wrapper is rebuilt only when the current handle differs from the one last wrapped (after a
// USE). Repeated calls within one database return the same wrapper.
store::Connection& SessionImpl::currentConnection() {
    sqlite3* current = currentDb();
    if (!store_ || storeHandle_ != current) { // a session keeps each database's handle to its end
        store_ = store::wrapSqlite(current, info_.database);
        storeHandle_ = current;
    }
    return *store_;
}

// Existence is checked first, so an unknown name gives 911 before any connection is opened.
// Wrappers are kept per handle in others_ and created once.
store::Connection& SessionImpl::connectionTo(const std::string& database) {
    if (!engine_.databaseExists(database)) throw noSuchDatabase(database);
    sqlite3* handle = connection(database);
    auto& wrapped = others_[handle];
    if (!wrapped) wrapped = store::wrapSqlite(handle, database);
    return *wrapped;
}

// ---------------------------------------------------------------- entry points

Outcome SessionBase::execBatch(std::string_view sql) { return execBatch(sql, {}); }

Outcome SessionBase::execBatch(std::string_view sql, std::span<const Param> params) {
    // Cleared at the start of the request, so an interrupt aimed at an earlier request does not
    // stop this one.
    interrupted_ = false;
    Outcome out;
    try {
        // Inside the try, so a refusal from beforeRequest also ends up in out.error.
        beforeRequest();
        runBatch(sql, params, Sink{out.items, &out, 0});
    } catch (const SqlError& e) {
        out.error = e;
    } catch (const std::exception& e) {
        // Any other exception becomes a generic error 50000 carrying its message.
        out.error = SqlError(50000, e.what());
    }
    return out;
}

Outcome SessionBase::callProcedure(std::string_view name, std::vector<Param> params) {
    interrupted_ = false;
    Outcome out;
    try {
        beforeRequest();
        // returnStatus is set only when the procedure returns without throwing.
        out.returnStatus = runProcedure(name, params, Sink{out.items, &out, 0});
    } catch (const SqlError& e) {
        out.error = e;
    } catch (const std::exception& e) {
        out.error = SqlError(50000, e.what());
    }
    return out;
}

// Unlike the batch entry points, these three methods let SqlError escape to the caller instead of
// returning an Outcome.
void SessionBase::beginTransaction() {
    interrupted_ = false;
    beforeRequest();
    // A transaction request follows the rules of the text BEGIN TRANSACTION.
    const StatementGate& gate = engine_.registry().statementGate();
    // The gate sees the literal text "BEGIN TRANSACTION", the same text a client batch would
    // present.
    if (!info_.admin && gate) gate("BEGIN TRANSACTION", info_);
    begin();
}

void SessionBase::commit() {
    interrupted_ = false;
    beforeRequest();
    endTransaction(true);
}

void SessionBase::rollback() {
    interrupted_ = false;
    beforeRequest();
    endTransaction(false);
}

// The flag is set before interruptStore, and the progress and busy handlers read that flag.
void SessionBase::interrupt() {
    interrupted_.store(true);
    interruptStore();
}

// ---------------------------------------------------------------- connections

sqlite3* SessionImpl::connection(const std::string& database) {
    // The key is upper-cased in ASCII, so "bank" and "BANK" share one connection for the rest of
    // the session.
    std::string key = database;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto found = connections_.find(key);
    if (found != connections_.end()) return found->second.get();
    SqliteConnection db = engine_.connect(database);
    // Session setups run once, on the connection's creation, and after Engine::connect's own
    // setups.
    for (const auto& setup : engine_.registry().sessionSetups()) setup(db.get(), info_);
    // Interruption from another thread: the progress handler reads an atomic flag, so the
    // other thread never touches the connection itself.
    sqlite3_progress_handler(db.get(), 1000, &SessionImpl::onProgress, this);
    // Installing a busy handler replaces any busy timeout set on the connection, so onBusy
    // enforces busyTimeout itself.
    sqlite3_busy_handler(db.get(), &SessionImpl::onBusy, this);
    return connections_.emplace(std::move(key), std::move(db)).first->second.get();
}

int SessionImpl::onProgress(void* self) {
    return static_cast<SessionImpl*>(self)->interrupted_.load(std::memory_order_relaxed) ? 1 : 0;
}

// Waits for another session's lock like sqlite3_busy_timeout, but gives up when interrupted.
int SessionImpl::onBusy(void* self, int count) {
    // count is the number of earlier calls for this lock. The time already waited is summed from
    // the schedule (count 3 gives 1+2+5 = 8 ms, then sleeps delays[3] = 10), with 100 ms for each
    // call past the twelfth. With the 10000 ms default, call 108 sleeps the remaining 72 ms and
    // call 109 returns 0, so SQLite reports SQLITE_BUSY.
    const auto* s = static_cast<SessionImpl*>(self);
    if (s->interrupted_.load(std::memory_order_relaxed)) return 0;
    static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int steps = static_cast<int>(std::size(delays));
    std::int64_t waited = 0;
    for (int i = 0; i < std::min(count, steps); ++i) waited += delays[i];
    if (count > steps) waited += static_cast<std::int64_t>(count - steps) * 100;
    const std::int64_t limit = s->engine_.config().busyTimeout.count();
    if (waited >= limit) return 0;
    const std::int64_t delay = std::min<std::int64_t>(count < steps ? delays[count] : 100, limit - waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 1;
}

// Once the flag is set, any failing result code is reported as the interruption error, so a
// statement aborted by the progress handler reads as terminated rather than as a SQLite error.
SqlError SessionImpl::failure(sqlite3* db, int rc, StatementVerb verb) const {
    if (interrupted_.load()) return interruptedError();
    return sqliteError(db, rc, verb);
}

// ---------------------------------------------------------------- transactions

void SessionImpl::begin() {
    // Only the outermost BEGIN touches SQLite, on the database current at that moment, which
    // tranDb_ remembers. Inner BEGINs only count, even after a USE, and COMMIT and ROLLBACK always
    // go to tranDb_.
    if (tranCount_ == 0) {
        sqlite3* db = currentDb();
        const int rc = execSimple(db, "BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) throw failure(db, rc, StatementVerb::Other);
        tranDb_ = db;
    }
    ++tranCount_;
}

// Resync first so the count agrees with SQLite. A COMMIT at count 2 only drops the count to 1 and
// writes nothing, while ROLLBACK at any depth rolls everything back.
void SessionImpl::endTransaction(bool commit) {
    syncTransaction();
    if (tranCount_ == 0) throw noTransaction(commit);
    if (commit && tranCount_ > 1) {
        --tranCount_;
        return;
    }
    const int rc = execSimple(tranDb_, commit ? "COMMIT" : "ROLLBACK");
    if (rc != SQLITE_OK) {
        const SqlError e = failure(tranDb_, rc, StatementVerb::Other);
        // If the failed COMMIT or ROLLBACK left the transaction open, tranCount_ stays as it was.
        // If SQLite ended it, the count is cleared.
        syncTransaction();
        throw e;
    }
    tranCount_ = 0;
    tranDb_ = nullptr;
}

// SQLite ends a transaction by itself on some errors (an interrupted write, a full disk).
void SessionImpl::syncTransaction() {
    // Autocommit on tranDb_ while the count is positive means SQLite already ended the
    // transaction.
    if (tranCount_ > 0 && sqlite3_get_autocommit(tranDb_)) {
        tranCount_ = 0;
        tranDb_ = nullptr;
    }
}

// ---------------------------------------------------------------- batches

void SessionBase::runBatch(std::string_view sql, std::span<const Param> params, Sink sink) {
    // Statements run in order, and one that throws stops the batch. The interrupt flag is checked
    // before each statement.
    const std::vector<Token> tokens = tsql::tokenize(sql);
    const std::vector<tsql::Statement> statements = tsql::split(sql, tokens);
    const StatementGate& gate = engine_.registry().statementGate();
    for (const auto& st : statements) {
        if (interrupted_.load()) throw interruptedError();
        const std::span<const Token> toks(tokens.data() + st.firstToken, st.endToken - st.firstToken);
        if (st.kind == StatementKind::Set) {
            // Session options are SQL Server's defaults here; only NOCOUNT changes an answer.
            if (toks.size() == 3 && tsql::isWord(sql, toks[1], "NOCOUNT"))
                noCount_ = tsql::isWord(sql, toks[2], "ON");
            continue;
        }
        if (!info_.admin && gate) gate(st.text, info_);
        try {
            runStatement(sql, st, toks, params, sink);
        } catch (const SqlError&) {
            // A failed statement may have ended the transaction inside SQLite, so the count is
            // resynced before the error leaves the batch.
            syncTransaction();
            throw;
        }
    }
}

void SessionBase::runStatement(std::string_view sql, const tsql::Statement& st, std::span<const Token> toks,
                               std::span<const Param> params, Sink sink) {
    switch (st.kind) {
    case StatementKind::Use:
        // A USE issued from a procedure or a nested batch is refused.
        if (!sink.client)
            throw SqlError(154, "a USE database statement is not allowed in a procedure, function or trigger.", 15);
        if (toks.size() != 2 || (toks[1].kind != TokenKind::Word && toks[1].kind != TokenKind::Name))
            syntaxErrorNear(sql, toks.size() > 2 ? toks[2] : toks[0]);
        useDatabase(tsql::identifier(sql, toks[1]), sink);
        return;
    case StatementKind::Begin:
        begin();
        return;
    case StatementKind::Commit:
        endTransaction(true);
        return;
    case StatementKind::Rollback:
        // ROLLBACK TO falls through to runPlain, where SQLite handles it as a savepoint rollback.
        if (toks.size() > 1 && tsql::isWord(sql, toks[1], "TO")) break; // ROLLBACK TO savepoint: SQLite's
        endTransaction(false);
        return;
    case StatementKind::Exec:
        runExec(sql, toks, params, sink);
        return;
    default:
        break;
    }
    runPlain(sql, st, toks, params, sink);
}

void SessionBase::useDatabase(const std::string& name, Sink sink) {
    // The database is opened before info_ changes, so a failed switch leaves the session on its
    // old database. runStatement has already ensured sink.client is set.
    openDatabase(name);
    info_.database = name;
    sink.client->newDatabase = name;
    sink.items.push_back(InfoMessage{5701, 1, 0, "Changed database context to '" + name + "'."});
}

void SessionImpl::openDatabase(const std::string& name) {
    if (!engine_.databaseExists(name)) throw noSuchDatabase(name);
    connection(name);
}

void SessionImpl::runPlain(std::string_view sql, const tsql::Statement& st, std::span<const Token> toks,
                            std::span<const Param> params, Sink sink) {
    // toSqlite may produce several SQLite statements. Each is prepared from the previous tail and
    // bound to the same params.
    sqlite3* db = currentDb();
    const std::string text = tsql::toSqlite(sql, toks, st.kind);
    const StatementVerb verb = verbOf(st.kind);
    const char* p = text.c_str();
    const char* const end = p + text.size();
    while (p < end) {
        const char* tail = nullptr;
        CachedStatement stmt;
        const int prc = stmt.prepare(db, std::string_view(p, static_cast<std::size_t>(end - p)), &tail);
        if (prc != SQLITE_OK) throw failure(db, prc, verb);
        // An empty statement means only blanks or comments remained.
        if (!stmt) break; // only blanks were left
        p = tail;
        bindParams(stmt.get(), params);

        // The columns are read after the first step: a kept statement whose tables changed is
        // compiled again by that step, and a `*` may then stand for other columns.
        int rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw failure(db, rc, verb);
        const int columns = sqlite3_column_count(stmt.get());
        if (columns == 0) {
            while (rc == SQLITE_ROW) rc = sqlite3_step(stmt.get());
            if (rc != SQLITE_DONE) throw failure(db, rc, verb);
            // Each rewritten INSERT, UPDATE or DELETE adds its own count from sqlite3_changes64,
            // unless NOCOUNT is on.
            if (verb != StatementVerb::Other && !noCount_)
                sink.items.emplace_back(std::in_place_type<RowCount>, RowCount{sqlite3_changes64(db)});
            continue;
        }
        ResultSet rs;
        rs.columns.reserve(static_cast<std::size_t>(columns));
        std::vector<std::size_t> dateColumns;
        for (int c = 0; c < columns; ++c) {
            // Columns are named as SQLite reports them. Only date-declared columns may get a type
            // later, and the rest stay Auto.
            rs.columns.push_back(Column{sqlite3_column_name(stmt.get(), c), SqlType::Auto});
            if (isDateType(sqlite3_column_decltype(stmt.get(), c))) dateColumns.push_back(static_cast<std::size_t>(c));
        }
        for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt.get())) {
            auto& row = rs.rows.emplace_back();
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) row.push_back(columnValue(stmt.get(), c));
        }
        if (rc != SQLITE_DONE) throw failure(db, rc, verb);
        for (std::size_t c : dateColumns) typeDateColumn(rs, c);
        sink.items.push_back(std::move(rs));
    }
}

// EXEC[UTE] [db.][dbo.]name [[@name =] value [OUTPUT] [, ...]]; values are literals, NULL or
// the batch's own @parameters.
void SessionBase::runExec(std::string_view sql, std::span<const Token> toks, std::span<const Param> params,
                          Sink sink) {
    // toks[0] is the EXEC word. The name runs from toks[1] through every dotted part, so
    // "db..proc" and "[db].dbo.[p]" both come out as raw text that runProcedure parses again.
    auto namePart = [&](std::size_t k) {
        return k < toks.size() && (toks[k].kind == TokenKind::Word || toks[k].kind == TokenKind::Name);
    };
    if (!namePart(1)) syntaxErrorNear(sql, toks[toks.size() > 1 ? 1 : 0]);
    std::size_t i = 2;
    while (i < toks.size() && tsql::isSymbol(sql, toks[i], ".")) { // db.owner.name, db..name
        ++i;
        if (namePart(i)) ++i;
    }
    const std::string_view name = sql.substr(toks[1].begin, toks[i - 1].end - toks[1].begin);

    std::vector<Param> args;
    while (i < toks.size()) {
        Param p;
        // A named argument: "@x = value". Otherwise the argument is positional.
        if (toks[i].kind == TokenKind::Variable && i + 1 < toks.size() && tsql::isSymbol(sql, toks[i + 1], "=")) {
            p.name = tsql::tokenText(sql, toks[i]);
            i += 2;
        }
        if (i >= toks.size()) syntaxErrorNear(sql, toks.back());
        const Token& v = toks[i];
        const bool sign = tsql::isSymbol(sql, v, "-") || tsql::isSymbol(sql, v, "+");
        // A leading sign is folded into the number ("- 5" becomes -5). A sign before anything else
        // falls to the syntax error below.
        if (sign && i + 1 < toks.size() && toks[i + 1].kind == TokenKind::Number) {
            std::string keep = std::move(p.name);
            p = numberParam(tsql::tokenText(sql, toks[i + 1]), tsql::isSymbol(sql, v, "-"));
            p.name = std::move(keep);
            ++i;
        } else if (v.kind == TokenKind::Number) {
            std::string keep = std::move(p.name);
            p = numberParam(tsql::tokenText(sql, v), false);
            p.name = std::move(keep);
        } else if (v.kind == TokenKind::String) {
            p.value = tsql::stringValue(sql, v);
            p.type = SqlType::NVarChar;
        } else if (tsql::isWord(sql, v, "NULL")) {
            p.value = std::monostate{};
        } else if (v.kind == TokenKind::Variable) {
            // Copies the value and type of the batch's own parameter. The output flag comes only
            // from the OUTPUT or OUT keyword.
            const Param* bound = findParam(params, tsql::tokenText(sql, v));
            if (!bound) session_detail::unknownVariable(tsql::tokenText(sql, v));
            p.value = bound->value;
            p.type = bound->type;
        } else {
            syntaxErrorNear(sql, v);
        }
        ++i;
        if (i < toks.size() && (tsql::isWord(sql, toks[i], "OUTPUT") || tsql::isWord(sql, toks[i], "OUT"))) {
            p.output = true;
            ++i;
        }
        args.push_back(std::move(p));
        if (i < toks.size()) {
            // Arguments must be comma-separated, and a trailing comma is a syntax error.
            if (!tsql::isSymbol(sql, toks[i], ",")) syntaxErrorNear(sql, toks[i]);
            ++i;
            if (i == toks.size()) syntaxErrorNear(sql, toks[i - 1]);
        }
    }
    const int status = runProcedure(name, args, sink);
    // Only the client's own EXEC sets RETURNSTATUS. Statuses of nested EXECs are dropped.
    if (sink.client) sink.client->returnStatus = status;
}

// ---------------------------------------------------------------- procedures

int SessionBase::runProcedure(std::string_view name, std::span<const Param> params, Sink sink) {
    if (sink.depth >= kMaxNesting)
        throw SqlError(217, "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).",
                       16);
    // [database.][owner.]name, parts bracketed or not
    std::vector<std::string> parts(1);
    try {
        const std::vector<Token> tokens = tsql::tokenize(name);
        for (const auto& t : tokens) {
            if (tsql::isSymbol(name, t, ".")) parts.emplace_back();
            else if ((t.kind == TokenKind::Word || t.kind == TokenKind::Name) && parts.back().empty())
                parts.back() = tsql::identifier(name, t);
            else parts.clear();
            if (parts.empty()) break;
        }
    } catch (const SqlError&) {
        parts.clear();
    }
    const Procedure* proc = nullptr;
    if (!parts.empty() && parts.size() <= 3 && !parts.back().empty()) {
        // The database part is read only from a three-part name. "dbo.proc" and "x.proc" both look
        // the procedure up in the current database.
        const std::string& database = parts.size() == 3 && !parts[0].empty() ? parts[0] : info_.database;
        proc = engine_.registry().findProcedure(parts.back(), database);
    }
    if (!proc) throw SqlError(2812, "Could not find stored procedure '" + std::string(name) + "'.", 16);

    ProcedureContext ctx(*this, sink.items, sink.depth + 1);
    int status = 0;
    std::optional<SqlError> error;
    // procedureStarting and procedureFinished bracket every handler call, whether it succeeds or
    // fails.
    procedureStarting(sink.depth);
    try {
        status = (*proc)(ctx, params);
    } catch (const SqlError& e) {
        error = e;
    } catch (const std::exception& e) {
        error = SqlError(50000, e.what());
    } catch (...) {
        // Even a non-standard exception becomes error 50000, so procedureFinished always runs.
        error = SqlError(50000, "The procedure " + parts.back() + " failed.");
    }
    procedureFinished(error, sink.depth);
    if (error) throw *error;
    return status;
}

void SessionImpl::procedureFinished(std::optional<SqlError>& error, int depth) {
    syncTransaction();
    // A transaction the procedure opened and left open would hold the write lock for ever.
    if (depth == 0 && tranCount_ == 0) {
        for (auto& [database, db] : connections_) {
            if (sqlite3_get_autocommit(db.get())) continue;
            execSimple(db.get(), "ROLLBACK");
            // 266 is reported only when the procedure itself did not fail. Its own error takes
            // precedence.
            if (!error)
                error = SqlError(266, "Transaction count after EXECUTE indicates a mismatching number of BEGIN and "
                                      "COMMIT statements.",
                                 16);
        }
    }
}

// ---------------------------------------------------------------- write transactions

WriteTransaction::WriteTransaction(sqlite3* db) : db_(db), savepoint_(sqlite3_get_autocommit(db) == 0) {
    // A savepoint when the connection is already inside a transaction. Nested WriteTransactions
    // reuse the name, and SQLite's ROLLBACK TO and RELEASE act on the most recent savepoint of
    // that name.
    const int rc = execSimple(db_, savepoint_ ? "SAVEPOINT banca_write" : "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) throw sqliteError(db_, rc);
}

WriteTransaction::~WriteTransaction() {
    // ROLLBACK TO keeps the savepoint on the stack, so RELEASE pops it and the outer transaction
    // goes on. Otherwise ROLLBACK runs only if SQLite has not already ended the transaction.
    // Errors are ignored here.
    if (!open_) return;
    if (savepoint_) {
        execSimple(db_, "ROLLBACK TO banca_write");
        execSimple(db_, "RELEASE banca_write");
    }
    else if (!sqlite3_get_autocommit(db_)) execSimple(db_, "ROLLBACK");
}

void WriteTransaction::commit() {
    // open_ is cleared only after success, so a failed commit is still rolled back by the
    // destructor.
    const int rc = execSimple(db_, savepoint_ ? "RELEASE banca_write" : "COMMIT");
    if (rc != SQLITE_OK) throw sqliteError(db_, rc);
    open_ = false;
}

} // namespace banca
