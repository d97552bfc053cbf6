// The main window with the terminal's window list, after a login against the embedded central
// server: what each menu item opens, and the sales report's ticket detail.

#include "support/terminal_fixture.h"

#include "app/window_list.h"
#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/windows/MDIForm1.h"
#include "reports/windows/A01_ventas.h"
#include "reports/windows/ReportGrid.h"
#include "services/ticket_detail.h"
#include "services/windows/A31_TICKET.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace zentavo;
using testsupport::EmbeddedCentral;
using testsupport::TerminalFixture;

namespace {

QString shortClassName(const QObject* object) {
    return QString::fromLatin1(object->metaObject()->className()).section(QStringLiteral("::"), -1);
}

class MainWindowWithWindows : public ::testing::Test {
protected:
    MainWindowWithWindows() : desk(central) {
        const QDateTime start = desk.fake.clock.now();
        desk.fake.clock.advance(std::chrono::milliseconds(start.msecsTo(EmbeddedCentral::demoToday())));
        desk.loginAs();
        desk.terminal.state.WAnchoVentana = 15000;
        desk.terminal.state.WAltoVentana = 9000;
        frame = std::make_unique<MDIForm1>(desk.terminal);
        registerWindows(*frame);
        frame->show();
    }
    ~MainWindowWithWindows() override {
        frame->area()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Modal windows are noted and closed as soon as they show.
    void closeModals() {
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modals << shortClassName(modal);
                modal->close();
            }
        });
        closer.start(20);
    }

    // The window in front of the main window's area, or null.
    QWidget* activeChild() const {
        QMdiSubWindow* sub = frame->area()->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }

    EmbeddedCentral central;
    TerminalFixture desk;
    std::unique_ptr<MDIForm1> frame;
    QTimer closer;
    QStringList modals;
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
    for (const auto& c : cases) {
        const QString expected = QLatin1String(c.window);
        modals.clear();
        frame->item(QLatin1String(c.item))->trigger();
        if (c.modal) {
            EXPECT_TRUE(modals.contains(expected)) << c.item << ": " << modals.join(QLatin1Char(' ')).toStdString();
        } else {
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
    central.admin().sendMessage("AVISO DE LA BANCA", "000101", banca::DateTime{2026, 12, 11, 9, 30, 0, 0});
    TerminalState& state = desk.terminal.state;
    frame->Timer2->setEnabled(true);

    state.WEnLogin = true;
    desk.fake.clock.advance(10s);
    EXPECT_TRUE(modals.isEmpty());

    state.WEnLogin = false;
    {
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
    report->Option2[1]->setChecked(true);
    report->Option2_Click(1);
    ASSERT_FALSE(report->grid->rows().empty());

    const int row = 0;
    const QString day = report->grid->cell(row, 0);
    const qint32 ticket = report->grid->cell(row, 1).toInt();
    // The view's double click on the row.
    QTableView* view = report->grid->view();
    Q_EMIT view->doubleClicked(view->model()->index(row, 1));

    EXPECT_EQ(desk.terminal.state.WDetalle.fecha, report->lastDetail().fecha);
    EXPECT_EQ(desk.terminal.state.WDetalle.ticket, ticket);
    auto* detail = frame->findChild<A31_TICKET*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->Text1[0]->text(), detail::ticketField(ticket, desk.terminal.settings.regional));
    EXPECT_EQ(Trim(detail->Text1[1]->text()), Trim(day));
    EXPECT_GT(detail->GRID->rowCount(), 0);
    EXPECT_TRUE(desk.fake.messageBoxes.shown().empty());
}

} // namespace
