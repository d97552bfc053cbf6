// The main window with the terminal's window list, after a login against the embedded central
// server: what each menu item opens, and the sales report's ticket detail.

#include "support/terminal_fixture.h"

#include "app/window_list.h"
#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/windows/MDIForm1.h"
#include "connection/windows/form_life_cycle.h"
#include "catalog/catalog.h"
#include "desk/windows/TAQ20.h"
#include "messages/windows/TAQ23.h"
#include "printing/windows/A10_PARAM.h"
#include "reports/windows/A00_TAK_CUADRE.h"
#include "reports/windows/A06_GANADORES.h"
#include "reports/windows/BANCA20.h"
#include "reports/windows/a02_resultados.h"
#include "sale/windows/A00_NewTak.h"
#include "services/windows/A03_TICKETS.h"
#include "services/windows/A04_PAGA.h"
#include "services/windows/A05_ANULA.h"
#include "reports/windows/A01_ventas.h"
#include "reports/windows/ReportGrid.h"
#include "services/ticket_detail.h"
#include "services/windows/A31_TICKET.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTableView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace zentavo;
using testsupport::EmbeddedCentral;
using testsupport::TerminalFixture;

namespace {

// Drops the namespace from the class name by taking the part after the last "::".
// "zentavo::reports::A01_ventas" becomes "A01_ventas", and a name without "::" stays whole. The
// tests compare these short names with the window codes in their tables.
QString shortClassName(const QObject* object) {
    return QString::fromLatin1(object->metaObject()->className()).section(QStringLiteral("::"), -1);
}

// A terminal logged in against the embedded central server, with its main window shown at 1366 x
// 768 and every window registered. desk is built from central, so central must stay declared
// before desk.
class MainWindowWithWindows : public ::testing::Test {
protected:
    MainWindowWithWindows() : desk(central) {
        // The fake clock is moved forward by the milliseconds from its current time to
        // EmbeddedCentral::demoToday() before loginAs runs.
        const QDateTime start = desk.fake.clock.now();
        desk.fake.clock.advance(std::chrono::milliseconds(start.msecsTo(EmbeddedCentral::demoToday())));
        desk.loginAs();
        // Here 15000 x 9000 gives the 1000 x 600 pixel window size that
        // WindowsStandAndAreFramedAsTheyDeclare expects. That is 15 per pixel, as in the layout
        // test, where 19000 x 9800 gives 1267 x 653.
        desk.terminal.state.WAnchoVentana = 15000;
        desk.terminal.state.WAltoVentana = 9000;
        frame = std::make_unique<MDIForm1>(desk.terminal);
        // registerWindows runs once, on the new frame, before any test opens a window by code or
        // menu item.
        registerWindows(*frame);
        // A screen of 1366 x 768 (the offscreen screen is smaller; not maximised on it).
        frame->setWindowState(Qt::WindowNoState);
        frame->resize(1366, 768);
        frame->show();
        frame->activateWindow();
    }
    ~MainWindowWithWindows() override {
        // Closes every frame and runs the deferred deletes while frame still exists. Members are
        // destroyed in reverse order: the timer and lists first, then frame, then desk, then
        // central.
        frame->area()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Modal windows are noted and closed as soon as they show.
    void closeModals() {
        // Every 20 ms tick records the active modal's short class name and window flags, then
        // closes it. A modal runs its own event loop, which still fires this timer, so a trigger
        // or openWindow that shows a modal returns. Each call connects one more handler, so a test
        // calls this once. modalFlags keeps only the last flags seen for each name.
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modals << shortClassName(modal);
                modalFlags[shortClassName(modal)] = modal->windowFlags();
                modal->close();
            }
        });
        closer.start(20);
    }

    // The window in front of the main window's area, or null.
    QWidget* activeChild() const {
        QMdiSubWindow* sub = frame->area()->activeSubWindow();
        // Null when no frame is active, so callers assert on it before use.
        return sub ? sub->widget() : nullptr;
    }

    EmbeddedCentral central;
    TerminalFixture desk;
    std::unique_ptr<MDIForm1> frame;
    // Lets closed windows go (their frames close on the next turn of the event loop).
    static void settle() {
        // Three rounds, because a frame closed in one round may post its deletion for the next.
        // Some tests check the frame count right after settle.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The frames in the area holding a window of that class.
    int framesOf(const char* window) const {
        int count = 0;
        // Counts only frames whose widget has this short class name. Frames that no longer hold a
        // widget are skipped.
        for (QMdiSubWindow* sub : frame->area()->subWindowList())
            if (sub->widget() && shortClassName(sub->widget()) == QLatin1String(window)) ++count;
        return count;
    }

    // Declared after frame, so they are destroyed before it, while the frame can still close
    // modals.
    QTimer closer;
    QStringList modals;
    QHash<QString, Qt::WindowFlags> modalFlags;
};

