/*
 * Tests Format, which renders numbers, texts, dates and times through a pattern and a Regional
 * setting that holds the separators, the a.m./p.m. markers and the day and month names. With no
 * Regional passed, the defaults apply: "." groups thousands and "," marks decimals. A text is
 * first read as a number, time or date and formatted as one; if it cannot be read, it comes back
 * unchanged. The same file covers the helpers NumberFromText, Val, Str, Trim and Mid.
 * Parameterized suites give each case a readable name through PrintTo.
 */
#include "connection/formats.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

struct NumberCase {
    double value;
    const char* pattern;
    const char* expected;
};

// Google Test finds this overload and uses it to name each parameter in failure messages, instead
// of dumping the struct's bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << "Format(" << c.value << ", \"" << c.pattern << "\")";
}

class NumberPatterns : public testing::TestWithParam<NumberCase> {};

// In the cases below, # shows a digit only when it is needed, so 0 with "###,###" gives "", while
// 0 forces a digit. A comma anywhere in the integer part groups the whole integer part by threes.
// Digits beyond the pattern's width are still printed. Literals are placed by digit position from
// the right, so 5 with "##:##" gives ":5". Rounding is half away from zero: 0.125 becomes "0,13".
TEST_P(NumberPatterns, VenezuelanSeparators) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, NumberPatterns,
    testing::Values(
        // Amounts in grids and tickets.
        NumberCase{0, "#####0", "0"}, NumberCase{5, "#####0", "5"}, NumberCase{1000, "#####0", "1000"},
        NumberCase{1234567, "#####0", "1234567"}, NumberCase{-25, "#####0", "-25"}, NumberCase{0, "##0", "0"},
        NumberCase{1234, "##0", "1234"}, NumberCase{0.5, "##0", "1"}, NumberCase{0, "##0.00", "0,00"},
        NumberCase{1234.5, "##0.00", "1234,50"}, NumberCase{-0.5, "##0.00", "-0,50"},
        NumberCase{3, "###0.00", "3,00"}, NumberCase{2.5, "#####0.00", "2,50"},
        // Thousands grouping over the whole integer part, wider numbers printed in full.
        NumberCase{0, "###,##0", "0"}, NumberCase{1234, "###,##0", "1.234"},
        NumberCase{1234567, "###,##0", "1.234.567"}, NumberCase{-1234, "###,##0", "-1.234"},
        NumberCase{999.5, "###,##0", "1.000"}, NumberCase{0, "###,##0.00", "0,00"},
        NumberCase{1234.5, "###,##0.00", "1.234,50"}, NumberCase{-1234567.891, "###,##0.00", "-1.234.567,89"},
        NumberCase{0, "###,###", ""}, NumberCase{5, "###,###", "5"},
        NumberCase{1234567, "###,###", "1.234.567"}, NumberCase{0, "###,###,###", ""},
        NumberCase{123456789, "###,###,###", "123.456.789"},
        NumberCase{1234567890, "###,###,###", "1.234.567.890"}, NumberCase{0, "###,###,##0.00", "0,00"},
        NumberCase{1234567.5, "###,###,##0.00", "1.234.567,50"}, NumberCase{0, "#####,##0", "0"},
        NumberCase{1234567, "#####,##0", "1.234.567"}, NumberCase{1500, "#####,##0.00", "1.500,00"},
        NumberCase{-200, "#####,##0.00", "-200,00"}, NumberCase{0, "##,###,##0", "0"},
        NumberCase{12345678, "##,###,##0", "12.345.678"}, NumberCase{1250, "##,###,##0.00", "1.250,00"},
        NumberCase{1234, "##,##0", "1.234"}, NumberCase{123456, "##,##0", "123.456"},
        NumberCase{0, "###,##00", "00"}, NumberCase{5, "###,##00", "05"},
        NumberCase{1234, "###,##00", "1.234"}, NumberCase{0, "###,##", ""}, NumberCase{12, "###,##", "12"},
        NumberCase{1234567, "###,##", "1.234.567"}, NumberCase{0, "#######", ""},
        NumberCase{42, "#######", "42"}, NumberCase{12345678, "#######", "12345678"},
        NumberCase{0, "######", ""}, NumberCase{123, "######", "123"},
        // Zero-filled codes.
        NumberCase{0, "0", "0"}, NumberCase{7, "0", "7"}, NumberCase{12, "0", "12"},
        NumberCase{0, "00", "00"}, NumberCase{5, "00", "05"}, NumberCase{123, "00", "123"},
        NumberCase{-5, "00", "-05"}, NumberCase{7, "000", "007"}, NumberCase{1234, "000", "1234"},
        NumberCase{3, "0000", "0003"}, NumberCase{0, "00000", "00000"}, NumberCase{100, "00000", "00100"},
        NumberCase{123456, "00000", "123456"}, NumberCase{42, "000000", "000042"},
        NumberCase{42, "00000000", "00000042"}, NumberCase{1234567890, "00000000000", "01234567890"},
        NumberCase{1234.5, "0000000.00", "0001234,50"},
        // Literal characters between digit positions.
        NumberCase{1330, "##:##", "13:30"}, NumberCase{930, "##:##", "9:30"}, NumberCase{5, "##:##", ":5"},
        NumberCase{12345, "##:##", "123:45"}, NumberCase{930, "00:00", "09:30"},
        NumberCase{0, "00:00", "00:00"}, NumberCase{10101, "00-00-00-00", "00-01-01-01"},
        NumberCase{123456789, "00-00-00-00", "123-45-67-89"}, NumberCase{10101, "00-00-00", "01-01-01"},
        // Rounding half away from zero, on the decimal digits (1.005 is stored a hair below).
        NumberCase{0.5, "0", "1"}, NumberCase{1.5, "0", "2"}, NumberCase{2.5, "0", "3"},
        NumberCase{-2.5, "0", "-3"}, NumberCase{0.125, "##0.00", "0,13"},
        NumberCase{-0.125, "##0.00", "-0,13"}, NumberCase{1.005, "##0.00", "1,01"},
        NumberCase{9.995, "0.00", "10,00"},
        // A negative value that prints as zero has no sign.
        NumberCase{-0.4, "0", "0"}, NumberCase{-0.001, "##0.00", "0,00"}, NumberCase{-0.4, "###", ""},
        // No pattern: the number in full.
        NumberCase{1234.5, "", "1234,5"}, NumberCase{-0.25, "", "-0,25"}));

