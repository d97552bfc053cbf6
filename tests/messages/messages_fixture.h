#pragma once
// The message tests' terminal: desk 00010101 logged in to the embedded central server with
// the demo databases, their messages emptied.

#include "connection/gateway.h"
#include "support/embedded_central.h"
#include "support/terminal_fixture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Texts read in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace zentavo::testing_support {

class MessagesTest : public ::testing::Test {
protected:
    MessagesTest() : fixture(central), fake(fixture.fake), terminal(fixture.terminal) {
        central.admin().execute("DELETE FROM MENSAJES_BANCA_CONTROL");
        central.admin().execute("DELETE FROM MENSAJES_BANCA");
        central.admin().execute("DELETE FROM MENSAJES_VENDEDORES");
        fixture.loginAs();
    }

    // The statements the terminal sent since the last call, each as sent (after "BATCH " or
    // "RPC " of the server's statement log).
    QStringList newStatements() {
        QStringList all;
        for (const QString& line : central.statementLog()) {
            const qsizetype batch = line.indexOf(QStringLiteral(" BATCH "));
            const qsizetype rpc = line.indexOf(QStringLiteral(" RPC "));
            if (batch >= 0)
                all << line.mid(batch + 7);
            else if (rpc >= 0)
                all << line.mid(rpc + 1);
        }
        const QStringList fresh = all.mid(seen_);
        seen_ = all.size();
        return fresh;
    }

    // One column of a query on the sales database, as texts.
    QStringList column(const std::string& sql) {
        QStringList out;
        for (const auto& row : central.admin().select(sql).rows) {
            const banca::Value& v = row.at(0);
            if (const auto* i = std::get_if<std::int64_t>(&v))
                out << QString::number(*i);
            else if (const auto* s = std::get_if<std::string>(&v))
                out << QString::fromStdString(*s);
            else
                out << QString();
        }
        return out;
    }

    std::int64_t bankMessage(const std::string& text) {
        return central.admin().sendMessage(text, "000101", banca::DateTime{2026, 3, 5, 9, 30, 0, 0});
    }

    // Read marks of the agency's bank messages, in number order ("1" read, "0" pending).
    QStringList readMarks() {
        return column("SELECT STATUS_MENSAJE FROM MENSAJES_BANCA_CONTROL WHERE CODIGO_VENDEDOR = '000101' "
                      "ORDER BY NUMERO_MENSAJE");
    }

    testsupport::EmbeddedCentral central;
    testsupport::TerminalFixture fixture;
    FakePlatform& fake;
    Terminal& terminal;

private:
    qsizetype seen_ = 0;
};

} // namespace zentavo::testing_support
