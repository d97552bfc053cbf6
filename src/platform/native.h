#pragma once
// The few calls of the platform layer that Qt does not cover, one function each. Every
// operating system has its own file with their bodies (native_posix.cpp on Linux); the rest of
// the terminal, the platform layer's portable files included, never calls the system directly.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace zentavo::native {

// Sets the machine's clock to this moment (UTC milliseconds since 1970). False when the system
// refuses (missing rights).
bool setMachineClock(qint64 msecsSinceEpoch);

// An id of the disk volume that holds `folder`, stable across restarts and different for
// another volume; none when it cannot be read.
std::optional<quint64> volumeId(const QString& folder);

} // namespace zentavo::native
