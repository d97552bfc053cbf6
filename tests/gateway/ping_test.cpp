// PING_TIEMPO, PING_TAQUILLA and their reconnections against the embedded central server,
// with the real TaqPing window.

#include "gateway_server_fixture.h"

#include "connection/desk_journal.h"
#include "connection/ping.h"
#include "connection/windows/TaqPing.h"
#include "platform/fake_clock.h"
#include "platform/files.h"

#include <QApplication>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// The real window, with the attempts it was shown kept for the test.
class WatchedTaqPing : public TaqPing {
public:
    using TaqPing::TaqPing;
    // The call is counted first, then passed on to the real window so it still shows.
    void showReconnecting() override {
        ++shown;
        TaqPing::showReconnecting();
    }
    // The text is recorded before the base call. onAttempt then gets the 1-based attempt number,
    // which lets a test act, such as starting the server, at a chosen attempt.
    void showAttempt(const QString& text) override {
        attempts << text;
        TaqPing::showAttempt(text);
        if (onAttempt)
            onAttempt(int(attempts.size()));
    }
    // Closes are counted apart from shows, so a test can tell a recovered link (closed) from an
    // ended program (not closed).
    void closeReconnecting() override {
        ++closed;
        TaqPing::closeReconnecting();
    }
    int shown = 0;
    int closed = 0;
    QStringList attempts;
    std::function<void(int)> onAttempt;
};

// Keeps every line the sale screen's ping shows, in order, including empty ones.
struct StatusLine : SaleStatusLine {
    void showStatusLine(const QString& text) override { lines << text; }
    QStringList lines;
};

class PingTest : public GatewayTest {
protected:
    int ends = 0;
    std::vector<int> pauses;
    std::function<void()> onPause;
    std::vector<login::VerdictEnd> refusals;
    // The context uses the fixture's gateway, state and driver. The callbacks count program ends,
    // record each pause and run the onPause hook, do nothing, and turn a login refusal into the
    // ping's result.
    PingContext ctx{gateway,
                    state,
                    driver,
                    [this] { ++ends; },
                    [this](int seconds) {
                        // The pause length is recorded before the hook runs, so a hook that checks
                        // pauses.size() sees the pause in progress.
                        pauses.push_back(seconds);
                        if (onPause)
                            onPause();
                    },
                    [] {},
                    [this](const login::DeskLoginRefused& refused) {
                        refusals.push_back(refused.handling.end);
                        // A refusal whose handling ends the program maps to ProgramEnded; any
                        // other refusal maps to SessionEnded.
                        return refused.handling.end == login::VerdictEnd::EndProgram
                                   ? PingResult::ProgramEnded
                                   : PingResult::SessionEnded;
                    }};
    StatusLine statusLine;

    // From now on every new connection logs in with this verdict of the central server.
    void serverAnswersLogin(login::LoginVerdict verdict) {
        // The hook runs on every new connection and always throws the refusal. handleVerdict gets
        // the user and serial codes the refusal carries.
        gateway.setSessionLogin([verdict](Gateway&) {
            login::LoginCheck check;
            check.verdict = verdict;
            throw login::DeskLoginRefused(check, login::handleVerdict(check, QStringLiteral("00010101"),
                                                                      QStringLiteral("00012345678")));
        });
    }
    // The window's own end callback also counts into ends, so closing it by hand counts as a
    // program end.
    WatchedTaqPing taqPing{[this] { ++ends; }};
};

// Every test time falls on the same day with zero seconds, so only the hour and minute differ
// between cases.
banca::DateTime at(int hour, int minute) { return {2026, 3, 5, hour, minute, 0, 0}; }

} // namespace

TEST_F(PingTest, ClockFieldsFollowTheServerClock) {
    const struct {
        int hour, minute;
        qint16 horaNum;
        const char* horaServ;
    } cases[] = {{0, 30, 600, "12:30:00 a.m."},
                 {1, 0, 100, "01:00:00 a.m."},
                 {12, 59, 1259, "12:59:00 p.m."},
                 {13, 30, 1330, "01:30:00 p.m."},
                 {23, 59, 2359, "11:59:00 p.m."}};
    for (const auto& c : cases) {
        central.clock().setFixed(at(c.hour, c.minute));
        // With the server answering, each ping completes at once. The window never shows, and the
        // ping leaves its recordset closed.
        ASSERT_EQ(PING_TIEMPO(ctx, taqPing), PingResult::Done);
        EXPECT_EQ(state.WHoraNum, c.horaNum);
        EXPECT_EQ(state.WHoraServ.toStdString(), c.horaServ);
        EXPECT_EQ(state.WFechaServ, QStringLiteral("05/03/2026"));
        EXPECT_EQ(state.WFechaServAMD, QStringLiteral("20260305"));
        EXPECT_FALSE(gateway.rs().isOpen());
    }
    EXPECT_EQ(taqPing.shown, 0);
    EXPECT_EQ(ends, 0);
}

