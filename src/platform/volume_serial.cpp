/*
 * Reads the id of the volume that holds the current folder, folds it to a signed 32-bit serial,
 * and formats that as the 11-digit login serial.
 */
#include "platform/volume_serial.h"

#include "platform/native.h"

#include <QDir>
#include <cstdlib>

namespace zentavo {

std::optional<qint32> LocalVolumes::currentFolderSerial() const {
    const std::optional<quint64> volume = native::volumeId(QDir::currentPath());
    if (!volume) return std::nullopt;
    const quint64 id = *volume;
    // The high half is XORed into the low half and the low 32 bits are read as signed: an id of
    // 0x100000003 gives 1 ^ 3 = 2.
    return static_cast<qint32>(static_cast<quint32>(id ^ (id >> 32)));
}

QString BUSCA_SERIAL(const Volumes& volumes) {
    const std::optional<qint32> serial = volumes.currentFolderSerial();
    // The serial is widened to 64 bits before the sign is dropped, so the most negative one also
    // turns positive, and 11 digits hold its 2147483648.
    const qint64 positive = serial ? std::llabs(*serial) : 0;
    return QStringLiteral("%1").arg(positive, 11, 10, QLatin1Char('0'));
}

} // namespace zentavo
