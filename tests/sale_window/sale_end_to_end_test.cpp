// An operator selling through the sale screen inside the main window, against the embedded
// central server: desk 00010101 of agency 000101 on 11/12/2026 at 10:00 (LOTTO ACTIVO 10 AM is
// over, 12 PM is the next draw). The terminal's files live in a temporary folder (C: mapped
// there), and the ticket is printed to "C:/TICKET.TXT".

#include "support/terminal_fixture.h"

#include "app/window_list.h"
#include "catalog/catalog.h"
#include "connection/gateway.h"
#include "connection/windows/MDIForm1.h"
#include "platform/files.h"
#include "sale/submission_records.h"
#include "sale/windows/A00_NewTak.h"
#include "sale/windows/play_grid.h"
#include "services/windows/A04_PAGA.h"
#include "services/windows/A32_DUPLICA.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zentavo;
using namespace std::chrono_literals;

namespace {

// Runs whole sales through the sale screen opened inside the main window, with the real gateway
// talking to the embedded central server and the terminal's files in a temporary folder. The
// fixture logs in with a helper fixture and hands the session to its own terminal. It then opens
// the screen through a replaced openWindow, which records every window code and turns the bank's
// message window into a list of texts. SQL helpers read the server, so each test checks what
// reached JUGADAS under Today, what was printed to TICKET.TXT and what the screen shows
// afterwards.
const std::string Today = "20261211";

class SaleEndToEnd : public testing::Test {
protected:
    // Members initialise in declaration order, so dir comes before paths, paths before files and
    // platform, and login before terminal. Each initialiser here therefore finds what it uses
    // already built.
    SaleEndToEnd()
        : paths(testsupport::TerminalFixture::driveC(dir.path())), files(paths),
          platform(login.fake.with({.files = &files, .paths = &paths})),
          terminal(platform, testsupport::TerminalFixture::demoSettings()) {
        // The login runs on the helper fixture's terminal. handOverTo then passes its session to
        // this terminal, and only after that are tickets set to print to a file.
        login.loginAs();
        login.handOverTo(terminal);
        testsupport::printTicketsToFile(terminal.catalog->settings);
    }

    void SetUp() override {
        registerWindows(frame);
        // The login leaves the main window's message poll off: the sale screen polls.
        frame.Timer2->setEnabled(false);
        // The bank's message window is modal: the message it would show is recorded instead.
        terminal.openWindow = [this](const QString& code) {
            opened << code;
            if (code != QLatin1String("TAQ22")) return frame.openWindow(code);
            bankMessages << terminal.state.WMsgTexto.trimmed();
            return true;
        };
        frame.show();
        ASSERT_TRUE(terminal.openWindow(QStringLiteral("A00_NewTak")));
        // The sale screen is the only sub-window at this point, so the front of the list is the
        // screen.
        screen = qobject_cast<A00_NewTak*>(frame.area()->subWindowList().front()->widget());
        ASSERT_NE(screen, nullptr);
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        screen->Text2->setFocus();
        // Clears what opening the screen recorded, so each test sees only what it caused.
        opened.clear();
        bankMessages.clear();
    }

    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    static void type(const char* keys) {
        for (const char* c = keys; *c; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
    }
    // One animal on the next LOTTO ACTIVO draw (key L), typed as the operator types it.
    void sell(const char* animal, const char* amount) {
        press(Qt::Key_L);
        type(animal);
        type(amount);
        press(Qt::Key_Return);
    }

    QString cell(int row, int column) const {
        const QTableWidgetItem* item = screen->grid->item(row, column);
        return item ? item->text() : QString();
    }
    bool red(int row) const {
        return screen->grid->item(row, PlayColumn::Accepted)->foreground().color() == Qt::red;
    }

    // Reads the first column of the first row as a number, whether the server returns it as an
    // integer or as a double. Any other value counts as 0, and at() throws if the query returns no
    // row.
    double number(const std::string& sql) {
        const banca::Value v = central.admin().select(sql).rows.at(0).at(0);
        if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&v)) return *d;
        return 0;
    }
    // The agency's plays of today on the server, from ticket `first` on.
    double todays(const std::string& what, qint32 first) {
        return number("SELECT " + what +
                      " FROM JUGADAS WHERE CODIGO_VENDEDOR = '000101' AND FECHA_JUGADA = '" + Today +
                      "' AND NUMERO_TICKET >= " + std::to_string(first));
    }
    // The next ticket number the server will give: the demo data has sold today already.
    qint32 nextTicket() {
        // COALESCE makes the answer 1 when the agency has no play yet.
        return static_cast<qint32>(number("SELECT COALESCE(MAX(NUMERO_TICKET), 0) + 1 FROM JUGADAS WHERE "
                                          "CODIGO_VENDEDOR = '000101'"));
    }
    // C: is mapped to the temporary folder, so C:/TICKET.TXT is this file. An empty result means
    // nothing was printed.
    std::optional<QByteArray> printed() const {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("TICKET.TXT")));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    }

    testsupport::EmbeddedCentral central;
    testsupport::TerminalFixture login{central};
    QTemporaryDir dir;
    PathMap paths;
    LocalFiles files;
    Platform platform;
    Terminal terminal;
    MDIForm1 frame{terminal};
    A00_NewTak* screen = nullptr;
    QStringList opened;
    QStringList bankMessages;
};

