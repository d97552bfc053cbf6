// A ticket code scanned into the ticket field of the payment, cancellation, detail and
// duplication windows, against the embedded central server: the scanner types the digits, then
// Enter; the window fills its fields from the code and runs its own lookup, through its own
// checks. A mistyped code, or one of another agency, is refused.

#include "printing/ticket_code.h"
#include "services/windows/A04_PAGA.h"
#include "services/windows/A05_ANULA.h"
#include "services/windows/A31_TICKET.h"
#include "services/windows/A32_DUPLICA.h"
#include "windows_fixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

using namespace zentavo;
using namespace zentavo::servicestest;

namespace {

QString code(qint32 ticket, int desk, const QDate& date, qint32 serial = 77,
             const QString& agency = "000101") {
    return encodeTicketCode(
               {.agency = agency, .desk = desk, .date = date, .ticket = ticket, .serial = serial})
        .value_or("");
}

// The code with two neighbouring digits of its ticket number swapped.
QString mistyped(QString digits) {
    std::swap(digits[21], digits[22]);
    return digits;
}

// What a hand-held scanner does: the digits as keys, then Enter, into the field as it is (its
// text and cursor left as they were). As on X11, a digit that repeats the one before it comes
// flagged as the keyboard's own repeat: the scanner presses it again within 10 ms.
void scan(QLineEdit* field, const QString& digits) {
    field->setFocus();
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const bool repeat = i > 0 && digits[i] == digits[i - 1];
        const int key = Qt::Key_0 + (digits[i].unicode() - '0');
        QTest::simulateEvent(field, true, key, Qt::NoModifier, digits.mid(i, 1), repeat);
        QTest::simulateEvent(field, false, key, Qt::NoModifier, digits.mid(i, 1), repeat);
    }
    QTest::keyClick(field, Qt::Key_Return);
}

const QDate Dec10(2026, 12, 10), Dec11(2026, 12, 11);

using TicketCodeWindows = ServicesWindows;

TEST_F(TicketCodeWindows, PaymentFillsDeskTicketAndSerialAndLooksUp) {
    write(play(9001, "20261210", "LA12", "05", 100, 3000, 2, "00010107")); // desk 07, serial 77
    write(play(9005, "20261210", "LA12", "07", 100, 3000, 2, "00010101"));
    A04_PAGA w(t.terminal, statusLine());
    w.show();
    ASSERT_EQ(w.Text11->text(), "01");

    // Scanned as the window opens, into the desk field with its proposed "01".
    scan(w.Text11, code(9001, 7, Dec10));
    EXPECT_EQ(w.Text11->text(), "07");
    EXPECT_EQ(w.Text5->text(), "9001");
    EXPECT_EQ(w.Text1->text(), "77");
    ASSERT_TRUE(w.ACTUALIZAR->isVisible()) << messages().join('|').toStdString();
    EXPECT_EQ(w.grid->rowCount(), 2);

    // A scan while the payment waits for Enter is a new lookup, never the Enter that pays.
    scan(w.Text5, code(9005, 1, Dec10));
    EXPECT_EQ(serverText("SELECT STATUS_TICKET FROM JUGADAS WHERE NUMERO_TICKET = 9001"), "2");
    EXPECT_EQ(w.Text11->text(), "01");
    EXPECT_EQ(w.Text5->text(), "9005");
    EXPECT_TRUE(w.ACTUALIZAR->isVisible());
    EXPECT_TRUE(messages().isEmpty());

    // The code's serial goes through the window's own check, as a typed one does.
    scan(w.Text1, code(9005, 1, Dec10, 78));
    EXPECT_EQ(messages().last(), "ERROR: SERIAL NO CORRESPONDE CON EL NUMERO DEL TICKET ");
    EXPECT_FALSE(w.ACTUALIZAR->isVisible());

    struct Refused {
        QString digits, message;
    };
    for (const Refused& r : {Refused{mistyped(code(9001, 7, Dec10)), TicketCodeInvalid},
                             Refused{code(9001, 7, Dec10, 77, "000202"), TicketCodeOtherAgency}}) {
        const qsizetype calls = central.statementLog().size();
        scan(w.Text5, r.digits);
        EXPECT_EQ(messages().last(), r.message);
        EXPECT_EQ(t.fake.messageBoxes.shown().back().icon, MessageIcon::Critical);
        EXPECT_EQ(central.statementLog().size(), calls) << "nothing reaches the server";
        EXPECT_EQ(w.Text5->selectedText(), r.digits);
        EXPECT_TRUE(w.isVisible());
    }
    EXPECT_TRUE(statusLines.isEmpty());
}

