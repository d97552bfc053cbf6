/*
 * Ends the real program through the Qt application's exit with the given code.
 */
#include "platform/program_end.h"

#include <QCoreApplication>

namespace zentavo {

void ApplicationEnd::stop(int exitCode) {
    QCoreApplication::exit(exitCode);
}

} // namespace zentavo
