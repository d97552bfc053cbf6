// The gateway through the real ODBC path, against the embedded central server.

#include "gateway_server_fixture.h"

using namespace zentavo;

// PRUEBA_TRES answers with three result sets, and one Recordset walks them in order. The column
// names are written in a different case at each read, so field lookup has to ignore case.
TEST_F(GatewayTest, ThreeResultSetsReadInOrderByNameInAnyCase) {
    gateway.callProcedure(QStringLiteral("PRUEBA_TRES"), {});
    Recordset& rs = gateway.rs();
    ASSERT_TRUE(rs.isOpen());
    // The row count is read right after the call, before any moveNext, so it has to be known as
    // soon as the set opens.
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.field(QStringLiteral("caja")).toInt(), 1);
    EXPECT_EQ(rs.field(QStringLiteral("NOMBRE")).toString(), QStringLiteral("Caja ñ uno"));
    rs.moveNext();
    EXPECT_EQ(rs.field(QStringLiteral("Caja")).toInt(), 2);
    // A NULL column comes back as a null value, not as an empty string.
    EXPECT_TRUE(rs.field(QStringLiteral("nombre")).isNull());
    rs.moveNext();
    // There are two rows, so the second moveNext goes past the last one and reaches eof.
    EXPECT_TRUE(rs.eof());

    // nextRecordset returns true when there is another set, and reading starts again at that set's
    // first row.
    ASSERT_TRUE(rs.nextRecordset());
    EXPECT_EQ(rs.recordCount(), 3);
    double total = 0;
    for (; !rs.eof(); rs.moveNext())
        total += rs.field(QStringLiteral("MONTO")).toDouble();
    // The sum is compared exactly against 6.75, so each MONTO must arrive as the double the server
    // sent.
    EXPECT_EQ(total, 6.75);

    ASSERT_TRUE(rs.nextRecordset());
    EXPECT_EQ(rs.field(QStringLiteral("fecha")).toDateTime(), QDateTime(QDate(2026, 3, 5), QTime(13, 30, 15)));
    // After the third set there is none left, so the call returns false.
    EXPECT_FALSE(rs.nextRecordset());
}

// PRUEBA_TIPOS gives back one row per parameter, holding its server type name and its value as
// text, in the order the parameters were passed. The quote and the ñ check escaping and Unicode,
// and the 5000-character text checks that a long value arrives whole.
TEST_F(GatewayTest, ParametersArriveWithTheirTypes) {
    gateway.callProcedure(QStringLiteral("PRUEBA_TIPOS"),
                          {Param::smallInt(-7), Param::integer(2000000000), Param::real(12.5),
                           Param::text(QStringLiteral("ñandú 'x'")), Param::text(QString(5000, QLatin1Char('z')))});
    Recordset& rs = gateway.rs();
    std::vector<std::pair<QString, QString>> seen;
    for (; !rs.eof(); rs.moveNext())
        seen.emplace_back(rs.field(QStringLiteral("tipo")).toString(), rs.field(QStringLiteral("valor")).toString());
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], std::pair(QStringLiteral("SmallInt"), QStringLiteral("-7")));
    EXPECT_EQ(seen[1], std::pair(QStringLiteral("Int"), QStringLiteral("2000000000")));
    // The Float is checked by parsing its text, not by matching one exact spelling.
    EXPECT_EQ(seen[2].first, QStringLiteral("Float"));
    EXPECT_EQ(seen[2].second.toDouble(), 12.5);
    EXPECT_EQ(seen[3], std::pair(QStringLiteral("NVarChar"), QStringLiteral("ñandú 'x'")));
    // Only the value is checked for the long text: all 5000 characters must come back.
    EXPECT_EQ(seen[4].second, QString(5000, QLatin1Char('z')));
}

