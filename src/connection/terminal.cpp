#include "connection/terminal.h"

namespace zentavo {

Terminal::Terminal(Platform& services, InstallationSettings installation)
    : platform(services), settings(std::move(installation)) {
    state.WDbUsuario = settings.databaseUser;
    state.WDbClave = settings.databasePassword;
}

} // namespace zentavo
