/*
 * Builds the Terminal. Its journal works over the platform's files and clock, the installation's
 * database login is copied into the state, and the default session end ends the program.
 */
#include "connection/terminal.h"

#include "catalog/catalog.h"
#include "connection/gateway.h"

namespace zentavo {

Terminal::Terminal(Platform& services, InstallationSettings installation)
    : platform(services), settings(std::move(installation)),
      journal(platform.files, platform.clock, settings.journalKeepDays) {
    state.WDbUsuario = settings.databaseUser;
    state.WDbClave = settings.databasePassword;
    endSession = [this] { platform.programEnd.end(); };
}

Terminal::~Terminal() = default;

} // namespace zentavo
