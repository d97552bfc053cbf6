// The platform layer's system calls on Linux (and other POSIX systems).
#include "platform/native.h"

#include <sys/statvfs.h>

#include <ctime>

namespace zentavo::native {

bool setMachineClock(qint64 msecsSinceEpoch) {
    timespec value{};
    value.tv_sec = static_cast<time_t>(msecsSinceEpoch / 1000);
    value.tv_nsec = static_cast<long>(msecsSinceEpoch % 1000) * 1000000;
    return clock_settime(CLOCK_REALTIME, &value) == 0;
}

// The filesystem id statvfs() reports: for ext4 and most disk filesystems it comes from the
// filesystem's UUID, so it survives reboots and changes when the disk is reformatted.
std::optional<quint64> volumeId(const QString& folder) {
    struct statvfs info {};
    if (statvfs(folder.toLocal8Bit().constData(), &info) != 0) return std::nullopt;
    return static_cast<quint64>(info.f_fsid);
}

} // namespace zentavo::native
