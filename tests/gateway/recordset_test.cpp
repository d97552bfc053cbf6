/*
 * Tests Recordset on result tables built in memory, with no server: walking rows and sets, lookup
 * by name in any case, and the errors raised past the end. It also tests how DbValue converts
 * between numbers, text and dates.
 */
#include "connection/gateway_recordset.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// Builds one result table from column names and rows of values.
odbc::ResultTable table(QStringList columns, std::vector<std::vector<DbValue>> rows) {
    return {std::move(columns), std::move(rows)};
}

} // namespace

TEST(Recordset, WalksRowsAndSetsAndReadsByNameInAnyCase) {
    Recordset rs({table({QStringLiteral("CAJA"), QStringLiteral("Nombre")},
                        {{qint64(1), QStringLiteral("uno")}, {qint64(2), DbValue()}}),
                  table({QStringLiteral("monto")}, {})});
    ASSERT_TRUE(rs.isOpen());
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.field(QStringLiteral("caja")).toInt(), 1);
    EXPECT_EQ(rs.field(QStringLiteral("NOMBRE")).toString(), QStringLiteral("uno"));
    rs.moveNext();
    EXPECT_TRUE(rs.field(QStringLiteral("nombre")).isNull());
    // An unknown column throws std::out_of_range, and so does any read once the rows are past eof.
    EXPECT_THROW(rs.field(QStringLiteral("nada")), std::out_of_range);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.field(QStringLiteral("caja")), std::out_of_range);

    ASSERT_TRUE(rs.nextRecordset());
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.recordCount(), 0);
    // Moving past the last set closes the recordset, after which even eof() throws
    // std::logic_error.
    EXPECT_FALSE(rs.nextRecordset());
    EXPECT_FALSE(rs.isOpen());
    EXPECT_THROW(rs.eof(), std::logic_error);
}

TEST(Recordset, ValueConversions) {
    // 2.5 rounds to 3, text is trimmed before parsing, and text that is not a number reads as 0.0.
    EXPECT_EQ(DbValue(2.5).toInt(), 3);
    EXPECT_EQ(DbValue(QStringLiteral(" 42 ")).toInt(), 42);
    EXPECT_EQ(DbValue(QStringLiteral("x")).toDouble(), 0.0);
    EXPECT_EQ(DbValue(qint64(7)).toDouble(), 7.0);
    EXPECT_EQ(DbValue(1.25).toString(), QStringLiteral("1.25"));
    EXPECT_EQ(DbValue().toString(), QString());
    EXPECT_EQ(DbValue(QDateTime(QDate(2026, 3, 5), QTime(13, 30))).toString(),
              QStringLiteral("2026-03-05 13:30:00"));
}
