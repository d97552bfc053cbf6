#pragma once
// The platform of the running terminal.

#include "platform/platform.h"
#include "platform/windows/qt_file_dialogs.h"
#include "platform/windows/qt_message_boxes.h"
#include "platform/windows/qt_printer.h"

namespace zentavo {

struct RealPlatformOptions {
    PathSettings paths;
    bool setSystemClock = false; // the installation's choice; the demo always passes false
    QString organization;        // folder of the per-user settings store
    QString singleCopyLock;      // lock file that marks a running copy
    std::chrono::milliseconds httpTimeout{10000};
    // The demo's printer, or the installation's printing/folder_without_queue: where the machine
    // has no printer queue, printed documents become PDF files in this folder. Empty: a missing
    // queue is a print failure.
    QString printFolderWithoutQueue;
};

class RealPlatform {
public:
    explicit RealPlatform(RealPlatformOptions options);
    RealPlatform(const RealPlatform&) = delete;
    RealPlatform& operator=(const RealPlatform&) = delete;

    Platform& services() { return platform_; }

    // The single-copy lock file in the user's runtime folder.
    static QString defaultSingleCopyLock();

private:
    PathMap paths_;
    SystemClock clock_;
    QtMessageBoxes messageBoxes_;
    ApplicationEnd programEnd_;
    QtUserSettings userSettings_;
    LocalFiles files_;
    LocalProcesses processes_;
    SystemTimeSetter systemTime_;
    LocalVolumes volumes_;
    NetworkHttpClient http_;
    QtPrinter printer_;
    SecureRandom random_;
    QtFileDialogs fileDialogs_;
    Platform platform_;
};

} // namespace zentavo
