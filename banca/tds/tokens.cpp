/*
 * Builds the token stream of one TDS response (column metadata and rows, return values, messages,
 * environment changes, the login acknowledgement and DONE tokens), all appended to a single
 * ByteWriter; appendPackets then cuts the finished message into response packets. For a result
 * set, chooseColumn fixes each column's wire type from the declared SqlType or, when Auto, from
 * the values present. typeInfo writes that type into the metadata and value encodes each cell,
 * converting through asInteger, asDouble, asDateTime or asText, which throw SqlError when a value
 * does not fit. Variable-length tokens reserve a u16 length, write their body, then patch the
 * length in place.
 */
#include "banca/tds/tokens.h"

#include "banca/tds/messages.h"
#include "banca/tds/sql_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace banca::tds {

namespace {

// The five collation bytes written after every NVarChar type info and handed out by
// serverCollation.
constexpr std::array<std::uint8_t, 5> collation = {0x09, 0x04, 0xd0, 0x00, 0x34};
// A non-max nvarchar column is declared as 2 * 4000 = 8000 bytes; text longer than this many
// UTF-16 units moves the column to nvarchar(max).
constexpr std::size_t maxNVarCharUnits = 4000;
constexpr std::uint16_t nullableFlag = 0x0001;
// An all-ones 64-bit PLP length marks a NULL nvarchar(max) value.
constexpr std::uint64_t plpNull = ~std::uint64_t{0};

enum Token : std::uint8_t {
    ColMetadata = 0x81,
    Row = 0xD1,
    ReturnStatus = 0x79,
    ReturnValue = 0xAC,
    Info = 0xAB,
    Error = 0xAA,
    EnvChangeToken = 0xE3,
    LoginAck = 0xAD,
};

enum WireType : std::uint8_t { IntN = 0x26, BitN = 0x68, FltN = 0x6D, DateTimeN = 0x6F, NVarChar = 0xE7 };

// How a column goes on the wire.
struct WireColumn {
    SqlType type = SqlType::Int; // never Auto; text types are all sent as NVarChar
    bool max = false;            // nvarchar(max), values as PLP
};

// Counts UTF-16 code units without converting: every byte that is not a continuation byte starts a
// character, and a lead byte of 0xF0 or more adds a second unit for the surrogate pair. Example:
// C3 A9 counts 1 and F0 9F 98 80 counts 2, so the pair totals 3.
std::size_t utf16Units(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80)
            ++n;
        if (c >= 0xF0)
            ++n; // a surrogate pair
    }
    return n;
}

// Type names for error texts only; Auto and all three text types report "nvarchar", matching how
// text columns are sent.
const char* typeName(SqlType t) {
    switch (t) {
    case SqlType::Bit:
        return "bit";
    case SqlType::TinyInt:
        return "tinyint";
    case SqlType::SmallInt:
        return "smallint";
    case SqlType::Int:
        return "int";
    case SqlType::BigInt:
        return "bigint";
    case SqlType::Real:
        return "real";
    case SqlType::Float:
        return "float";
    case SqlType::DateTime:
        return "datetime";
    case SqlType::Auto:
    case SqlType::NVarChar:
    case SqlType::VarChar:
    case SqlType::NText:
        break;
    }
    return "nvarchar";
}

bool isText(SqlType t) { return t == SqlType::NVarChar || t == SqlType::VarChar || t == SqlType::NText; }

// Renders a value for conversion messages and nvarchar cells; any alternative other than integer,
// double or DateTime reaches std::get<std::string>, which throws std::bad_variant_access when the
// value holds no string.
std::string asText(const Value& v) {
    if (auto i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&v))
        return formatDouble(*d);
    if (auto t = std::get_if<DateTime>(&v))
        return formatDateTime(*t);
    return std::get<std::string>(v);
}

// Error 245 quotes the offending value as text and the target type's name.
SqlError conversionError(const Value& v, SqlType to) {
    return SqlError(245, "Conversion failed when converting the value '" + asText(v) + "' to data type " +
                             typeName(to) + ".");
}

