#include "platform/system_time.h"

#include "platform/native.h"

namespace zentavo {

void SystemTimeSetter::set(const QDateTime& localTime) {
    if (!enabled_ || !localTime.isValid()) return;
    native::setMachineClock(localTime.toMSecsSinceEpoch()); // needs the right to set the clock; failures ignored
}

} // namespace zentavo
