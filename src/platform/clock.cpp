#include "platform/clock.h"

#include <QTimer>
#include <thread>

namespace zentavo {

namespace {

class QtTimer : public Timer {
public:
    explicit QtTimer(std::function<void()> onTick) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(onTick));
    }

    void setInterval(int milliseconds) override {
        timer_.setInterval(milliseconds);
        restart();
    }
    int interval() const override { return timer_.interval(); }

    void setEnabled(bool enabled) override {
        if (enabled == enabled_) return;
        enabled_ = enabled;
        restart();
    }
    bool isEnabled() const override { return enabled_; }

private:
    void restart() {
        if (enabled_ && timer_.interval() > 0)
            timer_.start();
        else
            timer_.stop();
    }

    QTimer timer_;
    bool enabled_ = false;
};

} // namespace

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

// Sleeping on the monotonic clock gives the same wait as reading the wall clock in a loop,
// without burning the processor and without hanging when the system time is set back.
void SystemClock::wait(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

std::unique_ptr<Timer> SystemClock::makeTimer(std::function<void()> onTick) {
    return std::make_unique<QtTimer>(std::move(onTick));
}

} // namespace zentavo