// Doubles are truncated toward zero; the negated comparison also rejects NaN, and 9.2e18 stays
// just below the int64 limit so the cast cannot overflow. DateTime and other alternatives always
// fail with 245.
std::int64_t asInteger(const Value& v, SqlType to) {
    std::int64_t n = 0;
    if (auto i = std::get_if<std::int64_t>(&v)) {
        n = *i;
    } else if (auto d = std::get_if<double>(&v)) {
        if (!(std::fabs(*d) < 9.2e18))
            throw conversionError(v, to);
        n = static_cast<std::int64_t>(*d);
    } else if (auto s = std::get_if<std::string>(&v)) {
        // When the text has no non-blank character, the modulo keeps first inside the string while
        // find_last_not_of yields npos, so last wraps to data and the first >= last test rejects
        // empty or all-blank text.
        auto first = s->data() + s->find_first_not_of(' ') % (s->size() + 1);
        auto last = s->data() + s->find_last_not_of(' ') + 1;
        // from_chars must consume everything up to the trailing blanks, so text like "12a" fails
        // with 245.
        if (first >= last || std::from_chars(first, last, n).ptr != last)
            throw conversionError(v, to);
    } else {
        throw conversionError(v, to);
    }
    std::int64_t low = std::numeric_limits<std::int64_t>::min(), high = std::numeric_limits<std::int64_t>::max();
    // Only TinyInt, SmallInt and Int narrow the range; BigInt and any other target keep the full
    // int64 range. Example: 300 converted to tinyint exceeds 255 and throws 220 with "value =
    // 300".
    if (to == SqlType::TinyInt)
        low = 0, high = 255;
    else if (to == SqlType::SmallInt)
        low = -32768, high = 32767;
    else if (to == SqlType::Int)
        low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
    // Bit is answered before the range test, so any non-zero number becomes 1 and never overflows.
    if (to == SqlType::Bit)
        return n != 0;
    if (n < low || n > high)
        throw SqlError(220, "Arithmetic overflow error for data type " + std::string(typeName(to)) +
                                ", value = " + std::to_string(n) + ".");
    return n;
}

// Same trimming and full-consumption rule as asInteger, with no range check; a DateTime or
// unparsable text throws 245.
double asDouble(const Value& v, SqlType to) {
    if (auto i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto s = std::get_if<std::string>(&v)) {
        double d = 0;
        auto first = s->data() + s->find_first_not_of(' ') % (s->size() + 1);
        auto last = s->data() + s->find_last_not_of(' ') + 1;
        if (first < last && std::from_chars(first, last, d).ptr == last)
            return d;
    }
    throw conversionError(v, to);
}

DateTime asDateTime(const Value& v) {
    if (auto t = std::get_if<DateTime>(&v))
        return *t;
    if (auto s = std::get_if<std::string>(&v)) {
        DateTime t;
        char sep = ' ';
        // The separator is read with %c, so any single character may stand between date and time.
        // Only a bare date (3 fields) or a date with time down to seconds (7 or 8 fields) is
        // accepted; "YYYY-MM-DD hh:mm" stops at 6 and throws 241. The day is only checked to lie
        // in 1..31.
        int n = std::sscanf(s->c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d.%3d", &t.year, &t.month, &t.day, &sep, &t.hour,
                            &t.minute, &t.second, &t.millisecond);
        if ((n == 3 || n >= 7) && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31)
            return t;
    }
    throw SqlError(241, "Conversion failed when converting date and/or time from character string.");
}

