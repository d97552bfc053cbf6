/*
 * Keeps simulated time as milliseconds in nowMs_. Each FakeTimer adds itself to the clock's list
 * when built and removes itself when destroyed. advance() asks nextDue() for the earliest running
 * timer due by the target time and fires it, which moves the clock to its due time and sets its
 * next due time. It repeats until none is left, then sets the clock to the target. wait() moves
 * time without firing anything, so an overdue timer fires at the current time on the next
 * advance().
 */
#include "platform/fake_clock.h"

#include <algorithm>

namespace zentavo {

class FakeClock::FakeTimer : public Timer {
public:
    FakeTimer(FakeClock& clock, std::function<void()> onTick)
        : clock_(clock), onTick_(std::move(onTick)), order_(clock.created_++) {
        clock_.timers_.push_back(this);
    }
    ~FakeTimer() override { std::erase(clock_.timers_, this); }

    void setInterval(int milliseconds) override {
        interval_ = milliseconds;
        due_ = clock_.nowMs_ + interval_;
    }
    int interval() const override { return interval_; }

    void setEnabled(bool enabled) override {
        // Only a switch from disabled to enabled restarts the countdown; enabling an already
        // enabled timer keeps its due time.
        if (enabled && !enabled_) due_ = clock_.nowMs_ + interval_;
        enabled_ = enabled;
    }
    bool isEnabled() const override { return enabled_; }

    // A timer whose interval is zero or less never fires, so advance() cannot loop forever on it.
    bool running() const { return enabled_ && interval_ > 0; }
    qint64 due() const { return due_; }
    quint64 order() const { return order_; }

    // Fires at the due time, or now when the time passed it during a pause.
    void fire() {
        // Example: a timer due at 100 and wait(500) from 0 leaves now at 500; the fire keeps 500,
        // not 100, and the next due time is 500 plus the interval.
        clock_.nowMs_ = std::max(clock_.nowMs_, due_);
        due_ = clock_.nowMs_ + interval_;
        onTick_(); // may destroy this timer: nothing after this line
    }

private:
    FakeClock& clock_;
    std::function<void()> onTick_;
    quint64 order_;
    int interval_ = 0;
    bool enabled_ = false;
    qint64 due_ = 0;
};

FakeClock::FakeClock(const QDateTime& start) : nowMs_(start.toMSecsSinceEpoch()) {}

FakeClock::~FakeClock() = default;

QDateTime FakeClock::now() const {
    return QDateTime::fromMSecsSinceEpoch(nowMs_);
}

void FakeClock::wait(std::chrono::milliseconds duration) {
    pauses_.push_back(duration);
    nowMs_ += duration.count();
}

std::unique_ptr<Timer> FakeClock::makeTimer(std::function<void()> onTick) {
    return std::make_unique<FakeTimer>(*this, std::move(onTick));
}

void FakeClock::advance(std::chrono::milliseconds duration) {
    const qint64 limit = nowMs_ + duration.count();
    // The search runs again after every fire because a tick may change the timer list. Example:
    // interval 100 and advance(250) from 0 fires at 100 and 200, then leaves now at 250.
    while (FakeTimer* timer = nextDue(limit))
        timer->fire();
    nowMs_ = limit;
}

FakeClock::FakeTimer* FakeClock::nextDue(qint64 limit) const {
    FakeTimer* next = nullptr;
    for (FakeTimer* timer : timers_) {
        if (!timer->running() || timer->due() > limit) continue;
        if (!next || timer->due() < next->due() ||
            (timer->due() == next->due() && timer->order() < next->order()))
            next = timer;
    }
    return next;
}

} // namespace zentavo
