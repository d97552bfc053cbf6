#pragma once
// The embedded central server started in this process on 127.0.0.1 (a free port), over a
// private copy of the demo databases, with a fixed server clock. Each instance has its own
// data folder; the demo databases are built once per test process and copied.

#include "banca/contract/contract.h"
#include "banca/engine/engine.h"
#include "banca/server.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace zentavo::testsupport {

class EmbeddedCentral {
public:
    // The day the demo data is built around: tickets on the days before, draws still to
    // come at the clock's time.
    static QDateTime demoToday() { return QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0)); }

    EmbeddedCentral();
    ~EmbeddedCentral();
    EmbeddedCentral(const EmbeddedCentral&) = delete;
    EmbeddedCentral& operator=(const EmbeddedCentral&) = delete;

    std::uint16_t port() const { return port_; }
    QString dataDir() const { return dir_.path(); }
    // "127.0.0.1:<port>,1433", as WServidor holds it after the login appends the default port.
    QString servidor() const;

    banca::Engine& engine() { return *engine_; }
    // The house's operations and direct rows on the sales database.
    banca::contract::Admin& admin() { return *admin_; }

    // The server clock, fixed at t.
    void setClock(const QDateTime& t);

    // Every batch and procedure call received so far, one line each.
    QStringList statementLog() const;

    // Stops listening and drops every session; start() listens again on the same port.
    void stop();
    void start();

private:
    QTemporaryDir dir_;
    std::shared_ptr<banca::Engine> engine_;
    std::unique_ptr<banca::Server> server_;
    std::unique_ptr<banca::contract::Admin> admin_;
    std::uint16_t port_ = 0;
};

} // namespace zentavo::testsupport