TEST_F(GatewayTest, StatementsRunAndCierraRsLeavesAFreshClosedRecordset) {
    gateway.WSql = QStringLiteral("INSERT INTO notas (id, texto) VALUES (1, 'uno')");
    // execute returns the number of rows the statement touched: one for a single INSERT.
    EXPECT_EQ(gateway.execute(), 1);
    gateway.WSql = QStringLiteral("INSERT INTO notas (id, texto) VALUES (2, 'dos')");
    gateway.execute();
    gateway.WSql = QStringLiteral("UPDATE notas SET texto = 'otro' WHERE id >= 1");
    // The UPDATE matches both inserted rows (id 1 and id 2), so it reports 2.
    EXPECT_EQ(gateway.execute(), 2);

    gateway.WSql = QStringLiteral("SELECT id, texto FROM notas ORDER BY id");
    gateway.ABRE_SQL();
    EXPECT_EQ(gateway.rs().recordCount(), 2);
    EXPECT_EQ(gateway.rs().field(QStringLiteral("TEXTO")).toString(), QStringLiteral("otro"));
    // While the recordset from ABRE_SQL stays open, the gateway reports an operation in progress.
    EXPECT_TRUE(gateway.operationInProgress());

    // CIERRA_RS closes the recordset and ends the operation. rs() still returns a closed Recordset
    // rather than nothing.
    gateway.CIERRA_RS();
    EXPECT_FALSE(gateway.rs().isOpen());
    EXPECT_FALSE(gateway.operationInProgress());
    {
        // operation() returns a guard that marks an operation as in progress for as long as it
        // lives. Leaving the block clears the mark again.
        const auto busy = gateway.operation();
        EXPECT_TRUE(gateway.operationInProgress());
    }
    EXPECT_FALSE(gateway.operationInProgress());
}

TEST_F(GatewayTest, FailuresCarrySqlStateAndNeverTheSecrets) {
    try {
        gateway.callProcedure(QStringLiteral("NO_EXISTE"), {});
        FAIL() << "an unknown procedure must fail";
    } catch (const DbError& e) {
        // The test expects native code 2812 for the unknown procedure, and an SQLSTATE of exactly
        // five characters.
        EXPECT_EQ(e.nativeCode(), 2812);
        EXPECT_EQ(e.sqlState().size(), 5);
    }

    // Only the password of a copy of the fixture's state is changed, so the fixture's own state
    // stays usable for the connections below.
    TerminalState wrong = state;
    wrong.WDbClave = QStringLiteral("mala-clave-123");
    try {
        gateway.connect(odbcConnectionString(wrong, driver));
        FAIL() << "a wrong password must not connect";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.sqlState().isEmpty());
        // The error text must contain neither the wrong password nor "taquilla", the user name the
        // TLS test below logs in with.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("mala-clave-123")));
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("taquilla")));
    }
    // A failed connect leaves the gateway disconnected, not half open.
    EXPECT_FALSE(gateway.isConnected());

    // Both encryption settings must reach this server. The second round calls connect again
    // without a disconnect in between.
    for (const DriverSettings::Encryption e : {DriverSettings::Encryption::Off, DriverSettings::Encryption::Request}) {
        driver.encryption = e;
        gateway.connect(odbcConnectionString(state, driver));
        gateway.callProcedure(QStringLiteral("PRUEBA_TRES"), {});
        EXPECT_TRUE(gateway.rs().isOpen());
    }
}

// The installation's database/encryption = require (Encryption=require) against a server that
// accepts only encrypted sessions: the terminal's whole ODBC path inside TLS.
TEST(GatewayTls, EncryptionRequiredCallsAndReconnects) {
    Central central(true);
    TerminalState state;
    state.WServidor = QStringLiteral("127.0.0.1:%1,1433").arg(central.port());
    state.WBaseDatos = QStringLiteral("LOTERIA");
    state.WDbUsuario = QStringLiteral("taquilla");
    state.WDbClave = QString::fromUtf8(Central::kPassword);
    DriverSettings driver;
    driver.encryption = DriverSettings::Encryption::Require;
    Gateway gateway;
    // Each round connects, calls and disconnects on the same Gateway, so a TLS session must open
    // again after disconnect.
    for (int round = 0; round < 2; ++round) {
        gateway.connect(odbcConnectionString(state, driver));
        gateway.callProcedure(QStringLiteral("PRUEBA_TIPOS"),
                              {Param::integer(round), Param::text(QString(5000, QLatin1Char('z')))});
        Recordset& rs = gateway.rs();
        ASSERT_EQ(rs.recordCount(), 2);
        EXPECT_EQ(rs.field(QStringLiteral("valor")).toString(), QString::number(round));
        rs.moveNext();
        EXPECT_EQ(rs.field(QStringLiteral("valor")).toString(), QString(5000, QLatin1Char('z')));
        gateway.disconnect();
    }
}
