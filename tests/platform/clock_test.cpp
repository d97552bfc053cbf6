/*
 * Checks that FakeClock moves time only when advanced and fires its own timers in a fixed order,
 * and that SystemClock waits and ticks in real time. The fixture's timer() makes an enabled timer
 * that records its name and the milliseconds since the fixture started. Each test then compares
 * the whole firing sequence to one list of Ticks.
 */
#include "platform/fake_clock.h"
#include "qt_printing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace zentavo;

namespace {

struct Tick {
    QString timer;
    qint64 at; // milliseconds since the clock's start
    bool operator==(const Tick&) const = default;
};

// Used by gtest to print a Tick in failure messages, as name@ms.
void PrintTo(const Tick& tick, std::ostream* out) {
    *out << tick.timer.toStdString() << "@" << tick.at;
}

class FakeClockTest : public testing::Test {
protected:
    std::unique_ptr<Timer> timer(const QString& name, int interval) {
        auto made = clock.makeTimer([this, name] { ticks.push_back({name, elapsed()}); });
        made->setInterval(interval);
        made->setEnabled(true);
        return made;
    }
    qint64 elapsed() const { return start.msecsTo(clock.now()); }

    FakeClock clock;
    // Declared after clock, so it is read from the clock once that is built.
    const QDateTime start = clock.now();
    std::vector<Tick> ticks;
};

} // namespace

TEST_F(FakeClockTest, AdvanceFiresDueTimersInOrderOfDueTimeThenCreation) {
    const auto slow = timer("slow", 1000);
    const auto fast = timer("fast", 300);
    const auto twin = timer("twin", 300);
    const auto off = timer("off", 100);
    off->setEnabled(false);
    const auto zero = timer("zero", 0);

    // fast and twin fall due together at 300, 600 and 900 and fire in creation order, and slow
    // fires at 1000 after them. off is disabled and zero has interval 0, so neither fires.
    clock.advance(1000ms);

    const std::vector<Tick> expected{{"fast", 300}, {"twin", 300}, {"fast", 600}, {"twin", 600},
                                     {"fast", 900}, {"twin", 900}, {"slow", 1000}};
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(elapsed(), 1000);
}

TEST_F(FakeClockTest, TicksMayChangeTimersAndLaterTicksSeeIt) {
    std::unique_ptr<Timer> once;
    once = clock.makeTimer([&] {
        ticks.push_back({"once", elapsed()});
        once.reset(); // a timer may destroy itself from its own tick
    });
    once->setInterval(100);
    once->setEnabled(true);
    const auto stopped = timer("stopped", 250);
    const auto stopper = clock.makeTimer([&] { stopped->setEnabled(false); });
    stopper->setInterval(200);
    stopper->setEnabled(true);
    const auto late = timer("late", 150);
    // Trace: once fires at 100 and resets itself, and stopper disables stopped at 200, before its
    // 250. late is moved to 400 at 100, so it fires at 500 and 900 instead of 150. stopper itself
    // records no tick.
    clock.advance(100ms);
    late->setInterval(400); // a new interval counts from now

    clock.advance(900ms);

    EXPECT_EQ(ticks, (std::vector<Tick>{{"once", 100}, {"late", 500}, {"late", 900}}));
}

TEST_F(FakeClockTest, PausaCostsNoRealTimeRunsNoEventAndNoTimer) {
    const auto every = timer("every", 1000);
    bool eventRan = false;
    QObject context;
    QTimer::singleShot(0, &context, [&] { eventRan = true; });
    QElapsedTimer real;
    real.start();

    // Two seconds of fake time pass and are logged in pauses() without real waiting, Qt events or
    // timer ticks.
    clock.PAUSA(2);

    EXPECT_LT(real.elapsed(), 1000);
    EXPECT_EQ(elapsed(), 2000);
    EXPECT_EQ(clock.pauses(), (std::vector<std::chrono::milliseconds>{2s}));
    EXPECT_FALSE(eventRan);
    EXPECT_TRUE(ticks.empty());

    // What fell due during the pause fires once, when time moves on again.
    clock.advance(0ms);
    // every was due at 1000 and 2000 but fires once, stamped 2000.
    EXPECT_EQ(ticks, (std::vector<Tick>{{"every", 2000}}));
    clock.advance(1000ms);
    EXPECT_EQ(ticks.back(), (Tick{"every", 3000}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(eventRan);
}

TEST(SystemClock, WaitBlocksTheEventLoop) {
    SystemClock clock;
    bool eventRan = false;
    QObject context;
    QTimer::singleShot(0, &context, [&] { eventRan = true; });

    clock.wait(100ms);

    // wait blocks without running events, so the zero-delay single shot is still pending.
    EXPECT_FALSE(eventRan);
    QCoreApplication::processEvents();
    EXPECT_TRUE(eventRan);
}

TEST(SystemClock, TimersTickWhileEnabled) {
    SystemClock clock;
    int ticks = 0;
    const auto timer = clock.makeTimer([&] { ++ticks; });
    timer->setEnabled(true);
    QTest::qWait(30);
    EXPECT_EQ(ticks, 0) << "interval 0 never fires";

    timer->setInterval(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 5000));
    timer->setEnabled(false);
    const int stoppedAt = ticks;
    QTest::qWait(30);
    EXPECT_EQ(ticks, stoppedAt);
}
