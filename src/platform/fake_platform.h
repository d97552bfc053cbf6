#pragma once
// The platform for tests: nothing touches the system. Time moves only through clock.advance(),
// message boxes and file dialogs answer from a script, the program end, the files, the started programs, the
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
    FakeFileDialogs fileDialogs;

    Platform platform{clock,      messageBoxes, programEnd, userSettings, files,  processes,
                      systemTime, volumes,      http,       printer,      random, paths,
                      fileDialogs};

    // These services with some replaced by the caller's (null keeps the fake's): a desk that
    // writes real files in a folder, say.
    struct Replacements {
        Clock* clock = nullptr;
        Files* files = nullptr;
        Printer* printer = nullptr;
        RandomSource* random = nullptr;
        const PathMap* paths = nullptr;
    };
    Platform with(const Replacements& r) {
        return {r.clock ? *r.clock : clock,       messageBoxes, programEnd, userSettings,
                r.files ? *r.files : files,       processes,    systemTime, volumes,
                http,                             r.printer ? *r.printer : printer,
                r.random ? *r.random : random,    r.paths ? *r.paths : paths,
                fileDialogs};
    }
};

} // namespace zentavo
