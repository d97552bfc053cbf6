/*
 * Wraps the ODBC C API with its wide-character calls, turning each failing return into a DbError
 * that carries every diagnostic record of the handle that failed. Environment owns an environment
 * handle set to ODBC 3, and Connection owns a connection handle allocated from it. execute
 * allocates one statement per call and binds parameters into BoundParam storage that lives until
 * the statement is done. It then runs the statement and walks every result with Reader, which
 * fetches each column by a kind chosen from its SQL type. Transactions turn autocommit off and
 * back on around one unit.
 */
#include "connection/odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>

namespace zentavo::odbc {

// Strings are passed by reinterpreting QString's UTF-16 storage, which works only when SQLWCHAR is
// 16 bits wide.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use 16-bit wide characters");

namespace {

// The pointer is into s's own buffer, so s must outlive the call that uses it.
const SQLWCHAR* wide(const QString& s) { return reinterpret_cast<const SQLWCHAR*>(s.utf16()); }

QString fromWide(const SQLWCHAR* s, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(s), length);
}

// ODBC passes integer attributes in the pointer argument itself, so the value is cast to a pointer
// rather than pointed to.
SQLPOINTER integerAttribute(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(value)); }

// SQL_SUCCESS_WITH_INFO counts as success; its informational diagnostics are not collected.
bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

std::vector<Diagnostic> diagnosticsOf(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<Diagnostic> out;
    // Records are numbered from 1; the loop stops at the first record the call does not return, so
    // the list may be empty.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024] = {};
        SQLSMALLINT textLength = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text,
                                            SQLSMALLINT(std::size(text)), &textLength);
        if (!succeeded(rc))
            break;
        // SQLSTATE is five characters; a truncated message reports its full length, so the count
        // is capped at 1023 to stay inside the buffer, which keeps one place for the terminating
        // 0.
        out.push_back({fromWide(state, 5), int(native),
                       fromWide(text, std::min<qsizetype>(textLength, qsizetype(std::size(text)) - 1))});
    }
    return out;
}

// Collects the diagnostics before throwing, while the handle still holds them.
[[noreturn]] void fail(const QString& context, SQLSMALLINT handleType, SQLHANDLE handle) {
    throw DbError(context, diagnosticsOf(handleType, handle));
}

void check(SQLRETURN rc, const char* context, SQLSMALLINT handleType, SQLHANDLE handle) {
    if (!succeeded(rc))
        fail(QString::fromLatin1(context), handleType, handle);
}

QString describe(const Diagnostic& d) {
    return QStringLiteral("[%1] %2 (native %3)").arg(d.sqlState, d.message).arg(d.nativeCode);
}

// Frees the statement on every way out of execute, including throws after allocation; copying is
// deleted because a copy would free the handle twice.
struct StatementHandle {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    explicit StatementHandle(SQLHDBC dbc) {
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle), "allocating a statement", SQL_HANDLE_DBC, dbc);
    }
    ~StatementHandle() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
};

// What a column is fetched as.
enum class Fetch { Integer, Number, DateTime, Text };

// Integer types up to BIGINT are fetched as 64-bit integers, inexact and decimal types as double,
// dates and timestamps as a timestamp struct; every other type, character or unknown, is read as
// text.
Fetch fetchFor(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return Fetch::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return Fetch::Number;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_DATETIME:
        return Fetch::DateTime;
    default:
        return Fetch::Text;
    }
}

class Reader {
public:
    explicit Reader(SQLHSTMT stmt) : stmt_(stmt) {}

    ResultTable table(SQLSMALLINT columnCount) {
        ResultTable t;
        std::vector<Fetch> kinds;
        // Names and types are read for all columns before the first row is fetched; names longer
        // than 255 characters are cut.
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columnCount); ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            check(SQLDescribeColW(stmt_, c, name, SQLSMALLINT(std::size(name)), &nameLength, &type, &size,
                                  &digits, &nullable),
                  "describing a result column", SQL_HANDLE_STMT, stmt_);
            t.columns << fromWide(name, std::min<qsizetype>(nameLength, qsizetype(std::size(name)) - 1));
            kinds.push_back(fetchFor(type));
        }
        // SQL_NO_DATA ends the set; rows returned with SQL_SUCCESS_WITH_INFO are kept.
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt_);
            if (rc == SQL_NO_DATA)
                break;
            check(rc, "reading a row", SQL_HANDLE_STMT, stmt_);
            std::vector<DbValue> row;
            row.reserve(kinds.size());
            // Columns are read in ascending order, the order SQLGetData accepts from every driver.
            for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columnCount); ++c)
                row.push_back(value(c, kinds[c - 1]));
            t.rows.push_back(std::move(row));
        }
        return t;
    }

