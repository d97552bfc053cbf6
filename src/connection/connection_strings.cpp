/*
 * Builds the text handed to the database driver from the terminal's server, database, login and
 * password. The three ADO forms are plain concatenations without checks. The ODBC form first runs
 * WServidor through parseServerAddress, which strips the appended port and hands the rest to
 * parseTyped. It also checks the database name and brace-quotes the driver name, login and
 * password through braced. Every check either throws BadConnectionValue or yields nothing before
 * any string is produced.
 */
#include "connection/connection_strings.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace zentavo {

// The three forms differ only in detail: Login wraps the server in single quotes after a blank,
// Reconectar adds the DBMSSOCN network library, and ReconectarTaquilla names the provider
// sqloledb.1. None of them escapes its values.
QString adoConnectionString(ConnectionBuilder builder, const TerminalState& s) {
    switch (builder) {
    case ConnectionBuilder::Login:
        return QStringLiteral("Provider=sqloledb;") + QStringLiteral("Data Source= '") + s.WServidor +
               QStringLiteral("';") + QStringLiteral("Initial Catalog=") + s.WBaseDatos + QStringLiteral(";") +
               QStringLiteral("user id=") + s.WDbUsuario + QStringLiteral(";") + QStringLiteral("password=") +
               s.WDbClave + QStringLiteral(";");
    case ConnectionBuilder::Reconectar:
        return QStringLiteral("Provider=sqloledb;") + QStringLiteral("Data Source=") + s.WServidor +
               QStringLiteral(";") + QStringLiteral("Initial Catalog=") + s.WBaseDatos + QStringLiteral(";") +
               QStringLiteral("NETWORK library=DBMSSOCN;") + QStringLiteral("user id=") + s.WDbUsuario +
               QStringLiteral(";") + QStringLiteral("password=") + s.WDbClave + QStringLiteral(";");
    case ConnectionBuilder::ReconectarTaquilla:
        return QStringLiteral("Provider=sqloledb.1;") + QStringLiteral("Data Source=") + s.WServidor +
               QStringLiteral(";") + QStringLiteral("Initial Catalog=") + s.WBaseDatos + QStringLiteral(";") +
               QStringLiteral("user id=") + s.WDbUsuario + QStringLiteral(";") + QStringLiteral("password=") +
               s.WDbClave + QStringLiteral(";");
    }
    return {};
}

namespace {

// Accepts a name of at most 253 characters whose dot-separated labels each hold 1 to 63 letters,
// digits, '_' or '-', with no '-' at either end. "a..b" or a trailing dot gives an empty label and
// fails, while an IPv4 address passes as labels of digits.
bool isValidHostName(const QString& host) {
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?$"));
    if (host.isEmpty() || host.size() > 253)
        return false;
    const QStringList labels = host.split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(),
                       [](const QString& l) { return label.match(l).hasMatch(); });
}