TEST_F(MainWindowWithWindows, EveryMenuItemOpensItsWindow) {
    closeModals();
    const struct {
        const char* item;
        const char* window;
        bool modal;
    } cases[] = {
        {"TAQUILLA", "A00_NewTak", false},         {"PAGAR_TICKET", "A04_PAGA", false},
        {"ANULAR_TICKET", "A05_ANULA", false},     {"parametrosdecontrol", "A10_PARAM", false},
        {"CONSULTAS", "A01_ventas", false},        {"RESULTADOS", "a02_resultados", false},
        {"RESULATOSSORTEOS", "A06_GANADORES", false}, {"EDOCTA", "BANCA20", false},
        {"MENSAJES_RECIBIDOS", "TAQ23", false},    {"MENSAJES_ENVIADOS", "TAQ25", true},
        {"MSG_ENVIADOS", "TAQ24", true},           {"CALENDARIO", "TAQ20", false},
    };
    // For each item the menu action is triggered. A modal item must show up in modals, since
    // closer has closed it by then. Any other item must leave a child of that class in front.
    // modals is cleared first so a modal from the previous item cannot count.
    for (const auto& c : cases) {
        const QString expected = QLatin1String(c.window);
        modals.clear();
        frame->item(QLatin1String(c.item))->trigger();
        if (c.modal) {
            EXPECT_TRUE(modals.contains(expected)) << c.item << ": " << modals.join(QLatin1Char(' ')).toStdString();
        } else {
            // ASSERT stops the whole test at the first item that left no child in front, since the
            // next line would dereference it.
            ASSERT_NE(activeChild(), nullptr) << c.item;
            EXPECT_EQ(shortClassName(activeChild()), expected) << c.item;
        }
    }
    EXPECT_TRUE(desk.terminal.state.WMsgNuevo);
    EXPECT_FALSE(desk.fake.programEnd.ended());
}

TEST_F(MainWindowWithWindows, Timer2ShowsTheBankMessagesOutsideTheLoginAndOtherStatements) {
    using namespace std::chrono_literals;
    closeModals();
    // One message from the bank is added for vendor "000101", to be found by Timer2's poll.
    central.admin().sendMessage("AVISO DE LA BANCA", "000101", banca::DateTime{2026, 12, 11, 9, 30, 0, 0});
    TerminalState& state = desk.terminal.state;
    frame->Timer2->setEnabled(true);

    // Three 10 s steps. During login, no window shows. While a gateway operation is held, none
    // shows. After that operation ends, TAQ22 shows and WMsgTexto holds the message.
    state.WEnLogin = true;
    desk.fake.clock.advance(10s);
    EXPECT_TRUE(modals.isEmpty());

    state.WEnLogin = false;
    {
        // busy keeps the gateway operation open only until the closing brace. The third step runs
        // after that.
        const auto busy = desk.terminal.gateway->operation();
        desk.fake.clock.advance(10s);
        EXPECT_TRUE(modals.isEmpty());
    }
    desk.fake.clock.advance(10s);
    EXPECT_TRUE(modals.contains(QStringLiteral("TAQ22"))) << modals.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(state.WMsgTexto.trimmed(), QStringLiteral("AVISO DE LA BANCA"));
}

