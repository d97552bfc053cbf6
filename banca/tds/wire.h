#pragma once
// Byte-level helpers of the TDS wire: bounds-checked little-endian reading and writing, and
// the text encodings the protocol uses (UCS-2/UTF-16LE on the wire, UTF-8 inside the server).

#include "banca/engine/engine.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace banca::tds {

using Bytes = std::vector<std::uint8_t>;

// The client sent something that is not valid TDS. The message says what, for the log.
struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a message front to back; every read checks the remaining length first.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint16_t u16be();
    std::uint32_t u32();
    std::uint64_t u64();
    std::span<const std::uint8_t> take(std::size_t n);
    void skip(std::size_t n) { take(n); }
    std::uint8_t peek() const;
    // UCS-2LE text of n characters.
    std::string utf16(std::size_t chars);

private:
    void need(std::size_t n) const;
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

class ByteWriter {
public:
    Bytes& bytes() { return out_; }
    std::size_t size() const { return out_.size(); }
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v);
    void u16be(std::uint16_t v);
    void u32(std::uint32_t v);
    void u32be(std::uint32_t v);
    void u64(std::uint64_t v);
    void raw(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void utf16(std::u16string_view s);
    // Overwrites a u16 written earlier (token lengths known only at the end).
    void patchU16(std::size_t at, std::uint16_t v);

private:
    Bytes out_;
};

std::u16string utf16FromUtf8(std::string_view s);
std::string utf8FromUtf16le(std::span<const std::uint8_t> bytes);
// The same from UTF-16 code units in the host's order (an ODBC client's wide text).
std::string utf8FromUtf16(std::u16string_view s);
// Code page 1252 (the server collation of narrow text) to UTF-8.
std::string utf8FromCp1252(std::span<const std::uint8_t> bytes);

// Calendar days counted from 1900-01-01 (the datetime epoch), both ways.
std::int64_t daysFrom1900(int year, int month, int day);
DateTime dateFromDays1900(std::int64_t days);

std::string hexByte(std::uint8_t b); // "0x1f"

} // namespace banca::tds