TEST_F(SaleEndToEnd, ASaleIsRecordedOncePrintedAndFollowedByTheBanksMessages) {
    // The message is queued before the sale and must not show until after the print.
    central.admin().sendMessage("BUENAS VENTAS", "000101", banca::DateTime{2026, 12, 11, 9, 30, 0, 0});
    const qint32 first = nextTicket();
    sell("05", "100");
    ASSERT_EQ(screen->grid->rowCount(), 1);
    EXPECT_EQ(cell(0, PlayColumn::Description), "LOTTO ACTIVO 12 PM");
    EXPECT_TRUE(bankMessages.isEmpty());

    // F12 submits the ticket, and WTicket then holds the number the server gave it.
    press(Qt::Key_F12);
    const qint32 ticket = terminal.state.WTicket;
    ASSERT_GT(ticket, 0);
    EXPECT_EQ(todays("COUNT(*)", first), 1);
    EXPECT_EQ(todays("SUM(MONTO_JUGADO)", first), 100);
    EXPECT_EQ(todays("MAX(NUMERO_TICKET)", first), ticket);

    const std::optional<QByteArray> ticketFile = printed();
    ASSERT_TRUE(ticketFile) << "the ticket goes to C:/TICKET.TXT";
    EXPECT_TRUE(ticketFile->contains(QStringLiteral("TICKET:%1").arg(ticket).toLatin1()));
    // Animal 05 prints under its name, LEON, followed by its amount.
    EXPECT_TRUE(ticketFile->contains("(LEON) X 100"));

    // The ticket is emptied and the bank's pending message is shown.
    EXPECT_EQ(screen->grid->rowCount(), 0);
    EXPECT_EQ(screen->Text22->text(), "");
    EXPECT_FALSE(screen->Text99->isVisible());
    EXPECT_TRUE(bankMessages.contains("BUENAS VENTAS")) << bankMessages.join('|').toStdString();
    EXPECT_TRUE(login.fake.messageBoxes.shown().empty());
    EXPECT_FALSE(terminal.gateway->operationInProgress());

    // F12 on the emptied ticket sends nothing.
    press(Qt::Key_F12);
    EXPECT_EQ(todays("COUNT(*)", first), 1);
}

