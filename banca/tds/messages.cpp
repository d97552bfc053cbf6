/*
 * Decodes client requests from raw bytes. Packet headers are parsed and fed to MessageAssembler,
 * which keeps one partly built message across calls and returns whole messages. Each message type
 * then has its own decoder over a ByteReader. PRELOGIN and LOGIN7 are read through offset tables,
 * and each entry is bounds-checked against the payload; SQL batch, RPC and transaction requests
 * first skip ALL_HEADERS. RPC parameters go through readTypedValue, which maps each wire type to
 * an SqlType and, unless NULL, a Value. Malformed or unsupported input throws ProtocolError.
 */
#include "banca/tds/messages.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace banca::tds {

PacketHeader parsePacketHeader(std::span<const std::uint8_t, packetHeaderSize> header) {
    PacketHeader h;
    h.type = header[0];
    h.status = header[1];
    // Length and spid are big-endian: bytes 0x00 0x2C give 44, so 36 bytes of payload follow the
    // header.
    h.length = static_cast<std::uint16_t>((header[2] << 8) | header[3]);
    h.spid = static_cast<std::uint16_t>((header[4] << 8) | header[5]);
    h.packetId = header[6];
    // A length below 8 would make the payload size in splitMessages, length minus 8, wrap around
    // as an unsigned value.
    if (h.length < packetHeaderSize)
        throw ProtocolError("packet length " + std::to_string(h.length) + " is shorter than its header");
    return h;
}

namespace {

// Only types a client may send are accepted. Response travels from server to client, and a byte
// outside the enum matches no case and falls through to false.
bool knownRequestType(std::uint8_t type) {
    switch (static_cast<PacketType>(type)) {
    case PacketType::SqlBatch:
    case PacketType::Rpc:
    case PacketType::Attention:
    case PacketType::TransactionManager:
    case PacketType::Login7:
    case PacketType::Prelogin:
        return true;
    case PacketType::Response:
        break;
    }
    return false;
}

} // namespace

std::optional<Message> MessageAssembler::add(const PacketHeader& header, std::span<const std::uint8_t> payload) {
    if (!knownRequestType(header.type))
        throw ProtocolError("unknown packet type " + std::to_string(header.type));
    auto type = static_cast<PacketType>(header.type);
    // Any partial message is dropped and an empty Attention message is returned at once, even in
    // the middle of another message.
    if (type == PacketType::Attention) {
        partial_.reset();
        return Message{type, {}};
    }
    // partial_ persists between calls: the first packet fixes the message type, and each later
    // packet must carry that type until one has the end-of-message bit.
    if (!partial_)
        partial_ = Message{type, {}};
    else if (partial_->type != type)
        throw ProtocolError("packet type " + std::to_string(header.type) + " inside a message of type " +
                            std::to_string(static_cast<int>(partial_->type)));
    // The cap is checked before appending, so the buffer never grows past maxMessageSize_; with a
    // cap of 4096 and 4000 bytes held, a 200-byte packet throws.
    if (partial_->payload.size() + payload.size() > maxMessageSize_)
        throw ProtocolError("message larger than " + std::to_string(maxMessageSize_) + " bytes");
    partial_->payload.insert(partial_->payload.end(), payload.begin(), payload.end());
    if (!(header.status & statusEndOfMessage))
        return std::nullopt;
    // Resetting partial_ makes the next packet start a new message.
    auto done = std::move(*partial_);
    partial_.reset();
    return done;
}

std::vector<Message> splitMessages(std::span<const std::uint8_t> stream, std::size_t maxMessageSize) {
    MessageAssembler assembler(maxMessageSize);
    std::vector<Message> messages;
    ByteReader in(stream);
    // Each pass consumes one 8-byte header and the payload it announces. Packets that do not end a
    // message yield nothing, so a message whose last packet is absent is not returned.
    while (!in.atEnd()) {
        auto header = parsePacketHeader(in.take(packetHeaderSize).first<packetHeaderSize>());
        auto payload = in.take(header.length - packetHeaderSize);
        if (auto m = assembler.add(header, payload))
            messages.push_back(std::move(*m));
    }
    return messages;
}

// ---------------------------------------------------------------- PRELOGIN

