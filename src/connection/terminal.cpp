#include "connection/terminal.h"

#include "catalog/catalog.h"
#include "connection/gateway.h"

namespace zentavo {

Terminal::Terminal(Platform& services, InstallationSettings installation)
    : platform(services), settings(std::move(installation)) {
    state.WDbUsuario = settings.databaseUser;
    state.WDbClave = settings.databasePassword;
    endSession = [this] { platform.programEnd.end(); };
}

Terminal::~Terminal() = default;

} // namespace zentavo