TEST_F(SaleEndToEnd, APartialAnswerIsShownInRedAndTheAcceptedTotalIsRecordedOnTheNextPrint) {
    // Room for 150 on each number of a draw; nothing sold yet today on 11 and 12.
    central.admin().applyHouseSetting("room.1", "150");
    const qint32 first = nextTicket();
    sell("11", "200");
    type("12");
    type("100");
    press(Qt::Key_Return);
    ASSERT_EQ(screen->grid->rowCount(), 2);

    // The first F12 gets 150 of the 200 on 11 and all 100 on 12. The short row turns red, TEXT3
    // shows the accepted 150 + 100 = 250, and the prompt blinks one second off and one second on.
    press(Qt::Key_F12);
    EXPECT_EQ(todays("COUNT(*)", first), 0) << "nothing is recorded on a partial answer";
    ASSERT_EQ(screen->grid->rowCount(), 2);
    EXPECT_EQ(cell(0, PlayColumn::Number), "11");
    EXPECT_EQ(cell(0, PlayColumn::Accepted), "150,00");
    EXPECT_TRUE(red(0));
    EXPECT_EQ(cell(1, PlayColumn::Accepted), "100,00");
    EXPECT_FALSE(red(1));
    EXPECT_EQ(screen->TEXT3->text(), "250");
    EXPECT_EQ(screen->Text22->text(), avisos_envio::Agotadas);
    login.fake.clock.advance(1s);
    EXPECT_EQ(screen->Text22->text(), "") << "the prompt blinks";
    login.fake.clock.advance(1s);
    EXPECT_EQ(screen->Text22->text(), avisos_envio::Agotadas);

    // A second F12 sends the accepted amounts, so two plays totalling 250 are recorded.
    press(Qt::Key_F12);
    EXPECT_EQ(todays("COUNT(*)", first), 2);
    EXPECT_EQ(todays("SUM(MONTO_JUGADO)", first), 250);
    EXPECT_EQ(screen->grid->rowCount(), 0);
    login.fake.clock.advance(2s);
    EXPECT_EQ(screen->Text22->text(), "") << "the blinking stopped with the emptied ticket";
}

TEST_F(SaleEndToEnd, DuplicatedPlaysComeAfterThePlaysOnScreenUnsorted) {
    sell("05", "100");
    press(Qt::Key_F12);
    const qint32 earlier = terminal.state.WTicket;
    ASSERT_GT(earlier, 0);

    sell("07", "50");
    ASSERT_EQ(screen->grid->rowCount(), 1);
    // The duplication window is modal: it is worked while it is open.
    bool worked = false;
    // press(D) blocks while the modal duplication window runs its own event loop. This zero-delay
    // timer fires inside that loop and works the window, entering the earlier ticket and
    // processing it. worked stays false if no modal window was active when it fired.
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<A32_DUPLICA*>(QApplication::activeModalWidget());
        if (!window) return;
        window->Text1->setText(QString::number(earlier));
        QTest::keyClick(window->Text1, Qt::Key_Return);
        window->DUP_IGUAL->click();
        window->PROCESA->click();
        worked = true;
    });
    press(Qt::Key_D);
    ASSERT_TRUE(worked);
    // The row typed first keeps its place, and the duplicated play comes after it.
    ASSERT_EQ(screen->grid->rowCount(), 2);
    EXPECT_EQ(cell(0, PlayColumn::Number), "07");
    EXPECT_EQ(cell(0, PlayColumn::Requested), "50");
    EXPECT_EQ(cell(1, PlayColumn::Draw), "2");
    EXPECT_EQ(cell(1, PlayColumn::Requested), "100");
    EXPECT_EQ(screen->TEXT3->text(), "150");
    EXPECT_EQ(screen->Text9->text(), "2");
}

TEST_F(SaleEndToEnd, APaymentFromTheButtonBarWritesTheStatusLine) {
    // A play dated the day before Today on this desk, ticket 9001 serial 77 with a prize of 3000,
    // for the payment window to find.
    banca::contract::PlayRow play;
    play.fecha = "20261210";
    play.usuario = "00010101";
    play.ticket = 9001;
    play.serial = 77;
    play.loteria = "LA12";
    play.numero = "05";
    play.monto = 100;
    play.premio = 3000;
    play.status = 2;
    play.secuencia = 1;
    central.admin().writePlay(play);

    screen->BOTON[0]->click();
    EXPECT_EQ(opened, QStringList{"A04_PAGA"});
    A04_PAGA* payment = nullptr;
    for (QMdiSubWindow* sub : frame.area()->subWindowList())
        if (auto* window = qobject_cast<A04_PAGA*>(sub->widget())) payment = window;
    ASSERT_NE(payment, nullptr);
    // Each field gets its text and an Enter, in this order. The update button is visible once the
    // lookup has run.
    const std::pair<QLineEdit*, QString> lookup[] = {
        {payment->Text11, "01"}, {payment->Text5, "9001"}, {payment->Text1, "77"}};
    for (const auto& [field, text] : lookup) {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    ASSERT_TRUE(payment->ACTUALIZAR->isVisible());
    payment->ACTUALIZAR->click();
    EXPECT_EQ(screen->Text22->text(), "  Ticket  9001  Pagado");
}

} // namespace
