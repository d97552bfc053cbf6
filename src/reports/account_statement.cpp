/*
 * Builds the vendor's monthly account statement. It makes the queries for last month's closing
 * balance and for this month's batch of three result sets, then reads that batch into a DayMatrix
 * sized by monthLength. CALCULA_SALDOS turns the matrix into running balances and totals.
 * accountDayRows lays out one labelled row per day, and writeAccountFigures fills those rows with
 * formatted figures and returns the footers. The matrix and the rows must come from the same year
 * and month for the day indexes to line up.
 */
#include "reports/account_statement.h"

#include "connection/formats.h"
#include "connection/sql_text.h"

#include <QDate>

namespace zentavo::reports {

namespace {

// The day of a row: characters 7-8 of its yyyymmdd date; 0 when it has none.
int dayOf(const DbValue& date) {
    // "20240315" gives "15", which gives 15. A date without digits there converts to 0, which
    // every caller treats as outside the month.
    return Mid(date.toString(), 7, 2).toInt();
}

QString figure(double value, bool dosDecimales, const char* pattern) {
    // With two decimals the caller's pattern is ignored.
    return Format(value, dosDecimales ? QStringLiteral("###,##0.00") : QString::fromLatin1(pattern));
}

} // namespace

int monthLength(int year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1 to 12 has 0 days, so accountDayRows returns no rows for it.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && QDate::isLeapYear(year)) return 29;
    return lengths[month - 1];
}

const std::array<QString, 7>& weekdayNames() {
    static const std::array<QString, 7> names = {
        QStringLiteral("DOMINGO"), QStringLiteral("LUNES"),   QStringLiteral("MARTES"), QStringLiteral("MIERCOLES"),
        QStringLiteral("JUEVES"),  QStringLiteral("VIERNES"), QStringLiteral("SABADO")};
    return names;
}

int firstWeekday(int year, int month) {
    // QDate counts Monday as 1 and Sunday as 7. Here Sunday 7 becomes 1, Monday 1 becomes 2 and
    // Saturday 6 becomes 7.
    return QDate(year, month, 1).dayOfWeek() % 7 + 1;
}

QString dayLabel(int day, int weekday) {
    // Day 5 with weekday 3 gives "05-MAR". A weekday outside 1 to 7 throws from at().
    return Format(day, QStringLiteral("00")) + QLatin1Char('-') +
           weekdayNames().at(static_cast<std::size_t>(weekday - 1)).left(3);
}

QString periodKey(int year, int month) {
    return Format(year, QStringLiteral("0000")) + Format(month, QStringLiteral("00"));
}

QString previousPeriodKey(int year, int month) {
    // 2024 and 3 give "202402", while 2024 and 1 give "202312".
    return month == 1 ? periodKey(year - 1, 12) : periodKey(year, month - 1);
}

QString previousBalanceStatement(const QString& previousPeriod, const QString& WAgencia) {
    return QStringLiteral("SELECT * FROM CONTABILIDAD_SALDO_VENDEDOR  Where ") + QStringLiteral(" FECHA_SALDO  = '") +
           SqlText(previousPeriod) + QStringLiteral("'") + QStringLiteral(" AND CODIGO_VENDEDOR = '") +
           SqlText(WAgencia) + QStringLiteral("'");
}

