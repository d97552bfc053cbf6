/*
 * Checks the pure helpers behind saving a report: quoting a CSV field, writing the whole CSV file,
 * dropping spacer columns, the plain text listing under a title, file names built from a report's
 * period, and rewriting numbers with other separators. Each helper works on an ExportTable of
 * header, rows, footer and alignment.
 */
#include "reports/report_export.h"

#include <gtest/gtest.h>

using namespace zentavo::reports;

// A field is quoted only for ';', a quote, a line break, a carriage return or a leading blank, and
// quotes inside it are doubled.
TEST(ReportExport, CsvFieldsQuotedOnlyWhereASpreadsheetWouldSplitThem) {
    const std::pair<QString, QString> cases[] = {
        {"11/12/2026", "11/12/2026"},
        {"1.234,50", "1.234,50"}, // regional separators as shown: no quoting, read as a number
        {"-0,50", "-0,50"},
        {"Núm Ticket", "Núm Ticket"},
        {"", ""},
        {"a;b", "\"a;b\""},
        {"dijo \"sí\"", "\"dijo \"\"sí\"\"\""},
        {"\"", "\"\"\"\""},
        {"dos\nlíneas", "\"dos\nlíneas\""},
        {"fin\r", "\"fin\r\""},
        {" 05", "\" 05\""}, // kept as text: a spreadsheet would drop the blank
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(csvField(text), field) << text.toStdString();
}

TEST(ReportExport, CsvFileHasMarkHeaderRowsFooterAndCrLf) {
    ExportTable table;
    table.header = {"Fecha Jugada", "Total Jugada", "Status"};
    // A short row is filled out to the header's width with empty fields, and cells are trimmed
    // before they are written.
    table.rows = {{"11/12/2026", " 1.234,50 ", "Válido; pagado"}, {"12/12/2026"}};
    table.footer = {"", "1.234,50", ""};
    const QByteArray csv = csvBytes(table);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(csv.mid(3)),
              QStringLiteral("Fecha Jugada;Total Jugada;Status\r\n"
                             "11/12/2026;1.234,50;\"Válido; pagado\"\r\n"
                             "12/12/2026;;\r\n"
                             ";1.234,50;\r\n"));

    // With no rows and no footer, only the header line follows the mark.
    table.footer.clear();
    table.rows.clear();
    EXPECT_EQ(csvBytes(table).mid(3), "Fecha Jugada;Total Jugada;Status\r\n");
}

TEST(ReportExport, SpacerColumnsLeftOutHeadedEmptyColumnsKept) {
    ExportTable table;
    table.header = {"Fecha", "", "Total", "", "Premios"};
    table.rows = {{"11/12/2026", "", "5,00", " ", ""}, {"10/12/2026", "", "1,00"}};
    table.footer = {"", "", "6,00", "", "0,00"};
    table.alignment = {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight};
    // A column goes only when its heading is empty and every cell is blank, a lone space included.
    // 'Premios' has no values but keeps its heading, so it stays, and the alignments shrink along
    // with the columns.
    const ExportTable kept = withoutEmptyColumns(table);
    EXPECT_EQ(kept.header, QStringList({"Fecha", "Total", "Premios"}));
    EXPECT_EQ(kept.rows.at(0), QStringList({"11/12/2026", "5,00", ""}));
    EXPECT_EQ(kept.rows.at(1), QStringList({"10/12/2026", "1,00", ""}));
    EXPECT_EQ(kept.footer, QStringList({"", "6,00", "0,00"}));
    EXPECT_EQ(kept.alignment.size(), 3u);
}

TEST(ReportExport, ListingAlignsColumnsUnderTheirHeadings) {
    ExportTable table;
    table.header = {"Día", "Saldo"};
    table.rows = {{"01", "1.234,50"}, {"02", "-5,00"}};
    table.footer = {"Total", "1.229,50"};
    table.alignment = {Qt::AlignLeft, Qt::AlignRight};
    // Each column is as wide as its widest entry (5 and 8 here), and columns sit two blanks apart.
    // Right-aligned columns are padded on the left, and the rule spans 5 + 2 + 8 = 15.
    EXPECT_EQ(listingLines(table, "Estado de Cuenta"), QStringList({"Estado de Cuenta", "", "Día       Saldo",
                                                                    "---------------", "01     1.234,50",
                                                                    "02        -5,00", "---------------",
                                                                    "Total  1.229,50"}));
}

