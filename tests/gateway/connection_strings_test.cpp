/*
 * Tests how a TerminalState's server, database and credentials become connection strings. The
 * three ADO builders copy the values verbatim. odbcConnectionString parses WServidor through
 * parseServerAddress, braces UID and PWD, returns a masked copy and a secrets list, and throws
 * BadConnectionValue on any value that could carry another attribute. The last test ties
 * login::checkFields to the ODBC builder: every typed address the login refuses must also be
 * refused by the builder.
 */
#include "connection/connection_strings.h"
#include "connection/login.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// The credentials hold ';' and '=', so each expected string shows whether a builder quotes them;
// callers pass servidor with the ",1433" suffix already on it.
TerminalState terminal(QString servidor, QString baseDatos = QStringLiteral("LOTERIA")) {
    TerminalState s;
    s.WServidor = std::move(servidor);
    s.WBaseDatos = std::move(baseDatos);
    s.WDbUsuario = QStringLiteral("taquilla");
    s.WDbClave = QStringLiteral("cl4ve;x=y");
    return s;
}

} // namespace

// Login wraps the address in quotes after a space, Reconectar adds a network library attribute,
// and ReconectarTaquilla uses a versioned provider; none quotes the password, so its ';' and '='
// pass through raw.
TEST(ConnectionStrings, TheThreeBuildersAsWritten) {
    const TerminalState s = terminal(QStringLiteral("10.0.0.5,1433"));
    EXPECT_EQ(adoConnectionString(ConnectionBuilder::Login, s).toStdString(),
              "Provider=sqloledb;Data Source= '10.0.0.5,1433';Initial Catalog=LOTERIA;user id=taquilla;"
              "password=cl4ve;x=y;");
    EXPECT_EQ(adoConnectionString(ConnectionBuilder::Reconectar, s).toStdString(),
              "Provider=sqloledb;Data Source=10.0.0.5,1433;Initial Catalog=LOTERIA;NETWORK library=DBMSSOCN;"
              "user id=taquilla;password=cl4ve;x=y;");
    EXPECT_EQ(adoConnectionString(ConnectionBuilder::ReconectarTaquilla, s).toStdString(),
              "Provider=sqloledb.1;Data Source=10.0.0.5,1433;Initial Catalog=LOTERIA;user id=taquilla;"
              "password=cl4ve;x=y;");
}

TEST(ConnectionStrings, OdbcFormQuotesSecretsAndMasksThem) {
    DriverSettings driver;
    driver.encryption = DriverSettings::Encryption::Off;
    const OdbcConnectionString c = odbcConnectionString(terminal(QStringLiteral("10.0.0.5,1433")), driver);
    EXPECT_EQ(c.text.toStdString(),
              "Driver={FreeTDS};Server=10.0.0.5;Port=1433;Database=LOTERIA;UID={taquilla};PWD={cl4ve;x=y};"
              "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=off;");
    EXPECT_EQ(c.masked.toStdString(),
              "Driver={FreeTDS};Server=10.0.0.5;Port=1433;Database=LOTERIA;UID=***;PWD=***;"
              "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=off;");
    EXPECT_EQ(c.secrets, QStringList({QStringLiteral("taquilla"), QStringLiteral("cl4ve;x=y")}));
    EXPECT_TRUE(odbcConnectionString(terminal(QStringLiteral("h,1433")), {}).text.contains(
        QStringLiteral(";Encryption=request;")));
}