// Scans every row at this index before deciding, because a single long string or a single
// out-of-int32 integer changes the whole column.
WireColumn chooseColumn(const Column& c, const std::vector<std::vector<Value>>& rows, std::size_t index) {
    bool anyInt = false, anyDouble = false, anyText = false, anyDate = false, wide = false;
    bool textLong = false;
    for (const auto& row : rows) {
        const Value& v = row[index];
        if (auto i = std::get_if<std::int64_t>(&v)) {
            anyInt = true;
            wide = wide || *i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max();
        } else if (std::holds_alternative<double>(v)) {
            anyDouble = true;
        } else if (auto s = std::get_if<std::string>(&v)) {
            anyText = true;
            // The byte count is tested first as a cheap filter: UTF-8 never has fewer bytes than
            // UTF-16 units, so 4000 bytes or fewer cannot exceed 4000 units.
            textLong = textLong || (s->size() > maxNVarCharUnits && utf16Units(*s) > maxNVarCharUnits);
        } else if (std::holds_alternative<DateTime>(v)) {
            anyDate = true;
        }
    }
    // A declared type wins over the scan; text types keep only the max decision, other types
    // ignore it.
    if (c.type != SqlType::Auto) {
        if (isText(c.type))
            return {SqlType::NVarChar, textLong};
        return {c.type, false};
    }
    // Inference order: any text, or dates mixed with numbers, gives NVarChar; dates alone give
    // DateTime; any double gives Float; otherwise Int, or BigInt once one integer leaves the int32
    // range. A column holding only nulls ends as Int.
    if (anyText || (anyDate && (anyInt || anyDouble)))
        return {SqlType::NVarChar, textLong};
    if (anyDate)
        return {SqlType::DateTime, false};
    if (anyDouble)
        return {SqlType::Float, false};
    return {wide ? SqlType::BigInt : SqlType::Int, false};
}

std::uint8_t integerSize(SqlType t) {
    switch (t) {
    case SqlType::TinyInt:
        return 1;
    case SqlType::SmallInt:
        return 2;
    case SqlType::BigInt:
        return 8;
    default:
        return 4;
    }
}

// Every type is written in its nullable, length-prefixed form; the default case covers TinyInt,
// SmallInt, Int and BigInt through IntN with integerSize bytes.
void typeInfo(ByteWriter& w, const WireColumn& c) {
    switch (c.type) {
    case SqlType::Bit:
        w.u8(BitN);
        w.u8(1);
        return;
    case SqlType::Real:
    case SqlType::Float:
        w.u8(FltN);
        w.u8(c.type == SqlType::Real ? 4 : 8);
        return;
    case SqlType::DateTime:
        w.u8(DateTimeN);
        w.u8(8);
        return;
    case SqlType::NVarChar:
        w.u8(NVarChar);
        // 0xFFFF as the maximum length marks nvarchar(max); otherwise 8000 bytes.
        w.u16(c.max ? 0xFFFF : 2 * maxNVarCharUnits);
        w.raw(collation);
        return;
    default:
        w.u8(IntN);
        w.u8(integerSize(c.type));
        return;
    }
}

void value(ByteWriter& w, const WireColumn& c, const Value& v) {
    // A NULL has a different shape per type: a zero length byte for the IntN, BitN, FltN and
    // DateTimeN types, 0xFFFF for nvarchar, and plpNull for nvarchar(max).
    if (isNull(v)) {
        if (c.type == SqlType::NVarChar) {
            if (c.max)
                w.u64(plpNull);
            else
                w.u16(0xFFFF);
        } else {
            w.u8(0);
        }
        return;
    }
    switch (c.type) {
    case SqlType::Real:
        w.u8(4);
        w.u32(std::bit_cast<std::uint32_t>(static_cast<float>(asDouble(v, c.type))));
        return;
    case SqlType::Float:
        w.u8(8);
        w.u64(std::bit_cast<std::uint64_t>(asDouble(v, c.type)));
        return;
    case SqlType::DateTime: {
        DateTime t = asDateTime(v);
        // Whole days since 1900 go in the first four bytes, the time of day in 1/300-second ticks
        // in the next four. The tick value rounds ms * 3 / 10: 1000 ms gives (3000 + 5) / 10 =
        // 300, and 2 ms gives 11 / 10 = 1.
        std::int64_t ms = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
        w.u8(8);
        w.u32(static_cast<std::uint32_t>(daysFrom1900(t.year, t.month, t.day)));
        w.u32(static_cast<std::uint32_t>((ms * 3 + 5) / 10));
        return;
    }
    case SqlType::NVarChar: {
        auto text = utf16FromUtf8(asText(v));
        auto bytes = static_cast<std::uint32_t>(2 * text.size());
        // PLP layout: total byte length, then a single chunk with its u32 length, then a zero u32
        // terminator; an empty string writes no chunk, just length 0 and the terminator.
        if (c.max) {
            w.u64(bytes);
            if (bytes)
                w.u32(bytes);
            w.utf16(text);
            w.u32(0);
        } else {
            w.u16(static_cast<std::uint16_t>(bytes));
            w.utf16(text);
        }
        return;
    }
    default: {
        // Integers are written little-endian in the column's size; the cast to uint64 makes a
        // negative number's low bytes its two's complement, e.g. -1 as smallint is FF FF.
        std::uint8_t size = c.type == SqlType::Bit ? 1 : integerSize(c.type);
        auto n = static_cast<std::uint64_t>(asInteger(v, c.type));
        w.u8(size);
        for (int i = 0; i < size; ++i)
            w.u8(static_cast<std::uint8_t>(n >> (8 * i)));
        return;
    }
    }
}

} // namespace

