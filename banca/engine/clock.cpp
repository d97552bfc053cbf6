/*
 * Supplies the engine's current local date and time, either a pinned value or the machine time
 * shifted by an offset, with every read and change under one mutex. setFixed pins the time,
 * setOffset and useMachineTime unpin it, and advance moves whichever mode is active.
 */
#include "banca/engine/engine.h"

#include <ctime>

namespace banca {
namespace {

using SysClock = std::chrono::system_clock;

DateTime fromTimePoint(SysClock::time_point tp) {
    const auto secs = std::chrono::time_point_cast<std::chrono::seconds>(tp);
    // The sub-second part is kept as milliseconds: a time of 12:00:00.250 gives ms 250.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp - secs).count();
    const std::time_t t = SysClock::to_time_t(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                    tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

SysClock::time_point toTimePoint(const DateTime& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    // Setting tm_isdst to -1 lets mktime work out whether daylight saving applies.
    tm.tm_isdst = -1;
    return SysClock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(d.millisecond);
}

} // namespace

DateTime Clock::now() const {
    std::lock_guard lock(mutex_);
    if (fixed_) return *fixed_;
    return fromTimePoint(SysClock::now() + offset_);
}

void Clock::setFixed(const DateTime& t) {
    std::lock_guard lock(mutex_);
    fixed_ = t;
}

void Clock::setOffset(std::chrono::seconds d) {
    std::lock_guard lock(mutex_);
    // Setting an offset also drops any fixed time, so the clock runs again.
    fixed_.reset();
    offset_ = d;
}

void Clock::useMachineTime() { setOffset(std::chrono::seconds{0}); }

void Clock::advance(std::chrono::seconds d) {
    std::lock_guard lock(mutex_);
    if (fixed_)
        fixed_ = fromTimePoint(toTimePoint(*fixed_) + d);
    else
        offset_ += d;
}

} // namespace banca