// Optional # decimals are dropped: 1.5 with "#.##" gives "1,5". 0.0049 rounds to nothing in two
// places, so only the decimal separator is left. In "1#####0000", the 1 is a literal, so 1 gives
// "10001".
TEST(Formats, FractionPlaceholdersAndLiterals) {
    EXPECT_EQ(Format(1.5, "#.##"), "1,5");
    EXPECT_EQ(Format(0.17, "#.00"), ",17");
    EXPECT_EQ(Format(0.0049, "#.##"), ",");
    EXPECT_EQ(Format(1.2, "0#.0#0#"), "01,200");
    EXPECT_EQ(Format(1, "1#####0000"), "10001");
}

struct TextCase {
    const char* text;
    const char* pattern;
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << "Format(\"" << c.text << "\", \"" << c.pattern << "\")";
}

class TextValues : public testing::TestWithParam<TextCase> {};

// In these cases, "2,5" reads as 2.5 and rounds to "3", while "2.5" reads as 25 because "." is the
// thousands separator. "1 234" and "31/02/2026" cannot be read, so they come back unchanged. Times
// written with a.m./p.m. are converted to 24-hour form.
TEST_P(TextValues, ReadWithRegionalSettings) {
    const TextCase& c = GetParam();
    EXPECT_EQ(Format(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TextValues,
    testing::Values(
        TextCase{"00010101", "00-00-00-00", "00-01-01-01"}, TextCase{"010101", "00-00-00", "01-01-01"},
        TextCase{"07", "000", "007"}, TextCase{" 12", "00", "12"}, TextCase{"-5", "00", "-05"},
        TextCase{"1330", "##:##", "13:30"}, TextCase{"1.234,5", "###,##0.00", "1.234,50"},
        TextCase{"2,5", "0", "3"}, TextCase{"2.5", "0", "25"},
        // Not a number: returned as it is.
        TextCase{"abc", "00", "abc"}, TextCase{"", "00", ""}, TextCase{"1 234", "###,##0", "1 234"},
        TextCase{"12abc", "00", "12abc"}, TextCase{"abc", "", "abc"},
        // Times and dates held in text.
        TextCase{"01:05:09 p.m.", "SHORT TIME", "13:05"}, TextCase{"12:10:00 a.m.", "SHORT TIME", "00:10"},
        TextCase{"12:10:00 p.m.", "Short Time", "12:10"}, TextCase{"09:15:00 a.m.", "short time", "09:15"},
        TextCase{"23:59:59", "short time", "23:59"}, TextCase{"1:05 PM", "short time", "13:05"},
        TextCase{"5/3/2026", "DD/MM/YYYY", "05/03/2026"},
        TextCase{"12/12/2026 01:05:09 p.m.", "long date", "sábado, 12 de diciembre de 2026"},
        TextCase{"31/02/2026", "DD/MM/YYYY", "31/02/2026"}, TextCase{"hola", "long date", "hola"}));

// Long time uses a 12-hour clock, so hour 0 shows as 12 a.m. and hour 12 as 12 p.m. The pattern
// names match whatever their letter case.
TEST(Formats, NamedDateAndTimeForms) {
    EXPECT_EQ(Format(QDate(2026, 12, 12), "long date"), "sábado, 12 de diciembre de 2026");
    EXPECT_EQ(Format(QDate(2026, 3, 5), "Long Date"), "jueves, 05 de marzo de 2026");
    EXPECT_EQ(Format(QTime(13, 5, 9), "long time"), "01:05:09 p.m.");
    EXPECT_EQ(Format(QTime(0, 30, 0), "long time"), "12:30:00 a.m.");
    EXPECT_EQ(Format(QTime(12, 0, 0), "long time"), "12:00:00 p.m.");
    EXPECT_EQ(Format(QTime(11, 59, 59), "long time"), "11:59:59 a.m.");
    EXPECT_EQ(Format(QTime(13, 5, 9), "SHORT TIME"), "13:05");
    EXPECT_EQ(Format(QDate(2026, 3, 5), "short date"), "05/03/2026");
    EXPECT_EQ(Format(QDateTime(QDate(2026, 3, 5), QTime(0, 0)), "DD/MM/YYYY"), "05/03/2026");
}

// mm means minutes right after hh and months elsewhere; n also means minutes. ddd and mmm give
// abbreviated names, while dddd and mmmm give full ones. An empty pattern gives the short date
// followed by the long time.
TEST(Formats, DatePatternTokens) {
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 7, 3));
    EXPECT_EQ(Format(when, "dd/mm/yyyy hh:mm:ss"), "05/03/2026 14:07:03"); // mm after hh: minutes
    EXPECT_EQ(Format(when, "d/m/yy h:n:s"), "5/3/26 14:7:3");
    EXPECT_EQ(Format(when, "ddd dd-mmm"), "jue 05-mar");
    EXPECT_EQ(Format(when, "dddd mmmm"), "jueves marzo");
    EXPECT_EQ(Format(when, ""), "05/03/2026 02:07:03 p.m.");
    EXPECT_EQ(Format(QDate(), "long date"), "sábado, 30 de diciembre de 1899"); // an unset date
}

