/*
 * Checks the seller's monthly account: the calendar helpers, the SQL texts sent to the server,
 * reading the three-table batch into a DayMatrix, the running balance and the written figures. The
 * calls run in order: readAccountBatch fills the matrix, CALCULA_SALDOS adds the previous balance
 * and carries it day by day, and writeAccountFigures turns the matrix into day-row texts and
 * footers.
 */
#include "reports/account_statement.h"

#include "report_rows.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::reports;
using namespace zentavo::reports::testing;

TEST(AccountCalendar, MonthLengthsPeriodsAndLabels) {
    // Leap years follow the Gregorian rule: 2000 is one, 2100 is not.
    EXPECT_EQ(monthLength(2024, 2), 29);
    EXPECT_EQ(monthLength(2026, 2), 28);
    EXPECT_EQ(monthLength(2000, 2), 29);
    EXPECT_EQ(monthLength(2100, 2), 28);
    EXPECT_EQ(monthLength(2026, 4), 30);
    EXPECT_EQ(periodKey(2026, 5), "202605");
    // January steps back to December of the year before.
    EXPECT_EQ(previousPeriodKey(2026, 1), "202512");
    EXPECT_EQ(previousPeriodKey(2026, 3), "202602");

    // Each row is labelled by day and weekday, and WeekdayColumn numbers Sunday as 01. Columns 1
    // to 14 start at "0" and column 15 is empty.
    const std::vector<QStringList> rows = accountDayRows(2026, 3); // 1 March 2026 is a Sunday
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows[0][0], "01-DOM");
    EXPECT_EQ(rows[0][WeekdayColumn], "01");
    EXPECT_EQ(rows[1][0], "02-LUN");
    EXPECT_EQ(rows[7][0], "08-DOM");
    EXPECT_EQ(rows[7][WeekdayColumn], "01");
    EXPECT_EQ(rows[3][0], "04-MIE");
    EXPECT_EQ(rows[0][1], "0");
    EXPECT_EQ(rows[0][14], "0");
    EXPECT_EQ(rows[0][15], "");
    EXPECT_EQ(accountDayRows(2024, 2).size(), 29u);
}

TEST(AccountStatements, TextsAsTheServerReceivesThem) {
    // The texts are compared exactly, spacing included; the batch joins three SELECTs in one
    // string, one result table each.
    EXPECT_EQ(previousBalanceStatement("202512", "000101"),
              "SELECT * FROM CONTABILIDAD_SALDO_VENDEDOR  Where  FECHA_SALDO  = '202512' AND CODIGO_VENDEDOR = '000101'");
    EXPECT_EQ(accountBatchStatement("202603", "000101"),
              "SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,   SUM(MONTO_COMISION_vendedor) AS T_COMISION, "
              "  SUM(MONTO_PREMIO) AS T_PREMIO,   SUM(participacion_banca)AS T_PARTICIPACION  FROM ACUMULADOS "
              " WHERE  SUBSTRING(fecha_ACUMULADO,1,6)  = '202603' AND CODIGO_vendedor = '000101'"
              " GROUP BY FECHA_ACUMULADO ORDER BY FECHA_ACUMULADO"
              " SELECT * FROM CONTABILIDAD_in_out  Where  SUBSTRING(fecha_MOVIMIENTO, 1, 6)  = '202603'"
              " AND CODIGO_vendedor = '000101'"
              " SELECT  * FROM CONTABILIDAD_COMENTARIOS  Where  SUBSTRING(fecha_comentario, 1, 6)  = '202603'"
              " AND CODIGO_vendedor = '000101'");
}

namespace {

QStringList movementColumns() {
    QStringList c = {"CODIGO_VENDEDOR", "FECHA_MOVIMIENTO", "ENTRADA", "Salida"};
    for (int i = 1; i <= 8; ++i) c << QStringLiteral("OTRAS%1").arg(i);
    return c;
}

std::vector<DbValue> movement(const char* day, double in, double out, double other1) {
    std::vector<DbValue> row = {text("000101"), text(day), num(in), num(out), num(other1)};
    for (int i = 2; i <= 8; ++i) row.push_back(num(0));
    return row;
}

} // namespace