std::span<const std::uint8_t, 5> serverCollation() { return collation; }

// Writes a one-byte count of UTF-16 units followed by the units, cut to 255 units so the count
// fits.
void TokenWriter::bVarChar(std::string_view s) {
    auto u = utf16FromUtf8(s);
    if (u.size() > 255)
        u.resize(255);
    out_.u8(static_cast<std::uint8_t>(u.size()));
    out_.utf16(u);
}

void TokenWriter::done(DoneToken token, std::uint16_t status, std::uint16_t command, std::uint64_t rows) {
    out_.u8(static_cast<std::uint8_t>(token));
    out_.u16(status);
    out_.u16(command);
    out_.u64(rows);
}

void TokenWriter::envChange(EnvChange type, std::string_view newValue, std::string_view oldValue) {
    out_.u8(EnvChangeToken);
    // The two length bytes are written as 0 and patched afterwards with the body size, excluding
    // the length field itself.
    std::size_t at = out_.size();
    out_.u16(0);
    out_.u8(static_cast<std::uint8_t>(type));
    bVarChar(newValue);
    bVarChar(oldValue);
    out_.patchU16(at, static_cast<std::uint16_t>(out_.size() - at - 2));
}

void TokenWriter::envChangeBytes(EnvChange type, std::span<const std::uint8_t> newValue,
                                 std::span<const std::uint8_t> oldValue) {
    out_.u8(EnvChangeToken);
    // Length = type byte + the two one-byte value lengths + the value bytes; each value must stay
    // under 256 bytes to fit its length byte.
    out_.u16(static_cast<std::uint16_t>(3 + newValue.size() + oldValue.size()));
    out_.u8(static_cast<std::uint8_t>(type));
    out_.u8(static_cast<std::uint8_t>(newValue.size()));
    out_.raw(newValue);
    out_.u8(static_cast<std::uint8_t>(oldValue.size()));
    out_.raw(oldValue);
}

void TokenWriter::message(std::uint8_t token, int number, int state, int severity, std::string_view text,
                          const MessageOrigin& origin) {
    // The message text is cut to 4000 UTF-16 units.
    auto u = utf16FromUtf8(text);
    if (u.size() > 4000)
        u.resize(4000);
    out_.u8(token);
    std::size_t at = out_.size();
    out_.u16(0);
    out_.u32(static_cast<std::uint32_t>(number));
    out_.u8(static_cast<std::uint8_t>(state));
    out_.u8(static_cast<std::uint8_t>(severity));
    out_.u16(static_cast<std::uint16_t>(u.size()));
    out_.utf16(u);
    bVarChar(origin.server);
    bVarChar(origin.procedure);
    out_.u32(1); // line
    out_.patchU16(at, static_cast<std::uint16_t>(out_.size() - at - 2));
}