void checkPrelogin(std::span<const std::uint8_t> payload) {
    ByteReader in(payload);
    // Options are 5-byte entries (token, offset, length) read until the 0xFF terminator; only
    // their bounds are checked, and option content is never read.
    for (std::uint8_t token = in.u8(); token != 0xFF; token = in.u8()) {
        std::size_t offset = in.u16be();
        std::size_t length = in.u16be();
        if (offset + length > payload.size())
            throw ProtocolError("PRELOGIN option " + std::to_string(token) + " points past the message");
    }
}

// Only the encryption byte varies; every other byte is fixed.
Bytes preloginReply(std::uint8_t encryption) {
    return {0x00, 0x00, 0x1a, 0x00, 0x06, 0x01, 0x00, 0x20, 0x00, 0x01, 0x02, 0x00,
            0x21, 0x00, 0x01, 0x03, 0x00, 0x22, 0x00, 0x00, 0x04, 0x00, 0x22, 0x00,
            0x01, 0xff, 0x10, 0x00, 0x10, 0x00, 0x00, 0x00, encryption, 0x00, 0x00};
}

// ---------------------------------------------------------------- LOGIN7

namespace {

// Every offset/length pair read below ends by byte 72, inside these 94 bytes, so parseLogin7's
// size check covers all of them.
constexpr std::size_t login7FixedSize = 94;
constexpr std::uint8_t integratedSecurityFlag = 0x80; // OptionFlags2

// field is the position of an offset/length pair; the length counts UTF-16 characters, so offset
// 94 with 5 chars spans bytes 94 to 103.
std::string login7String(std::span<const std::uint8_t> payload, std::size_t field, bool password = false) {
    ByteReader at(payload.subspan(field, 4));
    std::size_t offset = at.u16();
    std::size_t chars = at.u16();
    if (offset + 2 * chars > payload.size())
        throw ProtocolError("LOGIN7 string at byte " + std::to_string(field) + " points past the message");
    auto raw = payload.subspan(offset, 2 * chars);
    if (!password)
        return utf8FromUtf16le(raw);
    // The password is restored in a copy because payload is read-only. The order matters: each
    // byte is XORed first and its nibbles swapped after, and swapping first would give different
    // bytes.
    Bytes clear(raw.begin(), raw.end());
    for (auto& b : clear) {
        b ^= 0xA5;
        b = static_cast<std::uint8_t>((b << 4) | (b >> 4));
    }
    return utf8FromUtf16le(clear);
}

} // namespace

bool supportedTdsVersion(std::uint32_t version) {
    // The top byte holds the major version: 0x74000004 gives 0x74, which is accepted, while
    // 0x71000001 gives 0x71, which is rejected.
    std::uint32_t major = version >> 24;
    return major >= 0x72 && major <= 0x74;
}

Login7 parseLogin7(std::span<const std::uint8_t> payload) {
    // The fixed part must be present before any fixed-offset read, including payload[25] and the
    // string pairs up to byte 71.
    if (payload.size() < login7FixedSize)
        throw ProtocolError("LOGIN7 shorter than its fixed part");
    ByteReader in(payload);
    Login7 login;
    std::uint32_t declared = in.u32();
    // The declared length may be less than the payload but never more; beyond this check it is
    // unused, as each string is bounded by the payload itself.
    if (declared > payload.size())
        throw ProtocolError("LOGIN7 declares " + std::to_string(declared) + " bytes, message has " +
                            std::to_string(payload.size()));
    login.tdsVersion = in.u32();
    login.packetSize = in.u32();
    // Byte 25 is indexed directly because the reader has only advanced to byte 12, past the packet
    // size.
    login.integratedSecurity = payload[25] & integratedSecurityFlag;
    login.hostName = login7String(payload, 36);
    login.userName = login7String(payload, 40);
    login.password = login7String(payload, 44, true);
    login.appName = login7String(payload, 48);
    login.serverName = login7String(payload, 52);
    login.libraryName = login7String(payload, 60);
    login.language = login7String(payload, 64);
    login.database = login7String(payload, 68);
    return login;
}

// ---------------------------------------------------------------- requests

