/*
 * Tests three text helpers: FECHA_AMD and FECHA_DMA, which move between shown dates (dd/mm/yyyy)
 * and compared dates (yyyymmdd) by copying fixed character positions, and ALINEA_11, which
 * right-aligns a text in eleven columns.
 */
#include "connection/dates.h"

#include <gtest/gtest.h>

using namespace zentavo;

TEST(Dates, ConvertBetweenShownAndComparedForms) {
    EXPECT_EQ(FECHA_AMD("05/03/2026"), "20260305");
    EXPECT_EQ(FECHA_DMA("20260305"), "05/03/2026");
    EXPECT_EQ(FECHA_DMA(FECHA_AMD("31/12/1999")), "31/12/1999");
}

TEST(Dates, PositionsOnlyEvenOnShortTexts) {
    // Traced: in "5/3/2026", characters 7-10 are "26", characters 4-5 are "/2" and characters 1-2
    // are "5/", which together give "26/25/".
    EXPECT_EQ(FECHA_AMD("5/3/2026"), "26/25/"); // no checks: characters 7-10, 4-5, 1-2
    EXPECT_EQ(FECHA_AMD("05/03"), "0305");
    EXPECT_EQ(FECHA_AMD(""), "");
    EXPECT_EQ(FECHA_DMA("2026"), "//2026");
    EXPECT_EQ(FECHA_DMA(""), "//");
}

// The text is cut to 11 characters, its blanks are removed, and it is padded on the left to 11.
// For example, "a b c d e f g" becomes "a b c d e f", then "abcdef", then five spaces are put in
// front.
TEST(Dates, Alinea11RightAlignsTheNonBlankCharacters) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1 234", "       1234"},           {"   1.234,50 ", "   1.234,50"}, {"", "           "},
        {"123456789012345", "12345678901"}, // cut to 11 first
        {"a b c d e f g", "     abcdef"},   // cut to 11, then the blanks dropped
        {"NUMERO", "     NUMERO"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ALINEA_11(c.text), c.expected) << "ALINEA_11(\"" << c.text << "\")";
}