TEST(AccountMatrix, RunningBalanceWithMovementsAndEmptyDays) {
    // April 2026: day 2 sales, day 3 nothing, day 4 movements only, day 31 outside the month.
    Recordset rs = recordset(
        {table({"FECHA_ACUMULADO", "T_JUGADO", "T_COMISION", "T_PREMIO", "T_PARTICIPACION"},
               {{text("20260402"), num(1000), num(100), num(300), num(50)},
                {text("20260431"), num(999), num(0), num(0), num(0)}}),
         table(movementColumns(), {movement("20260404", 2000, 300, 25)}),
         table({"CODIGO_VENDEDOR", "FECHA_comentario", "Comentario"}, {{text("000101"), text("20260404"), text("DEPOSITO")}})});
    // April has 30 days, so matrix rows 0 to 29 are days and row 30 holds the totals; day 31 adds
    // nothing, as totals[1] of 1000 shows.
    DayMatrix m(monthLength(2026, 4));
    readAccountBatch(rs, m);
    // 100 is the balance brought in from the previous month.
    CALCULA_SALDOS(m, 100);

    // Day 2 has 1000 played, 100 commission, 300 prizes and 50 participation. These give a
    // sub-total of 600 and a balance of 650, and the 100 brought in makes 750.
    EXPECT_DOUBLE_EQ(m.values[1][4], 600);  // Sub-Total
    EXPECT_DOUBLE_EQ(m.values[1][6], 650);  // Balance
    EXPECT_DOUBLE_EQ(m.values[1][SaldoColumn], 750);
    EXPECT_DOUBLE_EQ(m.values[2][SaldoColumn], 750);                 // an empty day carries it
    EXPECT_DOUBLE_EQ(m.values[3][SaldoColumn], 750 - 2000 + 300 + 25); // Entradas lower, the rest raise
    EXPECT_DOUBLE_EQ(m.values[29][SaldoColumn], -925);
    const auto& totals = m.values[30];
    EXPECT_DOUBLE_EQ(totals[1], 1000);
    EXPECT_DOUBLE_EQ(totals[7], 2000);
    EXPECT_DOUBLE_EQ(totals[SaldoColumn], -925);

    std::vector<QStringList> rows = accountDayRows(2026, 4);
    const QStringList footers = writeAccountFigures(m, false, rows);
    // Days without figures are blanked entirely, even though the matrix carries the balance
    // through them.
    EXPECT_EQ(rows[0][1], "");            // no figures: emptied, balance included
    EXPECT_EQ(rows[0][SaldoColumn], "");
    EXPECT_EQ(rows[1][1], "1.000");
    EXPECT_EQ(rows[1][SaldoColumn], "750");
    EXPECT_EQ(rows[2][SaldoColumn], "");
    EXPECT_EQ(rows[3][7], "2.000");
    EXPECT_EQ(rows[3][1], "");
    EXPECT_EQ(rows[3][SaldoColumn], "-925");
    EXPECT_EQ(rows[3][CommentColumn], "DEPOSITO");
    EXPECT_EQ(footers[1], "1.000");
    EXPECT_EQ(footers[10], "");  // "###,###" writes nothing for 0
    EXPECT_EQ(footers[SaldoColumn], "-925");

    std::vector<QStringList> twoDecimals = accountDayRows(2026, 4);
    // With two decimals, figures use a comma and zero footers show "0,00", but empty days are
    // still blank.
    const QStringList footers2 = writeAccountFigures(m, true, twoDecimals);
    EXPECT_EQ(twoDecimals[1][2], "100,00");
    EXPECT_EQ(twoDecimals[0][2], "");
    EXPECT_EQ(footers2[10], "0,00");
    EXPECT_EQ(previousBalanceText(-1234.5, true), "-1.234,50");
    EXPECT_EQ(previousBalanceText(0, false), "");
}