namespace {

// ALL_HEADERS: a total length covering itself and the headers; their content is not needed.
void skipAllHeaders(ByteReader& in) {
    // total counts its own 4 bytes, so 4 means no headers and 22 means 18 bytes are skipped; below
    // 4 the subtraction would wrap.
    std::uint32_t total = in.u32();
    if (total < 4)
        throw ProtocolError("ALL_HEADERS length " + std::to_string(total) + " is too short");
    in.skip(total - 4);
}

// Type bytes as they open a parameter's TYPE_INFO. Fixed-length types are followed by the value
// alone; the N types carry a declared size and then an actual length.
enum WireType : std::uint8_t {
    NullType = 0x1F,
    Int1 = 0x30,
    Bit = 0x32,
    Int2 = 0x34,
    Int4 = 0x38,
    Int8 = 0x7F,
    Flt4 = 0x3B,
    Flt8 = 0x3E,
    DateTime4 = 0x3A,
    DateTime8 = 0x3D,
    IntN = 0x26,
    BitN = 0x68,
    FltN = 0x6D,
    DateTimeN = 0x6F,
    DecimalN = 0x6A,
    NumericN = 0x6C,
    BigVarChar = 0xA7,
    BigChar = 0xAF,
    NVarChar = 0xE7,
    NChar = 0xEF,
    Text = 0x23,
    NText = 0x63,
};

// A PLP total length of all ones marks NULL.
constexpr std::uint64_t plpNull = ~std::uint64_t{0};

// Little-endian two's complement of 1 to 8 bytes, sign-extended. {0xFE, 0xFF} builds 0xFFFE; the
// top bit is set, so the upper 48 bits are filled and the result is -2.
std::int64_t signedLe(std::span<const std::uint8_t> b) {
    std::uint64_t v = 0;
    for (std::size_t i = b.size(); i-- > 0;)
        v = (v << 8) | b[i];
    if (b.size() < 8 && (b.back() & 0x80))
        v |= ~std::uint64_t{0} << (8 * b.size());
    return static_cast<std::int64_t>(v);
}

// The byte count picks the SQL type, written through type; only 1, 2, 4 and 8 are valid.
Value integerValue(std::span<const std::uint8_t> b, SqlType& type) {
    switch (b.size()) {
    case 1:
        type = SqlType::TinyInt;
        return std::int64_t{b[0]}; // tinyint is unsigned
    case 2:
        type = SqlType::SmallInt;
        break;
    case 4:
        type = SqlType::Int;
        break;
    case 8:
        type = SqlType::BigInt;
        break;
    default:
        throw ProtocolError("integer of " + std::to_string(b.size()) + " bytes");
    }
    return signedLe(b);
}

Value floatValue(std::span<const std::uint8_t> b, SqlType& type) {
    if (b.size() == 4) {
        type = SqlType::Real;
        // signedLe may sign-extend, but the cast to 32 bits restores the raw bits before they are
        // reinterpreted as a float.
        return double{std::bit_cast<float>(static_cast<std::uint32_t>(signedLe(b)))};
    }
    if (b.size() == 8) {
        type = SqlType::Float;
        return std::bit_cast<double>(signedLe(b));
    }
    throw ProtocolError("float of " + std::to_string(b.size()) + " bytes");
}

Value dateTimeValue(std::span<const std::uint8_t> b) {
    ByteReader in(b);
    DateTime t;
    std::int64_t msOfDay = 0;
    if (b.size() == 4) {
        t = dateFromDays1900(in.u16());
        // Short form: days since 1900, then minutes of the day; 90 minutes becomes 5 400 000 ms.
        msOfDay = std::int64_t{in.u16()} * 60000;
    } else if (b.size() == 8) {
        t = dateFromDays1900(static_cast<std::int32_t>(in.u32()));
        // ticks are 1/300 s, fewer than 25 920 000 a day. (ticks * 10 + 1) / 3 rounds to
        // milliseconds: 1 tick gives 3 ms, 2 give 7 and 300 give 1000.
        std::uint32_t ticks = in.u32();
        if (ticks >= 300u * 86400u)
            throw ProtocolError("datetime time of day out of range");
        msOfDay = (std::int64_t{ticks} * 10 + 1) / 3;
    } else {
        throw ProtocolError("datetime of " + std::to_string(b.size()) + " bytes");
    }
    // Milliseconds are split into clock fields: 5 400 000 gives 1 h, 30 min, 0 s, 0 ms.
    t.hour = static_cast<int>(msOfDay / 3600000);
    t.minute = static_cast<int>(msOfDay / 60000 % 60);
    t.second = static_cast<int>(msOfDay / 1000 % 60);
    t.millisecond = static_cast<int>(msOfDay % 1000);
    return t;
}

Value decimalValue(std::span<const std::uint8_t> b, int scale, SqlType& type) {
    // One sign byte plus at most 16 magnitude bytes.
    if (b.empty() || b.size() > 17)
        throw ProtocolError("decimal of " + std::to_string(b.size()) + " bytes");
    double magnitude = 0;
    // The magnitude bytes follow the sign byte, least significant first, so the loop walks from
    // the last index down to 1. Sign 1 with 0x39 0x30 and scale 2 gives 12345 / 100 = 123.45.
    for (std::size_t i = b.size(); i-- > 1;)
        magnitude = magnitude * 256 + b[i];
    double v = (b[0] ? 1 : -1) * magnitude / std::pow(10.0, scale);
    // A whole number within int64 range comes back as BigInt; anything with a scale, or larger, is
    // returned as Float.
    if (scale == 0 && std::fabs(v) < 9.2e18) {
        type = SqlType::BigInt;
        return static_cast<std::int64_t>(v);
    }
    type = SqlType::Float;
    return v;
}

Bytes readPlp(ByteReader& in, bool& isNull) {
    // The announced total is only compared with the NULL marker. The data is the concatenation of
    // the chunks, read until a zero-length chunk.
    std::uint64_t total = in.u64();
    isNull = total == plpNull;
    Bytes data;
    if (isNull)
        return data;
    for (std::uint32_t chunk = in.u32(); chunk != 0; chunk = in.u32()) {
        auto part = in.take(chunk);
        data.insert(data.end(), part.begin(), part.end());
    }
    return data;
}

// TYPE_INFO followed by the value, as in RPC parameters.
void readTypedValue(ByteReader& in, Param& p) {
    // Each case sets p.type and, unless the value is NULL, p.value; for NULL, p.value is left as
    // the Param was built.
    std::uint8_t type = in.u8();
    auto fixed = [&](std::size_t n) { return in.take(n); };
    switch (type) {
    case NullType:
        p.type = SqlType::Auto;
        return;
    case Int1:
        p.value = integerValue(fixed(1), p.type);
        return;
    case Int2:
        p.value = integerValue(fixed(2), p.type);
        return;
    case Int4:
        p.value = integerValue(fixed(4), p.type);
        return;
    case Int8:
        p.value = integerValue(fixed(8), p.type);
        return;
    case Bit:
        p.type = SqlType::Bit;
        p.value = std::int64_t{in.u8() != 0};
        return;
    case Flt4:
        p.value = floatValue(fixed(4), p.type);
        return;
    case Flt8:
        p.value = floatValue(fixed(8), p.type);
        return;
    case DateTime4:
        p.type = SqlType::DateTime;
        p.value = dateTimeValue(fixed(4));
        return;
    case DateTime8:
        p.type = SqlType::DateTime;
        p.value = dateTimeValue(fixed(8));
        return;
    case IntN:
    case BitN:
    case FltN:
    case DateTimeN: {
        std::uint8_t declared = in.u8();
        std::uint8_t len = in.u8();
        // For IntN the type comes from running integerValue on zeroed bytes of the declared size
        // and discarding the value, so declared 8 gives BigInt; any other declared size falls to
        // Int.
        if (len == 0) {
            // NULL: still typed by the declared size.
            if (type == IntN && (declared == 1 || declared == 2 || declared == 4 || declared == 8))
                integerValue(Bytes(declared, 0), p.type);
            else if (type == FltN)
                p.type = declared == 4 ? SqlType::Real : SqlType::Float;
            else
                p.type = type == BitN ? SqlType::Bit : type == DateTimeN ? SqlType::DateTime : SqlType::Int;
            return;
        }
        auto b = in.take(len);
        if (type == IntN)
            p.value = integerValue(b, p.type);
        else if (type == FltN)
            p.value = floatValue(b, p.type);
        else if (type == DateTimeN) {
            p.type = SqlType::DateTime;
            p.value = dateTimeValue(b);
        } else {
            if (len != 1)
                throw ProtocolError("bit of " + std::to_string(len) + " bytes");
            p.type = SqlType::Bit;
            p.value = std::int64_t{b[0] != 0};
        }
        return;
    }
    case DecimalN:
    case NumericN: {
        in.u8(); // maximum length
        in.u8(); // precision
        int scale = in.u8();
        std::uint8_t len = in.u8();
        // Float is set even for NULL; decimalValue may change it to BigInt.
        p.type = SqlType::Float;
        if (len != 0)
            p.value = decimalValue(in.take(len), scale, p.type);
        return;
    }
    case BigVarChar:
    case BigChar:
    case NVarChar:
    case NChar: {
        // maxLength 0xFFFF marks a (max) type whose value comes as PLP chunks.
        bool wide = type == NVarChar || type == NChar;
        p.type = wide ? SqlType::NVarChar : SqlType::VarChar;
        std::uint16_t maxLength = in.u16();
        in.skip(5); // collation
        // plp lives in this scope so that raw can point into it after readPlp returns.
        Bytes plp;
        std::span<const std::uint8_t> raw;
        if (maxLength == 0xFFFF) {
            bool isNull = false;
            plp = readPlp(in, isNull);
            if (isNull)
                return;
            raw = plp;
        } else {
            std::uint16_t len = in.u16();
            // In the short form a length of 0xFFFF is NULL.
            if (len == 0xFFFF)
                return;
            raw = in.take(len);
        }
        // Narrow text is decoded as CP1252 whatever the collation says, since the collation bytes
        // were skipped.
        p.value = wide ? utf8FromUtf16le(raw) : utf8FromCp1252(raw);
        return;
    }
    case Text:
    case NText: {
        // TEXT and NTEXT are both typed NText; only the decoding differs.
        p.type = SqlType::NText;
        in.u32(); // maximum length
        in.skip(5); // collation
        std::uint32_t len = in.u32();
        // A length of all ones is NULL.
        if (len == 0xFFFFFFFF)
            return;
        auto raw = in.take(len);
        p.value = type == NText ? utf8FromUtf16le(raw) : utf8FromCp1252(raw);
        return;
    }
    default:
        throw ProtocolError("parameter type " + hexByte(type) + " is not supported");
    }
}

// Bytes that end a call's parameter list inside one RPC message.
constexpr std::uint8_t rpcBatchFlag = 0xFF;
constexpr std::uint8_t rpcNoExecFlag = 0x80;
constexpr std::uint8_t paramOutput = 0x01;

} // namespace