TEST(ReportExport, FileNameCarriesTheReportAndItsPeriod) {
    const struct {
        QDate first;
        QDate last;
        const char* name;
    } cases[] = {
        {{2026, 12, 1}, {2026, 12, 13}, "ventas_2026-12-01_2026-12-13.csv"},
        {{2026, 12, 13}, {2026, 12, 1}, "ventas_2026-12-01_2026-12-13.csv"},
        {{2026, 12, 11}, {2026, 12, 11}, "ventas_2026-12-11.csv"},
        {{2026, 12, 1}, {2026, 12, 31}, "ventas_2026-12.csv"},
        {{2024, 2, 1}, {2024, 2, 29}, "ventas_2024-02.csv"},
        {{2024, 2, 1}, {2024, 2, 28}, "ventas_2024-02-01_2024-02-28.csv"},
        {{}, {}, "ventas.csv"},
    };
    // The order of the two days does not matter. A whole calendar month, leap February included,
    // shortens to year and month, a single day gives one date, and invalid dates leave the bare
    // name.
    for (const auto& c : cases) EXPECT_EQ(exportFileName("ventas", c.first, c.last, "csv"), c.name);

    EXPECT_EQ(monthPeriod("2024", "02"), std::pair(QDate(2024, 2, 1), QDate(2024, 2, 29)));
    EXPECT_EQ(monthPeriod(" 2026", "12 "), std::pair(QDate(2026, 12, 1), QDate(2026, 12, 31)));
    // Blanks around year and month are trimmed; a month outside 1 to 12, or one that is not a
    // number, gives an invalid first day.
    for (const char* month : {"13", "0", "x", ""}) EXPECT_FALSE(monthPeriod("2026", month).first.isValid()) << month;
}

TEST(ReportExport, NumbersTakeTheInstallationSeparators) {
    zentavo::Regional dotDecimal;
    dotDecimal.thousandsSeparator = ",";
    dotDecimal.decimalSeparator = ".";
    zentavo::Regional blankThousands;
    blankThousands.thousandsSeparator = " ";
    // The defaults are the separators of the cells as shown, '.' for thousands and ',' for
    // decimals; the blank-thousands setting keeps ',' for decimals.
    const zentavo::Regional& shown = zentavo::Regional::defaults();
    const struct {
        const char* cell;
        const char* dot;   // "," thousands, "." decimals
        const char* blank; // " " thousands, "," decimals
    } cases[] = {
        {"1.234,50", "1,234.50", "1 234,50"},
        {"-1.234.567,00", "-1,234,567.00", "-1 234 567,00"},
        {"-5,00", "-5.00", "-5,00"},
        {"1234,5", "1234.5", "1234,5"},
        {"1.234", "1,234", "1 234"},
        {"01", "01", "01"},
        {"11/12/2026", "11/12/2026", "11/12/2026"},
        {"09:15", "09:15", "09:15"},
        {"1.23", "1.23", "1.23"}, // not grouped by threes: no number
        {"Total 5,00", "Total 5,00", "Total 5,00"},
        {"Núm", "Núm", "Núm"},
    };
    ExportTable table;
    for (const auto& c : cases) table.rows.push_back({c.cell});
    const ExportTable dot = withSeparators(table, shown, dotDecimal);
    const ExportTable blank = withSeparators(table, shown, blankThousands);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(dot.rows[i].front(), cases[i].dot) << cases[i].cell;
        EXPECT_EQ(blank.rows[i].front(), cases[i].blank) << cases[i].cell;
    }
    // Only numbers whose integer part is grouped by threes, or not grouped at all, are rewritten;
    // dates, times, text and '1.23' stay as they are, and passing the same separators changes
    // nothing.
    EXPECT_EQ(withSeparators(table, shown, shown).rows, table.rows);
}
