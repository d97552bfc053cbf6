#include "banca/engine/sqlserver.h"

#include <gtest/gtest.h>

namespace banca {
namespace {

int sign(int x) { return (x > 0) - (x < 0); }

TEST(SqlServerText, ComparesWithoutCaseAndTrailingBlanks) {
    struct Case {
        std::string a, b;
        int expected;
    };
    const Case cases[] = {
        {"BALLENA", "ballena", 0},
        {"Ñandú", "ÑANDÚ", 0},       // Latin-1 letters fold too
        {"árbol", "Árbol  ", 0},     // trailing blanks do not count
        {"00010101", "00010101 ", 0},
        {"", "   ", 0},
        {"a", "á", -1},              // accents do count
        {" a", "a", -1},             // leading blanks do count
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"Z", "a", 1},               // order ignores case: z > a
        {"×", "÷", -1},              // × and ÷ are not letters: no folding
        {std::string("\xC1"), "\xE1", 0}, // stray Latin-1 bytes compare as Latin-1 letters
        // Texts that start alike and part inside a character: compared character by character.
        {"000101añ", "000101AÑ", 0},
        {"LAñ", "LAÓ", -1},             // ñ before ó, though its second byte is the larger
        {"x\xC3", "xé", -1},           // a cut character is the byte itself (Ã) against é
        {"x\xC3" "A", "xé", -1},        // ... also when a letter follows it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(compareSqlServerText(c.a, c.b)), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(sign(compareSqlServerText(c.b, c.a)), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(SqlServerText, ReadsIsoDateTimes) {
    EXPECT_EQ(parseDateTime("2025-08-01 19:30:05.25"), (DateTime{2025, 8, 1, 19, 30, 5, 250}));
    EXPECT_EQ(parseDateTime("2025-08-01T07:05"), (DateTime{2025, 8, 1, 7, 5, 0, 0}));
    EXPECT_EQ(parseDateTime("2025-08-01"), (DateTime{2025, 8, 1, 0, 0, 0, 0}));
    for (const char* bad : {"20250801", "2025-13-01", "2025-08-01 25:00", "2025-08-01 10:00:00.1234", "01/08/2025",
                            "2025-08-01 10:00:00x"})
        EXPECT_FALSE(parseDateTime(bad)) << bad;
    EXPECT_EQ(formatDateTime(DateTime{2025, 8, 1, 7, 5, 9, 30}), "2025-08-01 07:05:09.030");
}

} // namespace
} // namespace banca
