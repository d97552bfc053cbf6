#pragma once
// The vendor's monthly account statement (BANCA20): one row per day of the month with the
// day's sales, commission, prizes, movements and the running balance from the closing balance
// of the month before. Also the month calendar shared with the two-product statement.

#include "connection/gateway_recordset.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace zentavo::reports {

// Days of a month; February has 29 in a leap year.
int monthLength(int year, int month);
// "DOMINGO" ... "SABADO", Sunday first.
const std::array<QString, 7>& weekdayNames();
// The weekday of the first of the month, Sunday = 1.
int firstWeekday(int year, int month);
// "01-LUN": the day as "00", "-", the first three letters of its weekday (Sunday = 1).
QString dayLabel(int day, int weekday);

// yyyymm of the month, and of the month before it (January goes to December of the year before).
QString periodKey(int year, int month);
QString previousPeriodKey(int year, int month);

// The closing balance of a month: column Monto_Saldo.
QString previousBalanceStatement(const QString& previousPeriod, const QString& WAgencia);
// One text with three SELECT statements: daily sales totals, movements, comments.
QString accountBatchStatement(const QString& period, const QString& WAgencia);

inline constexpr int AccountGridColumns = 21;
// Grid column 17 holds the running balance; column 18 the comment; 19 the weekday "01".."07".
inline constexpr int SaldoColumn = 17;
inline constexpr int CommentColumn = 18;
inline constexpr int WeekdayColumn = 19;

// Headings of columns 0 to 18; `otros` are WOtros 1 to 8 (index 0 unused).
QStringList accountHeadings(const std::array<QString, 9>& otros);

// The day matrix: values[d - 1] is day d, values[days] the totals; columns 1 to 17 are used.
struct DayMatrix {
    explicit DayMatrix(int days);
    int days;
    std::vector<std::array<double, 18>> values;
    std::vector<QString> comments; // by day - 1
};

// Reads the three result sets of the batch from the current one on. Rows of a day outside
// the month are passed over.
void readAccountBatch(Recordset& rs, DayMatrix& matrix);

// CALCULA_SALDOS (the figures): the running balance of every day and the totals row.
// Entradas lower the balance; the balance of the day, Salidas and the eight others raise it.
void CALCULA_SALDOS(DayMatrix& matrix, double previousBalance);

// The grid before any figure (ARMA_GRID_CUENTA): one row per day, column 0 the day label,
// columns 1 to 14 "0", column 19 the weekday "01".."07".
std::vector<QStringList> accountDayRows(int year, int month);

// CALCULA_SALDOS (the texts): writes the matrix into the day rows with the amount formats,
// empties zero cells (and the balance of a day without any figure), and returns the footers
// of columns 1 to 17.
QStringList writeAccountFigures(const DayMatrix& matrix, bool WDosDecimales, std::vector<QStringList>& rows);

// The previous balance as Text5 shows it.
QString previousBalanceText(double balance, bool WDosDecimales);

} // namespace zentavo::reports