private:
    DbValue value(SQLUSMALLINT column, Fetch kind) {
        SQLLEN indicator = 0;
        switch (kind) {
        case Fetch::Integer: {
            SQLBIGINT v = 0;
            get(column, SQL_C_SBIGINT, &v, sizeof v, &indicator);
            // A NULL field gives an empty DbValue, whatever the fetch kind.
            return indicator == SQL_NULL_DATA ? DbValue() : DbValue(qint64(v));
        }
        case Fetch::Number: {
            double v = 0;
            get(column, SQL_C_DOUBLE, &v, sizeof v, &indicator);
            return indicator == SQL_NULL_DATA ? DbValue() : DbValue(v);
        }
        case Fetch::DateTime: {
            SQL_TIMESTAMP_STRUCT ts{};
            get(column, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator);
            if (indicator == SQL_NULL_DATA)
                return {};
            // fraction counts nanoseconds; dividing by 1 000 000 keeps milliseconds, e.g.
            // 123456789 gives 123 ms.
            return DbValue(QDateTime(QDate(ts.year, ts.month, ts.day),
                                     QTime(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000))));
        }
        case Fetch::Text:
            return text(column);
        }
        return {};
    }

    // Long texts come in pieces: each call fills the buffer (ending it with a 0) until the last.
    DbValue text(SQLUSMALLINT column) {
        QString out;
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(stmt_, column, SQL_C_WCHAR, buffer_, sizeof buffer_, &indicator);
            if (rc == SQL_NO_DATA)
                break;
            check(rc, "reading a text field", SQL_HANDLE_STMT, stmt_);
            if (indicator == SQL_NULL_DATA)
                return {};
            // One element is kept for the 0 that ends each piece, so a piece brings at most 2047
            // characters.
            const qsizetype capacity = qsizetype(std::size(buffer_)) - 1;
            // E.g. a 5000-character text: left 5000 exceeds 2047, so 2047 are taken; then left
            // 2953, take 2047; then left 906, whole, done. When the length is unknown no piece
            // counts as whole, so the loop ends on SQL_NO_DATA.
            const qsizetype left = indicator / qsizetype(sizeof(SQLWCHAR)); // what remained before this piece
            const bool whole = indicator != SQL_NO_TOTAL && left <= capacity;
            const qsizetype chars = whole ? left : capacity;
            out += fromWide(buffer_, chars);
            if (whole)
                break;
        }
        return DbValue(out);
    }

    void get(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN size, SQLLEN* indicator) {
        check(SQLGetData(stmt_, column, cType, target, size, indicator), "reading a field", SQL_HANDLE_STMT, stmt_);
    }

    SQLHSTMT stmt_;
    // Shared by every text column of this reader; text() copies each piece out before the next
    // call overwrites it.
    SQLWCHAR buffer_[2048] = {};
};

// The bound values must stay where they are until the statement has run.
struct BoundParam {
    SQLSMALLINT smallInt = 0;
    SQLINTEGER integer = 0;
    double number = 0;
    QString text;
    // For text it holds the byte length; for the fixed-size types it stays 0.
    SQLLEN indicator = 0;
};