TEST_F(MainWindowWithWindows, DoubleClickOnATicketOfTheSalesReportShowsThatTicket) {
    frame->item(QStringLiteral("CONSULTAS"))->trigger();
    auto* report = qobject_cast<reports::A01_ventas*>(activeChild());
    ASSERT_NE(report, nullptr);
    // Option2_Click(1) is called by hand after checking the option. Only then must the grid have
    // rows. Row 0 gives the day (column 0) and the ticket number (column 1).
    report->Option2[1]->setChecked(true);
    report->Option2_Click(1);
    ASSERT_FALSE(report->grid->rows().empty());

    const int row = 0;
    const QString day = report->grid->cell(row, 0);
    const qint32 ticket = report->grid->cell(row, 1).toInt();
    // The view's double click on the row.
    QTableView* view = report->grid->view();
    // The signal is emitted directly, with no mouse events, on column 1 of row 0.
    Q_EMIT view->doubleClicked(view->model()->index(row, 1));

    // The state's WDetalle must carry the report's last detail date and the ticket from the grid.
    // The detail window A31_TICKET is looked up anywhere under the frame.
    EXPECT_EQ(desk.terminal.state.WDetalle.fecha, report->lastDetail().fecha);
    EXPECT_EQ(desk.terminal.state.WDetalle.ticket, ticket);
    auto* detail = frame->findChild<A31_TICKET*>();
    ASSERT_NE(detail, nullptr);
    // Field 0 must hold the ticket number formatted by detail::ticketField with the terminal's
    // regional settings. Field 1 must hold the day, compared with both sides trimmed.
    EXPECT_EQ(detail->Text1[0]->text(), detail::ticketField(ticket, desk.terminal.settings.regional));
    EXPECT_EQ(Trim(detail->Text1[1]->text()), Trim(day));
    EXPECT_GT(detail->GRID->rowCount(), 0);
    EXPECT_TRUE(desk.fake.messageBoxes.shown().empty());
}

TEST_F(MainWindowWithWindows, AWindowOpenedAgainIsTheSameWindowBroughtForward) {
    const char* const codes[] = {"A10_PARAM", "TAQ20",    "A01_ventas",  "a02_resultados", "A00_TAK_CUADRE",
                                 "A06_GANADORES", "BANCA20", "TAQ23", "A04_PAGA", "A05_ANULA", "A31_TICKET",
                                 "A03_TICKETS"};
    // Each window is opened, then pushed back by opening another one, then opened again. The other
    // one is A10_PARAM when the code is TAQ20, otherwise TAQ20. Reopening must bring back the same
    // widget, not build a new one. Afterwards each code has exactly one frame.
    for (const char* code : codes) {
        frame->openWindow(QLatin1String(code));
        QWidget* first = activeChild();
        ASSERT_NE(first, nullptr) << code;
        frame->openWindow(QStringLiteral("TAQ20") == QLatin1String(code) ? QStringLiteral("A10_PARAM")
                                                                          : QStringLiteral("TAQ20"));
        frame->openWindow(QLatin1String(code));
        settle();
        EXPECT_EQ(activeChild(), first) << code;
    }
    for (const char* code : codes) EXPECT_EQ(framesOf(code), 1) << code;

    // F2 pressed twice: one payment window.
    frame->item(QStringLiteral("PAGAR_TICKET"))->trigger();
    // The payment item triggered twice must still leave a single A04_PAGA frame.
    frame->item(QStringLiteral("PAGAR_TICKET"))->trigger();
    EXPECT_EQ(framesOf("A04_PAGA"), 1);
    EXPECT_TRUE(desk.fake.messageBoxes.shown().empty());
}

