/*
 * Drives the payment window A04_PAGA over the services window fixture. A ticket is looked up by
 * typing the desk into Text11, the ticket into Text5 and the serial into Text1. A lookup that
 * passes shows ACTUALIZAR; pressing it pays the ticket, marks it paid on the server, adds a status
 * line, writes a desk-journal line and closes the window. A refused lookup shows a message and
 * either keeps or closes the window, and never shows ACTUALIZAR.
 */
#include "services/windows/A04_PAGA.h"
#include "windows_fixture.h"

#include <QPushButton>
#include <QTableWidget>

using namespace zentavo;
using namespace zentavo::servicestest;

namespace {

struct PaymentWindow : ServicesWindows {
    std::unique_ptr<A04_PAGA> open() {
        // Status lines the window reports are collected in statusLines.
        auto window = std::make_unique<A04_PAGA>(t.terminal, statusLine());
        window->show();
        return window;
    }
    // Fields are entered in the order the window reads them: desk, ticket, then the serial, whose
    // entry starts the lookup. "77" is the serial of the rows these tests write.
    void lookUp(A04_PAGA& w, const QString& desk, const QString& ticket, const QString& serial = "77") {
        enter(w.Text11, desk);
        enter(w.Text5, ticket);
        enter(w.Text1, serial);
    }
};

TEST_F(PaymentWindow, PaysThePrizedPlaysOnceAndRefusesASecondPayment) {
    // The 2 before the user code is the status that payment_test treats as not paid yet.
    write(play(9001, "20261210", "LA12", "05", 100, 3000, 2, "00010101", 1));
    write(play(9001, "20261210", "LA16", "07", 50, 0, 2, "00010101", 2));
    auto w = open();
    lookUp(*w, "01", "9001");
    ASSERT_EQ(w->grid->rowCount(), 2);
    // Grid row 0 is not a play: the prized play sits at row 1, and the first column is skipped.
    EXPECT_EQ(gridRow(w->grid, 1).mid(1, 4), (QStringList{"05", "LEON", "100,00", "3.000,00"}));
    EXPECT_EQ(w->Text2->text(), "10/12/2026");
    EXPECT_EQ(w->Text10->text(), "3.000,00");
    EXPECT_TRUE(w->ACTUALIZAR->isVisible());

    // A serial edited after the lookup must be looked up again.
    w->Text1->setText("7");
    // Editing the serial without entering it hides the pay button until it is looked up again.
    EXPECT_FALSE(w->ACTUALIZAR->isVisible());
    enter(w->Text1, "77");
    ASSERT_TRUE(w->ACTUALIZAR->isVisible());
    // A second lookup replaces the grid rather than appending to it.
    EXPECT_EQ(w->grid->rowCount(), 2); // looked up again: its prized plays once, not under the earlier ones
    QTest::keyClick(w->Text1, Qt::Key_Return); // Enter presses "Actualizar Pago"
    EXPECT_EQ(statusLines, QStringList{"  Ticket  9001  Pagado"});
    EXPECT_FALSE(w->isVisible());
    // Sequence 2 has no prize, yet it is marked paid too, so payment marks every row of the
    // ticket.
    EXPECT_EQ(
        serverText("SELECT STATUS_TICKET FROM JUGADAS WHERE NUMERO_TICKET = 9001 AND SECUENCIA_JUGADA = 2"),
        "3");
    // The pay stamp written now is the one the next lookup quotes in its refusal.
    const std::string stamp = serverText("SELECT FECHA_HORA_PAGO FROM JUGADAS WHERE NUMERO_TICKET = 9001");
    ASSERT_FALSE(stamp.empty());

    auto again = open();
    lookUp(*again, "01", "9001");
    EXPECT_EQ(messages().last(), "ATENCION : EL TICKET FUE PAGADO EL = " + QString::fromStdString(stamp));
    EXPECT_FALSE(again->isVisible());
    // The refused second lookup adds no status line.
    EXPECT_EQ(statusLines.size(), 1);
}

// The desk journal holds one line per payment, with the prize paid; a refused lookup pays
// nothing and writes nothing.
TEST_F(PaymentWindow, APaymentLeavesItsLineInTheDeskJournal) {
    write(play(9011, "20261210", "LA12", "05", 100, 3000, 2, "00010101", 1));
    write(play(9011, "20261210", "LA16", "07", 50, 450.5, 2, "00010101", 2));
    auto w = open();
    // The mismatching serial "78" is refused first, and the journal shows that it wrote no line.
    lookUp(*w, "01", "9011", "78"); // another serial: refused
    lookUp(*w, "01", "9011");
    ASSERT_TRUE(w->ACTUALIZAR->isVisible()) << messages().join('|').toStdString();
    w->ACTUALIZAR->click();

    const QByteArray day = t.fake.files.content(DeskJournal::fileName(t.fake.clock.now().date()));
    // The prize is the sum of both plays, 3000 + 450.5, written with two decimals and a dot.
    EXPECT_EQ(day.mid(20).toStdString(),
              "payment ticket=9011 user=00010101 selling_desk=01 date=20261210 prize=3450.50 outcome=paid\n");
}

TEST_F(PaymentWindow, AnotherDeskOfTheAgencyIsReadAndPaidFromThisDesk) {
    // The ticket belongs to desk 07 while the window pays from desk 01.
    write(play(9002, "20261210", "LA12", "05", 100, 3000, 2, "00010107"));
    auto w = open();
    enter(w->Text11, "7");
    enter(w->Text5, "9002");
    enter(w->Text1, "77");
    ASSERT_TRUE(w->ACTUALIZAR->isVisible()) << messages().join('|').toStdString();
    w->ACTUALIZAR->click();
    // CAJA_PAGO records the paying desk, not the selling desk.
    EXPECT_EQ(serverText("SELECT CAJA_PAGO FROM JUGADAS WHERE NUMERO_TICKET = 9002"), "01");
    EXPECT_EQ(statusLines, QStringList{"  Ticket  9002  Pagado"});
}

TEST_F(PaymentWindow, RefusalsThatKeepOrCloseTheWindow) {
    // Today's draws have no result yet; a cancelled ticket; another serial; an unknown ticket.
    write(play(9003, "20261211", "LA16", "05", 100, 500, 2));
    write(play(9004, "20261210", "LA12", "05", 100, 3000, 1));
    write(play(9005, "20261210", "LA12", "05", 100, 3000, 2));
    struct Case {
        QString ticket, serial;
        QString message;
        bool staysOpen;
    };
    // The unprized-lottery refusal and the serial and not-found refusals keep the window open;
    // cancellation closes it.
    const std::vector<Case> cases = {
        {"9003", "77",
         "ATENCION : TICKET NO PUEDE SER PAGADO POR EL SISTEMA\r -TIENE LOTERIAS SIN PREMIAR----------------",
         true},
        {"9004", "77", "ATENCION : EL TICKET ESTA ANULADO", false},
        {"9005", "78", "ERROR: SERIAL NO CORRESPONDE CON EL NUMERO DEL TICKET ", true},
        {"", "77", "ERROR: TICKET NO EXISTE ", true},
    };
    for (const Case& c : cases) {
        auto w = open();
        lookUp(*w, "01", c.ticket, c.serial);
        EXPECT_EQ(messages().last(), c.message) << c.ticket.toStdString();
        EXPECT_EQ(w->isVisible(), c.staysOpen) << c.ticket.toStdString();
        EXPECT_FALSE(w->ACTUALIZAR->isVisible());
    }
    // The empty ticket field is still sent to the server, as ticket 0.
    EXPECT_TRUE(central.statementLog().join('\n').contains("NUMERO_TICKET  = 0"));
    EXPECT_TRUE(statusLines.isEmpty());
}

// The checks that refuse a ticket read (cancelled, no prizes, expired, already paid) run with the
// ticket already on screen: date, time, amount and prized plays stand behind the message.
TEST_F(PaymentWindow, TheTicketStandsBehindTheRefusalsOfItsChecks) {
    auto paid = play(9011, "20261210", "LA12", "05", 100, 3000, 3);
    // A status-3 row with a stamp is refused as already paid, quoting that stamp.
    paid.fechaHoraPago = "10/12/2026 20:30";
    write(paid);
    write(play(9012, "20261210", "LA12", "05", 100, 3000, 1));
    // Dated earlier in the month, this ticket is past its valid days.
    write(play(9013, "20261201", "LA12", "05", 100, 3000, 2));
    write(play(9014, "20261210", "LA12", "05", 100, 0, 0));
    struct Case {
        QString ticket, message, date, amount;
        int prizedRows;
    };
    const std::vector<Case> cases = {
        {"9011", "ATENCION : EL TICKET FUE PAGADO EL = 10/12/2026 20:30", "10/12/2026", "3.000,00", 1},
        {"9012", "ATENCION : EL TICKET ESTA ANULADO", "10/12/2026", "3.000,00", 1},
        {"9013", "ATENCION : EL TICKET ESTA VENCIDO", "01/12/2026", "3.000,00", 1},
        {"9014", "ATENCION : EL TICKET NO TIENE JUGADAS PREMIADAS", "10/12/2026", "0,00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticket.toStdString());
        auto w = open();
        struct Behind {
            QString date, time, amount;
            QStringList firstPlay;
            // -1 marks a field never captured, so a message box that never shows fails the row
            // count.
            int rows = -1;
        } behind;
        // Captures the window fields at the moment the message box shows, which proves the ticket
        // was filled in before the refusal.
        t.fake.messageBoxes.onShow = [&](const Message&) {
            behind = {w->Text2->text(), w->Text3->text(), w->Text10->text(),
                      w->grid->rowCount() > 1 ? gridRow(w->grid, 1).mid(1, 4) : QStringList(),
                      w->grid->rowCount() - 1};
        };
        lookUp(*w, "01", c.ticket);
        // The hook is cleared before the next case opens a new window, since it refers to this
        // window.
        t.fake.messageBoxes.onShow = nullptr;
        EXPECT_EQ(messages().last(), c.message);
        EXPECT_EQ(behind.date, c.date);
        EXPECT_EQ(behind.time, "10:00");
        EXPECT_EQ(behind.amount, c.amount);
        EXPECT_EQ(behind.rows, c.prizedRows);
        if (c.prizedRows > 0) {
            EXPECT_EQ(behind.firstPlay, (QStringList{"05", "LEON", "100,00", "3.000,00"}));
        }
        EXPECT_FALSE(w->isVisible()) << "each of these refusals closes the window";
    }
}

} // namespace
