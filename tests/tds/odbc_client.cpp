/*
 * Drives an ODBC connection for tests, with every failing call turned into an OdbcError that
 * carries the SQLSTATE of each diagnostic record. The connection owns the environment and
 * connection handles. `execute` and `prepareAndRun` each allocate a statement handle that is freed
 * on scope exit, and they bind parameters into buffers that outlive execution. `collect` then
 * walks every result of the statement through SQLMoreResults. It reads each value as wide text and
 * converts it to UTF-8.
 */
#include "odbc_client.h"

#include "banca/tds/wire.h"

#include <memory>

namespace testing_tds {

namespace {

// Reads diagnostic records from 1 upward until SQLGetDiagRecA stops returning SQL_SUCCESS. Each
// record is appended as " [state/native] text". With no records, the error's sqlState is empty.
[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE h, const std::string& what) {
    std::string message = what;
    std::vector<std::string> states;
    // Six bytes: a five-character SQLSTATE plus its terminator.
    SQLCHAR state[6];
    SQLINTEGER native;
    SQLCHAR text[1024];
    SQLSMALLINT len;
    for (SQLSMALLINT i = 1; SQLGetDiagRecA(type, h, i, state, &native, text, sizeof text, &len) == SQL_SUCCESS; ++i) {
        states.emplace_back(reinterpret_cast<char*>(state));
        message += " [" + states.back() + "/" + std::to_string(native) + "] " + reinterpret_cast<char*>(text);
    }
    throw OdbcError(message, states.empty() ? "" : states.front(), states);
}

// SQL_NO_DATA passes, so callers detect end of data themselves; `collect`, for example, loops
// until it.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const std::string& what) {
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
        fail(type, h, what);
}

// Frees the statement handle on every exit path, including when `check` throws mid-way.
struct Statement {
    SQLHSTMT h = SQL_NULL_HSTMT;
    ~Statement() {
        if (h)
            SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

// Parameter buffers live until the statement has run.
struct Bound {
    std::vector<std::u16string> texts;
    std::vector<std::variant<std::int16_t, std::int32_t, double>> numbers;
    std::vector<SQLLEN> indicators;
};

// Binds params as 1-based input parameters. Every vector in `b` is reserved or sized to
// params.size() first, so later push_back calls never reallocate and the pointers given to
// SQLBindParameter stay valid until `b` is destroyed.
void bind(SQLHSTMT st, const std::vector<OdbcParam>& params, Bound& b) {
    b.texts.reserve(params.size());
    b.numbers.reserve(params.size());
    b.indicators.assign(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& p = params[i];
        auto n = static_cast<SQLUSMALLINT>(i + 1);
        SQLLEN* ind = &b.indicators[i];
        SQLRETURN rc;
        if (auto s = std::get_if<std::string>(&p.value)) {
            // Column size is the length in UTF-16 units, raised to 1 so an empty string still
            // binds with a nonzero size. The indicator is the byte length; for "héllo", 5 units
            // give column size 5 and indicator 10.
            b.texts.push_back(banca::tds::utf16FromUtf8(*s));
            auto& t = b.texts.back();
            *ind = static_cast<SQLLEN>(t.size() * 2);
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_WCHAR, p.sqlType, std::max<SQLULEN>(t.size(), 1), 0,
                                  t.data(), *ind, ind);
        } else if (std::holds_alternative<std::monostate>(p.value)) {
            *ind = SQL_NULL_DATA;
            // A NULL still needs a buffer: a dummy int32 is bound while the indicator says
            // SQL_NULL_DATA, and the requested sqlType is kept.
            b.numbers.emplace_back(std::int32_t{0});
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SLONG, p.sqlType, 10, 0, &b.numbers.back(), 0, ind);
        } else if (auto v16 = std::get_if<std::int16_t>(&p.value)) {
            b.numbers.emplace_back(*v16);
            // The pointer targets the active member inside the stored variant, not the local
            // value, so it lives as long as `b`.
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SSHORT, p.sqlType, 5, 0,
                                  &std::get<std::int16_t>(b.numbers.back()), 0, ind);
        } else if (auto v32 = std::get_if<std::int32_t>(&p.value)) {
            b.numbers.emplace_back(*v32);
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SLONG, p.sqlType, 10, 0,
                                  &std::get<std::int32_t>(b.numbers.back()), 0, ind);
        } else {
            b.numbers.emplace_back(std::get<double>(p.value));
            // Column sizes 5, 10 and 15 passed for short, long and double are digit precisions;
            // the decimal digits argument is 0 for all three.
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, p.sqlType, 15, 0,
                                  &std::get<double>(b.numbers.back()), 0, ind);
        }
        check(rc, SQL_HANDLE_STMT, st, "SQLBindParameter");
    }
}

} // namespace

std::string odbcConnectionString(int port, const std::string& database, const std::string& user,
                                 const std::string& password) {
    return "Driver=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(port) +
           ";TDS_Version=7.4;ClientCharset=UTF-8;Database=" + database + ";UID=" + user + ";PWD=" + password + ";";
}

OdbcConnection::OdbcConnection(const std::string& connectionString) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    // Login fails after 5 seconds instead of waiting indefinitely for a server that does not
    // answer.
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    // Copied because SQLDriverConnectA takes a non-const SQLCHAR pointer.
    std::string cs = connectionString;
    SQLRETURN rc = SQLDriverConnectA(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0,
                                     nullptr, SQL_DRIVER_NOPROMPT);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        // The destructor does not run when a constructor throws, so both handles are freed here
        // before the OdbcError is rethrown.
        try {
            fail(SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
            SQLFreeHandle(SQL_HANDLE_ENV, env_);
            throw;
        }
    }
}