void bind(SQLHSTMT stmt, const std::vector<Param>& params, std::vector<BoundParam>& bound) {
    // Sized once before any binding so no element moves after its address is handed to the driver;
    // a later resize would leave the driver pointing at freed storage.
    bound.resize(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Param& p = params[i];
        BoundParam& b = bound[i];
        // ODBC parameter positions start at 1.
        const auto position = SQLUSMALLINT(i + 1);
        SQLRETURN rc = SQL_SUCCESS;
        switch (p.type()) {
        case Param::Type::SmallInt:
            b.smallInt = SQLSMALLINT(p.intValue());
            rc = SQLBindParameter(stmt, position, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &b.smallInt, 0,
                                  &b.indicator);
            break;
        case Param::Type::Int:
            b.integer = p.intValue();
            rc = SQLBindParameter(stmt, position, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b.integer, 0,
                                  &b.indicator);
            break;
        case Param::Type::Double:
            b.number = p.doubleValue();
            rc = SQLBindParameter(stmt, position, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.number, 0,
                                  &b.indicator);
            break;
        case Param::Type::Text: {
            b.text = p.textValue();
            const qsizetype length = b.text.size();
            // The length is in bytes, not characters: 10 characters give 20.
            b.indicator = SQLLEN(length * qsizetype(sizeof(SQLWCHAR)));
            // nvarchar holds up to 4000 characters; longer texts go as nvarchar(max).
            const SQLSMALLINT sqlType = length > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            // Column size must be at least 1, so an empty text binds with size 1 and indicator 0.
            rc = SQLBindParameter(stmt, position, SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType,
                                  SQLULEN(std::max<qsizetype>(length, 1)), 0,
                                  const_cast<SQLWCHAR*>(wide(b.text)), b.indicator, &b.indicator);
            break;
        }
        }
        // Checked after each binding, so a failure names the statement handle while earlier
        // bindings stay in place.
        check(rc, "binding a parameter", SQL_HANDLE_STMT, stmt);
    }
}

} // namespace

// what() is the context followed by one line per diagnostic. first_ is declared before
// diagnostics_, so it is copied before the move empties the vector; with no diagnostics it is a
// default Diagnostic.
DbError::DbError(QString context, std::vector<Diagnostic> diagnostics)
    : std::runtime_error([&] {
          QString text = context;
          for (const Diagnostic& d : diagnostics)
              text += QStringLiteral("\n") + describe(d);
          return text.toStdString();
      }()),
      first_(diagnostics.empty() ? Diagnostic{} : diagnostics.front()),
      diagnostics_(std::move(diagnostics)) {}

Environment::Environment() {
    SQLHENV env = SQL_NULL_HENV;
    // No handle exists to ask for diagnostics, so the error carries none.
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw DbError(QStringLiteral("the ODBC driver manager cannot start"), {});
    env_ = env;
    // ODBC 3 behaviour has to be chosen before any connection is allocated from this environment.
    check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, integerAttribute(SQL_OV_ODBC3), 0), "choosing ODBC 3",
          SQL_HANDLE_ENV, env);
}

Environment::~Environment() { SQLFreeHandle(SQL_HANDLE_ENV, env_); }

Connection::Connection(const Environment& env) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    check(SQLAllocHandle(SQL_HANDLE_DBC, env.handle(), &dbc), "allocating a connection", SQL_HANDLE_ENV,
          env.handle());
    dbc_ = dbc;
}

