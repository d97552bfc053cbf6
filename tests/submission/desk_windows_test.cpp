// The change window D11 and the calendar TAQ20.

#include "connection/terminal.h"
#include "desk/windows/D11.h"
#include "desk/windows/TAQ20.h"
#include "platform/fake_platform.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// Drives the change window and the calendar window through their widgets. D11 takes a total,
// ticket and serial, and shows the formatted total and a ticket-serial pair. On Aceptar it either
// shows paid minus total and waits for a second click, or closes at once when the paid text gives
// no number. Its opener shows it modally, so the test acts from a zero-delay timer that runs
// inside the modal loop. TAQ20 shows the terminal's server date and closes on Escape.
TEST(D11, AceptarShowsTheChangeOnceThenCloses) {
    struct Case {
        QString paid;
        bool closesAtOnce;
        QString change;
    };
    const std::vector<Case> cases = {
        {"2000", false, "500"},
        {"1200", false, "-300"},
        {"2000,75", false, "500"}, // the whole part of what was paid
        {"", true, ""},
        {"ABC", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paid.toStdString());
        // Under the default regional settings 1500 shows as 1.500; ticket 42 and serial 7 show as
        // 42-7.
        D11 window({.total = 1500, .WTicket = 42, .WSerial = 7}, Regional::defaults());
        window.show();
        EXPECT_EQ(window.Text1[0]->text(), "1.500");
        EXPECT_EQ(window.Text1[3]->text(), "42-7");
        window.Text1[1]->setText(c.paid);
        window.OKButton->click();
        EXPECT_EQ(window.isVisible(), !c.closesAtOnce);
        EXPECT_EQ(window.Text1[2]->text(), c.change);
        if (c.closesAtOnce) continue;
        window.OKButton->click();
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(D11, OpenerShowsTheWindowModallyUntilItCloses) {
    QStringList seen;
    // The timer fires inside opener's modal loop, so the window is the active modal widget. Return
    // acts like Aceptar (1000 − 750 = 250), and Escape closes the window so opener returns.
    QTimer::singleShot(0, qApp, [&] {
        auto* window = qobject_cast<D11*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        seen << window->Text1[0]->text() << window->Text1[3]->text();
        QTest::keyClicks(window->Text1[1], "1000");
        QTest::keyClick(window->Text1[1], Qt::Key_Return);
        seen << window->Text1[2]->text();
        QTest::keyClick(window->Text1[1], Qt::Key_Escape);
    });
    D11::opener(nullptr, Regional::defaults())({.total = 750, .WTicket = 9, .WSerial = 9999});
    EXPECT_EQ(seen, QStringList({"750", "9-9999", "250"}));
}

TEST(TAQ20, ShowsTheServerDateAndEscCloses) {
    FakePlatform fake;
    Terminal terminal(fake.platform, InstallationSettings{});
    terminal.state.WFechaServ = QStringLiteral("05/03/2026");
    TAQ20 window(terminal);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(window.windowTitle(), "TAQ - 20");
    EXPECT_EQ(window.calendario->selectedDate(), QDate(2026, 3, 5));
    window.calendario->setFocus();
    QWidget* focused = QApplication::focusWidget();
    // The key goes to the focused widget when there is one, falling back to the calendar.
    QTest::keyClick(focused ? focused : window.calendario, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
