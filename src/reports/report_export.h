#pragma once
// What a report window shows, as a table to save: the CSV text a spreadsheet opens, the
// fixed-width listing of a grid that has no printed form, and the file name proposed for it.
//
// CSV: UTF-8 with a byte order mark (spreadsheets take a file without one for their own 8-bit
// code page and garble the accents), ";" between fields, CRLF at the end of every record, a
// header row first. Cells are written as the window shows them, trimmed, except that numbers
// take the separators of the installation's regional settings ("1.234,50" by default, which a
// spreadsheet in Spanish settings reads as a number). A field holding ";", a quote, a line break
// or blanks at an end is quoted, quotes doubled (RFC 4180).

#include "connection/formats.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace zentavo::reports {

struct ExportTable {
    QStringList header;                  // one heading per column
    std::vector<QStringList> rows;       // a row may be shorter than the header: empty cells
    QStringList footer;                  // the totals under the grid; empty: none
    std::vector<Qt::Alignment> alignment; // per column (listing only); missing: left
};

// Columns with no heading and nothing in any cell or footer (the grids' coloured spacer
// columns) are left out.
ExportTable withoutEmptyColumns(const ExportTable& table);

inline constexpr QChar CsvSeparator = QLatin1Char(';');

// The table with its numbers written with the `file` separators instead of the `shown` ones. A
// number is a cell of digits with an optional sign, either grouped by threes with the shown
// thousands separator or not grouped, and an optional decimal part after the shown decimal
// separator ("1.234,50", "-5,00", "1234,5"); days, hours and codes ("11/12/2026", "09:15",
// "01") are no numbers and stay as they are.
ExportTable withSeparators(const ExportTable& table, const Regional& shown, const Regional& file);

// One field as it is written in a record.
QString csvField(const QString& text);
// The whole file: byte order mark, header, rows, then the footer row when there is one.
QByteArray csvBytes(const ExportTable& table);

// The table laid out in fixed-width columns two blanks apart under an optional title, each
// column as wide as its widest text, right-aligned columns padded on the left; a rule under the
// header and above the footer.
QStringList listingLines(const ExportTable& table, const QString& title);

// The name proposed for a saved report: the report's name, then its period, then the extension:
// "ventas_2026-12-01_2026-12-13.csv"; one day "tickets_2026-12-11.csv"; a whole calendar month
// "estado_cuenta_2026-12.pdf"; no valid period "ventas.csv".
QString exportFileName(const QString& report, QDate first, QDate last, const QString& extension);

// The first and last day of a month typed as year and month; invalid dates when either is not
// a month.
std::pair<QDate, QDate> monthPeriod(const QString& year, const QString& month);

} // namespace zentavo::reports