std::optional<int> parsePort(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // The pattern admits only 1 to 5 ASCII digits, so signs and blanks never reach toInt; "0" and
    // "70000" pass it and are then refused by the range check.
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

// A SQL Server instance name: a letter or "_", then letters, digits, "_" or "$"; 16 at most.
bool isValidInstanceName(const QString& name) {
    static const QRegularExpression instance(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]{0,15}$"));
    return instance.match(name).hasMatch();
}

// "host" or "[v6]", then nothing, ",port", ":port" or "\instance".
std::optional<ServerAddress> parseTyped(const QString& typed, int defaultPort) {
    QString host = typed;
    QString rest;
    if (typed.startsWith(QLatin1Char('['))) {
        const qsizetype close = typed.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = typed.mid(1, close - 1);
        rest = typed.mid(close + 1);
        const QHostAddress address(host);
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else {
        static const QRegularExpression separators(QStringLiteral("[,:\\\\]"));
        // Outside brackets the first ',', ':' or '\' ends the host. An unbracketed IPv6 address
        // such as "::1" therefore leaves an empty host and is refused.
        const qsizetype separator = typed.indexOf(separators);
        if (separator >= 0) {
            host = typed.left(separator);
            rest = typed.mid(separator);
        }
        if (!isValidHostName(host))
            return std::nullopt;
    }
    if (rest.isEmpty()) return ServerAddress{host, defaultPort, {}};
    const QChar kind = rest.front();
    const QString value = rest.mid(1);
    if (kind == QLatin1Char('\\')) {
        if (!isValidInstanceName(value)) return std::nullopt;
        return ServerAddress{host, 0, value};
    }
    // After a closing bracket, any character other than ',', ':' or '\' starts the rest, as in
    // "[::1]x", and is refused here.
    if (kind != QLatin1Char(',') && kind != QLatin1Char(':')) return std::nullopt;
    const auto number = parsePort(value);
    if (!number)
        return std::nullopt;
    return ServerAddress{host, *number, {}};
}

// A braced value may hold ";" and "=". The FreeTDS driver ends it at the first "}" and does not
// read the standard "}}" escape, so a value with a "}" is refused rather than cut.
QString braced(const QString& value, const char* what) {
    if (value.contains(QLatin1Char('}')))
        throw BadConnectionValue(std::string(what) + " holds a \"}\", which the ODBC driver cannot take");
    return QLatin1Char('{') + value + QLatin1Char('}');
}

QString encryptionValue(DriverSettings::Encryption e) {
    switch (e) {
    case DriverSettings::Encryption::Off:
        return QStringLiteral("off");
    case DriverSettings::Encryption::Request:
        return QStringLiteral("request");
    case DriverSettings::Encryption::Require:
        return QStringLiteral("require");
    }
    return {};
}

} // namespace

std::optional<ServerAddress> parseServerAddress(const QString& servidor) {
    // Only a final ",digits" is taken as the appended port, and the rest is parsed with it as the
    // default. "db1:1500,1433" leaves "db1:1500", whose typed 1500 wins. "db1,70000" is refused
    // because that final port is out of range.
    QString typed = servidor.trimmed();
    int port = 1433;
    static const QRegularExpression appendedPort(QStringLiteral(",([0-9]{1,5})$"));
    if (const auto m = appendedPort.match(typed); m.hasMatch()) {
        const auto number = parsePort(m.captured(1));
        if (!number)
            return std::nullopt;
        port = *number;
        typed.chop(m.capturedLength());
    }
    return parseTyped(typed.trimmed(), port);
}

bool isValidDatabaseName(const QString& name) {
    // Accepts an identifier of 1 to 128 characters: a letter, '_', '@' or '#' first, then letters,
    // digits, '_', '@', '#' or '$'.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_@#][A-Za-z0-9_@#$]{0,127}$"));
    return identifier.match(name).hasMatch();
}

OdbcConnectionString odbcConnectionString(const TerminalState& s, const DriverSettings& settings) {
    const auto address = parseServerAddress(s.WServidor);
    if (!address)
        throw BadConnectionValue(
            "the server address is not a host name or address with an optional port or named instance");
    if (!isValidDatabaseName(s.WBaseDatos))
        throw BadConnectionValue("the database name is not a plain name");
    // A named instance has no port: the driver asks the server's browser service for it (a
    // Port= would win over the instance).
    const QString server = address->instance.isEmpty()
                               ? address->host + QStringLiteral(";Port=") + QString::number(address->port)
                               : address->host + QLatin1Char('\\') + address->instance;
    // QString::arg with several arguments fills %1 to %6 in one pass, so a '%' inside a value is
    // not substituted again. Host db1 with port 1500 fills %2 with "db1;Port=1500", which makes
    // Port its own attribute.
    const auto build = [&](const QString& user, const QString& password) {
        return QStringLiteral("Driver=%1;Server=%2;Database=%3;UID=%4;PWD=%5;"
                              "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=%6;")
            .arg(braced(settings.driver, "the ODBC driver name"), server, s.WBaseDatos, user, password,
                 encryptionValue(settings.encryption));
    };
    // The login and password are braced before either string is built, so a '}' in them throws
    // before anything is returned. The second string repeats the first with "***" for both
    // credentials, and the third part holds them unquoted.
    return {build(braced(s.WDbUsuario, "the database login"), braced(s.WDbClave, "the database password")), build(QStringLiteral("***"), QStringLiteral("***")),
            {s.WDbUsuario, s.WDbClave}};
}

} // namespace zentavo
