/*
 * Drives the cancellation window against a fake server and clock, checking both what the user sees
 * and what gets stored. The fixture sets a ten minute limit and writes ticket 9101 as two plays
 * sold at 10:00. Each test then opens the window at a chosen time and types ticket numbers into
 * Text1. Results are read from the widgets, the message list, the status line, the desk journal,
 * the stored STATUS_TICKET, and whether the program was ended.
 */
#include "services/windows/A05_ANULA.h"
#include "windows_fixture.h"

#include <QPushButton>
#include <QTableWidget>

using namespace zentavo;
using namespace zentavo::servicestest;

namespace {

struct CancellationWindow : ServicesWindows {
    void SetUp() override {
        ServicesWindows::SetUp();
        // Ten minutes after the 10:00 sale puts the limit at 10:10, which the tests probe from
        // 10:09:59 and 10:10.
        t.terminal.catalog->settings.WMinutosAnulacion = 10;
        // Sold today at 10:00 on two lotteries still open (11:55 and 15:55).
        write(play(9101, "20261211", "LA12", "05", 100, 0, 0, "00010101", 1));
        write(play(9101, "20261211", "LA16", "07", 50, 0, 0, "00010101", 2));
    }
    // The clock is set before the window is built because the window takes its reference time when
    // it opens. Later clock changes do not move it, as the first test shows.
    std::unique_ptr<A05_ANULA> openAt(const QTime& time) {
        central.setClock(QDateTime(QDate(2026, 12, 11), time));
        auto window = std::make_unique<A05_ANULA>(t.terminal, statusLine());
        window->show();
        return window;
    }
};

TEST_F(CancellationWindow, WithinTheMinutesTheTicketIsListedAndCancelled) {
    t.terminal.state.WTicket = 9101;
    auto w = openAt(QTime(10, 9, 59));
    // The ticket number held in the terminal state is proposed on opening, both in Text5 and
    // selected in Text1.
    EXPECT_EQ(w->Text5->text(), "9101");
    // The proposed number waits in the ticket field for Enter.
    EXPECT_EQ(w->focusWidget(), w->Text1);
    EXPECT_EQ(w->Text1->selectedText(), "9101");
    QTest::keyClick(w->Text1, Qt::Key_Return);
    // ACTUALIZAR becomes visible only after the ticket passes every check. If it does not, the
    // shown messages are printed to say why.
    ASSERT_TRUE(w->ACTUALIZAR->isVisible()) << messages().join('|').toStdString();
    EXPECT_EQ(w->grid->rowCount(), 3);
    // Text4 is the sum of the two plays, 100 + 50.
    EXPECT_EQ(w->Text4->text(), "150,00");

    // The reference time stays the activation's even when the server clock moves on.
    central.setClock(QDateTime(QDate(2026, 12, 11), QTime(10, 30)));
    enter(w->Text1, " 9101");
    ASSERT_TRUE(w->ACTUALIZAR->isVisible());
    // Editing the number hides the cancel button and shrinks the grid to one row. This keeps a
    // changed number from being cancelled with the previous ticket's listing still shown.
    w->Text1->setText("910");
    EXPECT_FALSE(w->ACTUALIZAR->isVisible());
    EXPECT_EQ(w->grid->rowCount(), 1);

    enter(w->Text1, "9101");
    QTest::keyClick(w->Text1, Qt::Key_Return); // Enter presses "ANULAR TICKET"
    // A successful cancellation writes a single status line, closes the window and stores status 1
    // for the ticket.
    EXPECT_EQ(statusLines, QStringList{"  Ticket 9101  Anulado"});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(serverText("SELECT STATUS_TICKET FROM JUGADAS WHERE NUMERO_TICKET = 9101"), "1");
}

TEST_F(CancellationWindow, ACancellationLeavesItsLineInTheDeskJournal) {
    auto w = openAt(QTime(10, 5));
    enter(w->Text1, "9101");
    ASSERT_TRUE(w->ACTUALIZAR->isVisible()) << messages().join('|').toStdString();
    w->ACTUALIZAR->click();
    const QByteArray day = t.fake.files.content(DeskJournal::fileName(t.fake.clock.now().date()));
    // The first 20 characters of the journal line are skipped, and the rest records the ticket,
    // the total and the outcome.
    EXPECT_EQ(day.mid(20).toStdString(), "cancellation ticket=9101 total=150.00 outcome=cancelled\n");
}

TEST_F(CancellationWindow, Refusals) {
    write(play(9102, "20261210", "LA12", "05", 100));                   // an earlier day
    write(play(9103, "20261211", "LA12", "05", 100, 0, 0, "00010102")); // another desk
    write(play(9104, "20261211", "LA12", "05", 100, 0, 1));             // cancelled
    struct Case {
        QTime at;
        QString ticket;
        QString message;
        bool staysOpen;
    };
    // 9102, from the day before, and 9103, from another desk, both read as not existing. Only
    // these two and the malformed number leave the window open; a timed-out or already cancelled
    // ticket closes it.
    const std::vector<Case> cases = {
        {QTime(10, 10), "9101", "ERROR : EL TICKET NO SE PUEDE ANULAR ... VENCIO EL TIEMPO DE ANULACION",
         false},
        {QTime(10, 1), "9102", "ERROR : TICKET NO EXISTE... ", true},
        {QTime(10, 1), "9103", "ERROR : TICKET NO EXISTE... ", true},
        {QTime(11, 0), "9104", "ATENCION : EL TICKET YA ESTA ANULADO", false},
        {QTime(10, 1), "91x", "NUMERO DE TICKET ERRADO", true},
    };
    for (const Case& c : cases) {
        auto w = openAt(c.at);
        enter(w->Text1, c.ticket);
        EXPECT_EQ(messages().last(), c.message) << c.ticket.toStdString();
        EXPECT_EQ(w->isVisible(), c.staysOpen) << c.ticket.toStdString();
        EXPECT_FALSE(w->ACTUALIZAR->isVisible());
    }
    // None of these refusals ends the program, unlike the closed lottery case that follows.
    EXPECT_FALSE(t.fake.programEnd.ended());
}

TEST_F(CancellationWindow, AClosedLotteryAmongOpenOnesEndsTheProgram) {
    write(play(9105, "20261211", "LA12", "05", 100, 0, 0, "00010101", 1));
    write(play(9105, "20261211", "LA10", "05", 100, 0, 0, "00010101", 2)); // closed at 09:55
    auto w = openAt(QTime(10, 1));
    enter(w->Text1, "9105");
    EXPECT_EQ(messages().last(), "...TICKET NO ANULABLE....LOTERIAS CERRADAS ROLO,E,VIVO");
    // A closed lottery among the ticket's plays ends the whole program, and nothing is written:
    // the stored status stays 0.
    EXPECT_TRUE(t.fake.programEnd.ended());
    EXPECT_FALSE(w->ACTUALIZAR->isVisible());
    EXPECT_EQ(serverText("SELECT STATUS_TICKET FROM JUGADAS WHERE NUMERO_TICKET = 9105"), "0");
}

} // namespace
