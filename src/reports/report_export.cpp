/*
 * Prepares a report window's table for saving and renders it. withoutEmptyColumns and
 * withSeparators each return a changed copy of an ExportTable; csvBytes and listingLines then turn
 * a table into file bytes or fixed-width lines. Everything that walks columns goes through cellOf
 * and columnCountOf, so short rows read as empty cells and the column count is the widest of
 * header, footer and rows. exportFileName and monthPeriod name the saved file and turn a typed
 * year and month into a period.
 */
#include "reports/report_export.h"

#include <QRegularExpression>

#include <algorithm>

namespace zentavo::reports {

namespace {

// Reading past a row's end gives an empty text, which is how a short row counts as empty cells
// everywhere below.
QString cellOf(const QStringList& row, qsizetype c) {
    return c < row.size() ? row.at(c) : QString();
}

// Takes the widest of header, footer and every row, so no cell is dropped when rows run wider than
// the header; e.g. a header of 3 and one row of 5 give 5.
qsizetype columnCountOf(const ExportTable& table) {
    qsizetype count = std::max(table.header.size(), table.footer.size());
    for (const QStringList& row : table.rows) count = std::max(count, row.size());
    return count;
}

// Builds a row from the kept column indices in order; an index past this row's end yields an empty
// cell.
QStringList pickColumns(const QStringList& row, const std::vector<qsizetype>& kept) {
    QStringList picked;
    for (const qsizetype c : kept) picked << cellOf(row, c);
    return picked;
}

// Writes exactly `columns` fields, padding a short row with empty fields so every record has the
// same field count; each cell is trimmed before it is quoted.
void appendRecord(QString& text, const QStringList& cells, qsizetype columns) {
    for (qsizetype c = 0; c < columns; ++c) {
        if (c > 0) text += CsvSeparator;
        text += csvField(cellOf(cells, c).trimmed());
    }
    text += QStringLiteral("\r\n");
}

} // namespace

// Leaves the table as it is when both separators already match. Otherwise it matches each trimmed
// cell against a pattern built from the escaped shown separators and rewrites only the cells that
// match.
ExportTable withSeparators(const ExportTable& table, const Regional& shown, const Regional& file) {
    if (shown.thousandsSeparator == file.thousandsSeparator && shown.decimalSeparator == file.decimalSeparator)
        return table;
    const QString thousands = QRegularExpression::escape(shown.thousandsSeparator);
    const QString decimal = QRegularExpression::escape(shown.decimalSeparator);
    // With "." for thousands and "," for decimals, this matches "1.234,50", "-5,00" and "1234,5",
    // but not "12.34" (a group that is not three digits) or "11/12/2026".
    const QRegularExpression number(QStringLiteral("^[-+]?(\\d{1,3}(%1\\d{3})+|\\d+)(%2\\d+)?$").arg(thousands, decimal));
    const auto convert = [&](QStringList& row) {
        for (QString& cell : row) {
            const QString text = cell.trimmed();
            if (!number.match(text).hasMatch()) continue;
            // The decimal part starts at the last shown decimal separator. When that separator is
            // empty, the whole text is the integer part.
            const qsizetype point = shown.decimalSeparator.isEmpty() ? -1 : text.lastIndexOf(shown.decimalSeparator);
            const QString whole = point >= 0 ? text.left(point) : text;
            QString converted = whole;
            // Trace with shown "." and ",", file "," and ".": "1.234,50" has its point at 5 and
            // whole "1.234", which becomes "1,234"; then "." and "50" are appended, giving
            // "1,234.50". An empty shown thousands separator skips the replace.
            if (!shown.thousandsSeparator.isEmpty())
                converted.replace(shown.thousandsSeparator, file.thousandsSeparator);
            // Whole is shorter than the text only when a decimal separator was found above.
            if (whole.size() < text.size())
                converted += file.decimalSeparator + text.mid(whole.size() + shown.decimalSeparator.size());
            // A converted cell is stored trimmed, while cells that are not numbers keep their
            // original spacing.
            cell = converted;
        }
    };
    ExportTable result = table;
    convert(result.header);
    for (QStringList& row : result.rows) convert(row);
    convert(result.footer);
    return result;
}

// Keeps a column when its header, footer or any row has non-blank text after trimming. Each kept
// column carries its old alignment by original index, or left when there was none.
ExportTable withoutEmptyColumns(const ExportTable& table) {
    std::vector<qsizetype> kept;
    const qsizetype columns = columnCountOf(table);
    for (qsizetype c = 0; c < columns; ++c) {
        bool used = !cellOf(table.header, c).trimmed().isEmpty() || !cellOf(table.footer, c).trimmed().isEmpty();
        for (const QStringList& row : table.rows)
            if (!used && !cellOf(row, c).trimmed().isEmpty()) used = true;
        if (used) kept.push_back(c);
    }
    ExportTable result;
    result.header = pickColumns(table.header, kept);
    for (const QStringList& row : table.rows) result.rows.push_back(pickColumns(row, kept));
    // An empty footer stays empty, because csvBytes and listingLines treat an empty footer as no
    // footer; picking columns would have filled it with empty cells.
    if (!table.footer.isEmpty()) result.footer = pickColumns(table.footer, kept);
    for (const qsizetype c : kept)
        result.alignment.push_back(static_cast<std::size_t>(c) < table.alignment.size()
                                       ? table.alignment[static_cast<std::size_t>(c)]
                                       : Qt::AlignLeft);
    return result;
}

// Quotes when the text holds the separator, a quote, CR or LF, or starts or ends with whitespace;
// e.g. say "hi" becomes "say ""hi""" inside quotes. Anything else is returned unchanged.
QString csvField(const QString& text) {
    const bool quoted = text.contains(CsvSeparator) || text.contains(QLatin1Char('"')) ||
                        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                        (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quoted) return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The header record is always written, even when the header is empty: it then becomes a record of
// empty fields. The footer record is written only when present.
QByteArray csvBytes(const ExportTable& table) {
    const qsizetype columns = columnCountOf(table);
    QString text;
    appendRecord(text, table.header, columns);
    for (const QStringList& row : table.rows) appendRecord(text, row, columns);
    if (!table.footer.isEmpty()) appendRecord(text, table.footer, columns);
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

// Widths are measured on trimmed cells of header, rows and footer. The rule's length is the sum of
// the widths plus two for each gap; e.g. widths 4, 6 and 3 give 13 + 4 = 17.
QStringList listingLines(const ExportTable& table, const QString& title) {
    const qsizetype columns = columnCountOf(table);
    std::vector<qsizetype> widths(static_cast<std::size_t>(columns), 0);
    const auto measure = [&](const QStringList& row) {
        for (qsizetype c = 0; c < columns; ++c)
            widths[static_cast<std::size_t>(c)] =
                std::max(widths[static_cast<std::size_t>(c)], cellOf(row, c).trimmed().size());
    };
    measure(table.header);
    for (const QStringList& row : table.rows) measure(row);
    measure(table.footer);
    const auto line = [&](const QStringList& row) {
        QString text;
        for (qsizetype c = 0; c < columns; ++c) {
            const QString cell = cellOf(row, c).trimmed();
            const qsizetype width = widths[static_cast<std::size_t>(c)];
            // A column is right-aligned only when its alignment entry exists and has the
            // AlignRight flag; otherwise it is padded on the right.
            const bool right = static_cast<std::size_t>(c) < table.alignment.size() &&
                               (table.alignment[static_cast<std::size_t>(c)] & Qt::AlignRight);
            if (c > 0) text += QStringLiteral("  ");
            text += right ? cell.rightJustified(width) : cell.leftJustified(width);
        }
        return text;
    };
    qsizetype total = 0;
    for (const qsizetype w : widths) total += w;
    total += 2 * std::max<qsizetype>(columns - 1, 0);
    const QString rule(total, QLatin1Char('-'));

    QStringList lines;
    // A title is followed by one empty line before the header.
    if (!title.isEmpty()) lines << title << QString();
    lines << line(table.header) << rule;
    for (const QStringList& row : table.rows) lines << line(row);
    if (!table.footer.isEmpty()) lines << rule << line(table.footer);
    // Trailing blanks are chopped, so padding in the last column or a blank trailing cell leaves
    // nothing at a line's end.
    for (QString& l : lines)
        while (l.endsWith(QLatin1Char(' '))) l.chop(1);
    return lines;
}

// Reversed dates are swapped first. A period from the 1st of a month to the day before the 1st of
// the next month counts as a whole month, whatever its length. If either date is invalid, only the
// extension is appended.
QString exportFileName(const QString& report, QDate first, QDate last, const QString& extension) {
    QString name = report;
    if (first.isValid() && last.isValid()) {
        if (first > last) std::swap(first, last);
        const QString iso = QStringLiteral("yyyy-MM-dd");
        if (first == last)
            name += QLatin1Char('_') + first.toString(iso);
        else if (first.day() == 1 && last == first.addMonths(1).addDays(-1))
            name += QLatin1Char('_') + first.toString(QStringLiteral("yyyy-MM"));
        else
            name += QLatin1Char('_') + first.toString(iso) + QLatin1Char('_') + last.toString(iso);
    }
    return name + QLatin1Char('.') + extension;
}

// Both texts are trimmed and parsed as integers. A parse failure or an impossible date such as
// month 13 returns two default, invalid QDates.
std::pair<QDate, QDate> monthPeriod(const QString& year, const QString& month) {
    bool yearOk = false;
    bool monthOk = false;
    const QDate first(year.trimmed().toInt(&yearOk), month.trimmed().toInt(&monthOk), 1);
    if (!yearOk || !monthOk || !first.isValid()) return {};
    // The last day is one day before the first of the next month, which follows month lengths and
    // leap years.
    return {first, first.addMonths(1).addDays(-1)};
}

} // namespace zentavo::reports
