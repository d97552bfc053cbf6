// The sale screen of a terminal logged in to the embedded central server with its demo
// catalog: the server clock at 10:00, so the 10 a.m. draws (closing 09:55) are over.

#include "support/terminal_fixture.h"

#include "catalog/catalog.h"
#include "connection/gateway.h"
#include "sale/windows/A00_NewTak.h"
#include "sale/windows/play_grid.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace zentavo;
using namespace std::chrono_literals;

namespace {

// Drives the sale screen against the embedded central server, so the catalog, the clock and the
// stored settings come from the server rather than a fake. Each test gets a fresh server, a
// terminal logged in through the fixture, and the screen shown and active. Keys go to whichever
// widget holds the focus at that moment. The tests check an entry over the server's draws, that a
// chosen colour reaches the desk's row on the server, and when Timer500 reads the server clock.
class SaleScreenOnServerTest : public testing::Test {
protected:
    // The fixture is built on central, so central must stay declared before fixture, because
    // members are constructed in declaration order. The login runs before the screen is built, so
    // the screen opens over a logged-in terminal.
    SaleScreenOnServerTest() : fixture(central) {
        fixture.loginAs();
        screen = std::make_unique<A00_NewTak>(fixture.terminal);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    }

    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    static void type(const char* keys) {
        for (const char* c = keys; *c; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
    }
    // Counts the server's logged RUL_PING_TIEMPO statements. Tests compare this count before and
    // after advancing the fake clock.
    int pings() const { return static_cast<int>(central.statementLog().filter("RUL_PING_TIEMPO").size()); }

    testsupport::EmbeddedCentral central;
    testsupport::TerminalFixture fixture;
    std::unique_ptr<A00_NewTak> screen;
};

TEST_F(SaleScreenOnServerTest, AnEntryOnTheDemoCatalog) {
    ASSERT_EQ(fixture.terminal.state.WHoraNum, 1000);
    EXPECT_EQ(screen->list2->count(), 5);
    EXPECT_EQ(screen->List9->item(0)->text(), " LOTTO ACTIVO    -L-");

    press(Qt::Key_L);
    press(Qt::Key_L);
    // Two presses of L check the next two draws of the product. Four rows left in the draw grid
    // means the 10 a.m. draw is gone from it.
    ASSERT_EQ(screen->GridLot->rowCount(), 4) << "the 10 a.m. draw is over";
    type("05");
    type("100");
    press(Qt::Key_Return);
    ASSERT_EQ(screen->grid->rowCount(), 2);
    EXPECT_EQ(screen->grid->item(0, 5)->text(), "LOTTO ACTIVO 12 PM");
    EXPECT_EQ(screen->grid->item(1, 5)->text(), "LOTTO ACTIVO 4 PM");
    // One animal on two checked draws gives two rows: 2 × 100 = 200.
    EXPECT_EQ(screen->Text22->text(), "TOTAL JUGADAS = 2    Bs. 200");
}

TEST_F(SaleScreenOnServerTest, TheColourChosenIsKeptOnTheServer) {
    screen->chooseColour = [](const QColor&) { return QColor(0, 128, 255); };
    QTest::mouseClick(screen->Picture6, Qt::LeftButton);
    // The setting packs red + green × 256 + blue × 65536, here 0 + 32768 + 16711680 = 16744448.
    const qint32 stored = 0 + 128 * 256 + 255 * 65536;
    EXPECT_EQ(fixture.terminal.catalog->settings.WColor1, stored);
    const auto result =
        central.admin().select("SELECT color1 FROM usuarios_taquilla WHERE codigo_usuario = '00010101'");
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(result.rows[0][0]), stored);
    EXPECT_FALSE(fixture.terminal.gateway->operationInProgress()) << "the recordset is released";
}

TEST_F(SaleScreenOnServerTest, Timer500ReadsTheServerClockOnlyWithAnEmptyTicket) {
    central.setClock(QDateTime(testsupport::EmbeddedCentral::demoToday().date(), QTime(12, 0)));
    const int before = pings();
    fixture.fake.clock.advance(60s);
    // A minute of fake time with an empty ticket makes exactly one clock read, and the screen's
    // hour becomes the server's 12:00 as 1200.
    EXPECT_EQ(pings(), before + 1);
    EXPECT_EQ(fixture.terminal.state.WHoraNum, 1200);

    press(Qt::Key_L);
    type("05");
    type("100");
    press(Qt::Key_Return);
    ASSERT_EQ(screen->grid->rowCount(), 1);
    fixture.fake.clock.advance(120s);
    EXPECT_EQ(pings(), before + 1) << "no clock refresh while the ticket has entries";
}

} // namespace
