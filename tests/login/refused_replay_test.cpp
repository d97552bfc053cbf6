// A desk logged in through the login window, its sale screen open, whose link drops (the central
// server restarts) after the house changed something: the reconnection logs the desk in again
// and the server's verdict decides. A refusal is told as the login window tells it and ends the
// program or the session, never a reconnection loop. Also the server address forms the login
// accepts, against the same server.

#include "login_fixture.h"

#include "app/window_list.h"
#include "connection/gateway.h"
#include "connection/ping.h"
#include "connection/terminal_links.h"
#include "connection/windows/TaqPing.h"
#include "sale/windows/A00_NewTak.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace zentavo;
using namespace zentavo::testing_support;

namespace {

enum class Ping { SaleScreen, Supervised };

const char* pingName(Ping ping) {
    return ping == Ping::SaleScreen ? "PING_TAQUILLA" : "PING_TIEMPO";
}

class RefusedReplay : public ::testing::Test {
public:
    RefusedReplay() {
        bind(demo::kDiskSerial1, demo::kUser1);
        // The bank's messages shown at the sale screen's first poll are closed as they come.
        QObject::connect(&closer_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        closer_.start(20);
    }

    void bind(const std::string& serial, const std::string& user) {
        central.admin().execute("INSERT INTO REGISTROS_USUARIOS VALUES ('" + serial + "', '" + user +
                                "', '')");
    }
    std::string scalar(const std::string& sql) {
        const banca::ResultSet rs = central.admin().select(sql);
        if (rs.rows.empty()) return {};
        const banca::Value& v = rs.rows.front().front();
        if (const auto* s = std::get_if<std::string>(&v)) return *s;
        if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
        return {};
    }

    // A desk with the terminal's windows, logged in as the first demo user with its sale screen.
    std::unique_ptr<Desk> loggedInDesk(const QString& address) {
        auto d = std::make_unique<Desk>(address);
        registerWindows(d->frame);
        d->frame.show(); // the sale screen loads when it is shown
        d->connect(q(demo::kUser1), q(demo::kPassword1));
        return d;
    }

    template <class Window> static Window* child(Desk& d) {
        for (QMdiSubWindow* sub : d.frame.area()->subWindowList())
            if (auto* window = qobject_cast<Window*>(sub->widget())) return window;
        return nullptr;
    }

    // Lets the deferred work run (the session's end, the login window's opening) and the
    // closed windows go.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    qsizetype loginCalls() const {
        return central.statementLog().filter(QStringLiteral("RULET_CONTROL_LOGIN_TAQUILLA_250801")).size();
    }