void TokenWriter::info(const InfoMessage& m, const MessageOrigin& origin) {
    message(Info, m.number, m.state, m.severity, m.text, origin);
}

void TokenWriter::error(const SqlError& e, const MessageOrigin& origin) {
    message(Error, e.number, e.state, e.severity, e.what(), origin);
}

void TokenWriter::loginAck(std::uint32_t tdsVersion, std::string_view program) {
    out_.u8(LoginAck);
    std::size_t at = out_.size();
    out_.u16(0);
    out_.u8(1); // SQL interface
    // The TDS version is the one field here written big-endian.
    out_.u32be(tdsVersion);
    bVarChar(program);
    for (std::uint8_t b : {16, 0, 0x10, 0x00})
        out_.u8(b);
    out_.patchU16(at, static_cast<std::uint16_t>(out_.size() - at - 2));
}

void TokenWriter::returnStatus(std::int32_t status) {
    out_.u8(ReturnStatus);
    out_.u32(static_cast<std::uint32_t>(status));
}

void TokenWriter::resultSet(const ResultSet& rs) {
    std::vector<WireColumn> columns;
    columns.reserve(rs.columns.size());
    for (std::size_t i = 0; i < rs.columns.size(); ++i)
        columns.push_back(chooseColumn(rs.columns[i], rs.rows, i));
    // Rows first into their own buffer: a conversion error must leave nothing written.
    ByteWriter rows;
    for (const auto& row : rs.rows) {
        rows.u8(Row);
        for (std::size_t i = 0; i < columns.size(); ++i)
            value(rows, columns[i], i < row.size() ? row[i] : Value{});
    }
    out_.u8(ColMetadata);
    out_.u16(static_cast<std::uint16_t>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        out_.u32(0); // user type
        out_.u16(nullableFlag);
        typeInfo(out_, columns[i]);
        bVarChar(rs.columns[i].name);
    }
    out_.raw(rows.bytes());
}

void TokenWriter::returnValue(std::uint16_t ordinal, const Param& p) {
    // The type is chosen from the single value, and the value is encoded into its own buffer
    // before the token starts, so a conversion error leaves out_ unchanged.
    std::vector<std::vector<Value>> one{{p.value}};
    WireColumn c = chooseColumn(Column{p.name, p.type}, one, 0);
    ByteWriter v;
    value(v, c, p.value);
    out_.u8(ReturnValue);
    out_.u16(ordinal);
    bVarChar(p.name);
    out_.u8(0x01); // output parameter
    out_.u32(0);   // user type
    out_.u16(nullableFlag);
    typeInfo(out_, c);
    out_.raw(v.bytes());
}

// Requires packetSize > packetHeaderSize. The do-while emits at least one packet, so an empty
// message still yields a header-only packet marked end of message.
void appendPackets(Bytes& out, std::span<const std::uint8_t> message, std::size_t packetSize,
                   std::uint16_t spid) {
    std::size_t room = packetSize - packetHeaderSize;
    std::uint8_t id = 1;
    std::size_t offset = 0;
    do {
        std::size_t n = std::min(room, message.size() - offset);
        bool last = offset + n == message.size();
        auto length = static_cast<std::uint16_t>(n + packetHeaderSize);
        // Header: type, status, big-endian total length, big-endian spid, packet id counting from
        // 1, and a zero byte. Example with packetSize 4096 and an eight-byte header: a 10000-byte
        // message goes out as 4088, 4088 and 1824 data bytes with ids 1, 2 and 3, only the last
        // marked.
        out.insert(out.end(), {static_cast<std::uint8_t>(PacketType::Response),
                               static_cast<std::uint8_t>(last ? statusEndOfMessage : 0),
                               static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                               static_cast<std::uint8_t>(spid >> 8), static_cast<std::uint8_t>(spid), id++, 0});
        out.insert(out.end(), message.begin() + static_cast<std::ptrdiff_t>(offset),
                   message.begin() + static_cast<std::ptrdiff_t>(offset + n));
        offset += n;
    } while (offset < message.size());
}

} // namespace banca::tds