TEST(Formats, DateSerialBetweenNumbersAndDates) {
    EXPECT_EQ(Format(46086.5, "dd/mm/yyyy hh:nn"), "05/03/2026 12:00");
    EXPECT_EQ(Format(QDate(2026, 3, 5), "0"), "46086");
    EXPECT_EQ(Format(QString("46086"), "DD/MM/YYYY"), "05/03/2026");
}

// With the separators swapped, "1.234,5" is no longer a number and comes back as it is. The long
// date's "de" stays even with English names, because it comes from the pattern, not from the
// Regional.
TEST(Formats, SwappedRegionalSettings) {
    Regional us;
    us.thousandsSeparator = ",";
    us.decimalSeparator = ".";
    us.amMarker = "AM";
    us.pmMarker = "PM";
    us.dayNames = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    us.monthNames = {"January", "February", "March",     "April",   "May",      "June",
                     "July",    "August",   "September", "October", "November", "December"};
    EXPECT_EQ(Format(1234567.891, "###,###,##0.00", us), "1,234,567.89");
    EXPECT_EQ(Format(0.5, "##0.00", us), "0.50");
    EXPECT_EQ(Format(1234, "###,###", us), "1,234");
    EXPECT_EQ(Format(1234.5, "", us), "1234.5");
    EXPECT_EQ(Format(QString("1,234.5"), "###,##0.00", us), "1,234.50");
    EXPECT_EQ(Format(QString("1.234,5"), "###,##0.00", us), "1.234,5"); // not a number here
    EXPECT_EQ(Format(QTime(13, 5, 9), "long time", us), "01:05:09 PM");
    EXPECT_EQ(Format(QString("01:05:09 PM"), "short time", us), "13:05");
    EXPECT_EQ(Format(QDate(2026, 12, 12), "long date", us), "Saturday, 12 de December de 2026");
}

