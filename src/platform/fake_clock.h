#pragma once
// A clock for tests: time stands still until the test moves it. Its timers must not outlive it.

#include "platform/clock.h"

#include <vector>

namespace zentavo {

class FakeClock : public Clock {
public:
    explicit FakeClock(const QDateTime& start = QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    QDateTime now() const override;
    // Moves time on at once; no timer fires during the pause, as with the real one. A timer that
    // fell due meanwhile fires once, on the next advance().
    void wait(std::chrono::milliseconds duration) override;
    std::unique_ptr<Timer> makeTimer(std::function<void()> onTick) override;

    // Moves time on by `duration`, firing every timer that falls due, in order of due time
    // (timers due at the same moment in the order they were created). A tick may enable,
    // disable, create or destroy timers; later ticks see the change.
    void advance(std::chrono::milliseconds duration);

    // Every pause asked for, in order.
    const std::vector<std::chrono::milliseconds>& pauses() const { return pauses_; }

private:
    class FakeTimer;
    FakeTimer* nextDue(qint64 limit) const;

    qint64 nowMs_;
    quint64 created_ = 0;
    std::vector<FakeTimer*> timers_;
    std::vector<std::chrono::milliseconds> pauses_;
};

} // namespace zentavo