TEST_F(MainWindowWithWindows, EveryWayOfClosingAWindowClosesItsFrame) {
    const auto click = [](QAbstractButton* button) { button->click(); };
    // Esc goes to the focused widget when it lies inside the window, otherwise to the window
    // itself, because QTest sends the key to the widget it is given.
    const auto escape = [](QWidget* window) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target && window->isAncestorOf(target) ? target : window, Qt::Key_Escape);
    };
    const struct {
        const char* code;
        std::function<void(QWidget*)> close;
        const char* how;
    } cases[] = {
        {"A10_PARAM", [&](QWidget* w) { click(qobject_cast<A10_PARAM*>(w)->fuera); }, "Salir"},
        {"A10_PARAM", [&](QWidget* w) { click(qobject_cast<A10_PARAM*>(w)->PROCESAR); }, "Actualizar"},
        {"A10_PARAM", escape, "Esc"},
        {"A01_ventas", escape, "Esc"},
        {"a02_resultados", [&](QWidget* w) { click(qobject_cast<reports::a02_resultados*>(w)->sale); }, "Salir"},
        {"A00_TAK_CUADRE", [&](QWidget* w) { click(qobject_cast<reports::A00_TAK_CUADRE*>(w)->fiuera); }, "fiuera"},
        {"A06_GANADORES", [&](QWidget* w) { click(qobject_cast<reports::A06_GANADORES*>(w)->Command3); }, "Salir"},
        {"A06_GANADORES", [&](QWidget* w) { click(qobject_cast<reports::A06_GANADORES*>(w)->IMPRIMIR); }, "Imprimir"},
        {"TAQ20", escape, "Esc"},
        {"TAQ23", [&](QWidget* w) { click(qobject_cast<messages::TAQ23*>(w)->SALIR); }, "Salir"},
        {"A04_PAGA", [&](QWidget* w) { click(qobject_cast<A04_PAGA*>(w)->SALIR); }, "Salir"},
        {"A04_PAGA", escape, "Esc"},
        {"A05_ANULA", [&](QWidget* w) { click(qobject_cast<A05_ANULA*>(w)->salir); }, "salir"},
        {"A03_TICKETS", [&](QWidget* w) { click(qobject_cast<A03_TICKETS*>(w)->SALIR); }, "Salir"},
        {"A31_TICKET", escape, "Esc"},
        {"BANCA20", [](QWidget* w) { qobject_cast<QMdiSubWindow*>(w->parentWidget())->close(); }, "close box"},
    };
    // Each case opens its window, closes it its own way, lets deferred closes run, and expects no
    // frame left. closeAllSubWindows then clears any leftover, so the next case starts with an
    // empty area.
    for (const auto& c : cases) {
        frame->openWindow(QLatin1String(c.code));
        QWidget* window = activeChild();
        ASSERT_NE(window, nullptr) << c.code;
        c.close(window);
        settle();
        EXPECT_TRUE(frame->area()->subWindowList().isEmpty()) << c.code << " by " << c.how;
        frame->area()->closeAllSubWindows();
        settle();
    }
    // Minimised and brought back, a window stays.
    frame->openWindow(QStringLiteral("A04_PAGA"));
    // The frame is minimised and restored, with events run after each step. It must stay the only
    // frame and keep its widget visible.
    QMdiSubWindow* payment = frame->loadedForm(QStringLiteral("A04_PAGA"));
    payment->showMinimized();
    settle();
    payment->showNormal();
    settle();
    EXPECT_EQ(frame->area()->subWindowList().size(), 1);
    EXPECT_TRUE(payment->widget()->isVisible());
    // The streamed text is built only when the expectation fails, that is when the list is not
    // empty, so front() is not called on an empty list.
    EXPECT_TRUE(desk.fake.messageBoxes.shown().empty()) << desk.fake.messageBoxes.shown().front().text.toStdString();
}

