#pragma once
// The connection strings of the one connection.
//
// The login, RECONECTAR and RECONECTAR_TAQUILLA each build their own text (adoConnectionString:
// kept exactly as they have always been written, for the record and for the tests). What the
// driver receives is the ODBC form, the same for all three: the driver name from the
// installation, the server's host and port, the database, the database login and password,
// and the FreeTDS settings this terminal needs:
//   Driver={FreeTDS};Server=host;Port=1433;Database=DB;UID={user};PWD={password};
//   TDS_Version=7.4;ClientCharset=UTF-8;Encryption=request
//
// The server address and the database name come from typing or from the address lookup, so
// they are checked before they go into the string: WServidor must be a host name, an IPv4
// address or a bracketed IPv6 address, with an optional port or named instance; the database
// an identifier. Anything else is refused (BadConnectionValue) and never reaches the driver.
// The login name, the password and the driver name are brace-quoted, so no value can add an
// attribute; as FreeTDS reads no "}}" escape, a "}" in them is refused too.
//
// WServidor is the typed address followed by ",1433". A typed port wins over that 1433:
// "host,1500" or "host:1500" (WServidor "host,1500,1433") connects to port 1500, and so does
// "[::1]:1500". A typed named instance wins too: "host\SQLEXPRESS" (an instance name is a
// letter or "_" and up to 15 more letters, digits, "_" or "$") goes to the driver as
// Server=host\SQLEXPRESS without a Port=, and FreeTDS asks the server's browser service
// (UDP 1434) for the instance's port. An instance and a port together are refused: the port
// would silently win.

#include "connection/gateway.h"
#include "connection/terminal_state.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace zentavo {

enum class ConnectionBuilder { Login, Reconectar, ReconectarTaquilla };

QString adoConnectionString(ConnectionBuilder builder, const TerminalState& state);

// The ODBC driver and whether the connection asks for TLS (FreeTDS's Encryption=). Against the
// embedded server with a certificate (the demo's), "request" encrypts the login only and
// "require" the whole session; without one it answers "not supported", which "request" accepts.
struct DriverSettings {
    enum class Encryption { Off, Request, Require };
    QString driver = QStringLiteral("FreeTDS");
    Encryption encryption = Encryption::Request;
};

struct ServerAddress {
    QString host;
    int port = 1433;  // 0 with a named instance: the server's browser service tells it
    QString instance; // a named instance, or empty
    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

// Host and port (or named instance) of a WServidor value; nothing when it is not a valid
// address.
std::optional<ServerAddress> parseServerAddress(const QString& servidor);
bool isValidDatabaseName(const QString& name);

struct BadConnectionValue : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Throws BadConnectionValue when WServidor or WBaseDatos is not acceptable.
OdbcConnectionString odbcConnectionString(const TerminalState& state, const DriverSettings& settings);

} // namespace zentavo
