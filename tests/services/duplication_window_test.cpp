/*
 * Drives the duplication window A32_DUPLICA over the services window fixture. SetUp gives the
 * shared exchange three open draws and writes a two-play ticket of desk 02 to the server. open()
 * builds the window on the terminal and that exchange and shows it. Each test types a desk into
 * Text11 and a ticket into Text1, presses the copy and PROCESA buttons, and reads the result from
 * the exchange, the message log and the desk journal.
 */
#include "services/windows/A32_DUPLICA.h"
#include "windows_fixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

using namespace zentavo;
using namespace zentavo::servicestest;

namespace {

struct DuplicationWindow : ServicesWindows {
    // Owned by the fixture and passed to each window, so its fields can still be read after the
    // window has closed.
    duplication::DuplicationExchange exchange;

    void SetUp() override {
        ServicesWindows::SetUp();
        // Open at 10:00: LOTTO ACTIVO 12 (a.m.), 16 and 18 (afternoon), of product 1, animal set 1.
        exchange.WAnimalesSel = {{"", "LOTTO ACTIVO 12 PM", "02", "1", "1", "1"},
                                 {"", "LOTTO ACTIVO 4 PM", "03", "1", "2", "1"},
                                 {"", "LOTTO ACTIVO 6 PM", "04", "1", "2", "1"}};
        // Desk 02's ticket: an animal on LOTTO ACTIVO 12, a triple on TRIPLE ZULIA 12.
        write(play(9401, "20261210", "LA12", "05", 100, 0, 0, "00010102", 1));
        write(play(9401, "20261210", "TZ12", "123", 20, 0, 0, "00010102", 2));
    }
    std::unique_ptr<A32_DUPLICA> open() {
        // The window is built on the fixture's terminal and shares the fixture's exchange.
        auto window = std::make_unique<A32_DUPLICA>(t.terminal, exchange);
        window->show();
        return window;
    }
};

TEST_F(DuplicationWindow, AnotherDesksTicketMovedToTheNextDrawWithANewAmount) {
    auto w = open();
    // The copy frame stays disabled until a ticket has been found.
    EXPECT_FALSE(w->Frame2->isEnabled());
    EXPECT_EQ(w->list3->count(), 3);
    // Before `otra` is clicked, the number is looked up without the desk typed later, and desk
    // 02's ticket is not found. The field is then cleared.
    enter(w->Text1, "9401");
    EXPECT_EQ(messages().last(), "Error : Tickets no existe");
    EXPECT_EQ(w->Text1->text(), "");

    // After this click the desk typed into Text11, "2", selects desk 02 and its ticket 9401 loads.
    QTest::mouseClick(w->otra, Qt::LeftButton);
    enter(w->Text11, "2");
    enter(w->Text1, "9401");
    ASSERT_TRUE(w->Frame2->isEnabled()) << messages().join('|').toStdString();
    EXPECT_EQ(t.terminal.state.WTicket, 9401);
    EXPECT_EQ(w->List1->count(), 2);
    // Both earlier lotteries are listed, and the equal copy is allowed because the ticket has no
    // lottery before the first open draw.
    EXPECT_TRUE(w->DUP_IGUAL->isEnabled());

    // The triple's product has no open draw here: only the animal moves, to 16 (12 was played).
    w->nEXT_SORTEO->click();
    ASSERT_EQ(w->GRID2->rowCount(), 1);
    // The "03" of the 4 PM row appears unpadded.
    EXPECT_EQ(gridRow(w->GRID2, 0)[PlayColumn::Draw], "3");
    w->Textm->setText("2.5");
    w->PROCESA->click();
    // An accepted PROCESA closes the window and writes the exchange.
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(exchange.WDupAceptada);
    ASSERT_EQ(exchange.WDupCantidad(), 1);
    const PlayRow& row = exchange.WDupJugadas[0];
    EXPECT_EQ(row[PlayColumn::Requested], "2,5");
    EXPECT_EQ(row[PlayColumn::Shown], "2,50");
    EXPECT_EQ(row[PlayColumn::Description], "LOTTO ACTIVO");
    // The text from character 20 onwards is compared, so the journal line is checked after its
    // first 20 characters.
    EXPECT_EQ(t.fake.files.content(DeskJournal::fileName(t.fake.clock.now().date())).mid(20).toStdString(),
              "duplication from_ticket=9401 plays=1\n");
}

TEST_F(DuplicationWindow, NextDrawRefusedWhenNothingCanMove) {
    // The single draw left is the one the ticket played, so no play can move.
    exchange.WAnimalesSel.resize(1); // only the draw the ticket played is open
    auto w = open();
    enter(w->Text11, "02");
    enter(w->Text1, "9401");
    w->nEXT_SORTEO->click();
    // The refusal closes the window and leaves the exchange not accepted.
    EXPECT_EQ(messages().last(), " NO  APLICA PROXIMO SORTEO EN ESTA DUPLICACION");
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(exchange.WDupAceptada);
}

TEST_F(DuplicationWindow, EqualCopyBlockedByAnEarlierLotteryAndTicksChecked) {
    exchange.WAnimalesSel.erase(exchange.WAnimalesSel.begin()); // first open draw: 16
    auto w = open();
    enter(w->Text11, "2");
    enter(w->Text1, "9401");
    EXPECT_FALSE(w->DUP_IGUAL->isEnabled());

    w->List1->item(0)->setCheckState(Qt::Checked);
    w->List1->item(1)->setCheckState(Qt::Checked);
    // A second lottery tick is undone at once.
    EXPECT_EQ(w->List1->item(1)->checkState(), Qt::Unchecked);
    // Row 1 of list3 is the 6 PM draw, numbered 4 once the 12 PM row is erased.
    w->list3->item(1)->setCheckState(Qt::Checked);
    w->ADELANTE->click();
    ASSERT_EQ(w->GRID2->rowCount(), 1);
    EXPECT_EQ(gridRow(w->GRID2, 0)[PlayColumn::Draw], "4");
    // The lottery tick is cleared after copying.
    EXPECT_EQ(w->List1->item(0)->checkState(), Qt::Unchecked);

    // "am" unticked: the morning draws leave the list.
    w->TURNO[2]->click();
    // Both remaining draws leave the list, which is left empty.
    EXPECT_EQ(w->list3->count(), 0);
}

} // namespace
