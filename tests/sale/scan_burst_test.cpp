// A scanner's burst on the sale screen told from typing.

#include "sale/scan_burst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zentavo;

namespace {

// Keys as "d" (digit), "x" (another key) or "e" (Enter), each with its gap in ms after the key
// before; true when the last Enter ends a scan.
struct Key {
    char kind;
    quint64 gap;
};
std::vector<Key> digits(int count, quint64 gap) {
    return std::vector<Key>(static_cast<size_t>(count), Key{'d', gap});
}
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<Key> key(char kind, quint64 gap) {
    return {Key{kind, gap}};
}

bool endsInScan(const std::vector<Key>& keys, quint64 start = 100000) {
    ScanBurst burst;
    quint64 ms = start;
    bool scan = false;
    for (const Key& k : keys) {
        ms += k.gap;
        if (k.kind == 'd') burst.digit(ms, '7');
        if (k.kind == 'x') burst.other();
        if (k.kind == 'e') scan = burst.enter(ms);
    }
    return scan;
}

TEST(ScanBurst, TellsAScanFromTyping) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        bool scan;
    };
    const Case cases[] = {
        {"a code at 8 ms a key", digits(30, 8) + key('e', 8), true},
        {"the test tool's keys, all at one time", digits(30, 0) + key('e', 0), true},
        {"the shortest burst taken", digits(ScanBurst::MinDigits, 50) + key('e', 50), true},
        {"one digit fewer", digits(ScanBurst::MinDigits - 1, 5) + key('e', 5), false},
        {"Enter a moment after the burst", digits(30, 5) + key('e', 300), false},
        {"a pause inside the burst", digits(15, 5) + digits(15, 200) + key('e', 5), false},
        {"another key inside the burst", digits(15, 5) + key('x', 5) + digits(15, 5) + key('e', 5), false},
        {"a fast typist: number, Enter, amount, Enter",
         digits(2, 90) + key('e', 90) + digits(5, 90) + key('e', 90), false},
        {"a scan after typing", digits(3, 150) + key('e', 150) + digits(30, 5) + key('e', 5), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(endsInScan(c.keys), c.scan) << c.what;
}

TEST(ScanBurst, ABurstStartsAtItsFirstDigitAndEndsAtEnter) {
    ScanBurst burst;
    EXPECT_TRUE(burst.digit(1000, '1'));
    EXPECT_FALSE(burst.digit(1010, '2'));
    EXPECT_TRUE(burst.digit(2000, '3')); // after a pause: a new burst
    EXPECT_FALSE(burst.enter(2001));
    EXPECT_TRUE(burst.digit(2002, '4')); // Enter ended it
    EXPECT_TRUE(burst.digit(1500, '5')); // a time stamp from the past starts afresh
}

// The scan is the burst's own digits: what was typed before it, or a burst that ended without
// being a scan, is not part of it.
TEST(ScanBurst, TheScanHoldsTheBurstsDigitsOnly) {
    const QString code = QStringLiteral("000010101261213000000001740402");
    ScanBurst burst;
    quint64 ms = 5000;
    for (const QChar c : QStringLiteral("01")) burst.digit(ms += 400, c); // typed by hand
    ms += 400;
    for (const QChar c : code) burst.digit(ms += 5, c);
    ASSERT_TRUE(burst.enter(ms += 5));
    EXPECT_EQ(burst.scanned(), code);

    for (const QChar c : code.left(25)) burst.digit(ms += 5, c);
    EXPECT_FALSE(burst.enter(ms += 500));
    EXPECT_TRUE(burst.scanned().isEmpty());
}

} // namespace