// With the server gone, the window shows once and runs six numbered reconnection attempts. The
// program then ends without the window being closed.
TEST_F(PingTest, ServerGoneEndsTheProgramOnTheSeventhAttempt) {
    central.stop();
    EXPECT_EQ(PING_TIEMPO(ctx, taqPing), PingResult::ProgramEnded);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(taqPing.shown, 1);
    EXPECT_EQ(taqPing.closed, 0);
    QStringList expected;
    for (int n = 1; n <= 6; ++n)
        expected << QStringLiteral("Reconeccion Num =%1").arg(n);
    EXPECT_EQ(taqPing.attempts, expected);
    EXPECT_EQ(taqPing.windowTitle(), QStringLiteral("TaqPing.....  Proceso de Reconección   Wait"));
    EXPECT_EQ(taqPing.Text1->text(), QStringLiteral("Para cancelar = 3 Click a la X "));
    // Even when the program ends, the ping leaves no operation marked in progress.
    EXPECT_FALSE(gateway.operationInProgress());
}

TEST_F(PingTest, ServerBackDuringRecoveryCompletesThePing) {
    central.clock().setFixed(at(8, 0));
    // A first good ping sets the clock fields to 8:00. The second ping must replace them with the
    // 14:45 set while the server was down.
    ASSERT_EQ(PING_TIEMPO(ctx, taqPing), PingResult::Done);
    central.stop();
    central.clock().setFixed(at(14, 45));
    // Starting the server while the third attempt's text is shown makes the third attempt the one
    // that connects, so there are exactly three attempts.
    taqPing.onAttempt = [this](int attempt) {
        if (attempt == 3)
            central.start();
    };
    EXPECT_EQ(PING_TIEMPO(ctx, taqPing), PingResult::Done);
    EXPECT_EQ(taqPing.shown, 1);
    EXPECT_EQ(taqPing.closed, 1);
    EXPECT_FALSE(taqPing.isVisible());
    EXPECT_EQ(taqPing.attempts.size(), 3);
    EXPECT_EQ(state.WHoraNum, 1445);
    EXPECT_EQ(state.WHoraServ, QStringLiteral("02:45:00 p.m."));
    EXPECT_EQ(ends, 0);
}

// The sale screen's ping never shows the window or ends the program. For each attempt it shows an
// empty line and then the attempt text, and it pauses one second before each attempt.
TEST_F(PingTest, SaleScreenPingNeverGivesUp) {
    central.clock().setFixed(at(19, 5));
    central.stop();
    onPause = [this] {
        // Starting the server at the fourth pause lets the attempt after it connect, so exactly
        // four attempts are made.
        if (pauses.size() == 4)
            central.start();
    };
    EXPECT_EQ(PING_TAQUILLA(ctx, statusLine), PingResult::Done);
    QStringList expected;
    for (int n = 1; n <= 4; ++n)
        expected << QString() << QStringLiteral("NO HAY INTERNET.........INTENTO DE CONECCION NUM = %1").arg(n);
    EXPECT_EQ(statusLine.lines, expected);
    EXPECT_EQ(pauses, std::vector<int>(4, 1));
    EXPECT_EQ(state.WHoraNum, 1905);
    EXPECT_EQ(ends, 0);
}

// swend on the central server makes both kinds of ping end the program at once. There is no
// window, no status line and no reconnection.
TEST_F(PingTest, StopFlagEndsTheProgramAtTheNextPing) {
    central.swend = 1;
    EXPECT_EQ(PING_TIEMPO(ctx, taqPing), PingResult::ProgramEnded);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(PING_TAQUILLA(ctx, statusLine), PingResult::ProgramEnded);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(taqPing.shown, 0);
    EXPECT_TRUE(statusLine.lines.isEmpty());
}