TEST(Formats, VenezuelanDefaults) {
    // The name lists are zero-based and start on Monday, so index 2 is the Wednesday name and
    // index 8 is the ninth month.
    const Regional& r = Regional::defaults();
    EXPECT_EQ(r.thousandsSeparator, ".");
    EXPECT_EQ(r.decimalSeparator, ",");
    EXPECT_EQ(r.amMarker, "a.m.");
    EXPECT_EQ(r.pmMarker, "p.m.");
    EXPECT_EQ(r.dayNames[2], "miércoles");
    EXPECT_EQ(r.monthNames[8], "septiembre");
}

// The whole text, once trimmed, must be one number in the regional form, including an optional
// exponent. ".5" fails because "." is the thousands separator, and "1,2,3" fails because it has
// two decimal marks. The result is an empty optional on failure. Once the separators are cleared,
// "1.234" is rejected.
TEST(Formats, NumberFromText) {
    EXPECT_EQ(NumberFromText("1.234,50"), 1234.5);
    EXPECT_EQ(NumberFromText("  -1.234  "), -1234);
    EXPECT_EQ(NumberFromText(",5"), 0.5);
    EXPECT_EQ(NumberFromText("1,5E2"), 150);
    EXPECT_FALSE(NumberFromText("").has_value());
    EXPECT_FALSE(NumberFromText("1,2,3").has_value());
    EXPECT_FALSE(NumberFromText(".5").has_value());
    EXPECT_FALSE(NumberFromText("1E").has_value());
    EXPECT_FALSE(NumberFromText("12 34").has_value());

    Regional noSeparators;
    noSeparators.thousandsSeparator.clear();
    noSeparators.decimalSeparator.clear();
    EXPECT_EQ(NumberFromText("1234", noSeparators), 1234);
    EXPECT_FALSE(NumberFromText("1.234", noSeparators).has_value());
}

// Val reads the leading number and stops at the first character that cannot continue it. Blanks,
// tabs and newlines are skipped anywhere ("\t5\n6" gives 56). Only "." is a decimal point ("1,5"
// gives 1). D works like E, and a bare exponent is ignored ("1E" gives 1). Only one leading sign
// counts ("--5" gives 0).
TEST(Formats, Val) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1 234", 1234}, {"  12abc", 12},     {"-3.5", -3.5}, {"+7", 7},  {".5", 0.5}, {"1,5", 1},
        {"", 0},         {"abc", 0},          {"-", 0},       {"--5", 0}, {"5-", 5},   {"- 4", -4},
        {"1.2.3", 1.2},  {"\t5\n6", 56},      {"1e3", 1000},  {"1E", 1},  {"1e-", 1},  {"2D2", 200},
        {"1e-2", 0.01},  {"00010101", 10101}, {"07:30", 7},
        // Whole numbers past 15 digits are read as any other number, rounded as doubles are.
        {"999999999999999", 999999999999999.0}, {"-1234567890123456789", -1234567890123456789.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.expected) << "Val(\"" << c.text << "\")";
}

// Str puts a space before non-negative values, drops the leading zero (0.5 gives " .5") and keeps
// up to 15 significant digits, so 0.1 + 0.2 gives " .3". From 1e15 upward and below 0.0001, it
// switches to an exponent with two digits, as in "E-05".
TEST(Formats, Str) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {5, " 5"},
        {-5, "-5"},
        {0, " 0"},
        {-0.0, " 0"},
        {2.5, " 2.5"},
        {0.5, " .5"},
        {-0.25, "-.25"},
        {1234567, " 1234567"},
        {1.0 / 3, " .333333333333333"},
        {0.1 + 0.2, " .3"},
        {1e14, " 100000000000000"},
        {-999999999999999, "-999999999999999"},
        {1e15, " 1E+15"},
        {0.0001, " .0001"},
        {0.00001, " 1E-05"},
        {-1.5e-7, "-1.5E-07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(c.value), c.expected) << "Str(" << c.value << ")";
    // Val and Str round-trip: "  42 " is read as 42 and printed back as " 42".
    EXPECT_EQ(Str(Val("  42 ")), " 42");
}

// Trim removes spaces only, not tabs. Mid starts at 1 and shortens the length to what is left, so
// a start past the end gives "".
TEST(Formats, TrimAndMid) {
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(Trim("\ta "), "\ta");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Mid("abc", 2, 5), "bc");
    EXPECT_EQ(Mid("abc", 5, 2), "");
}

} // namespace
