#pragma once
// A thin layer over the ODBC API: handles that free themselves, diagnostics turned into
// DbError, one connection and the execution of one statement with every result fetched.
// The gateway builds the shared command and recordset on it; nothing else calls ODBC.

#include "connection/gateway_value.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace zentavo::odbc {

// One diagnostic record of a failed call.
struct Diagnostic {
    QString sqlState;
    int nativeCode = 0;
    QString message;
};

// A failed database call: the first diagnostic's SQLSTATE, native code and message, and all of
// them. Messages never carry the connection's password (see Connection::connect).
class DbError : public std::runtime_error {
public:
    DbError(QString context, std::vector<Diagnostic> diagnostics);
    const QString& sqlState() const { return first_.sqlState; }
    int nativeCode() const { return first_.nativeCode; }
    const QString& message() const { return first_.message; }
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
    // The link failed or the call timed out (SQLSTATE class 08, HYT00, HYT01), as opposed to an
    // error the server answered.
    bool linkFailed() const {
        return first_.sqlState.startsWith(QLatin1String("08")) || first_.sqlState.startsWith(QLatin1String("HYT"));
    }

private:
    Diagnostic first_;
    std::vector<Diagnostic> diagnostics_;
};

// A parameter of a procedure call, by position, with the type the server declares.
class Param {
public:
    enum class Type { SmallInt, Int, Double, Text };
    static Param smallInt(qint16 v) { return Param(Type::SmallInt, v, 0, {}); }
    static Param integer(qint32 v) { return Param(Type::Int, v, 0, {}); }
    static Param real(double v) { return Param(Type::Double, 0, v, {}); }
    static Param text(QString v) { return Param(Type::Text, 0, 0, std::move(v)); }
    Type type() const { return type_; }
    qint32 intValue() const { return int_; }
    double doubleValue() const { return double_; }
    const QString& textValue() const { return text_; }

private:
    Param(Type t, qint32 i, double d, QString s) : type_(t), int_(i), double_(d), text_(std::move(s)) {}
    Type type_;
    qint32 int_;
    double double_;
    QString text_;
};

// What one execution produced, in order: result sets with columns and rows, and the row
// counts of statements without columns.
struct ResultTable {
    QStringList columns;
    std::vector<std::vector<DbValue>> rows;
};
struct Results {
    std::vector<ResultTable> tables;
    qint64 affectedRows = 0; // sum of the row counts of statements without columns
};

// The process's ODBC environment. One per Connection owner; cheap to make.
class Environment {
public:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    void* handle() const { return env_; }

private:
    void* env_ = nullptr;
};

// One database connection.
class Connection {
public:
    explicit Connection(const Environment& env);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the connection; gives up after loginTimeout. A failure message names the
    // connection string with its secrets masked, and never the secrets themselves.
    void connect(const QString& connectionString, const QString& maskedConnectionString,
                 const QStringList& secrets, std::chrono::seconds loginTimeout);
    void disconnect();
    bool isOpen() const { return open_; }
    // True when the driver knows the link is gone (it may only learn it on the next call).
    bool isDead() const;

    // Runs one statement text (a plain batch or an ODBC "{call ...}" escape) with positional
    // parameters and returns everything it produced. timeout 0 = wait without limit.
    Results execute(const QString& sql, const std::vector<Param>& params, std::chrono::seconds timeout);

    // A transaction: with autocommit off the statements that follow form one unit until
    // endTransaction commits or rolls it back; autocommit is then back on.
    void beginTransaction();
    void endTransaction(bool commit);

private:
    void* dbc_ = nullptr;
    bool open_ = false;
};

} // namespace zentavo::odbc