// Disconnects first because a connected handle cannot be freed.
Connection::~Connection() {
    disconnect();
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

void Connection::connect(const QString& connectionString, const QString& maskedConnectionString,
                         const QStringList& secrets, std::chrono::seconds loginTimeout) {
    // A second connect drops the current link first; the login timeout must be set before
    // SQLDriverConnectW.
    disconnect();
    check(SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, integerAttribute(SQLULEN(loginTimeout.count())), 0),
          "setting the connection timeout", SQL_HANDLE_DBC, dbc_);
    SQLWCHAR out[1024] = {};
    SQLSMALLINT outLength = 0;
    // With SQL_DRIVER_NOPROMPT the driver opens no dialog and fails on missing details; the
    // completed string written to out is not used.
    const SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, const_cast<SQLWCHAR*>(wide(connectionString)), SQL_NTS,
                                           out, SQLSMALLINT(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
    if (!succeeded(rc)) {
        std::vector<Diagnostic> diagnostics = diagnosticsOf(SQL_HANDLE_DBC, dbc_);
        // Each non-empty secret is replaced by *** in every message, so a message quoting the
        // password shows *** instead.
        for (Diagnostic& d : diagnostics)
            for (const QString& secret : secrets)
                if (!secret.isEmpty())
                    d.message.replace(secret, QStringLiteral("***"));
        throw DbError(QStringLiteral("cannot connect with %1").arg(maskedConnectionString), std::move(diagnostics));
    }
    // Set only after success, so a failed connect leaves the connection closed.
    open_ = true;
}

void Connection::disconnect() {
    if (open_)
        SQLDisconnect(dbc_);
    open_ = false;
}

// A closed connection, or a driver that cannot answer the query, counts as dead.
bool Connection::isDead() const {
    if (!open_)
        return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!succeeded(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return true;
    return dead == SQL_CD_TRUE;
}

void Connection::beginTransaction() {
    if (!open_)
        throw DbError(QStringLiteral("no open connection"), {{QStringLiteral("08003"), 0,
                                                               QStringLiteral("Connection not open")}});
    // Turning autocommit off is what starts the transaction; ODBC has no separate begin call.
    check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, integerAttribute(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER),
          "starting a transaction", SQL_HANDLE_DBC, dbc_);
}

void Connection::endTransaction(bool commit) {
    if (!open_)
        throw DbError(QStringLiteral("no open connection"), {{QStringLiteral("08003"), 0,
                                                               QStringLiteral("Connection not open")}});
    const SQLRETURN ended = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
    // Autocommit comes back on whatever the end gave, so the next call is not caught in a
    // transaction nobody ends; the failure of the end is the one reported.
    std::vector<Diagnostic> endDiagnostics;
    if (!succeeded(ended))
        endDiagnostics = diagnosticsOf(SQL_HANDLE_DBC, dbc_);
    const SQLRETURN restored =
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, integerAttribute(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    if (!succeeded(ended))
        throw DbError(QString::fromLatin1(commit ? "committing a transaction" : "rolling a transaction back"),
                      std::move(endDiagnostics));
    // Reached only when the end succeeded; a failure to restore autocommit is then reported.
    check(restored, "ending a transaction", SQL_HANDLE_DBC, dbc_);
}

Results Connection::execute(const QString& sql, const std::vector<Param>& params, std::chrono::seconds timeout) {
    if (!open_)
        throw DbError(QStringLiteral("no open connection"), {{QStringLiteral("08003"), 0,
                                                               QStringLiteral("Connection not open")}});
    // One statement handle per call, freed when it goes out of scope.
    StatementHandle stmt(dbc_);
    // A timeout of 0 means no limit.
    check(SQLSetStmtAttr(stmt.handle, SQL_ATTR_QUERY_TIMEOUT, integerAttribute(SQLULEN(timeout.count())), 0),
          "setting the command timeout", SQL_HANDLE_STMT, stmt.handle);
    // bound has to live through SQLExecDirectW and all fetching, since the driver reads the
    // parameters through its pointers.
    std::vector<BoundParam> bound;
    bind(stmt.handle, params, bound);

    SQLRETURN rc = SQLExecDirectW(stmt.handle, const_cast<SQLWCHAR*>(wide(sql)), SQL_NTS);
    // SQL_NO_DATA is a normal outcome, e.g. an UPDATE or DELETE touching no rows.
    if (rc != SQL_NO_DATA)
        check(rc, "running a statement", SQL_HANDLE_STMT, stmt.handle);

    Results results;
    Reader reader(stmt.handle);
    // Walks the batch's results in order: each with columns becomes a table, each without adds its
    // row count; a count of -1 (unknown) or 0 adds nothing.
    for (;;) {
        SQLSMALLINT columns = 0;
        check(SQLNumResultCols(stmt.handle, &columns), "reading a result", SQL_HANDLE_STMT, stmt.handle);
        if (columns > 0) {
            results.tables.push_back(reader.table(columns));
        } else {
            SQLLEN count = 0;
            if (succeeded(SQLRowCount(stmt.handle, &count)) && count > 0)
                results.affectedRows += count;
        }
        // SQLMoreResults discards what is left of the current result and moves to the next;
        // SQL_NO_DATA means there are no more.
        rc = SQLMoreResults(stmt.handle);
        if (rc == SQL_NO_DATA)
            break;
        check(rc, "moving to the next result", SQL_HANDLE_STMT, stmt.handle);
    }
    return results;
}

} // namespace zentavo::odbc
