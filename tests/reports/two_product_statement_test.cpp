/*
 * Tests the helpers behind the two-product statement without any window: the statements that
 * switch databases and read roulette sales, and the steps that turn result sets into display rows.
 * Data passes through readPreviousBalance, then readAccountingDays or readRouletteDays into an
 * AmountGrid sized to the month. totalColumns then fills the totals row. twoProductDayRows with
 * writeMainFigures or writeRouletteFigures renders the grid with or without two decimals. Result
 * sets are built in memory with the report_rows helpers.
 */
#include "reports/two_product_statement.h"
#include "reports/account_statement.h"

#include "report_rows.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::reports;
using namespace zentavo::reports::testing;

// Most names are lower-cased, while RULET keeps its case. A name that needs quoting is wrapped in
// brackets with its ']' doubled.
TEST(TwoProductStatements, SwitchBackAndRouletteSales) {
    const std::pair<const char*, const char*> cases[] = {
        {"RULETAS01", "use ruletas01"}, {"RULETAS03", "use ruletas03"}, {"RULETAS04", "use ruletas04"},
        {"RULETAS", "use ruletas"},     {"RULET", "use RULET"},         {"RUL-2]; x", "use [RUL-2]]; x]"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(useOwnDatabaseStatement(name), expected) << name;
    EXPECT_EQ(useAccountingStatement(), "use castaluz");
    // The period argument is trimmed before it goes into the SUBSTRING comparison, so ' 202603 '
    // becomes '202603'.
    EXPECT_EQ(rouletteSalesStatement(" 202603 ", "000101"),
              "SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,   SUM(MONTO_COMISION_vendedor) AS T_COMISION, "
              "  SUM(MONTO_PREMIO) AS T_PREMIO  FROM ACUMULADOS  WHERE  SUBSTRING(fecha_ACUMULADO,1,6)  = '202603'"
              " AND CODIGO_vendedor = '000101' GROUP BY FECHA_ACUMULADO ORDER BY FECHA_ACUMULADO");
}

namespace {

// Column names of the accounting result set, in the order readAccountingDays reads them: seven
// fixed columns, OTRAS1 to OTRAS8, then SALDO2 and COMENTARIOS, 17 in all.
QStringList accountingColumns() {
    QStringList c = {"fecha", "VENTAS", "COMISION", "PREMIOS", "BALANCE", "ENTRADAS", "SALIDAS"};
    for (int i = 1; i <= 8; ++i) c << QStringLiteral("OTRAS%1").arg(i);
    return c << "SALDO2" << "COMENTARIOS";
}

// Builds one row matching accountingColumns(): the day, ventas, two zeros, a balance equal to
// ventas, ten zeros for ENTRADAS through OTRAS8, then saldo and the comment.
std::vector<DbValue> accountingDay(qint64 day, double ventas, double saldo, const char* comment) {
    std::vector<DbValue> row = {whole(day), num(ventas), num(0), num(0), num(ventas)};
    for (int i = 0; i < 10; ++i) row.push_back(num(0));
    row.push_back(num(saldo));
    row.push_back(text(comment));
    return row;
}

} // namespace

TEST(TwoProductGrids, DaysTotalsAndFormats) {
    // February 2026: 28 days; a row for day 30 is passed over.
    Recordset rs = recordset({table({"SALDO"}, {{num(-50)}, {DbValue()}}),
                              table(accountingColumns(), {accountingDay(1, 1500, 1450, "OK"), accountingDay(2, 0, 1450, ""),
                                                          accountingDay(30, 999, 0, "x")})});
    EXPECT_DOUBLE_EQ(readPreviousBalance(rs), -50); // the last value that is not NULL
    ASSERT_TRUE(rs.nextRecordset());
    // Index 28 is the totals row for a 28-day month. totalColumns(grid, 1, 14) sums columns 1 to
    // 14 only, which leaves SALDO2 in column 15 without a value.
    AmountGrid grid(monthLength(2026, 2), MainGridColumns);
    readAccountingDays(rs, grid);
    totalColumns(grid, 1, 14);
    EXPECT_DOUBLE_EQ(*grid.values[28][1], 1500);
    EXPECT_FALSE(grid.values[28][15].has_value()); // SALDO2 is not totalled

    // Both formats use '.' for thousands and ',' for decimals. A zero amount prints as an empty
    // cell, and the totals row leaves the balance and comment columns blank.
    for (const bool dosDecimales : {false, true}) {
        std::vector<QStringList> rows = twoProductDayRows(2026, 2, MainGridColumns);
        ASSERT_EQ(rows.size(), 29u);
        EXPECT_EQ(rows[28][0], "TOTALES");
        writeMainFigures(grid, dosDecimales, rows);
        EXPECT_EQ(rows[0][1], dosDecimales ? "1.500,00" : "1.500");
        EXPECT_EQ(rows[0][15], dosDecimales ? "1.450,00" : "1.450");
        EXPECT_EQ(rows[0][16], "OK");
        EXPECT_EQ(rows[1][1], ""); // zero amounts show empty either way
        EXPECT_EQ(rows[28][1], dosDecimales ? "1.500,00" : "1.500");
        EXPECT_EQ(rows[28][15], "");
        EXPECT_EQ(rows[28][16], "");
    }
}

// Roulette rows are placed by their FECHA_ACUMULADO text, so '20260302' lands at index 1. Column 4
// is derived: for that day 100 - 10 - 200 = -110. Unlike the main grid, a zero the server sends
// prints as '0' or '0,00', while a day with no row prints empty. Index 31 is the totals row of the
// 31-day month.
TEST(TwoProductGrids, RouletteDaysAndZeros) {
    Recordset rs = recordset({table({"FECHA_ACUMULADO", "T_JUGADO", "T_COMISION", "T_PREMIO"},
                                    {{text("20260302"), num(100), num(10), num(200)},
                                     {text("20260303"), num(0), num(0), num(0)}})});
    AmountGrid grid(31, RouletteGridColumns);
    readRouletteDays(rs, grid);
    totalColumns(grid, 1, 4);
    for (const bool dosDecimales : {false, true}) {
        std::vector<QStringList> rows = twoProductDayRows(2026, 3, RouletteGridColumns);
        writeRouletteFigures(grid, dosDecimales, rows);
        EXPECT_EQ(rows[1][4], dosDecimales ? "-110,00" : "-110");
        EXPECT_EQ(rows[2][1], dosDecimales ? "0,00" : "0");
        EXPECT_EQ(rows[0][1], ""); // no row for the day
        EXPECT_EQ(rows[31][3], dosDecimales ? "200,00" : "200");
    }
    // Days are numbered 1 for Sunday through 7, so the seventh day of this month is 7.
    const std::vector<int> weekdays = dayWeekdays(2026, 3);
    EXPECT_EQ(weekdays[0], 1); // 1 March 2026 is a Sunday
    EXPECT_EQ(weekdays[6], 7);
}
