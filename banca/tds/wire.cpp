/*
 * Reads and writes the little-endian integers and UTF-16 text of TDS messages, and converts text
 * and dates for them. ByteReader walks a span with a position and checks every read through need,
 * which throws ProtocolError naming the shortfall and offset; ByteWriter appends to a byte vector,
 * offers big-endian variants for fields sent in network order, and patchU16 fills a length
 * reserved earlier. UTF-8 and UTF-16 conversions replace malformed input with U+FFFD instead of
 * failing. Date helpers convert between calendar dates and day counts from the start of 1900, the
 * form the datetime type uses.
 */
#include "banca/tds/wire.h"

#include <array>
#include <cstring>

namespace banca::tds {

void ByteReader::need(std::size_t n) const {
    if (n > remaining())
        throw ProtocolError("message ends " + std::to_string(n - remaining()) + " bytes early at offset " +
                            std::to_string(pos_));
}

std::uint8_t ByteReader::u8() {
    need(1);
    return data_[pos_++];
}

std::uint8_t ByteReader::peek() const {
    need(1);
    return data_[pos_];
}

std::uint16_t ByteReader::u16() {
    need(2);
    // Low byte first: bytes 34 12 read as 0x1234.
    std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

std::uint16_t ByteReader::u16be() {
    need(2);
    std::uint16_t v = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
}

std::uint32_t ByteReader::u32() {
    need(4);
    std::uint32_t v = 0;
    // Builds the value from the highest byte down, so bytes 01 02 03 04 read as 0x04030201.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | data_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 4;
    return v;
}

std::uint64_t ByteReader::u64() {
    // Two little-endian halves, low half first, matching ByteWriter::u64.
    std::uint64_t lo = u32();
    std::uint64_t hi = u32();
    return lo | (hi << 32);
}

std::span<const std::uint8_t> ByteReader::take(std::size_t n) {
    need(n);
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
}

// Reads chars UTF-16 code units, that is 2 * chars bytes, and converts them to UTF-8; a shortfall
// throws through need.
std::string ByteReader::utf16(std::size_t chars) {
    if (chars > remaining() / 2)
        need(chars * 2);
    return utf8FromUtf16le(take(chars * 2));
}

void ByteWriter::u16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::u16be(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
    out_.push_back(static_cast<std::uint8_t>(v));
}

void ByteWriter::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::u32be(std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
}

void ByteWriter::utf16(std::u16string_view s) {
    for (char16_t c : s)
        u16(static_cast<std::uint16_t>(c));
}

// at() throws std::out_of_range when the patched position lies outside what has been written.
void ByteWriter::patchU16(std::size_t at, std::uint16_t v) {
    out_.at(at) = static_cast<std::uint8_t>(v);
    out_.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

namespace {

constexpr char32_t replacement = 0xFFFD;

// Picks the 1- to 4-byte UTF-8 form by code-point range; both callers pass values no higher than
// 0x10FFFF.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 to UTF-8 over `count` code units read by `unitAt`; a lone surrogate becomes U+FFFD.
template <class UnitAt>
std::string utf8FromUnits(std::size_t count, UnitAt unitAt) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = unitAt(i);
        // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate followed by anything else
        // becomes U+FFFD and the next unit is processed on its own.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
            const char32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                c = replacement;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = replacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

} // namespace

std::u16string utf16FromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t c = replacement;
        std::size_t len = 1;
        // The lead byte fixes the sequence length; a stray continuation byte or a byte of 0xF8 or
        // more keeps len 1 and the replacement character.
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            // A sequence cut off by the end of input yields U+FFFD for the lead byte alone; the
            // remaining continuation bytes then each yield their own U+FFFD.
            if (i + len > s.size()) {
                len = 1;
            } else {
                // 0x7F >> len masks the lead byte's payload bits: 0x1F for two bytes, 0x0F for
                // three, 0x07 for four.
                c = b & (0x7F >> len);
                for (std::size_t k = 1; k < len; ++k) {
                    auto cb = static_cast<unsigned char>(s[i + k]);
                    if ((cb & 0xC0) != 0x80) {
                        c = replacement;
                        // On a non-continuation byte the sequence stops before it, so that byte is
                        // decoded afresh as the next character.
                        len = k;
                        break;
                    }
                    c = (c << 6) | (cb & 0x3F);
                }
                // Encoded surrogates and values beyond 0x10FFFF are replaced rather than passed
                // on.
                if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
                    c = replacement;
            }
        }
        i += len;
        // Code points above the BMP are split into a high and low surrogate, the inverse of the
        // combination in utf8FromUnits.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string utf8FromUtf16le(std::span<const std::uint8_t> bytes) {
    // A trailing odd byte is ignored, since only size / 2 whole units are read.
    return utf8FromUnits(bytes.size() / 2, [bytes](std::size_t i) {
        return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    });
}

std::string utf8FromUtf16(std::u16string_view s) {
    return utf8FromUnits(s.size(), [s](std::size_t i) { return static_cast<char32_t>(s[i]); });
}

std::int64_t daysFrom1900(int year, int month, int day) {
    // Shifts the year to start in March so the leap day falls last; January then lands at day (153
    // * 10 + 2) / 5 = 306 of the shifted year. 719468 moves the count from the start of that
    // shifted calendar to day 0 of 1970, and 25567 moves it back to 1900.
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    // Floor division into 400-year eras keeps years before 0 correct.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25567; // 1970-01-01 is day 25567
}

DateTime dateFromDays1900(std::int64_t days) {
    // Inverse of daysFrom1900; only year, month and day are set. Tracing 25567: z = 719468, era 4,
    // doe 135080, yoe 369, doy 306, mp 10, giving day 1, month 1 and year 369 + 1600 + 1 = 1970.
    std::int64_t z = days - 25567 + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    DateTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    return t;
}

// Always "0x" plus two lowercase hex digits, e.g. 0xab.
std::string hexByte(std::uint8_t b) {
    static constexpr char digits[] = "0123456789abcdef";
    return std::string{'0', 'x', digits[b >> 4], digits[b & 15]};
}

std::string utf8FromCp1252(std::span<const std::uint8_t> bytes) {
    // 0x80-0x9F differ from Latin-1; 0 marks the five unassigned positions.
    static constexpr std::array<char16_t, 32> high = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    // Every byte yields exactly one code point: below 0x80 and from 0xA0 up it maps to the same
    // value, 0x80 to 0x9F goes through the table, and an unassigned position becomes U+FFFD.
    for (std::uint8_t b : bytes) {
        char32_t c = b;
        if (b >= 0x80 && b < 0xA0)
            c = high[b - 0x80] ? high[b - 0x80] : replacement;
        appendUtf8(out, c);
    }
    return out;
}

} // namespace banca::tds
