#include "platform/volume_serial.h"

#include <QDir>
#include <cstdlib>
#include <sys/statvfs.h>

namespace zentavo {

std::optional<qint32> LocalVolumes::currentFolderSerial() const {
    struct statvfs info {};
    if (statvfs(QDir::currentPath().toLocal8Bit().constData(), &info) != 0) return std::nullopt;
    const auto id = static_cast<quint64>(info.f_fsid);
    return static_cast<qint32>(static_cast<quint32>(id ^ (id >> 32)));
}

QString BUSCA_SERIAL(const Volumes& volumes) {
    const std::optional<qint32> serial = volumes.currentFolderSerial();
    const qint64 positive = serial ? std::llabs(*serial) : 0;
    return QStringLiteral("%1").arg(positive, 11, 10, QLatin1Char('0'));
}

} // namespace zentavo