// A named instance reports port 0. The ",1433" suffix is only a default: a typed ':' or ',' port
// or a backslash instance overrides it. Bare IPv6 needs brackets, and ';', '}', '=', spaces, ports
// above 65535 or of 0, and an empty host are refused.
TEST(ConnectionStrings, ServerAddressForms) {
    struct Case {
        const char* servidor;
        std::optional<ServerAddress> expected;
    };
    const Case cases[] = {
        {"10.0.0.5,1433", ServerAddress{QStringLiteral("10.0.0.5"), 1433, {}}},
        {"banca.example.com,1433", ServerAddress{QStringLiteral("banca.example.com"), 1433, {}}},
        {"SRV_01", ServerAddress{QStringLiteral("SRV_01"), 1433, {}}},
        // A typed port wins over the ",1433" the login appends.
        {"127.0.0.1:1500,1433", ServerAddress{QStringLiteral("127.0.0.1"), 1500, {}}},
        {"127.0.0.1,1500,1433", ServerAddress{QStringLiteral("127.0.0.1"), 1500, {}}},
        {"[::1],1433", ServerAddress{QStringLiteral("::1"), 1433, {}}},
        {"[fe80::1]:1500,1433", ServerAddress{QStringLiteral("fe80::1"), 1500, {}}},
        // A typed named instance wins over the appended port as well.
        {"SRV01\\SQLEXPRESS,1433", ServerAddress{QStringLiteral("SRV01"), 0, QStringLiteral("SQLEXPRESS")}},
        {"[::1]\\SQL1,1433", ServerAddress{QStringLiteral("::1"), 0, QStringLiteral("SQL1")}},
        // Nothing that could carry another attribute, and no nonsense ports.
        {"host;UID=sa,1433", std::nullopt},
        {"host}x,1433", std::nullopt},
        {"ho st,1433", std::nullopt},
        {"host=x,1433", std::nullopt},
        {"::1,1433", std::nullopt},
        {"[not-v6],1433", std::nullopt},
        {"host,70000,1433", std::nullopt},
        {"host,0", std::nullopt},
        {",1433", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseServerAddress(QString::fromUtf8(c.servidor)), c.expected) << c.servidor;
}

// A '}' in the password is refused because it would end the braced PWD value early; database names
// may use '_', '#', '$' and digits after the first character.
TEST(ConnectionStrings, UnsafeValuesNeverReachTheDriver) {
    EXPECT_THROW(odbcConnectionString(terminal(QStringLiteral("h;Encryption=off,1433")), {}), BadConnectionValue);
    for (const char* name : {"LOTERIA;UID=sa", "LOT ERIA", "{X}", "", "1LOTERIA"})
        EXPECT_THROW(odbcConnectionString(terminal(QStringLiteral("h,1433"), QString::fromUtf8(name)), {}),
                     BadConnectionValue)
            << name;
    TerminalState braceInPassword = terminal(QStringLiteral("h,1433"));
    braceInPassword.WDbClave = QStringLiteral("a}b");
    EXPECT_THROW(odbcConnectionString(braceInPassword, {}), BadConnectionValue);
    for (const char* name : {"LOTERIA", "DB_2026", "#TMP", "LOT$1"})
        EXPECT_TRUE(isValidDatabaseName(QString::fromUtf8(name))) << name;
}

// The address as the operator types it at login (WServidor is it with ",1433" after it): what
// the login accepts, and the server part of the ODBC string it becomes.
TEST(ConnectionStrings, TypedAddressesAndTheirOdbcServer) {
    struct Case {
        const char* typed;
        const char* server; // what follows "Server=" up to ";Database=", or null when refused
    };
    const Case cases[] = {
        {"10.0.0.5", "10.0.0.5;Port=1433"},
        {"banca.example.com", "banca.example.com;Port=1433"},
        {"10.0.0.5,1500", "10.0.0.5;Port=1500"},
        {"10.0.0.5:1500", "10.0.0.5;Port=1500"},
        {"[::1],1500", "::1;Port=1500"},
        {"banca.example.com\\SQLEXPRESS", "banca.example.com\\SQLEXPRESS"},
        {"10.0.0.5\\Caja_2$", "10.0.0.5\\Caja_2$"},
        {"SRV\\_A", "SRV\\_A"},
        {"SRV\\ABCDEFGHIJKLMNOP", "SRV\\ABCDEFGHIJKLMNOP"}, // 16 characters
        {"[fe80::1]\\SQL1", "fe80::1\\SQL1"},
        {"SRV\\ABCDEFGHIJKLMNOPQ", nullptr}, // 17
        {"SRV\\1INST", nullptr},             // begins with a digit
        {"SRV\\", nullptr},
        {"\\SQLEXPRESS", nullptr},
        {"SRV\\INST-1", nullptr},
        {"SRV\\IN ST", nullptr},
        {"SRV\\INST\\X", nullptr},
        {"SRV\\INST,1500", nullptr}, // an instance or a port, not both
        {"SRV,1500\\INST", nullptr},
        {"SRV\\INST;UID=sa", nullptr},
        {"SRV\\INST}", nullptr},
        {"SRV\\ÑANDU", nullptr},
        {"SRV/INST", nullptr},
        {"10.0.0.5,", nullptr},
        {"10.0.0.5:0", nullptr},
        {"host;Encryption=off", nullptr},
    };
    // The state copies the login by appending ",1433", and checkFields gets fixed values for its
    // other fields, so any problem it reports comes from the address.
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        const TerminalState s = terminal(typed + QStringLiteral(",1433"));
        const auto fieldProblem = login::checkFields(QStringLiteral("00010101"), QStringLiteral("X"),
                                                     QStringLiteral("RULET"), typed);
        // A refused address must fail in both places, with the Address field and its message, so
        // the login and the builder accept the same addresses.
        if (!c.server) {
            EXPECT_THROW(odbcConnectionString(s, {}), BadConnectionValue) << c.typed;
            ASSERT_TRUE(fieldProblem.has_value()) << c.typed;
            EXPECT_EQ(fieldProblem->field, login::LoginField::Address) << c.typed;
            EXPECT_EQ(fieldProblem->message, QStringLiteral("Indique Direccion IP")) << c.typed;
            continue;
        }
        // For an accepted address, an instance is written with no Port, and IPv6 brackets are
        // dropped.
        EXPECT_FALSE(fieldProblem.has_value()) << c.typed;
        const QString text = odbcConnectionString(s, {}).text;
        EXPECT_EQ(text.toStdString(), "Driver={FreeTDS};Server=" + std::string(c.server) +
                                          ";Database=LOTERIA;UID={taquilla};PWD={cl4ve;x=y};TDS_Version=7.4;"
                                          "ClientCharset=UTF-8;Encryption=request;")
            << c.typed;
    }
    // The original connection strings keep the address exactly as the login built it.
    const TerminalState named = terminal(QStringLiteral("SRV01\\SQLEXPRESS,1433"));
    // The ADO builders do not parse the address, so the backslash and the ",1433" suffix stay as
    // WServidor holds them.
    EXPECT_EQ(
        adoConnectionString(ConnectionBuilder::Login, named).toStdString(),
        "Provider=sqloledb;Data Source= 'SRV01\\SQLEXPRESS,1433';Initial Catalog=LOTERIA;user id=taquilla;"
        "password=cl4ve;x=y;");
    EXPECT_EQ(
        adoConnectionString(ConnectionBuilder::ReconectarTaquilla, named).toStdString(),
        "Provider=sqloledb.1;Data Source=SRV01\\SQLEXPRESS,1433;Initial Catalog=LOTERIA;user id=taquilla;"
        "password=cl4ve;x=y;");
}
