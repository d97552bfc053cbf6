#pragma once
// The server gateway: the one connection, the shared statement text WSql and the shared
// recordset. Every database call of the terminal goes through it, one at a time.
//
// Calls:
//   gateway.WSql = "SELECT ...";  gateway.ABRE_SQL();         // rows into rs()
//   gateway.WSql = "UPDATE ...";  gateway.execute();          // rows affected
//   gateway.callProcedure("RULETAS_PAGAR_TICKET",
//                         {Param::text(WUsuario), Param::integer(ticket), Param::smallInt(serial)});
//   gateway.CIERRA_RS();                                      // done with rs()
// Each call starts with CIERRA_RS and fetches every result set into rs() before it returns.
// A failed call throws odbc::DbError (SQLSTATE, native code, message).
//
// One operation at a time. An operation runs from its call until its CIERRA_RS. Timer work
// that touches the database (the sale screen's ping, the message poll, the closing check)
// asks operationInProgress() first and skips its tick while it is true, so a timer that
// fires inside a modal window shown in the middle of an operation (a message box, the
// message window during the poll) never releases the recordset under the window that is
// reading it. The recordset being open counts as an operation in progress; a window whose
// operation spans a modal window while the recordset is not open (between two calls of one
// task, say) holds an OperationGuard for that span:
//   auto busy = gateway.operation();
//   ... calls, message boxes ...
// and every window ends its reading with CIERRA_RS, or timer work waits until the next call.

#include "connection/gateway_recordset.h"
#include "connection/odbc.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace zentavo {

using odbc::DbError;
using odbc::Param;

// The command timeouts the terminal uses.
namespace timeouts {
inline constexpr std::chrono::seconds connection{5};
inline constexpr std::chrono::seconds standard{60};
// For the calls that come without a timeout of their own (plain statements, message polls):
// long, but finite, so that a frozen server cannot hang the terminal for ever.
inline constexpr std::chrono::seconds unlimited{120};
} // namespace timeouts

// A connection string ready for the driver, and the same with its secrets masked for messages.
struct OdbcConnectionString {
    QString text;
    QString masked;
    QStringList secrets; // values that never appear in a message
};

class Gateway {
public:
    Gateway();
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Closes and discards the one connection if there is one, then opens a new one (the
    // connection timeout is timeouts::connection). Throws DbError when it cannot connect;
    // the connection is then closed.
    // Once a session login is set, every later connection runs it right after opening (a
    // failure of it fails the connection): the central server knows a terminal by the login
    // procedure it ran on that connection, so a reconnected terminal logs its session in again.
    void connect(const OdbcConnectionString& connectionString);
    void setSessionLogin(std::function<void(Gateway&)> login) { sessionLogin_ = std::move(login); }
    void disconnect();
    bool isConnected() const;
    bool isDead() const;

    QString WSql;
    Recordset& rs() { return rs_; }

    // Counts the shared recordsets opened (ABRE_SQL, callProcedure): a task that keeps reading
    // across other windows' work sees by it whether they replaced the recordset it walks.
    quint64 recordsetsOpened() const { return recordsetsOpened_; }

    // Releases the shared recordset: the next use starts from a fresh, closed one.
    void CIERRA_RS();
    // Opens the shared recordset on WSql.
    void ABRE_SQL(std::chrono::seconds timeout = timeouts::unlimited);
    // Runs WSql without reading a result; returns the rows it affected.
    qint64 execute(std::chrono::seconds timeout = timeouts::unlimited);
    // Calls a stored procedure with its parameters by position (1 = the first declared
    // parameter); its result sets become the shared recordset.
    void callProcedure(const QString& name, const std::vector<Param>& params,
                       std::chrono::seconds timeout = timeouts::standard);

    // A transaction on the one connection: the statements run until commit() form one unit;
    // leaving the scope without commit() rolls them back.
    //   auto tx = gateway.transaction();
    //   gateway.WSql = "DELETE ...";  gateway.execute();
    //   gateway.WSql = "INSERT ...";  gateway.execute();
    //   tx.commit();
    class Transaction {
    public:
        explicit Transaction(Gateway& g);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Gateway* gateway_;
        bool open_ = true;
    };
    [[nodiscard]] Transaction transaction() { return Transaction(*this); }

    // One operation at a time (see the top of this file).
    class OperationGuard {
    public:
        explicit OperationGuard(Gateway& g) : gateway_(&g) { ++gateway_->guards_; }
        ~OperationGuard() { --gateway_->guards_; }
        OperationGuard(const OperationGuard&) = delete;
        OperationGuard& operator=(const OperationGuard&) = delete;

    private:
        Gateway* gateway_;
    };
    [[nodiscard]] OperationGuard operation() { return OperationGuard(*this); }
    bool operationInProgress() const { return guards_ > 0 || rs_.isOpen(); }

private:
    odbc::Connection& connection();

    odbc::Environment env_;
    std::unique_ptr<odbc::Connection> connection_;
    Recordset rs_;
    quint64 recordsetsOpened_ = 0;
    int guards_ = 0;
    std::function<void(Gateway&)> sessionLogin_;
};

} // namespace zentavo
