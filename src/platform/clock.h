#pragma once
// The clock, the blocking pause and the timers windows run on.
// Windows never use QTimer or QDateTime::currentDateTime() directly: they ask the Clock, so a
// test can replace it with a FakeClock and move time forward without waiting.

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

namespace zentavo {

// A window timer (Timer1, Timer500, TimerTAQ ...): fires its tick every `interval` milliseconds
// while enabled. As with the form timers it replaces, an interval of 0 never fires, enabling an
// enabled timer changes nothing, and a new interval on an enabled timer counts from now.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;

    // The terminal's own date and time.
    virtual QDateTime now() const = 0;

    // PAUSA: waits `seconds` whole seconds on the window thread without processing any event:
    // no repaint, no key, no timer runs until it returns.
    void PAUSA(int seconds) { wait(std::chrono::seconds(seconds)); }
    virtual void wait(std::chrono::milliseconds duration) = 0;

    // A new timer, disabled, interval 0. `onTick` runs on the window thread at each tick.
    virtual std::unique_ptr<Timer> makeTimer(std::function<void()> onTick) = 0;
};

// The real clock: the system's local time, a sleeping pause, QTimer-backed timers.
class SystemClock : public Clock {
public:
    QDateTime now() const override;
    void wait(std::chrono::milliseconds duration) override;
    std::unique_ptr<Timer> makeTimer(std::function<void()> onTick) override;
};

} // namespace zentavo
