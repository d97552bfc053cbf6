// A server that stops answering (frozen, then continued) while a desk is connected: a call ends
// with an error at its timeout instead of hanging, and the desk's reconnection brings the link
// back once the server answers again.

#include "support/server_process.h"
#include "support/terminal_fixture.h"

#include "connection/gateway.h"
#include "connection/ping.h"
#include "connection/terminal_links.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace zentavo;
using namespace std::chrono_literals;
using testsupport::EmbeddedCentral;
using testsupport::ServerProcess;
using testsupport::TerminalFixture;

struct StatusLine : SaleStatusLine {
    void showStatusLine(const QString& text) override { lines << text; }
    QStringList lines;
};

TEST(FrozenServer, ACallEndsAtItsTimeoutAndTheSaleScreenPingReconnects) {
    EmbeddedCentral central;
    ServerProcess server(central);
    TerminalFixture desk(central);
    desk.loginAs();
    Gateway& gateway = *desk.terminal.gateway;

    server.freeze();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(gateway.callProcedure(QStringLiteral("RUL_PING_TIEMPO"), {}, 2s), DbError);
    const auto waited = std::chrono::steady_clock::now() - start;
    gateway.CIERRA_RS();
    EXPECT_GE(waited, 2s);
    EXPECT_LT(waited, 15s); // not the server's whim: the call's own timeout

    // The server continues while the sale screen's ping is reconnecting.
    std::jthread thaw([&] {
        std::this_thread::sleep_for(1s);
        server.thaw();
    });
    PingContext ping = pingContext(desk.terminal);
    StatusLine status;
    EXPECT_EQ(PING_TAQUILLA(ping, status), PingResult::Done);
    gateway.CIERRA_RS();
    EXPECT_NO_THROW(gateway.callProcedure(QStringLiteral("RUL_PING_TIEMPO"), {}));
    gateway.CIERRA_RS();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