TEST_F(MainWindowWithWindows, ActivationRunsAgainWhenAWindowComesBackToTheFront) {
    closeModals();
    // The parameters are read again.
    frame->openWindow(QStringLiteral("A10_PARAM"));
    auto* parameters = qobject_cast<A10_PARAM*>(activeChild());
    ASSERT_NE(parameters, nullptr);
    // The field is changed to "77". The window is sent behind TAQ20 and opened again, and
    // activation must restore the stored value. Opening it again while it is already in front must
    // restore the value too.
    const QString stored = parameters->saltos->text();
    parameters->saltos->setText(QStringLiteral("77"));
    frame->openWindow(QStringLiteral("TAQ20"));
    frame->openWindow(QStringLiteral("A10_PARAM"));
    EXPECT_EQ(parameters->saltos->text(), stored);
    // Opened again while in front, too.
    parameters->saltos->setText(QStringLiteral("77"));
    frame->openWindow(QStringLiteral("A10_PARAM"));
    EXPECT_EQ(parameters->saltos->text(), stored);
    frame->area()->closeAllSubWindows();
    settle();

    // The sale screen selects the print grouping again once the payment window has closed.
    frame->openWindow(QStringLiteral("A00_NewTak"));
    auto* sale = qobject_cast<A00_NewTak*>(activeChild());
    ASSERT_NE(sale, nullptr);
    // The sale screen's grouping comes from WModLotNum, and the test checks the other option.
    // Grouping 0 gives other 1, and any other value gives other 0. Closing the payment window must
    // bring the sale screen back with the stored grouping checked again.
    const int grouping = desk.terminal.catalog->settings.WModLotNum;
    const int other = grouping == 0 ? 1 : 0;
    sale->Option1[static_cast<size_t>(other)]->setChecked(true);
    frame->openWindow(QStringLiteral("A04_PAGA"));
    qobject_cast<A04_PAGA*>(activeChild())->SALIR->click();
    settle();
    EXPECT_EQ(activeChild(), sale);
    EXPECT_TRUE(sale->Option1[static_cast<size_t>(grouping)]->isChecked());
}

TEST_F(MainWindowWithWindows, WindowsStandAndAreFramedAsTheyDeclare) {
    closeModals();
    TerminalState& state = desk.terminal.state;
    // At 15 per pixel, 15000 x 9000 gives 1000 x 600. This is set again before the loop, so the
    // expectations below do not depend on the constructor.
    state.WAnchoVentana = 15000; // 1000 x 600 pixels
    state.WAltoVentana = 9000;
    const QSize area = frame->area()->viewport()->size();
    for (const char* code : {"A04_PAGA", "A05_ANULA", "A31_TICKET", "A03_TICKETS", "A10_PARAM", "A01_ventas",
                             "a02_resultados", "A00_TAK_CUADRE", "A06_GANADORES"}) {
        frame->openWindow(QLatin1String(code));
        QMdiSubWindow* sub = frame->loadedForm(QLatin1String(code));
        ASSERT_NE(sub, nullptr) << code;
        // The margins are the frame's size minus its widget's. A height above zero means the frame
        // adds a title or border.
        const QSize margins = sub->size() - sub->widget()->size();
        EXPECT_EQ(sub->widget()->width(), 1000) << code;
        EXPECT_GE(sub->widget()->height(), 600) << code;
        // Centred across, a fifth of the free height above, and never above the top. For a 1360 x
        // 700 area and a 1010 x 640 frame, x = (1360 - 1010) / 2 = 175 and y = (700 - 640) / 5 =
        // 12.
        EXPECT_EQ(sub->x(), (area.width() - sub->width()) / 2) << code;
        EXPECT_EQ(sub->y(), std::max(0, (area.height() - sub->height()) / 5)) << code;
        EXPECT_GT(margins.height(), 0) << code;
        frame->area()->closeAllSubWindows();
        settle();
    }

    const struct {
        const char* code;
        bool closeBox, minimize, maximize;
    } frames[] = {
        {"TAQ20", true, false, false},    {"TAQ23", false, false, false}, {"A10_PARAM", true, false, false},
        {"A04_PAGA", true, true, true},   {"A00_NewTak", false, false, false},
    };
    // Each window stays open while the next one opens. Each frame's close, minimise and maximise
    // hints must match the table.
    for (const auto& f : frames) {
        frame->openWindow(QLatin1String(f.code));
        QMdiSubWindow* sub = frame->loadedForm(QLatin1String(f.code));
        ASSERT_NE(sub, nullptr) << f.code;
        const Qt::WindowFlags flags = sub->windowFlags();
        EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), f.closeBox) << f.code;
        EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), f.minimize) << f.code;
        EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), f.maximize) << f.code;
    }
    // The sale screen at 500, 10 twips, its own size.
    QMdiSubWindow* sale = frame->loadedForm(QStringLiteral("A00_NewTak"));
    // A00_NewTak follows its own geometry, as in the layout test's "own geometry" case: 500, 10
    // gives 33, 1, and 19000 x 9800 gives 1267 x 653.
    EXPECT_EQ(sale->pos(), QPoint(33, 1));
    EXPECT_EQ(sale->widget()->size(), QSize(1267, 653));

    // Modal windows without a control box have no buttons at all.
    frame->openWindow(QStringLiteral("TAQ25"));
    // Both are modals, so closer has stored their flags and closed them. The flags must carry
    // CustomizeWindowHint and none of the three button hints.
    frame->openWindow(QStringLiteral("DB_08"));
    for (const char* code : {"TAQ25", "DB_08"}) {
        ASSERT_TRUE(modalFlags.contains(QLatin1String(code))) << code;
        const Qt::WindowFlags flags = modalFlags.value(QLatin1String(code));
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << code;
        EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
            << code;
    }
}

