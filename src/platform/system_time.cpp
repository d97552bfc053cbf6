#include "platform/system_time.h"

#include <ctime>

namespace zentavo {

void SystemTimeSetter::set(const QDateTime& localTime) {
    if (!enabled_ || !localTime.isValid()) return;
    const qint64 ms = localTime.toMSecsSinceEpoch();
    timespec value{};
    value.tv_sec = static_cast<time_t>(ms / 1000);
    value.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    clock_settime(CLOCK_REALTIME, &value); // needs the right to set the clock; failures ignored
}

} // namespace zentavo