    EmbeddedCentral central;

private:
    QTimer closer_;
};

struct Shown {
    QString text;
    MessageIcon icon;
};

TEST_F(RefusedReplay, TheServersVerdictOnTheReconnectionDecides) {
    const QString user1 = q(demo::kUser1), serial1 = q(demo::kDiskSerial1);
    struct Case {
        const char* name;
        std::function<void(RefusedReplay&)> house;
        std::vector<Shown> shown;
        enum { GoesOn, SessionEnds, ProgramEnds } outcome;
        const char* nextPassword; // a new login in the reopened window; null: none tried
    } cases[] = {
        {"suspended",
         [](RefusedReplay& t) { t.central.admin().setVendorStatus(demo::kAgency, 2); },
         {{login::suspendedMessage(), MessageIcon::Critical}},
         Case::ProgramEnds,
         nullptr},
        {"password changed",
         [](RefusedReplay& t) { t.central.admin().setUserPassword(demo::kUser1, "NUEVA01"); },
         {{QStringLiteral("..Password incorrecto"), MessageIcon::Warning}},
         Case::SessionEnds,
         "nueva01"},
        {"binding reset",
         [](RefusedReplay& t) { t.central.admin().resetMachineBinding(demo::kUser1); },
         {{login::notBoundMessage(serial1), MessageIcon::Information}},
         Case::SessionEnds,
         demo::kPassword1},
        {"locked out",
         [](RefusedReplay& t) {
             t.central.admin().execute("UPDATE usuarios_taquilla SET bloqueado_hasta = '2099-01-01 00:00:00' "
                                       "WHERE codigo_usuario = '00010101'");
         },
         {{QStringLiteral("..Password incorrecto"), MessageIcon::Warning}},
         Case::SessionEnds,
         nullptr},
        {"machine given to another user",
         [](RefusedReplay& t) {
             t.central.admin().resetMachineBinding(demo::kUser1);
             t.bind(demo::kDiskSerial1, demo::kUser2);
         },
         {{login::machineBoundToOtherMessage(serial1, q(demo::kUser2)), MessageIcon::Information}},
         Case::ProgramEnds,
         nullptr},
        {"user bound to another machine",
         [](RefusedReplay& t) {
             t.central.admin().execute("UPDATE REGISTROS_USUARIOS SET SERIAL = '00000000042' "
                                       "WHERE CODIGO_USUARIO = '00010101'");
         },
         {{login::userBoundElsewhereMessage(user1, QStringLiteral("00000000042")), MessageIcon::Information}},
         Case::ProgramEnds,
         nullptr},
        // Not a refusal: the desk goes on working, without the login's warning again.
        {"inactive",
         [](RefusedReplay& t) { t.central.admin().setVendorStatus(demo::kAgency, 3); },
         {},
         Case::GoesOn,
         nullptr},
    };
    for (const Case& c : cases) {
        for (const Ping ping : {Ping::SaleScreen, Ping::Supervised}) {
            const std::string label = std::string(c.name) + ", " + pingName(ping);
            central.admin().execute("DELETE FROM REGISTROS_USUARIOS");
            bind(demo::kDiskSerial1, demo::kUser1);
            central.admin().setVendorStatus(demo::kAgency, 1);
            central.admin().setUserPassword(demo::kUser1, demo::kPassword1);

            auto d = loggedInDesk(typedAddress(central));
            ASSERT_TRUE(d->loggedIn()) << label;
            A00_NewTak* screen = child<A00_NewTak>(*d);
            ASSERT_NE(screen, nullptr) << label;
            const std::size_t shownBefore = d->fake.messageBoxes.shown().size();

            c.house(*this);
            central.stop();
            central.start();
            const qsizetype callsBefore = loginCalls();

            PingContext context = pingContext(d->terminal);
            // The sale screen's ping pauses a second before each attempt: a few attempts mean
            // it is reconnecting in a loop.
            int attempts = 0;
            context.pausa = [&attempts](int) {
                if (++attempts > 3) throw std::runtime_error("the ping reconnects in a loop");
            };
            TaqPing taqPing([&d] { d->fake.programEnd.end(); });
            PingResult result = PingResult::Done;
            ASSERT_NO_THROW(result = ping == Ping::SaleScreen ? PING_TAQUILLA(context, *screen)
                                                              : PING_TIEMPO(context, taqPing))
                << label;

            // One login run again, one verdict: never a loop of attempts.
            EXPECT_EQ(loginCalls(), callsBefore + 1) << label;
            const std::vector<Message>& all = d->fake.messageBoxes.shown();
            ASSERT_EQ(all.size() - shownBefore, c.shown.size()) << label;
            for (std::size_t i = 0; i < c.shown.size(); ++i) {
                EXPECT_EQ(all[shownBefore + i].text, c.shown[i].text) << label;
                EXPECT_EQ(all[shownBefore + i].icon, c.shown[i].icon) << label;
            }
            EXPECT_FALSE(taqPing.isVisible()) << label;
            if (ping == Ping::SaleScreen && c.outcome != Case::GoesOn) {
                EXPECT_TRUE(screen->Text22->text().isEmpty()) << label;
            }
            EXPECT_FALSE(d->terminal.gateway->operationInProgress()) << label;

            switch (c.outcome) {
            case Case::GoesOn:
                EXPECT_EQ(result, PingResult::Done) << label;
                EXPECT_FALSE(d->ended()) << label;
                EXPECT_TRUE(d->terminal.gateway->isConnected()) << label;
                settle();
                EXPECT_EQ(child<A00_NewTak>(*d), screen) << label;
                break;
            case Case::ProgramEnds:
                EXPECT_EQ(result, PingResult::ProgramEnded) << label;
                EXPECT_TRUE(d->ended()) << label;
                EXPECT_FALSE(d->terminal.gateway->isConnected()) << label;
                break;
            case Case::SessionEnds: {
                EXPECT_EQ(result, PingResult::SessionEnded) << label;
                EXPECT_FALSE(d->ended()) << label;
                settle();
                // The sale screen is gone, the link dropped, the menus off: the login window
                // waits for the operator, as at start-up.
                EXPECT_EQ(child<A00_NewTak>(*d), nullptr) << label;
                A00_LOGIN* again = child<A00_LOGIN>(*d);
                ASSERT_NE(again, nullptr) << label;
                EXPECT_FALSE(d->terminal.gateway->isConnected()) << label;
                EXPECT_TRUE(d->terminal.state.WEnLogin) << label;
                EXPECT_FALSE(d->frame.menu(QStringLiteral("PRO"))->isEnabled()) << label;
                if (c.nextPassword) {
                    Desk::press(*again, user1, q(c.nextPassword));
                    EXPECT_TRUE(d->loggedIn()) << label;
                    EXPECT_NE(child<A00_NewTak>(*d), nullptr) << label;
                    EXPECT_FALSE(d->ended()) << label;
                }
                break;
            }
            }
            d->frame.area()->closeAllSubWindows();
            settle();
        }
    }
}

// A password changed at the house: the desk's old password is tried once on the reconnection,
// not until the user code locks.
TEST_F(RefusedReplay, AChangedPasswordCountsOneFailure) {
    auto d = loggedInDesk(typedAddress(central));
    ASSERT_TRUE(d->loggedIn());
    A00_NewTak* screen = child<A00_NewTak>(*d);
    ASSERT_NE(screen, nullptr);
    central.admin().setUserPassword(demo::kUser1, "NUEVA01");
    central.stop();
    central.start();
    PingContext context = pingContext(d->terminal);
    EXPECT_EQ(PING_TAQUILLA(context, *screen), PingResult::SessionEnded);
    EXPECT_EQ(scalar("SELECT fallos FROM usuarios_taquilla WHERE codigo_usuario = '00010101'"), "1");
    EXPECT_EQ(scalar("SELECT bloqueado_hasta FROM usuarios_taquilla WHERE codigo_usuario = '00010101'"), "");
    settle();
}

// The server address as typed at login: a port after "," or ":" reaches the server; anything
// that is not an address is refused at once with the address's message, before any attempt.
TEST_F(RefusedReplay, ServerAddressFormsAtLogin) {
    const QString port = QString::number(central.port());
    struct Case {
        QString typed;
        bool loggedIn;
    } cases[] = {
        {QStringLiteral("127.0.0.1,") + port, true}, {QStringLiteral("127.0.0.1:") + port, true},
        {QStringLiteral("localhost,") + port, true}, {QStringLiteral("127.0.0.1;Port=") + port, false},
        {QStringLiteral("127.0.0.1\\9INST"), false}, {QStringLiteral("127.0.0.1\\SQLEXPRESS,") + port, false},
    };
    for (const Case& c : cases) {
        auto d = loggedInDesk(c.typed);
        EXPECT_EQ(d->loggedIn(), c.loggedIn) << c.typed.toStdString();
        EXPECT_FALSE(d->ended()) << c.typed.toStdString();
        if (!c.loggedIn) {
            A00_LOGIN* login = child<A00_LOGIN>(*d);
            ASSERT_NE(login, nullptr);
            EXPECT_EQ(login->Text99->text(), QStringLiteral("Indique Direccion IP")) << c.typed.toStdString();
            EXPECT_FALSE(login->Label1->text().startsWith(QStringLiteral("En proceso")))
                << c.typed.toStdString();
            EXPECT_TRUE(login->ENTER->isEnabled());
            EXPECT_FALSE(d->terminal.gateway && d->terminal.gateway->isConnected());
        }
        d->frame.area()->closeAllSubWindows();
        settle();
    }
}

} // namespace
