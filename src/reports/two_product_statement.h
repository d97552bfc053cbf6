#pragma once
// The two-product account statement (BANCA20_rul): the accounting database's statement of the
// whole business, day by day, and the roulette sales of the terminal's own database.

#include "connection/gateway_recordset.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentavo::reports {

inline constexpr auto AccountingProcedure = "TALVO_CONTABILIDAD_ML_RULETAS_210728";

// The statement that moves the connection to the accounting database, and the one that brings
// it back to the terminal's own database.
QString useAccountingStatement();
QString useOwnDatabaseStatement(const QString& WBaseDatos);

// The roulette sales of a month, by day.
QString rouletteSalesStatement(const QString& period, const QString& WAgencia);

inline constexpr int MainGridColumns = 17;
inline constexpr int RouletteGridColumns = 5;

QStringList mainGridHeadings();
QStringList rouletteGridHeadings();

// Rows 0 to days - 1 are the days (column 0 "01-LUN"), row `days` is "TOTALES".
std::vector<QStringList> twoProductDayRows(int year, int month, int columns);
// The weekday of each day row (Sunday = 1).
std::vector<int> dayWeekdays(int year, int month);

// A grid's amounts: text cells with the numbers behind them (no value for an empty cell).
struct AmountGrid {
    explicit AmountGrid(int days, int columns);
    int days;
    std::vector<std::vector<std::optional<double>>> values; // [row][column]
    std::vector<QString> comments;                          // main grid, by day - 1
};

// The previous balance: the last non-null SALDO of the current result set.
double readPreviousBalance(Recordset& rs);

// The day rows of the accounting procedure's second set: columns 1 to 15 from VENTAS ...
// SALDO2, comments from COMENTARIOS. A row of a day beyond the month is passed over, and a
// missing column leaves its cells empty.
void readAccountingDays(Recordset& rs, AmountGrid& grid);
// The roulette rows: column 1 T_JUGADO, 2 T_comision, 3 T_premio, 4 their balance.
void readRouletteDays(Recordset& rs, AmountGrid& grid);

// The totals row: sums of columns first..last over the days.
void totalColumns(AmountGrid& grid, int first, int last);

// The texts of rows 1 to n + 1 (day rows and totals) of columns 1 to `lastColumn`, in the
// grid's format: "###,###" or "###,##0.00" in the main grid (its zero amounts empty),
// "###,##0" or "###,##0.00" in the roulette grid.
void writeMainFigures(const AmountGrid& grid, bool WDosDecimales, std::vector<QStringList>& rows);
void writeRouletteFigures(const AmountGrid& grid, bool WDosDecimales, std::vector<QStringList>& rows);

} // namespace zentavo::reports