// Each query keeps the rows whose date begins with the yyyymm period. readAccountBatch expects the
// three result sets in this order: sales totals per day, movements, comments.
QString accountBatchStatement(const QString& period, const QString& WAgencia) {
    const QString p = SqlText(Trim(period));
    const QString agency = SqlText(WAgencia);
    return QStringLiteral("SELECT FECHA_ACUMULADO, SUM(MONTO_JUGADO) AS T_JUGADO,  ") +
           QStringLiteral(" SUM(MONTO_COMISION_vendedor) AS T_COMISION, ") +
           QStringLiteral("  SUM(MONTO_PREMIO) AS T_PREMIO, ") +
           QStringLiteral("  SUM(participacion_banca)AS T_PARTICIPACION ") + QStringLiteral(" FROM ACUMULADOS ") +
           QStringLiteral(" WHERE  SUBSTRING(fecha_ACUMULADO,1,6)  = '") + p + QStringLiteral("'") +
           QStringLiteral(" AND CODIGO_vendedor = '") + agency + QStringLiteral("'") +
           QStringLiteral(" GROUP BY FECHA_ACUMULADO") + QStringLiteral(" ORDER BY FECHA_ACUMULADO") +
           QStringLiteral(" SELECT * FROM CONTABILIDAD_in_out  Where ") +
           QStringLiteral(" SUBSTRING(fecha_MOVIMIENTO, 1, 6)  = '") + p + QStringLiteral("'") +
           QStringLiteral(" AND CODIGO_vendedor = '") + agency + QStringLiteral("'") +
           QStringLiteral(" SELECT  * FROM CONTABILIDAD_COMENTARIOS  Where ") +
           QStringLiteral(" SUBSTRING(fecha_comentario, 1, 6)  = '") + p + QStringLiteral("'") +
           QStringLiteral(" AND CODIGO_vendedor = '") + agency + QStringLiteral("'");
}

QStringList accountHeadings(const std::array<QString, 9>& otros) {
    QStringList h = {QStringLiteral("DIA"),      QStringLiteral("Venta"),    QStringLiteral("Comisión"),
                     QStringLiteral("Premios"),  QStringLiteral("Sub-Total"), QStringLiteral("Participac."),
                     QStringLiteral("Balance"),  QStringLiteral("Entradas"), QStringLiteral("Salidas")};
    // Nine fixed headings, otros[1] to otros[8], then SALDO and the comment give 19 headings.
    // otros[0] is never read.
    for (int i = 1; i <= 8; ++i) h << otros.at(static_cast<std::size_t>(i));
    h << QStringLiteral("SALDO") << QStringLiteral("COMENTARIOS--------");
    return h;
}

// There is one value row for each day plus one for totals, and column 0 of each row stays 0.
// Comments have only one entry per day.
DayMatrix::DayMatrix(int d) : days(d), values(static_cast<std::size_t>(d) + 1), comments(static_cast<std::size_t>(d)) {
    for (auto& row : values) row.fill(0);
}

void readAccountBatch(Recordset& rs, DayMatrix& m) {
    if (!rs.isOpen()) return;
    const auto dayRow = [&m](int day) -> std::array<double, 18>* {
        if (day < 1 || day > m.days) return nullptr;
        return &m.values[static_cast<std::size_t>(day - 1)];
    };
    for (; !rs.eof(); rs.moveNext()) {
        // When a day appears twice in a set, its later row overwrites the earlier one.
        auto* row = dayRow(dayOf(rs.field(QStringLiteral("FECHA_ACUMULADO"))));
        if (!row) continue;
        auto& r = *row;
        r[1] = rs.field(QStringLiteral("T_JUGADO")).toDouble();
        r[2] = rs.field(QStringLiteral("T_comision")).toDouble();
        r[3] = rs.field(QStringLiteral("T_premio")).toDouble();
        r[5] = rs.field(QStringLiteral("T_participacion")).toDouble();
        // Sales 1000, commission 100 and prizes 300 give a Sub-Total of 600. A participation of 50
        // then gives a Balance of 650.
        r[4] = r[1] - r[2] - r[3];
        r[6] = r[4] + r[5];
        // Columns 7 to 17 are cleared here, so the movements read in the next set must come after
        // this one.
        for (int c = 7; c <= 17; ++c) r[static_cast<std::size_t>(c)] = 0;
    }
    // If a later result set is missing, reading stops and the remaining columns keep their earlier
    // values.
    if (!rs.nextRecordset()) return;
    for (; !rs.eof(); rs.moveNext()) {
        auto* row = dayRow(dayOf(rs.field(QStringLiteral("FECHA_MOVIMIENTO"))));
        if (!row) continue;
        auto& r = *row;
        r[7] = rs.field(QStringLiteral("ENTRADA")).toDouble();
        r[8] = rs.field(QStringLiteral("Salida")).toDouble();
        for (int i = 1; i <= 8; ++i)
            r[static_cast<std::size_t>(8 + i)] = rs.field(QStringLiteral("OTRAS") + QString::number(i)).toDouble();
    }
    if (!rs.nextRecordset()) return;
    for (; !rs.eof(); rs.moveNext()) {
        const int day = dayOf(rs.field(QStringLiteral("FECHA_comentario")));
        if (day < 1 || day > m.days) continue;
        m.comments[static_cast<std::size_t>(day - 1)] = rs.field(QStringLiteral("Comentario")).toString();
    }
}

