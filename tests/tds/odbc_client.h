#pragma once
// A small ODBC client for the protocol tests: unixODBC + the FreeTDS driver, as the terminal
// connects. Every result set of a call is fetched whole, text as wide characters.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace testing_tds {

struct OdbcError : std::runtime_error {
    std::string sqlState; // of the first diagnostic record
    std::vector<std::string> states; // every record's
    OdbcError(const std::string& what, std::string state, std::vector<std::string> all)
        : std::runtime_error(what), sqlState(std::move(state)), states(std::move(all)) {}
};

// One bound parameter: the SQL type it is sent as, and its value (monostate = NULL).
struct OdbcParam {
    SQLSMALLINT sqlType;
    std::variant<std::monostate, std::int16_t, std::int32_t, double, std::string> value;
};

struct OdbcResult {
    std::vector<std::string> names;
    std::vector<SQLSMALLINT> types;                           // SQLDescribeCol data types
    std::vector<std::vector<std::optional<std::string>>> rows; // UTF-8 text of each value
    SQLLEN rowCount = -1;
};

std::string odbcConnectionString(int port, const std::string& database, const std::string& user,
                                 const std::string& password);

class OdbcConnection {
public:
    explicit OdbcConnection(const std::string& connectionString);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Runs text (with ? markers bound to params) and returns every result, row counts included.
    std::vector<OdbcResult> execute(const std::string& sql, const std::vector<OdbcParam>& params = {},
                                    int timeoutSeconds = 0);
    // SQLPrepare once, then SQLExecute for each parameter list.
    std::vector<std::vector<OdbcResult>> prepareAndRun(const std::string& sql,
                                                       const std::vector<std::vector<OdbcParam>>& runs);
    void setAutocommit(bool on);
    void endTransaction(bool commit);
    std::string currentDatabase();

private:
    std::vector<OdbcResult> collect(SQLHSTMT st, SQLRETURN rc);
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

} // namespace testing_tds