// The link is back but the server refuses the desk's login on it: one attempt, the refusal
// handed over, no reconnection loop and no silent end.
TEST_F(PingTest, ARefusedLoginOnTheNewConnectionIsNotALostLink) {
    const struct {
        login::LoginVerdict verdict;
        PingResult result;
    } cases[] = {{login::LoginVerdict::WrongPassword, PingResult::SessionEnded},
                 {login::LoginVerdict::NotBound, PingResult::SessionEnded},
                 {login::LoginVerdict::Suspended, PingResult::ProgramEnded}};
    // The sale screen's ping pauses before each attempt: more than one is a loop.
    onPause = [this] {
        // Throwing from the second pause turns a reconnection loop into an exception, which
        // ASSERT_NO_THROW reports as a failure.
        if (pauses.size() > 1) throw std::runtime_error("the ping reconnects in a loop");
    };
    for (const auto& c : cases) {
        // The refusal hook is cleared first so this connect succeeds. It is set again before the
        // restart, so only the ping's new connection is refused.
        gateway.setSessionLogin({});
        gateway.connect(odbcConnectionString(state, driver));
        serverAnswersLogin(c.verdict);
        refusals.clear();
        statusLine.lines.clear();
        pauses.clear();
        // Stopping and starting the server drops the live session. The ping then finds the link
        // lost while the server answers again.
        central.stop();
        central.start();
        PingResult result = PingResult::Done;
        ASSERT_NO_THROW(result = PING_TAQUILLA(ctx, statusLine));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(refusals.size(), 1u);
        // A single attempt appears, followed by an empty line that clears the status line once the
        // refusal is handed over.
        EXPECT_EQ(
            statusLine.lines,
            QStringList({QString(), QStringLiteral("NO HAY INTERNET.........INTENTO DE CONECCION NUM = 1"),
                         QString()}));
        EXPECT_FALSE(gateway.isConnected());

        gateway.setSessionLogin({});
        gateway.connect(odbcConnectionString(state, driver));
        serverAnswersLogin(c.verdict);
        taqPing.attempts.clear();
        central.stop();
        central.start();
        EXPECT_EQ(PING_TIEMPO(ctx, taqPing), c.result);
        // Refusals are not cleared between the two pings, so the count reaches 2 within one case.
        EXPECT_EQ(refusals.size(), 2u);
        EXPECT_EQ(taqPing.attempts, QStringList{QStringLiteral("Reconeccion Num =1")});
        EXPECT_FALSE(taqPing.isVisible());
        EXPECT_FALSE(gateway.operationInProgress());
    }
    EXPECT_EQ(ends, 0);

    // Without a handler the program ends rather than loop.
    ctx.loginRefused = {};
    gateway.setSessionLogin({});
    gateway.connect(odbcConnectionString(state, driver));
    serverAnswersLogin(login::LoginVerdict::WrongPassword);
    pauses.clear();
    central.stop();
    central.start();
    EXPECT_EQ(PING_TAQUILLA(ctx, statusLine), PingResult::ProgramEnded);
    EXPECT_EQ(ends, 1);
}

// The desk journal: a lost link and how its reconnection ended, one line each, not one per
// failed attempt.
TEST_F(PingTest, TheDeskJournalHoldsEachLostLinkAndHowItEnded) {
    FakeFiles files;
    FakeClock clock;
    DeskJournal journal(files, clock);
    ctx.journal = &journal;
    // Reads today's journal lines and drops their first 20 bytes, the "YYYY-MM-DD HH:MM:SS " time
    // stamp. It then removes the file, so each step of the test sees only its own events.
    const auto lines = [&] {
        QStringList events;
        for (const QByteArray& line : files.content(DeskJournal::fileName(clock.now().date())).split('\n'))
            if (!line.isEmpty()) events << QString::fromUtf8(line.mid(20));
        files.remove(DeskJournal::fileName(clock.now().date()));
        return events;
    };

    central.stop();
    onPause = [this] {
        // The server comes back at the third pause, so the line reports attempt=3.
        if (pauses.size() == 3) central.start();
    };
    ASSERT_EQ(PING_TAQUILLA(ctx, statusLine), PingResult::Done);
    EXPECT_EQ(lines(),
              (QStringList{"link_lost check=sale_screen", "reconnection attempt=3 outcome=connected"}));

    gateway.setSessionLogin({});
    gateway.connect(odbcConnectionString(state, driver));
    serverAnswersLogin(login::LoginVerdict::WrongPassword);
    central.stop();
    central.start();
    EXPECT_EQ(PING_TIEMPO(ctx, taqPing), PingResult::SessionEnded);
    EXPECT_EQ(lines(), (QStringList{"link_lost check=ping", "reconnection attempt=1 outcome=login_refused"}));

    // The refusal hook is cleared, and the server is stopped with no restart. The ping gives up
    // after six attempts and writes one line with the plural attempts=6.
    gateway.setSessionLogin({});
    central.stop();
    EXPECT_EQ(PING_TIEMPO(ctx, taqPing), PingResult::ProgramEnded);
    EXPECT_EQ(lines(), (QStringList{"link_lost check=ping", "reconnection attempts=6 outcome=gave_up"}));
}

TEST_F(PingTest, ClosingTaqPingByHandEndsTheProgram) {
    // Closing the window through closeReconnecting ends nothing; only closing it by hand calls its
    // end callback.
    taqPing.showReconnecting();
    taqPing.closeReconnecting();
    EXPECT_EQ(ends, 0);
    taqPing.showReconnecting();
    taqPing.close();
    EXPECT_EQ(ends, 1);
}

int main(int argc, char** argv) {
    // A QApplication must exist before any widget, and the fixture builds a TaqPing for every
    // PingTest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
