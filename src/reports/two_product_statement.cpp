/*
 * Builds the statements and day-by-day grids of the two-product account statement: it switches the
 * connection to the accounting database and back, reads that database's daily amounts and previous
 * balance, and reads the month's roulette sales. A caller makes the day rows with
 * twoProductDayRows, fills an AmountGrid from a result set with readAccountingDays or
 * readRouletteDays, fills the last row with totalColumns, then writes cell texts with
 * writeMainFigures or writeRouletteFigures. Totals are summed from the stored numbers, never
 * parsed back from formatted cells.
 */
#include "reports/two_product_statement.h"

#include "connection/formats.h"
#include "connection/sql_text.h"
#include "reports/account_statement.h"

#include <QRegularExpression>

namespace zentavo::reports {

namespace {

// A missing column, a null, or text that does not parse after trimming all give no value, so the
// cell stays empty; for example " 12.5 " gives 12.5 and "n/a" gives nothing.
std::optional<double> amountOf(const Recordset& rs, const QString& column) {
    if (!rs.hasField(column)) return std::nullopt;
    const DbValue& v = rs.field(column);
    if (v.isNull()) return std::nullopt;
    if (const auto* text = std::get_if<QString>(&v.data())) {
        bool ok = false;
        const double d = Trim(*text).toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    return v.toDouble();
}

// Writes rows 0 to grid.days, the last being the totals row, bounded by the rows passed; column 0,
// the day label, is untouched, and each row needs at least lastColumn + 1 cells.
void writeFigures(const AmountGrid& grid, int lastColumn, const QString& pattern, bool emptyZero,
                  std::vector<QStringList>& rows) {
    for (int r = 0; r <= grid.days && r < static_cast<int>(rows.size()); ++r) {
        for (int c = 1; c <= lastColumn; ++c) {
            const auto& v = grid.values[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            QString text = v ? Format(*v, pattern) : QString();
            // With emptyZero a text that trims to "0,00" is cleared as well, like an empty value.
            if (emptyZero && Trim(text) == QStringLiteral("0,00")) text.clear();
            rows[static_cast<std::size_t>(r)][c] = text;
        }
    }
}

} // namespace

QString useAccountingStatement() {
    return QStringLiteral("use castaluz");
}

// The four known names map to fixed lowercase statements; any other plain identifier is used as it
// is, and anything else is bracketed with each ']' doubled, so "my db" gives "use [my db]" and
// "a]b" gives "use [a]]b]".
QString useOwnDatabaseStatement(const QString& WBaseDatos) {
    if (WBaseDatos == QLatin1String("RULETAS01")) return QStringLiteral("use ruletas01");
    if (WBaseDatos == QLatin1String("RULETAS03")) return QStringLiteral("use ruletas03");
    if (WBaseDatos == QLatin1String("RULETAS04")) return QStringLiteral("use ruletas04");
    if (WBaseDatos == QLatin1String("RULETAS")) return QStringLiteral("use ruletas");
    // A name that is not a plain identifier is bracketed, so it stays one name.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(WBaseDatos).hasMatch()) return QStringLiteral("use ") + WBaseDatos;
    return QStringLiteral("use [") + QString(WBaseDatos).replace(QLatin1Char(']'), QStringLiteral("]]")) +
           QLatin1Char(']');
}

// Sums played amount, seller commission and prizes per FECHA_ACUMULADO for one seller, keeping
// dates whose first six characters equal the trimmed period; both texts pass through SqlText
// before being quoted.
QString rouletteSalesStatement(const QString& period, const QString& WAgencia) {
    return QStringLiteral("SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,  ") +
           QStringLiteral(" SUM(MONTO_COMISION_vendedor) AS T_COMISION, ") +
           QStringLiteral("  SUM(MONTO_PREMIO) AS T_PREMIO ") + QStringLiteral(" FROM ACUMULADOS ") +
           QStringLiteral(" WHERE  SUBSTRING(fecha_ACUMULADO,1,6)  = '") + SqlText(Trim(period)) +
           QStringLiteral("'") + QStringLiteral(" AND CODIGO_vendedor = '") + SqlText(WAgencia) +
           QStringLiteral("'") + QStringLiteral(" GROUP BY FECHA_ACUMULADO") +
           QStringLiteral(" ORDER BY FECHA_ACUMULADO");
}

QStringList mainGridHeadings() {
    return {QStringLiteral(" DIA"),       QStringLiteral(" JUGADA"),     QStringLiteral(" COMISION"),
            QStringLiteral(" PREMIOS"),   QStringLiteral(" BALANCE"),    QStringLiteral(" ENTRADAS"),
            QStringLiteral(" SALIDAS"),   QStringLiteral("PAR.ANIMAL"),  QStringLiteral("PAR.TRIPLE"),
            QStringLiteral("RULETAS"),    QStringLiteral("AGENCIA"),     QStringLiteral("GATO"),
            QStringLiteral("MATRIX"),     QStringLiteral("RECARGA"),     QStringLiteral("VARIOS"),
            QStringLiteral(" SALDO"),     QStringLiteral("            COMENTARIOS")};
}

QStringList rouletteGridHeadings() {
    return {QStringLiteral(" DIA"), QStringLiteral(" JUGADA"), QStringLiteral(" COMISION"), QStringLiteral(" PREMIOS"),
            QStringLiteral(" BALANCE")};
}

// Makes days + 1 rows of empty cells, the extra one being the totals row; the weekday steps 1 to 7
// and wraps, so a month starting on weekday 6 labels days 1 to 3 with 6, 7 and 1.
std::vector<QStringList> twoProductDayRows(int year, int month, int columns) {
    std::vector<QStringList> rows;
    int weekday = firstWeekday(year, month);
    const int days = monthLength(year, month);
    for (int d = 1; d <= days + 1; ++d) {
        QStringList row;
        for (int c = 0; c < columns; ++c) row << QString();
        row[0] = d <= days ? dayLabel(d, weekday) : QStringLiteral("TOTALES");
        rows.push_back(row);
        weekday = weekday % 7 + 1;
    }
    return rows;
}

// Steps the weekday the same way as twoProductDayRows, so index d - 1 matches day row d - 1.
std::vector<int> dayWeekdays(int year, int month) {
    std::vector<int> weekdays;
    int weekday = firstWeekday(year, month);
    for (int d = 1; d <= monthLength(year, month); ++d) {
        weekdays.push_back(weekday);
        weekday = weekday % 7 + 1;
    }
    return weekdays;
}

// values has one row per day plus the totals row at index days; comments has one entry per day
// only.
AmountGrid::AmountGrid(int d, int columns)
    : days(d), values(static_cast<std::size_t>(d) + 1, std::vector<std::optional<double>>(static_cast<std::size_t>(columns))),
      comments(static_cast<std::size_t>(d)) {}

// Walks the whole set, so the last usable SALDO wins; rows without one keep the earlier value, and
// an empty or closed set gives 0.
double readPreviousBalance(Recordset& rs) {
    double balance = 0;
    for (; rs.isOpen() && !rs.eof(); rs.moveNext())
        if (const auto v = amountOf(rs, QStringLiteral("SALDO"))) balance = *v;
    return balance;
}

void readAccountingDays(Recordset& rs, AmountGrid& grid) {
    static const QStringList columns = {QStringLiteral("VENTAS"),  QStringLiteral("COMISION"), QStringLiteral("PREMIOS"),
                                        QStringLiteral("BALANCE"), QStringLiteral("ENTRADAS"), QStringLiteral("SALIDAS"),
                                        QStringLiteral("OTRAS1"),  QStringLiteral("OTRAS2"),   QStringLiteral("OTRAS3"),
                                        QStringLiteral("OTRAS4"),  QStringLiteral("OTRAS5"),   QStringLiteral("OTRAS6"),
                                        QStringLiteral("OTRAS7"),  QStringLiteral("OTRAS8"),   QStringLiteral("SALDO2")};
    for (; rs.isOpen() && !rs.eof(); rs.moveNext()) {
        // Without a fecha column no row can be placed, so reading stops at once with the cursor
        // where it is.
        if (!rs.hasField(QStringLiteral("fecha"))) return;
        const qint64 day = rs.field(QStringLiteral("fecha")).toLongLong();
        // A day 0 or beyond the month is passed over, so a 31 in a 30-day month never lands in the
        // totals row.
        if (day < 1 || day > grid.days) continue;
        auto& row = grid.values[static_cast<std::size_t>(day - 1)];
        for (int c = 1; c <= 15; ++c) row[static_cast<std::size_t>(c)] = amountOf(rs, columns[c - 1]);
        if (rs.hasField(QStringLiteral("COMENTARIOS")))
            grid.comments[static_cast<std::size_t>(day - 1)] = rs.field(QStringLiteral("COMENTARIOS")).toString();
    }
}

void readRouletteDays(Recordset& rs, AmountGrid& grid) {
    for (; rs.isOpen() && !rs.eof(); rs.moveNext()) {
        // The day is the two characters from position 7 of FECHA_ACUMULADO, whose first six the
        // statement matched to the period.
        const int day = Mid(rs.field(QStringLiteral("FECHA_ACUMULADO")).toString(), 7, 2).toInt();
        if (day < 1 || day > grid.days) continue;
        auto& row = grid.values[static_cast<std::size_t>(day - 1)];
        const double sold = rs.field(QStringLiteral("T_JUGADO")).toDouble();
        const double commission = rs.field(QStringLiteral("T_comision")).toDouble();
        const double prizes = rs.field(QStringLiteral("T_premio")).toDouble();
        row[1] = sold;
        row[2] = commission;
        row[3] = prizes;
        // Column 4 is derived: sold 1000, commission 150 and prizes 600 give 250.
        row[4] = sold - commission - prizes;
    }
}

// Only days with a value add to the sum; each total is always set, to 0 when every day is empty.
void totalColumns(AmountGrid& grid, int first, int last) {
    auto& totals = grid.values[static_cast<std::size_t>(grid.days)];
    for (int c = first; c <= last; ++c) {
        double sum = 0;
        for (int d = 0; d < grid.days; ++d)
            if (const auto& v = grid.values[static_cast<std::size_t>(d)][static_cast<std::size_t>(c)]) sum += *v;
        totals[static_cast<std::size_t>(c)] = sum;
    }
}

void writeMainFigures(const AmountGrid& grid, bool dosDecimales, std::vector<QStringList>& rows) {
    writeFigures(grid, 15, dosDecimales ? QStringLiteral("###,##0.00") : QStringLiteral("###,###"), true, rows);
    // The totals row gets no comment, since the loop stops before index days.
    for (int d = 0; d < grid.days && d < static_cast<int>(rows.size()); ++d)
        rows[static_cast<std::size_t>(d)][16] = grid.comments[static_cast<std::size_t>(d)];
}

void writeRouletteFigures(const AmountGrid& grid, bool dosDecimales, std::vector<QStringList>& rows) {
    // Zero amounts stay visible here, unlike in the main grid.
    writeFigures(grid, 4, dosDecimales ? QStringLiteral("###,##0.00") : QStringLiteral("###,##0"), false, rows);
}

} // namespace zentavo::reports
