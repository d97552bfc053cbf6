/*
 * Checks three helpers for printed reports. RANGO_FECHAS turns a preset into a first and last day
 * relative to a given today. RELLENA_MONTO pads an amount with '$' according to its length, and
 * ReportLines places text at a margin, centres it on a 32-character line and adds feed lines.
 */
#include "reports/period_presets.h"
#include "reports/report_lines.h"

#include <gtest/gtest.h>

using namespace zentavo::reports;

// Weeks run Monday to Sunday, so on a Sunday the current week starts six days back; the cases also
// cross a month end and a year end.
TEST(RangoFechas, PresetsFromAnyWeekday) {
    struct Case {
        const char* today;
        Period period;
        const char* first;
        const char* last;
    } cases[] = {
        {"2026-03-11", Period::Hoy, "2026-03-11", "2026-03-11"}, // a Wednesday
        {"2026-03-01", Period::Ayer, "2026-02-28", "2026-02-28"},
        {"2026-03-11", Period::SemanaActual, "2026-03-09", "2026-03-11"},
        {"2026-03-11", Period::SemanaAnterior, "2026-03-02", "2026-03-08"},
        {"2026-03-09", Period::SemanaActual, "2026-03-09", "2026-03-09"}, // a Monday
        {"2026-03-15", Period::SemanaActual, "2026-03-09", "2026-03-15"}, // a Sunday: today - 6
        {"2026-03-15", Period::SemanaAnterior, "2026-03-02", "2026-03-08"}, // today - 13 .. today - 7
        {"2026-01-02", Period::SemanaAnterior, "2025-12-22", "2025-12-28"},
        {"2026-03-11", Period::MesActual, "2026-03-01", "2026-03-11"},
    };
    for (const Case& c : cases) {
        const QDate today = QDate::fromString(QString::fromLatin1(c.today), Qt::ISODate);
        const DateRange range = RANGO_FECHAS(c.period, today);
        EXPECT_EQ(range.first.toString(Qt::ISODate), QString::fromLatin1(c.first)) << c.today;
        EXPECT_EQ(range.last.toString(Qt::ISODate), QString::fromLatin1(c.last)) << c.today;
    }
}

// The fill follows a table by length rather than one width. Lengths 1, 4 and 5 reach 10
// characters, lengths 6, 8 and 9 reach 9, and an empty or 10-character amount gives an empty
// string.
TEST(RellenaMonto, FillByLengthAndNothingOutsideTheTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"5", "$$$$$$$$$5"},
        {"0,00", "$$$$$$0,00"},
        {"15,00", "$$$$$15,00"},
        {"150,00", "$$$150,00"},
        {"1.500,00", "$1.500,00"},
        {"15.000,00", "15.000,00"},
        {"100.000,00", ""},
    };
    for (const auto& [amount, expected] : cases)
        EXPECT_EQ(RELLENA_MONTO(QString::fromLatin1(amount)), QString::fromLatin1(expected)) << amount;
}

TEST(ReportLines, CentringFillAndFeeds) {
    // Margin 2 with blank feed lines; in LISTA each '$' ends up as a blank once the trimmed text
    // is placed.
    ReportLines out(2, ReportFeed::Blank);
    out.LISTA(QStringLiteral("  TOTAL = $$12$  ")); // 13 characters after trimming: column 2 + 9
    out.LISTA(QString(40, QLatin1Char('x')));        // wider than 32: never before column 1
    out.LISTA2(QStringLiteral("   $$Totales   5 "));
    out.LISTA1();
    out.feed(2);
    EXPECT_EQ(out.lines(), QStringList({QStringLiteral("          TOTAL =   12 "), QString(40, QLatin1Char('x')),
                                        QStringLiteral("  Totales   5"), QString(), QStringLiteral(" "),
                                        QStringLiteral(" ")}));
    // With margin 0 and the Empty feed, a feed line is an empty string instead of a single blank.
    ReportLines file(0, ReportFeed::Empty);
    file.feed(1);
    EXPECT_EQ(file.lines(), QStringList({QString()}));
}
