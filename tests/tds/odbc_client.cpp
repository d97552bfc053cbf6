#include "odbc_client.h"

#include <memory>

namespace testing_tds {

namespace {

std::u16string toUtf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t c = b;
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        c = extra ? b & (0x3F >> extra) : b;
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string toUtf8(const char16_t* s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE h, const std::string& what) {
    std::string message = what;
    std::vector<std::string> states;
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

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const std::string& what) {
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
        fail(type, h, what);
}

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
            b.texts.push_back(toUtf16(*s));
            auto& t = b.texts.back();
            *ind = static_cast<SQLLEN>(t.size() * 2);
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_WCHAR, p.sqlType, std::max<SQLULEN>(t.size(), 1), 0,
                                  t.data(), *ind, ind);
        } else if (std::holds_alternative<std::monostate>(p.value)) {
            *ind = SQL_NULL_DATA;
            b.numbers.emplace_back(std::int32_t{0});
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SLONG, p.sqlType, 10, 0, &b.numbers.back(), 0, ind);
        } else if (auto v16 = std::get_if<std::int16_t>(&p.value)) {
            b.numbers.emplace_back(*v16);
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SSHORT, p.sqlType, 5, 0,
                                  &std::get<std::int16_t>(b.numbers.back()), 0, ind);
        } else if (auto v32 = std::get_if<std::int32_t>(&p.value)) {
            b.numbers.emplace_back(*v32);
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SLONG, p.sqlType, 10, 0,
                                  &std::get<std::int32_t>(b.numbers.back()), 0, ind);
        } else {
            b.numbers.emplace_back(std::get<double>(p.value));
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
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    std::string cs = connectionString;
    SQLRETURN rc = SQLDriverConnectA(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0,
                                     nullptr, SQL_DRIVER_NOPROMPT);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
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
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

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
                    row.push_back(null ? std::nullopt : std::optional(toUtf8(text.data(), text.size())));
                }
                r.rows.push_back(std::move(row));
            }
        }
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
    if (timeoutSeconds)
        SQLSetStmtAttr(st.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)),
                       0);
    Bound b;
    bind(st.h, params, b);
    auto text = toUtf16(sql);
    SQLRETURN rc = SQLExecDirectW(st.h, reinterpret_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    return collect(st.h, rc);
}

std::vector<std::vector<OdbcResult>> OdbcConnection::prepareAndRun(const std::string& sql,
                                                                   const std::vector<std::vector<OdbcParam>>& runs) {
    Statement st;
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st.h), SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    auto text = toUtf16(sql);
    check(SQLPrepareW(st.h, reinterpret_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
          SQL_HANDLE_STMT, st.h, "SQLPrepare");
    std::vector<std::vector<OdbcResult>> all;
    for (const auto& params : runs) {
        Bound b;
        SQLFreeStmt(st.h, SQL_RESET_PARAMS);
        bind(st.h, params, b);
        all.push_back(collect(st.h, SQLExecute(st.h)));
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
    SQLCHAR name[256] = {};
    SQLINTEGER len = 0;
    check(SQLGetConnectAttrA(dbc_, SQL_ATTR_CURRENT_CATALOG, name, sizeof name, &len), SQL_HANDLE_DBC, dbc_,
          "current catalog");
    return reinterpret_cast<char*>(name);
}

} // namespace testing_tds
