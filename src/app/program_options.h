#pragma once
// The terminal's command line.

#include <QString>

class QCoreApplication;

namespace zentavo {

struct ProgramOptions {
    QString configFile; // --config FILE; empty: the standard location
    bool demo = false;  // --demo
};

// Reads the options. --help, --version and a wrong option print their text and end the process.
ProgramOptions parseProgramOptions(const QCoreApplication& application);

} // namespace zentavo
