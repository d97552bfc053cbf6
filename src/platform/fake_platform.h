#pragma once
// The platform for tests: nothing touches the system. Time moves only through clock.advance(),
// message boxes answer from a script, the program end, the files, the started programs, the
// printed documents and the clock settings are recorded for the test to read.

#include "platform/fake_clock.h"
#include "platform/platform.h"

namespace zentavo {

struct FakePlatform {
    FakePlatform() = default;
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    FakeClock clock;
    FakeMessageBoxes messageBoxes;
    FakeProgramEnd programEnd;
    FakeUserSettings userSettings;
    FakeFiles files;
    FakeProcesses processes;
    FakeSystemTime systemTime;
    FakeVolumes volumes;
    FakeHttpClient http;
    FakePrinter printer;
    FakeRandom random;
    PathMap paths{PathSettings{}};

    Platform platform{clock,      messageBoxes, programEnd, userSettings, files,  processes,
                      systemTime, volumes,      http,       printer,      random, paths};
};

} // namespace zentavo
