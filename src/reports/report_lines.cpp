/*
 * Builds report text lines with their leading blanks. Each writer works out a column and hands it
 * to `at`, which pads with one blank fewer than the column. Centring adds half the slack of the
 * 32-column width to the margin.
 */
#include "reports/report_lines.h"

#include "connection/formats.h"

#include <algorithm>

namespace zentavo::reports {

void ReportLines::at(int column, const QString& text) {
    // Columns below 1 are treated as 1, so the padding is never negative; column 5 gives 4 blanks.
    lines_ << QString(std::max(column, 1) - 1, QLatin1Char(' ')) + text;
}

// Example: margin 2 and a 10-character text give 2 + 11 = column 13. With margin 0, a 40-character
// text gives -4, which `at` clamps to column 1.
void ReportLines::centred(const QString& text) {
    const QString trimmed = Trim(text);
    // Integer part of (32 - n) / 2, toward zero; a column before the first prints at the first.
    at(margin_ + (ReportWidth - static_cast<int>(trimmed.size())) / 2, trimmed);
}

void ReportLines::LISTA(const QString& text) {
    const QString trimmed = Trim(text);
    at(margin_ + (ReportWidth - static_cast<int>(trimmed.size())) / 2,
       QString(trimmed).replace(QLatin1Char('$'), QLatin1Char(' ')));
}

void ReportLines::LISTA2(const QString& text) {
    at(1, Trim(text).replace(QLatin1Char('$'), QLatin1Char(' ')));
}

void ReportLines::LISTA1() {
    lines_ << QString();
}

void ReportLines::plain(const QString& text) {
    at(1, text);
}

// A count of zero or less adds no lines.
void ReportLines::feed(int count) {
    for (int i = 0; i < count; ++i)
        lines_ << (feed_ == ReportFeed::Blank ? QStringLiteral(" ") : QString());
}

QString RELLENA_MONTO(const QString& amount) {
    // Indexed by length minus one: "1.00" (4 characters) gets 6 fill characters, and a 9-character
    // amount gets none.
    static constexpr int fill[] = {9, 8, 7, 6, 5, 3, 2, 1, 0};
    const auto n = amount.size();
    if (n < 1 || n > 9) return {};
    return QString(fill[n - 1], QLatin1Char('$')) + amount;
}

// Example: "12" in width 8 gives "$$$$$$12".
QString rightAligned(const QString& text, int width) {
    return QString(std::max<int>(width - static_cast<int>(text.size()), 0), QLatin1Char('$')) + text;
}

void printPeriodHeader(ReportLines& out, const PeriodPrintFacts& facts) {
    out.LISTA(QStringLiteral("Del: ") + facts.firstDay + QStringLiteral("  al: ") + facts.lastDay);
    out.LISTA(facts.today + QStringLiteral("  ") + facts.WHoraServ);
    out.LISTA(QStringLiteral("AG. ") + Trim(facts.WNombreVendedor) + QStringLiteral("  Caja:") +
              Format(facts.WCaja, QStringLiteral("00")));
}

} // namespace zentavo::reports