// A day with no figures still carries the running balance forward. Previous 500, Balance 650,
// Entradas 200 and Salidas 100 give 500 + 650 - 200 + 100 = 1050.
void CALCULA_SALDOS(DayMatrix& m, double previousBalance) {
    double balance = previousBalance;
    auto& totals = m.values[static_cast<std::size_t>(m.days)];
    totals.fill(0);
    for (int d = 0; d < m.days; ++d) {
        auto& r = m.values[static_cast<std::size_t>(d)];
        balance += r[6] - r[7];
        for (int c = 8; c <= 16; ++c) balance += r[static_cast<std::size_t>(c)];
        r[SaldoColumn] = balance;
        for (int c = 1; c <= 16; ++c) totals[static_cast<std::size_t>(c)] += r[static_cast<std::size_t>(c)];
    }
    // The totals row sums columns 1 to 16. Its balance is the last day's balance, not a sum.
    totals[SaldoColumn] = balance;
}

std::vector<QStringList> accountDayRows(int year, int month) {
    std::vector<QStringList> rows;
    int weekday = firstWeekday(year, month);
    for (int d = 1; d <= monthLength(year, month); ++d) {
        QStringList row;
        for (int c = 0; c < AccountGridColumns; ++c) row << QString();
        row[0] = dayLabel(d, weekday);
        for (int c = 1; c <= 14; ++c) row[c] = QStringLiteral("0");
        row[WeekdayColumn] = Format(weekday, QStringLiteral("00"));
        rows.push_back(row);
        // The weekday wraps from 7 back to 1. A month starting on Saturday gets "01-SAB" and then
        // "02-DOM".
        weekday = weekday % 7 + 1;
    }
    return rows;
}

QStringList writeAccountFigures(const DayMatrix& m, bool dosDecimales, std::vector<QStringList>& rows) {
    // The loop stops at whichever is shorter, the matrix days or the grid rows.
    for (int d = 0; d < m.days && d < static_cast<int>(rows.size()); ++d) {
        const auto& r = m.values[static_cast<std::size_t>(d)];
        QStringList& row = rows[static_cast<std::size_t>(d)];
        bool allZero = true;
        for (int c = 1; c <= 16; ++c) {
            const double v = r[static_cast<std::size_t>(c)];
            row[c] = v == 0 ? QString() : figure(v, dosDecimales, "###,###");
            allZero = allZero && v == 0;
        }
        // A day whose sixteen figures are all zero shows no balance, even though the running
        // balance is carried through it.
        row[SaldoColumn] = allZero ? QString() : figure(r[SaldoColumn], dosDecimales, "###,###,###");
        row[CommentColumn] = m.comments[static_cast<std::size_t>(d)];
    }
    const auto& totals = m.values[static_cast<std::size_t>(m.days)];
    QStringList footers;
    for (int c = 0; c < AccountGridColumns; ++c) footers << QString();
    // Unlike the day cells, zero totals are still formatted rather than left empty.
    for (int c = 1; c <= 16; ++c) footers[c] = figure(totals[static_cast<std::size_t>(c)], dosDecimales, "###,###");
    footers[SaldoColumn] = figure(totals[SaldoColumn], dosDecimales, "###,###,###");
    return footers;
}

QString previousBalanceText(double balance, bool dosDecimales) {
    return figure(balance, dosDecimales, "###,###");
}

} // namespace zentavo::reports
