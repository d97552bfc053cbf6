#pragma once
// Everything the terminal asks of the operating system, in one place. Windows and rules reach
// the system only through these services, so tests can replace every one of them
// (FakePlatform) and the real ones (RealPlatform) stay in one spot.

#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/message_boxes.h"
#include "platform/path_map.h"
#include "platform/printer.h"
#include "platform/processes.h"
#include "platform/program_end.h"
#include "platform/random_source.h"
#include "platform/system_time.h"
#include "platform/user_settings.h"
#include "platform/volume_serial.h"

namespace zentavo {

struct Platform {
    Clock& clock;
    MessageBoxes& messageBoxes;
    ProgramEnd& programEnd;
    UserSettings& userSettings;
    Files& files;
    Processes& processes;
    SystemTime& systemTime;
    Volumes& volumes;
    HttpClient& http;
    Printer& printer;
    RandomSource& random;
    const PathMap& paths;
    FileDialogs& fileDialogs;
};

} // namespace zentavo