TEST_F(TicketCodeWindows, CancellationLooksTheScannedNumberUp) {
    t.terminal.catalog->settings.WMinutosAnulacion = 10;
    write(play(9101, "20261211", "LA12", "05", 100, 0, 0, "00010101", 1));
    write(play(9101, "20261211", "LA16", "07", 50, 0, 0, "00010101", 2));
    central.setClock(QDateTime(Dec11, QTime(10, 5)));
    A05_ANULA w(t.terminal, statusLine());
    w.show();

    scan(w.Text1, mistyped(code(9101, 1, Dec11)));
    EXPECT_EQ(messages().last(), TicketCodeInvalid);
    EXPECT_FALSE(w.ACTUALIZAR->isVisible());

    scan(w.Text1, code(9101, 1, Dec11));
    EXPECT_EQ(w.Text1->text(), "9101");
    ASSERT_TRUE(w.ACTUALIZAR->isVisible()) << messages().join('|').toStdString();
    EXPECT_EQ(w.grid->rowCount(), 3);
    EXPECT_EQ(w.Text4->text(), "150,00");
    ASSERT_EQ(w.focusWidget(), w.ACTUALIZAR);

    // Scanned while "ANULAR TICKET" waits for Enter: the digits start the ticket field, and the
    // Enter looks the new ticket up instead of cancelling the one listed.
    write(play(9102, "20261211", "LA12", "09", 30, 0, 0, "00010101", 1));
    for (const QChar c : code(9102, 1, Dec11))
        QTest::keyClick(w.focusWidget(), c.toLatin1());
    QTest::keyClick(w.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.Text1->text(), "9102");
    EXPECT_EQ(w.Text4->text(), "30,00");
    EXPECT_EQ(serverText("SELECT MAX(STATUS_TICKET) FROM JUGADAS WHERE NUMERO_TICKET = 9101"), "0");
    EXPECT_TRUE(statusLines.isEmpty());
}

TEST_F(TicketCodeWindows, DetailShowsTheTicketOfTheCodesDayAndDesk) {
    write(play(9201, "20261209", "LA12", "05", 20, 0, 0, "00010102"));
    t.terminal.state.WDetalle = {.fecha = "20261210", .ticket = 0, .caja = 0};
    A31_TICKET w(t.terminal);
    w.show();

    scan(w.Text1[0], code(9201, 2, QDate(2026, 12, 9)));
    ASSERT_EQ(w.GRID->rowCount(), 1) << messages().join('|').toStdString();
    EXPECT_EQ(w.Text1[0]->text(), "00009201");
    EXPECT_EQ(w.Text1[1]->text(), "09/12/2026");
    EXPECT_EQ(t.terminal.state.WDetalle.caja, 2);
    EXPECT_EQ(t.terminal.state.WDetalle.ticket, 9201);
    EXPECT_TRUE(messages().isEmpty());

    // With the grid in focus (it searches its rows by the keys typed), the next scan still goes
    // to the ticket field.
    write(play(9202, "20261210", "LA12", "05", 30, 0, 0, "00010101"));
    w.GRID->setFocus();
    ASSERT_EQ(w.focusWidget(), w.GRID);
    for (const QChar c : code(9202, 1, Dec10))
        QTest::keyClick(w.focusWidget(), c.toLatin1());
    QTest::keyClick(w.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.Text1[0]->text(), "00009202");
    EXPECT_EQ(w.Text1[1]->text(), "10/12/2026");
    EXPECT_EQ(w.Text1[3]->text(), "30,00");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(TicketCodeWindows, DuplicationFillsDeskAndTicketAndLooksUp) {
    write(play(9401, "20261210", "LA12", "05", 100, 0, 0, "00010102", 1));
    write(play(9401, "20261210", "TZ12", "123", 20, 0, 0, "00010102", 2));
    duplication::DuplicationExchange exchange;
    exchange.WAnimalesSel = {{"", "LOTTO ACTIVO 12 PM", "02", "1", "1", "1"}};
    A32_DUPLICA w(t.terminal, exchange);
    w.show();
    ASSERT_EQ(w.Text11->text(), "01");

    scan(w.Text1, code(9401, 2, Dec10));
    EXPECT_EQ(w.Text11->text(), "02");
    EXPECT_EQ(w.Text1->text(), "9401");
    ASSERT_TRUE(w.Frame2->isEnabled()) << messages().join('|').toStdString();
    EXPECT_EQ(t.terminal.state.WTicket, 9401);
    EXPECT_EQ(w.List1->count(), 2);
}

} // namespace
