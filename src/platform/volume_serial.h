#pragma once
// The serial number of the disk volume that holds the program's current folder, which binds a
// user to a machine at login.
//
// The number is the system's id of that volume (native::volumeId; on Linux the filesystem id
// statvfs() reports), folded to 32 bits and read as a signed 32-bit number, as the Windows
// serial was.

#include <QString>
#include <optional>

namespace zentavo {

class Volumes {
public:
    virtual ~Volumes() = default;
    // The serial as a signed 32-bit number; none when it cannot be read.
    virtual std::optional<qint32> currentFolderSerial() const = 0;
};

class LocalVolumes : public Volumes {
public:
    std::optional<qint32> currentFolderSerial() const override;
};

class FakeVolumes : public Volumes {
public:
    std::optional<qint32> currentFolderSerial() const override { return serial; }
    std::optional<qint32> serial;
};

// BUSCA_SERIAL: the serial made positive, in 11 digits; "00000000000" when it cannot be read.
QString BUSCA_SERIAL(const Volumes& volumes);

} // namespace zentavo
