#pragma once
// The terminal's command line.

#include <QString>

class QCoreApplication;

namespace zentavo {

struct ProgramOptions {
    QString configFile; // --config FILE; empty: the standard location
    bool demo = false;  // --demo
    bool journal = false; // --journal [DATE]: print a day's desk journal and end
    QString journalDate;  // its DATE; empty: today
};

// Reads the options. --help, --version and a wrong option (or an argument without --journal)
// print their text and end the process.
ProgramOptions parseProgramOptions(const QCoreApplication& application);

} // namespace zentavo