std::string parseSqlBatch(std::span<const std::uint8_t> payload) {
    ByteReader in(payload);
    skipAllHeaders(in);
    // UTF-16 needs whole 2-byte units, so an odd count cannot be text.
    if (in.remaining() % 2)
        throw ProtocolError("SQL batch text has an odd number of bytes");
    return in.utf16(in.remaining() / 2);
}

std::vector<RpcCall> parseRpc(std::span<const std::uint8_t> payload) {
    ByteReader in(payload);
    skipAllHeaders(in);
    std::vector<RpcCall> calls;
    do {
        RpcCall call;
        std::uint16_t nameLength = in.u16();
        // 0xFFFF in place of a name length means a two-byte procedure id follows, as listed in
        // ProcId.
        if (nameLength == 0xFFFF)
            call.procId = in.u16();
        else
            call.name = in.utf16(nameLength);
        in.u16(); // option flags: recompile, no metadata; neither changes the answer here
        // Parameters run until the message ends or a separator byte appears. Each one is a name
        // length in characters, the name, a status byte and a TYPE_INFO with its value.
        while (!in.atEnd() && in.peek() != rpcBatchFlag && in.peek() != rpcNoExecFlag) {
            Param p;
            p.name = in.utf16(in.u8());
            p.output = in.u8() & paramOutput;
            readTypedValue(in, p);
            call.params.push_back(std::move(p));
        }
        calls.push_back(std::move(call));
        // The separator is consumed so the next pass starts at a name length; the loop reads
        // another call only if bytes remain.
        if (!in.atEnd())
            in.u8(); // the separator before the next call
    } while (!in.atEnd());
    return calls;
}

TransactionRequest parseTransactionRequest(std::span<const std::uint8_t> payload) {
    ByteReader in(payload);
    skipAllHeaders(in);
    // Request type 5 begins, 7 commits and 8 rolls back; any other type throws.
    std::uint16_t type = in.u16();
    TransactionRequest r;
    switch (type) {
    case 5:
        r.kind = TransactionRequest::Kind::Begin;
        return r; // isolation level and name do not matter here
    case 7:
    case 8:
        r.kind = type == 7 ? TransactionRequest::Kind::Commit : TransactionRequest::Kind::Rollback;
        if (!in.atEnd()) {
            // The name length is in UTF-16 characters, so 3 skips 6 bytes; bit 0 of the optional
            // flags byte after it asks for a new transaction at once.
            in.skip(2 * std::size_t{in.u8()}); // name
            if (!in.atEnd())
                r.beginAfter = in.u8() & 0x01;
        }
        return r;
    default:
        throw ProtocolError("transaction manager request " + std::to_string(type) + " is not supported");
    }
}

} // namespace banca::tds