OdbcConnection::~OdbcConnection() {
    // Disconnects before freeing the connection handle, then frees the environment last, since the
    // connection belongs to it.
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// Turns every result of an executed statement into an OdbcResult. The check at the top of the loop
// covers both the initial execute code and each SQLMoreResults code. An execute that returns
// SQL_NO_DATA yields an empty vector. Results without columns are still recorded, carrying only
// their row count.
std::vector<OdbcResult> OdbcConnection::collect(SQLHSTMT st, SQLRETURN rc) {
    std::vector<OdbcResult> results;
    while (rc != SQL_NO_DATA) {
        check(rc, SQL_HANDLE_STMT, st, "execute");
        OdbcResult r;
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st, &columns);
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            SQLCHAR name[256];
            SQLSMALLINT nameLen, type, digits, nullable;
            SQLULEN size;
            SQLDescribeColA(st, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLen, &type, &size, &digits,
                            &nullable);
            r.names.emplace_back(reinterpret_cast<char*>(name));
            r.types.push_back(type);
        }
        if (columns > 0) {
            while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
                check(rc, SQL_HANDLE_STMT, st, "SQLFetch");
                std::vector<std::optional<std::string>> row;
                for (SQLSMALLINT c = 1; c <= columns; ++c) {
                    std::u16string text;
                    char16_t buf[2048];
                    SQLLEN ind = 0;
                    bool null = false;
                    while (true) {
                        // Reads the value in chunks of 2048 units (4096 bytes). A truncated chunk
                        // holds 2047 units plus a terminator. For a 5000-unit value, ind goes
                        // 10000, 5906, 1812, so the chunks add 2047, 2047 and 906 units. The final
                        // SQL_SUCCESS ends the loop.
                        rc = SQLGetData(st, static_cast<SQLUSMALLINT>(c), SQL_C_WCHAR, buf, sizeof buf, &ind);
                        if (rc == SQL_NO_DATA)
                            break;
                        check(rc, SQL_HANDLE_STMT, st, "SQLGetData");
                        if (ind == SQL_NULL_DATA) {
                            null = true;
                            break;
                        }
                        std::size_t got = ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf)
                                              ? sizeof buf / 2 - 1
                                              : static_cast<std::size_t>(ind) / 2;
                        text.append(buf, got);
                        if (rc == SQL_SUCCESS)
                            break;
                    }
                    row.push_back(null ? std::nullopt : std::optional(banca::tds::utf8FromUtf16(text)));
                }
                r.rows.push_back(std::move(row));
            }
        }
        // Read after fetching, so the count belongs to this result before SQLMoreResults advances
        // past it.
        SQLRowCount(st, &r.rowCount);
        results.push_back(std::move(r));
        rc = SQLMoreResults(st);
    }
    return results;
}

std::vector<OdbcResult> OdbcConnection::execute(const std::string& sql, const std::vector<OdbcParam>& params,
                                                int timeoutSeconds) {
    Statement st;
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st.h), SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    // Zero leaves the driver's default query timeout in place.
    if (timeoutSeconds)
        SQLSetStmtAttr(st.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)),
                       0);
    Bound b;
    bind(st.h, params, b);
    auto text = banca::tds::utf16FromUtf8(sql);
    // The length is given in UTF-16 units. `b` must stay alive through `collect`, since the driver
    // reads bound buffers during execution.
    SQLRETURN rc = SQLExecDirectW(st.h, reinterpret_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    return collect(st.h, rc);
}

// Prepares once and executes once per parameter list, returning one result list per run. An empty
// `runs` prepares the statement but never executes it.
std::vector<std::vector<OdbcResult>> OdbcConnection::prepareAndRun(const std::string& sql,
                                                                   const std::vector<std::vector<OdbcParam>>& runs) {
    Statement st;
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st.h), SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    auto text = banca::tds::utf16FromUtf8(sql);
    check(SQLPrepareW(st.h, reinterpret_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
          SQL_HANDLE_STMT, st.h, "SQLPrepare");
    std::vector<std::vector<OdbcResult>> all;
    for (const auto& params : runs) {
        Bound b;
        // Drops the previous run's bindings, which point into a Bound that has already been
        // destroyed, before binding the new values.
        SQLFreeStmt(st.h, SQL_RESET_PARAMS);
        bind(st.h, params, b);
        all.push_back(collect(st.h, SQLExecute(st.h)));
        // Closes the cursor so the next SQLExecute on the same prepared statement is allowed.
        SQLFreeStmt(st.h, SQL_CLOSE);
    }
    return all;
}

void OdbcConnection::setAutocommit(bool on) {
    check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0),
          SQL_HANDLE_DBC, dbc_, "autocommit");
}

void OdbcConnection::endTransaction(bool commit) {
    check(SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_, "SQLEndTran");
}

std::string OdbcConnection::currentDatabase() {
    // Zero-initialised so the returned string is terminated even if the driver writes nothing.
    SQLCHAR name[256] = {};
    SQLINTEGER len = 0;
    check(SQLGetConnectAttrA(dbc_, SQL_ATTR_CURRENT_CATALOG, name, sizeof name, &len), SQL_HANDLE_DBC, dbc_,
          "current catalog");
    return reinterpret_cast<char*>(name);
}

} // namespace testing_tds
