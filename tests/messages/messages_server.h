/*
 * Starts an embedded central server over the demo databases in a temporary folder and gives each
 * test a terminal already logged in to it through the ODBC gateway. MessagesServer builds the
 * engine and contract, empties the three message tables through an admin connection on the
 * database file, and starts the server on a free port. The server writes a statement log, which
 * statements() reads back. MessagesTest declares server before fake and terminal, so the server is
 * listening before the terminal's constructor connects and logs in. newStatements() hands out only
 * log entries that an earlier call has not returned.
 */
#pragma once
// The embedded central server with the demo databases in a temporary folder (messages
// emptied), and a terminal over a fake platform logged in as desk 00010101 through the real
// ODBC path. The server writes every batch and call it receives to a statement log.

#include "banca/contract/contract.h"
#include "banca/server.h"
#include "connection/connection_strings.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "platform/fake_platform.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Texts read in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace zentavo::testing_support {

namespace demo = banca::contract::demo;

class MessagesServer {
public:
    MessagesServer() {
        const std::string dir = dir_.path().toStdString();
        banca::EngineConfig config;
        config.dataDir = dir;
        config.terminalLogin = demo::kTerminalLogin;
        config.terminalPassword = demo::kTerminalPassword;
        config.adminLogin = demo::kAdminLogin;
        config.adminPassword = demo::kAdminPassword;
        config.defaultDatabase = demo::kDatabase;
        engine_ = std::make_shared<banca::Engine>(config, std::make_shared<banca::Registry>());
        banca::contract::installContract(*engine_, banca::contract::demoSettings());
        // The demo databases are stamped with the engine's clock time.
        banca::contract::createDemoDatabases(dir, engine_->clock().now());
        // admin works on the sqlite file directly, at dir/kDatabase.sqlite, beside the server
        // rather than through it.
        admin = std::make_unique<banca::contract::Admin>(dir + "/" + demo::kDatabase + ".sqlite");
        admin->execute("DELETE FROM MENSAJES_BANCA_CONTROL");
        admin->execute("DELETE FROM MENSAJES_BANCA");
        admin->execute("DELETE FROM MENSAJES_VENDEDORES");
        // Pairs kDiskSerial1 with kUser1, the user and serial that the login call in MessagesTest
        // presents.
        admin->execute(std::string("INSERT INTO REGISTROS_USUARIOS (SERIAL, CODIGO_USUARIO) VALUES ('") +
                       demo::kDiskSerial1 + "', '" + demo::kUser1 + "')");

        banca::ServerConfig serverConfig;
        // Port 0 lets the system pick a free port; port() reads back the one taken.
        serverConfig.port = 0;
        serverConfig.verbosity = 0;
        // The log lives in the temporary folder, so it goes when the folder does.
        serverConfig.statementLogPath = logPath().toStdString();
        server_ = std::make_unique<banca::Server>(serverConfig, engine_);
        server_->start();
    }

    std::uint16_t port() const { return server_->port(); }
    QString logPath() const { return dir_.filePath(QStringLiteral("statements.log")); }

    // The statements received so far, each as the terminal sent it (after "BATCH " or "RPC ").
    QStringList statements() const {
        QFile file(logPath());
        // Before the server has logged anything the file may not exist, which reads as no
        // statements.
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QString& line :
             QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype batch = line.indexOf(QStringLiteral(" BATCH "));
            const qsizetype rpc = line.indexOf(QStringLiteral(" RPC "));
            // 7 is the length of " BATCH ", so a batch keeps only its text; an RPC line keeps "RPC
            // " and what follows, so "… RPC proc …" gives "RPC proc …". BATCH is checked first,
            // and lines with neither are dropped.
            if (batch >= 0)
                out << line.mid(batch + 7);
            else if (rpc >= 0)
                out << line.mid(rpc + 1);
        }
        return out;
    }

    // One column of a query on the sales database, as texts.
    QStringList column(const std::string& sql) const {
        QStringList out;
        for (const auto& row : admin->select(sql).rows) {
            const banca::Value& v = row.at(0);
            // Only the first column is read: integers become decimal text, strings stay as they
            // are, and any other value becomes a null QString.
            if (const auto* i = std::get_if<std::int64_t>(&v))
                out << QString::number(*i);
            else if (const auto* s = std::get_if<std::string>(&v))
                out << QString::fromStdString(*s);
            else
                out << QString();
        }
        return out;
    }

    std::unique_ptr<banca::contract::Admin> admin;

private:
    // dir_ is destroyed after server_ and engine_, which write into it.
    QTemporaryDir dir_;
    std::shared_ptr<banca::Engine> engine_;
    std::unique_ptr<banca::Server> server_;
};

inline InstallationSettings demoInstallation() {
    // Only the database login is filled in; every other setting keeps its default.
    InstallationSettings settings;
    settings.databaseUser = QString::fromLatin1(demo::kTerminalLogin);
    settings.databasePassword = QString::fromLatin1(demo::kTerminalPassword);
    return settings;
}

// A terminal logged in as desk 00010101 of agency 000101.
class MessagesTest : public ::testing::Test {
protected:
    MessagesTest() : terminal(fake.platform, demoInstallation()) {
        TerminalState& state = terminal.state;
        // The server's chosen port goes into WServidor after the fixed local host.
        state.WServidor = QStringLiteral("127.0.0.1:%1,1433").arg(server.port());
        state.WBaseDatos = QString::fromLatin1(demo::kDatabase);
        terminal.gateway = std::make_unique<Gateway>();
        terminal.gateway->connect(odbcConnectionString(state, DriverSettings{}));
        terminal.gateway->callProcedure(QStringLiteral("RULET_CONTROL_LOGIN_TAQUILLA_250801"),
                                        {Param::smallInt(1), Param::text(QString::fromLatin1(demo::kUser1)),
                                         Param::text(QString::fromLatin1(demo::kPassword1)),
                                         Param::text(QString::fromLatin1(demo::kDiskSerial1)),
                                         Param::text(QStringLiteral("25.08.03"))});
        // EXPECT rather than ASSERT, so a failed login is reported but the constructor still
        // finishes.
        EXPECT_EQ(terminal.gateway->rs().field(QStringLiteral("SWSERIAl")).toInt(), 1);
        terminal.gateway->CIERRA_RS();
        state.WUsuario = QString::fromLatin1(demo::kUser1);
        // The agency is the first six characters of the user, so 00010101 gives 000101.
        state.WAgencia = state.WUsuario.left(6);
        state.WCaja = 1;
    }

    // Statements the terminal sent since the last call of this function.
    QStringList newStatements() {
        const QStringList all = server.statements();
        // seen_ counts entries already handed out; the first call also returns the login call made
        // in the constructor.
        const QStringList fresh = all.mid(seen_);
        seen_ = all.size();
        return fresh;
    }

    std::int64_t bankMessage(const std::string& text) {
        // Returns the number the server gave the new bank message.
        return server.admin->sendMessage(text, demo::kAgency, banca::DateTime{2026, 3, 5, 9, 30, 0, 0});
    }

    // Read marks of the agency's bank messages, in number order ("1" read, "0" pending).
    QStringList readMarks() const {
        return server.column(
            "SELECT STATUS_MENSAJE FROM MENSAJES_BANCA_CONTROL WHERE CODIGO_VENDEDOR = '000101' "
            "ORDER BY NUMERO_MENSAJE");
    }

    MessagesServer server;
    FakePlatform fake;
    Terminal terminal;

private:
    qsizetype seen_ = 0;
};

} // namespace zentavo::testing_support