TEST_F(MainWindowWithWindows, ADoubleClickOnATicketOpensOneDetailWindow) {
    frame->item(QStringLiteral("CONSULTAS"))->trigger();
    auto* report = qobject_cast<reports::A01_ventas*>(activeChild());
    ASSERT_NE(report, nullptr);
    report->Option2[1]->setChecked(true);
    report->Option2_Click(1);
    ASSERT_FALSE(report->grid->rows().empty());
    QTableView* view = report->grid->view();
    const QModelIndex cell = view->model()->index(0, 1);
    // A real double click: press, release, double click, release; the view also reports it activated.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    Q_EMIT view->doubleClicked(cell);
    settle();
    EXPECT_EQ(framesOf("A31_TICKET"), 1);
}

TEST_F(MainWindowWithWindows, CaptionsOfAnOpenedWindowAreNotCut) {
    closeModals();
    frame->openWindow(QStringLiteral("A00_NewTak"));
    QWidget* sale = activeChild();
    ASSERT_NE(sale, nullptr);
    // Every button and option shows its whole text (written smaller where needed).
    for (QAbstractButton* button : sale->findChildren<QAbstractButton*>()) {
        // Empty or hidden captions are skipped, and '&' mnemonic marks are removed before
        // measuring. The measured width plus 24 pixels for check boxes and radio buttons, or 8 for
        // other buttons, must not exceed the button's width.
        if (button->text().isEmpty() || !button->isVisibleTo(sale)) continue;
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        const bool option = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(text) + (option ? 24 : 8), button->width())
            << text.toStdString();
    }
    // The draw grid's headings fit their columns.
    auto* draws = sale->findChild<QTableWidget*>(QStringLiteral("GridLot"));
    ASSERT_NE(draws, nullptr);
    // Only columns 1 to 7 of GridLot are checked. Each one must be at least as wide as its
    // header's size hint.
    for (int c = 1; c < 8; ++c)
        EXPECT_GE(draws->columnWidth(c), draws->horizontalHeader()->sectionSizeHint(c)) << c;
}

} // namespace
