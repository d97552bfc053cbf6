/*
 * Implements Gateway by opening or replacing the one ODBC connection, running the session login
 * after each connect, and routing every statement and procedure call through connection(). Each
 * call first releases the shared recordset, then fills it from the result sets returned and counts
 * it. A Transaction begins on construction and rolls back on destruction unless commit() ran.
 */
#include "connection/gateway.h"

namespace zentavo {

namespace {

// The ODBC call escape: the driver sends it as a remote procedure call with positional
// parameters.
QString callText(const QString& name, std::size_t parameterCount) {
    // Procedure "P" with three parameters gives "{call P(?,?,?)}"; with none, "{call P}".
    QString text = QStringLiteral("{call ") + name;
    if (parameterCount > 0) {
        text += QLatin1Char('(');
        for (std::size_t i = 0; i < parameterCount; ++i)
            text += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
        text += QLatin1Char(')');
    }
    return text + QLatin1Char('}');
}

} // namespace

Gateway::Gateway() = default;
Gateway::~Gateway() = default;

void Gateway::connect(const OdbcConnectionString& connectionString) {
    CIERRA_RS();
    // The old connection is dropped before the new one is built, so a failed connect leaves none.
    connection_.reset();
    auto fresh = std::make_unique<odbc::Connection>(env_);
    fresh->connect(connectionString.text, connectionString.masked, connectionString.secrets, timeouts::connection);
    // Stored only after connect succeeded, so a throw above keeps connection_ empty.
    connection_ = std::move(fresh);
    if (!sessionLogin_) return;
    try {
        sessionLogin_(*this);
        // Releases what the login read, so operationInProgress() is false afterwards.
        CIERRA_RS();
    } catch (...) {
        disconnect();
        throw;
    }
}

void Gateway::disconnect() {
    CIERRA_RS();
    connection_.reset();
}

bool Gateway::isConnected() const { return connection_ && connection_->isOpen(); }

bool Gateway::isDead() const { return !connection_ || connection_->isDead(); }

odbc::Connection& Gateway::connection() {
    // SQLSTATE 08003 marks a call made with no connection.
    if (!connection_)
        throw DbError(QStringLiteral("no connection"),
                      {{QStringLiteral("08003"), 0, QStringLiteral("Connection not open")}});
    return *connection_;
}

void Gateway::CIERRA_RS() { rs_ = Recordset(); }

void Gateway::ABRE_SQL(std::chrono::seconds timeout) {
    CIERRA_RS();
    ++recordsetsOpened_;
    rs_ = Recordset(connection().execute(WSql, {}, timeout).tables);
}

qint64 Gateway::execute(std::chrono::seconds timeout) {
    CIERRA_RS();
    return connection().execute(WSql, {}, timeout).affectedRows;
}

void Gateway::callProcedure(const QString& name, const std::vector<Param>& params, std::chrono::seconds timeout) {
    CIERRA_RS();
    ++recordsetsOpened_;
    rs_ = Recordset(connection().execute(callText(name, params.size()), params, timeout).tables);
}

Gateway::Transaction::Transaction(Gateway& g) : gateway_(&g) { gateway_->connection().beginTransaction(); }

Gateway::Transaction::~Transaction() {
    if (!open_) return;
    try {
        gateway_->connection().endTransaction(false);
    } catch (const DbError&) {
        // The link is gone: the server drops the unfinished transaction with the session.
    }
}

void Gateway::Transaction::commit() {
    // Cleared first, so a throwing commit does not make the destructor try a rollback as well.
    open_ = false;
    gateway_->connection().endTransaction(true);
}

} // namespace zentavo
