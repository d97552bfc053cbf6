#pragma once
// The login window A00_LOGIN runs once "Conectar" is pressed, without the window, for the
// benchmarks: a new connection, the login procedure, the version check, the every-login mark,
// the clock (PING_TIEMPO), the catalog (Carga_Tablas) and the journal of tickets in doubt.

#include <QString>

namespace zentavo {

struct Terminal;

// state.WSerialDisco and state.WVersion must be set and the desk bound to that serial; the
// database is the demo's. Throws std::runtime_error when the login does not go through.
void headlessLogin(Terminal& terminal, const QString& servidor, const QString& user, const QString& password);

} // namespace zentavo
