/*
 * Builds the terminal's platform services from the options and gathers them into the one Platform
 * that services() hands out.
 */
#include "platform/windows/real_platform.h"

#include <QStandardPaths>

namespace zentavo {

// Members are built in declaration order: paths_ first, so files_ and processes_ receive a built
// map, and platform_ last, after every service it refers to.
RealPlatform::RealPlatform(RealPlatformOptions options)
    : paths_(std::move(options.paths)), userSettings_(options.organization), files_(paths_),
      processes_(paths_, options.singleCopyLock), systemTime_(options.setSystemClock),
      http_(options.httpTimeout), platform_{clock_, messageBoxes_, programEnd_, userSettings_,
                                            files_, processes_,    systemTime_, volumes_,
                                            http_,  printer_,      random_,     paths_,
                                            fileDialogs_} {
    printer_.setFolderWithoutQueue(options.printFolderWithoutQueue);
}

QString RealPlatform::defaultSingleCopyLock() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/zentavo.lock");
}

} // namespace zentavo
