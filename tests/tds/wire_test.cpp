// Decoders and encoders of the wire layer on byte listings as clients send them.

#include "banca/tds/answer.h"
#include "banca/tds/log.h"
#include "banca/tds/messages.h"
#include "banca/tds/sql_text.h"
#include "banca/tds/tokens.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace banca;
using namespace banca::tds;

namespace {

// Turns a listing of hex byte pairs separated by whitespace into bytes. A lone "|" token only
// groups fields for the reader and is dropped. Every other token goes through std::stoi in base
// 16, so a token that is not hex makes stoi throw and the test fail.
Bytes hex(std::string_view text) {
    Bytes out;
    std::istringstream in{std::string(text)};
    std::string byte;
    while (in >> byte)
        if (byte != "|")
            out.push_back(static_cast<std::uint8_t>(std::stoi(byte, nullptr, 16)));
    return out;
}

// Concatenates the parts in the order given; the tests use it to glue a header block, request
// fields and parameter bytes into one message.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The malformed cases below show that the first four bytes are read as this block's length. Here
// 16 00 00 00 is 22, the listing's own size, so the block ends exactly where the request fields
// begin.
const Bytes allHeaders = hex("16 00 00 00 12 00 00 00 02 00 00 00 00 00 00 00 00 00 01 00 00 00");
// This is hex text, not bytes. The spaces at both ends stop it from fusing with neighbouring
// tokens when it is spliced in with +, so "a7 64 00" + collation + "04 00" still splits into
// separate pairs.
const std::string collation = " 09 04 d0 00 34 ";

// An RPC to "P" with one unnamed parameter whose type and value are `param`.
Bytes rpcToP(const Bytes& param, std::uint8_t status = 0) {
    // The one-byte status sits between the call's fixed fields and the parameter's own bytes. So
    // `param` must begin with the type byte and carry its length and value in the form the decoder
    // expects.
    return cat({allHeaders, hex("01 00 50 00 | 00 00 | 00"), {status}, param});
}

// One decoding expectation. `bytes` is hex text for a parameter's type and value as fed to rpcToP,
// `what` labels failures, and an empty `value` stands for SQL NULL.
struct ParamCase {
    const char* what;
    std::string bytes;
    SqlType type;
    Value value;
};

// Each case decodes a one-parameter call and checks the reported type and the built value. Several
// cases show conversions rather than copies: the tinyint byte ff comes back as 255 and not -1,
// cp1252 varchar bytes become UTF-8, and the decimal with scale 2 is delivered as the Float
// 123.45.
TEST(RpcDecoder, ParameterEncodingsClientsSend) {
    const std::vector<ParamCase> cases = {
        {"smallint", "26 02 02 f9 ff", SqlType::SmallInt, std::int64_t{-7}},
        {"int", "26 04 04 40 e2 01 00", SqlType::Int, std::int64_t{123456}},
        {"int NULL", "26 04 00", SqlType::Int, {}},
        {"tinyint is unsigned", "26 01 01 ff", SqlType::TinyInt, std::int64_t{255}},
        {"bigint", "26 08 08 00 f2 05 2a 01 00 00 00", SqlType::BigInt, std::int64_t{5'000'000'000}},
        {"fixed int", "38 d2 04 00 00", SqlType::Int, std::int64_t{1234}},
        {"double", "6d 08 08 00 00 00 00 00 00 02 40", SqlType::Float, 2.25},
        {"real", "6d 04 04 00 00 c0 3f", SqlType::Real, 1.5},
        {"bit", "68 01 01 01", SqlType::Bit, std::int64_t{1}},
        {"varchar in cp1252", "a7 64 00" + collation + "04 00 41 f1 6f 80", SqlType::VarChar, std::string("Año€")},
        {"nvarchar", "e7 c8 00" + collation + "06 00 41 00 f1 00 6f 00", SqlType::NVarChar, std::string("Año")},
        {"nvarchar NULL", "e7 c8 00" + collation + "ff ff", SqlType::NVarChar, {}},
        {"nvarchar surrogate pair", "e7 c8 00" + collation + "04 00 3d d8 00 de", SqlType::NVarChar,
         std::string("\xF0\x9F\x98\x80")},
        {"varchar(max) in chunks",
         "a7 ff ff" + collation + "05 00 00 00 00 00 00 00 | 02 00 00 00 61 62 | 03 00 00 00 63 64 65 | 00 00 00 00",
         SqlType::VarChar, std::string("abcde")},
        {"nvarchar(max) NULL", "e7 ff ff" + collation + "ff ff ff ff ff ff ff ff", SqlType::NVarChar, {}},
        {"ntext", "63 00 00 00 40" + collation + "04 00 00 00 68 00 69 00", SqlType::NText, std::string("hi")},
        {"datetime", "6f 08 08 2c b3 00 00 cf a3 d7 00", SqlType::DateTime, DateTime{2025, 8, 1, 13, 5, 7, 250}},
        {"decimal(17,2)", "6a 11 11 02 11 01 39 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00", SqlType::Float, 123.45},
    };
    for (const auto& c : cases) {
        // parseRpc returns every call in the message. Exactly one call to P with exactly one
        // parameter must come out, and ASSERT stops this case before indexing if not.
        auto calls = parseRpc(rpcToP(hex(c.bytes)));
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].name, "P") << c.what;
        ASSERT_EQ(calls[0].params.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].params[0].type, c.type) << c.what;
        EXPECT_EQ(calls[0].params[0].value, c.value) << c.what;
    }
}

// A call can name its procedure by number instead of by text. The decoder then reports procId, and
// the parameters follow as usual: here two NTEXT values, then an output parameter named @a.
TEST(RpcDecoder, ProcIdCallsNamesOutputFlagsAndSeveralCalls) {
    // sp_executesql by number, as FreeTDS sends it: statement and declaration as NTEXT.
    Bytes executeSql = cat({allHeaders, hex("ff ff 0a 00 | 00 00"),
                            hex("00 00 63 00 00 00 40" + collation + "04 00 00 00 40 00 31 00"),
                            hex("00 00 63 00 00 00 40" + collation + "02 00 00 00 78 00"),
                            hex("02 40 00 61 00 01 26 04 04 07 00 00 00")});
    // Only the first parameter's value and the third's name, output flag and value are checked;
    // the NTEXT statement text comes back as a UTF-8 string.
    auto calls = parseRpc(executeSql);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].procId, 10);
    ASSERT_EQ(calls[0].params.size(), 3u);
    EXPECT_EQ(calls[0].params[0].value, Value(std::string("@1")));
    EXPECT_EQ(calls[0].params[2].name, "@a");
    EXPECT_TRUE(calls[0].params[2].output);
    EXPECT_EQ(calls[0].params[2].value, Value(std::int64_t{7}));

    // Two calls back to back in one message. The bytes after the first call's last parameter start
    // a second call, to Q, which has no parameters and still yields a call of its own.
    Bytes two = cat({rpcToP(hex("26 04 04 01 00 00 00")), hex("ff 01 00 51 00 00 00")});
    calls = parseRpc(two);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].name, "Q");
    EXPECT_TRUE(calls[1].params.empty());
}

// Each listing is cut short, inconsistent or of an unsupported type, and the decoder must raise
// ProtocolError instead of reading past the end or accepting it. The two ALL_HEADERS cases show
// its leading length is checked both against the message and against the size its own fields need.
TEST(RpcDecoder, MalformedRequestsAreRejected) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"ALL_HEADERS longer than the message", hex("ff 00 00 00 01 00")},
        {"ALL_HEADERS shorter than itself", hex("02 00 00 00 01 00 50 00 00 00")},
        {"name past the end", cat({allHeaders, hex("10 00 50 00")})},
        {"value past the end", rpcToP(hex("26 04 04 01 00"))},
        {"odd integer size", rpcToP(hex("26 03 03 01 00 00"))},
        {"PLP chunk lies", rpcToP(hex("a7 ff ff" + collation + "05 00 00 00 00 00 00 00 ff ff ff 7f 61"))},
        {"ntext length lies", rpcToP(hex("63 00 00 00 40" + collation + "00 00 00 10 68 00"))},
        {"unsupported type (uniqueidentifier)", rpcToP(hex("24 10 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"))},
        {"datetime ticks past midnight", rpcToP(hex("6f 08 08 00 00 00 00 ff ff ff ff"))},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_THROW(parseRpc(bytes), ProtocolError) << what;
}

TEST(Packets, ReassemblyIgnoresPacketIdsAndAttentionAbandonsAMessage) {
    // Two packets of one batch, both numbered 1 (as FreeTDS sends them).
    Bytes text = hex("73 00 65 00 6c 00 65 00 63 00 74 00 20 00 31 00"); // "select 1"
    // The batch text is split after six bytes, three UTF-16 units, so each packet holds whole
    // characters but the text is whole only after reassembly. The first payload is the 22-byte
    // header block plus 6 bytes, 28 in all; the second holds the remaining 10.
    Bytes first = cat({allHeaders, Bytes(text.begin(), text.begin() + 6)});
    Bytes second(text.begin() + 6, text.end());
    // Builds an 8-byte packet header: length is payload + 8 in big-endian at bytes 2 and 3, and
    // the packet id is 1 at byte 6. For the 28-byte first payload the length is 36, written 00 24.
    auto header = [](std::uint8_t type, std::uint8_t status, std::size_t payload) {
        auto n = payload + 8;
        return Bytes{type, status, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n), 0, 0, 1, 0};
    };
    // Status 0 on the first packet and 1 on the second marks the end of the message. So
    // splitMessages must return one message whose payload is both parts joined, despite the
    // repeated id.
    Bytes stream = cat({header(0x01, 0, first.size()), first, header(0x01, 1, second.size()), second});
    auto messages = splitMessages(stream, 1 << 20);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(parseSqlBatch(messages[0].payload), "select 1");

    // An attention packet arrives after an unfinished batch. The half-received batch is dropped,
    // and only the attention message is returned.
    Bytes cancelled = cat({header(0x01, 0, first.size()), first, header(0x06, 1, 0)});
    messages = splitMessages(cancelled, 1 << 20);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, PacketType::Attention);

    // Sizes behind the rejections: 7 is one below the 8-byte header; 04 is the type appendPackets
    // stamps on answers below; the RPC packet follows a batch packet with status 0, so the batch
    // is still open; and the 28-byte payload exceeds the limit of 16.
    EXPECT_THROW(splitMessages(hex("01 01 00 07 00 00 01 00"), 1 << 20), ProtocolError);       // short length
    EXPECT_THROW(splitMessages(hex("04 01 00 08 00 00 01 00"), 1 << 20), ProtocolError);       // a server's type
    EXPECT_THROW(splitMessages(hex("01 00 00 08 00 00 01 00 03 01 00 08 00 00 01 00"), 1 << 20),
                 ProtocolError); // RPC packet inside a batch
    EXPECT_THROW(splitMessages(cat({header(0x01, 1, first.size()), first}), 16), ProtocolError); // over the limit
}

// With a 4096-byte packet size, each packet carries 4088 payload bytes after its 8-byte header. So
// 147863 bytes need 36 full packets (147168 bytes) and a 37th with the remaining 695.
TEST(Packets, AnswersAreCutAtThePacketSize) {
    Bytes message(147863, 0xab);
    Bytes out;
    appendPackets(out, message, 4096, 7);
    std::size_t packets = 0, payload = 0, at = 0;
    // Walks the output packet by packet using each header's big-endian length. Only the packet
    // whose end reaches the end of the output may carry status 01; every earlier one carries 00.
    while (at < out.size()) {
        std::size_t length = (out[at + 2] << 8) | out[at + 3];
        bool last = at + length == out.size();
        EXPECT_EQ(out[at], 0x04);
        EXPECT_EQ(out[at + 1], last ? 0x01 : 0x00);
        EXPECT_LE(length, 4096u);
        payload += length - 8;
        at += length;
        ++packets;
    }
    EXPECT_EQ(packets, 37u);
    // Summing length - 8 over all packets must give back the message size, so no payload byte is
    // lost or duplicated across the cuts.
    EXPECT_EQ(payload, message.size());
}

// LOGIN7 as a client builds it: fixed part, then the strings, password obfuscated.
Bytes login7(std::uint32_t version, const std::u16string& user, const std::u16string& password,
             const std::u16string& database) {
    // The fixed part is 94 bytes, and every string is appended to `data` right after it, so each
    // offset is 94 plus the bytes written before it.
    Bytes fixed(94, 0);
    Bytes data;
    // Writes a 32-bit value little-endian at byte `at` of the fixed part.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            fixed[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Records the string's offset as two little-endian bytes and its character count as one byte
    // at at+2, then appends the string's UTF-16LE bytes.
    auto field = [&](std::size_t at, const std::u16string& s, bool obfuscate) {
        auto offset = 94 + data.size();
        fixed[at] = static_cast<std::uint8_t>(offset);
        fixed[at + 1] = static_cast<std::uint8_t>(offset >> 8);
        fixed[at + 2] = static_cast<std::uint8_t>(s.size());
        for (char16_t c : s)
            for (std::uint8_t b : {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)})
                data.push_back(obfuscate ? static_cast<std::uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5) : b);
    };
    // The call order fixes the layout: host, user, password, app, then database. So the user
    // string starts at 108, after the 14 bytes of "caja-01".
    put32(4, version);
    put32(8, 4096);
    field(36, u"caja-01", false);
    field(40, user, false);
    field(44, password, true);
    field(48, u"zentavo", false);
    field(68, database, false);
    // The total length goes in last, once every string has been appended.
    put32(0, static_cast<std::uint32_t>(94 + data.size()));
    return cat({fixed, data});
}

// Checks that every string is read back from its offset and converted from UTF-16 to UTF-8,
// including é and €. The password must come back with the nibble swap and XOR undone, and the
// packet size and version must come through.
TEST(Login7Decoder, StringsPasswordAndVersion) {
    auto login = parseLogin7(login7(0x74000004, u"taquilla", u"cláve€", u"BANCA"));
    EXPECT_EQ(login.userName, "taquilla");
    EXPECT_EQ(login.password, "cláve€");
    EXPECT_EQ(login.database, "BANCA");
    EXPECT_EQ(login.hostName, "caja-01");
    EXPECT_EQ(login.appName, "zentavo");
    EXPECT_EQ(login.packetSize, 4096u);
    EXPECT_TRUE(supportedTdsVersion(login.tdsVersion));
    EXPECT_TRUE(supportedTdsVersion(0x72090002));
    EXPECT_FALSE(supportedTdsVersion(0x71000001));

    // With user "x", the strings take 56 bytes (14 + 16 + 2 + 14 + 10), so the message is 150
    // bytes. Setting the user offset's low byte to f0 makes the offset 240 while its high byte
    // stays 0, well past the end.
    Bytes lying = login7(0x74000004, u"taquilla", u"x", u"BANCA");
    lying[40] = 0xf0; // the user name's offset points past the end
    EXPECT_THROW(parseLogin7(lying), ProtocolError);
    // 93 bytes is one short of the 94-byte fixed part.
    EXPECT_THROW(parseLogin7(Bytes(93, 0)), ProtocolError);
}

TEST(OtherRequests, PreloginAndTransactions) {
    // A client's PRELOGIN: VERSION, ENCRYPTION, INSTOPT, THREADID, MARS.
    EXPECT_NO_THROW(checkPrelogin(hex("00 00 1a 00 06 01 00 20 00 01 02 00 21 00 01 03 00 22 00 04 04 00 26 00 01 ff "
                                      "0f 00 07 d0 00 00 00 00 00 00 00 00 00")));
    // The same option listing cut off after six bytes must be rejected.
    EXPECT_THROW(checkPrelogin(hex("00 00 1a 00 06 ff")), ProtocolError);
    EXPECT_EQ(preloginReply()[32], 0x02); // encryption not supported

    // Each transaction request is the header block followed by the request's own bytes. The
    // rollback listing has a nonzero byte the commit lacks, and that shows up as beginAfter true
    // against commit's false.
    auto begin = parseTransactionRequest(cat({allHeaders, hex("05 00 00 00")}));
    EXPECT_EQ(begin.kind, TransactionRequest::Kind::Begin);
    auto commit = parseTransactionRequest(cat({allHeaders, hex("07 00 00 00")}));
    EXPECT_EQ(commit.kind, TransactionRequest::Kind::Commit);
    EXPECT_FALSE(commit.beginAfter);
    auto rollback = parseTransactionRequest(cat({allHeaders, hex("08 00 00 01 00 00")}));
    EXPECT_EQ(rollback.kind, TransactionRequest::Kind::Rollback);
    EXPECT_TRUE(rollback.beginAfter);
    EXPECT_THROW(parseTransactionRequest(cat({allHeaders, hex("06 00")})), ProtocolError); // promote: unsupported
}

// ---------------------------------------------------------------- answers

std::string typeInfoOf(std::vector<Value> values) {
    // The single column is of type Auto, so the writer must choose the wire type from the values
    // themselves.
    ResultSet rs;
    rs.columns.push_back({"c", SqlType::Auto});
    for (auto& v : values)
        rs.rows.push_back({std::move(v)});
    TokenWriter w;
    w.resultSet(rs);
    // 81 | count 01 00 | user type 00 00 00 00 | flags 01 00 | TYPE_INFO ...
    Bytes& b = w.bytes();
    // Byte 9 is where the column's type info starts, after 1 token byte, 2 count bytes, 4
    // user-type bytes and 2 flag bytes. For E7 the 8 bytes kept are the type, a 2-byte maximum
    // length and 5 collation bytes; any other type is cut at the type plus its length byte.
    std::size_t length = b[9] == 0xE7 ? 8 : 2;
    std::ostringstream out;
    // Prints each byte as two lowercase hex digits separated by spaces, matching the listings in
    // the expectations.
    for (std::size_t i = 9; i < 9 + length; ++i)
        out << (i > 9 ? " " : "") << std::hex << (b[i] < 16 ? "0" : "") << int{b[i]};
    return out.str();
}

// The chosen type widens to fit every value. A NULL leaves int at 4 bytes, a value beyond 32 bits
// makes it 8, and a double makes it float. A string makes the whole column nvarchar, a
// 4001-character string switches to the ffff maximum length, and a column of only NULLs still gets
// the 4-byte int.
TEST(Answers, ColumnTypesFollowTheValues) {
    EXPECT_EQ(typeInfoOf({std::int64_t{1}, {}}), "26 04");
    EXPECT_EQ(typeInfoOf({std::int64_t{1}, std::int64_t{5'000'000'000}}), "26 08");
    EXPECT_EQ(typeInfoOf({std::int64_t{1}, 2.5}), "6d 08");
    EXPECT_EQ(typeInfoOf({std::int64_t{1}, std::string("a")}), "e7 40 1f 09 04 d0 00 34");
    EXPECT_EQ(typeInfoOf({std::string(4001, 'x')}), "e7 ff ff 09 04 d0 00 34");
    EXPECT_EQ(typeInfoOf({DateTime{2025, 8, 1}}), "6f 08");
    EXPECT_EQ(typeInfoOf({Value{}, Value{}}), "26 04");
}

// Declared column types take precedence over the values' own types: the strings are converted to
// datetime and smallint when the row is written.
TEST(Answers, ValuesOfDeclaredTypesAndConversionErrors) {
    ResultSet rs;
    rs.columns = {{"f", SqlType::DateTime}, {"s", SqlType::SmallInt}};
    rs.rows = {{std::string("2025-08-01 13:05:07.250"), std::string("12")}};
    TokenWriter w;
    w.resultSet(rs);
    // The row is the last 13 bytes: 1 token byte, 9 for the datetime (a length byte and 8 bytes)
    // and 3 for the smallint (a length byte and 2 bytes), where 0c 00 is 12.
    Bytes row(w.bytes().end() - 13, w.bytes().end());
    EXPECT_EQ(row, hex("d1 | 08 2c b3 00 00 cf a3 d7 00 | 02 0c 00"));

    // "doce" cannot be read as a number, and 40000 is above the smallint maximum of 32767; either
    // must raise SqlError. A fresh writer for each value keeps the emptiness check from seeing the
    // other case's output.
    for (Value bad : {Value{std::string("doce")}, Value{std::int64_t{40000}}}) {
        rs.rows = {{Value{}, bad}};
        TokenWriter failed;
        EXPECT_THROW(failed.resultSet(rs), SqlError);
        EXPECT_TRUE(failed.bytes().empty()) << "nothing is written before the error";
    }
}

// Builds the hex text of a 13-byte done token. std::hex applies to the token, status and row count
// alike, so 0x11 prints as 11 and a row count of 2 as 2, which hex() parses the same as 02.
const std::string doneCount(int token, int status, std::uint8_t rows) {
    std::ostringstream out;
    out << std::hex << token << " " << status << " 00 c5 00 " << int{rows} << " 00 00 00 00 00 00 00";
    return out.str();
}

TEST(Answers, DoneTokensOfBatchesAndProcedures) {
    // An empty procedure name answers as a batch and a non-empty one as a procedure call, which
    // changes the token bytes as the cases show.
    auto answer = [](const Outcome& o, std::string_view procedure) {
        TokenWriter w;
        writeAnswer(w, o, AnswerShape{"S", procedure, {}, false, {}});
        return w.bytes();
    };
    // Two row counts come out in order. Every count but the last carries status 11, and the last
    // carries 10.
    Outcome two;
    two.items = {RowCount{2}, RowCount{3}};
    EXPECT_EQ(answer(two, ""), cat({hex(doneCount(0xfd, 0x11, 2)), hex(doneCount(0xfd, 0x10, 3))}));

    // An outcome with no items still ends in one token whose status and count are zero.
    Outcome none;
    EXPECT_EQ(answer(none, ""), hex("fd 00 00 00 00 00 00 00 00 00 00 00 00"));

    // Row counts written before an error stay in the answer. The error token follows at byte 13,
    // its number 208 appears little-endian as d0 00 00 00, and a closing token with status 02 ends
    // the answer.
    Outcome failed;
    failed.items = {RowCount{2}};
    failed.error = SqlError(208, "Invalid object name 'x'.");
    Bytes b = answer(failed, "");
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 13), hex(doneCount(0xfd, 0x11, 2)));
    EXPECT_EQ(b[13], 0xaa);                                                              // ERROR
    EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 22), hex("d0 00 00 00 01 10"));          // 208, state 1, class 16
    EXPECT_EQ(Bytes(b.end() - 13, b.end()), hex("fd 02 00 00 00 00 00 00 00 00 00 00 00"));

    // For a procedure, the row count uses ff instead of fd. The return status 5 follows as 79 plus
    // four little-endian bytes, and fe closes the answer.
    Outcome proc;
    proc.items = {RowCount{1}};
    proc.returnStatus = 5;
    EXPECT_EQ(answer(proc, "P"), cat({hex(doneCount(0xff, 0x11, 1)), hex("79 05 00 00 00"),
                                      hex("fe 00 00 00 00 00 00 00 00 00 00 00 00")}));
}

// bindParameters replaces each parameter by a SQL literal in place. Text inside quotes, brackets,
// double quotes and comments stays untouched, and so does @@ROWCOUNT. Unnamed values bind in
// declaration order, and named ones bind by name regardless of case (@A finds @a), whatever order
// they arrive in.
TEST(ParameterBinding, ValuesBecomeLiteralsOnlyWhereParametersStand) {
    struct Case {
        const char* sql;
        const char* declaration;
        std::vector<Param> values;
        const char* expected;
    };
    // Builds an input parameter of type Auto; with the default empty name it binds by position.
    auto p = [](Value v, std::string name = "") { return Param{std::move(name), SqlType::Auto, std::move(v), false}; };
    // Literals follow the value's type: a quote inside a string is doubled, 3.0 keeps its decimal
    // point, NULL is written bare, and a datetime becomes quoted text with milliseconds, so 5 ms
    // shows as .005.
    const std::vector<Case> cases = {
        {"select @P1, @P2", "@P1 INT,@P2 NVARCHAR(10)", {p(std::int64_t{1}), p(std::string("a'b"))},
         "select 1, 'a''b'"},
        {"select '@P1', [@P1], \"@P1\", @P1 -- @P1\n/* @P1 */ @@ROWCOUNT", "@P1 INT", {p(std::int64_t{9})},
         "select '@P1', [@P1], \"@P1\", 9 -- @P1\n/* @P1 */ @@ROWCOUNT"},
        {"select @b, @A", "@a int, @b nvarchar(5)", {p(std::string("x"), "@b"), p(std::int64_t{2}, "@a")},
         "select 'x', 2"},
        {"select @P1, @P2, @P3", "@P1 FLOAT,@P2 DECIMAL(10,2),@P3 DATETIME",
         {p(3.0), p(Value{}), p(DateTime{2025, 8, 1, 9, 30, 0, 5})}, "select 3.0, NULL, '2025-08-01 09:30:00.005'"},
        {"select 'it''s @P1', @P1", "@P1 INT", {p(std::int64_t{-4})}, "select 'it''s @P1', -4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bindParameters(c.sql, c.declaration, c.values), c.expected) << c.sql;

    // Declarations are split at commas outside parentheses, so DECIMAL(10,2) stays one
    // declaration.
    EXPECT_EQ(declaredNames("@P1 DECIMAL(10,2),@P2 INT"), (std::vector<std::string>{"@P1", "@P2"}));
    // Declaring @P2 but passing no value for it must raise SqlError with number 8178; reaching
    // FAIL means nothing was thrown.
    try {
        bindParameters("select @P1, @P2", "@P1 INT,@P2 INT", std::vector<Param>{p(std::int64_t{1})});
        FAIL();
    } catch (const SqlError& e) {
        EXPECT_EQ(e.number, 8178);
    }
    // Two more SqlError cases: a value with no declaration to take it, and an infinite double,
    // which has no SQL literal.
    EXPECT_THROW(bindParameters("select 1", "", std::vector<Param>{p(std::int64_t{1})}), SqlError);
    EXPECT_THROW(sqlLiteral(1.0 / 0.0), SqlError);
}

// Every quoted string is hidden, including one with a doubled quote and an empty one, while the
// number stays.
TEST(StatementLogMasking, QuotedValuesOfMaskedCallsAreHidden) {
    EXPECT_EQ(maskLiterals("exec X 'u', 'it''s', 3, ''"), "exec X '***', '***', 3, '***'");
}

// The password of the desk login is found by the procedure's identity, whatever way its name is
// written, in batches and in texts that are themselves SQL; every other value stays readable.
TEST(StatementLogMasking, OnlyTheSecretArgumentOfTheMaskedProcedureIsHidden) {
    // The masker is given a schema-qualified procedure name and position 3, which the cases show
    // is the third argument counting from one.
    const SecretMasker masker({{"dbo.RULET_CONTROL_LOGIN_TAQUILLA_250801", 3}});
    struct Case {
        std::string sql, logged;
    };
    // The third argument is hidden whatever its form: string, N-string, integer, negative decimal,
    // or named argument in third place, however the name is quoted or qualified. Only that call is
    // affected, not the same text in a later SELECT. Calls inside string literals are found with
    // the doubled quotes kept, and a text whose literal never closes is replaced by a fixed
    // notice.
    const Case cases[] = {
        {"EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1, '00010101', 'CLAVE01', 'S', 'V'",
         "EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1, '00010101', '***', 'S', 'V'"},
        {"exec \"rulet_control_login_taquilla_250801\" 1,'u',N'it''s',2",
         "exec \"rulet_control_login_taquilla_250801\" 1,'u','***',2"},
        {"EXECUTE  RULET . dbo . [RULET_CONTROL_LOGIN_TAQUILLA_250801]  1, 'u', 1234, 'S'",
         "EXECUTE  RULET . dbo . [RULET_CONTROL_LOGIN_TAQUILLA_250801]  1, 'u', '***', 'S'"},
        {"EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1, 'u', -5.5, 'S'",
         "EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1, 'u', '***', 'S'"},
        {"exec [RULET_CONTROL_LOGIN_TAQUILLA_250801] @a = 1, @b = 'u', @c = 'CLAVE'",
         "exec [RULET_CONTROL_LOGIN_TAQUILLA_250801] @a = 1, @b = 'u', @c = '***'"},
        {"SELECT 1 EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1,'u','CLAVE' SELECT 'CLAVE'",
         "SELECT 1 EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1,'u','***' SELECT 'CLAVE'"},
        {"EXEC RulTk02_Query_01 1, 'EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1, ''u'', ''CLAVE'''",
         "EXEC RulTk02_Query_01 1, 'EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1, ''u'', ''***'''"},
        {"EXEC sp_executesql N'EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 @x, @y, @z', N'@x int', @x = 1, @y = 'u', "
         "@z = 'CLAVE'",
         "EXEC sp_executesql N'EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 @x, @y, @z', N'@x int', @x = 1, @y = 'u', "
         "@z = '***'"},
        {"EXEC OTRO_PROCEDIMIENTO 1, 'u', 'VISIBLE'", "EXEC OTRO_PROCEDIMIENTO 1, 'u', 'VISIBLE'"},
        {"INSERT INTO MENSAJES_VENDEDORES VALUES (1, '000101', '', 'RULET_CONTROL_LOGIN_TAQUILLA_250801 x')",
         "INSERT INTO MENSAJES_VENDEDORES VALUES (1, '000101', '', 'RULET_CONTROL_LOGIN_TAQUILLA_250801 x')"},
        {"EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 1, 'u', 'CLAVE", // unreadable: nothing of it
         "(a text naming a procedure with secret parameters, unreadable: not shown)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(masker.sql(c.sql).text, c.logged) << c.sql;

    // The name matches with surrounding spaces, double quotes, brackets, other case, or database
    // and schema prefixes. A different position, or a name with one extra character, does not
    // match.
    for (const char* name : {"RULET_CONTROL_LOGIN_TAQUILLA_250801", " \"Rulet_Control_Login_Taquilla_250801\" ",
                             "[dbo].[RULET_CONTROL_LOGIN_TAQUILLA_250801]", "RULET..rulet_control_login_taquilla_250801"})
        EXPECT_TRUE(masker.secret(name, 3)) << name;
    EXPECT_FALSE(masker.secret("RULET_CONTROL_LOGIN_TAQUILLA_250801", 2));
    EXPECT_FALSE(masker.secret("RULET_CONTROL_LOGIN_TAQUILLA_2508011", 3));

    // RPC lines: by position, and through the parameters of sp_executesql.
    StatementLog log("", {{"RULET_CONTROL_LOGIN_TAQUILLA_250801", 3}});
    // StatementLog is given the name without a schema and still matches it. RPC lines show the
    // name as written and the values as literals. For sp_executesql, the masked procedure is found
    // in the statement text, and its third placeholder @P3 maps to the fifth value, after the
    // statement and the declaration.
    auto value = [](Value v) { return Param{"", SqlType::Auto, std::move(v), false}; };
    EXPECT_EQ(log.rpcText(" [RULET_CONTROL_LOGIN_TAQUILLA_250801] ",
                          std::vector<Param>{value(std::int64_t{1}), value(std::string("u")), value(std::int64_t{77}),
                                             value(std::string("S"))}),
              "RPC  [RULET_CONTROL_LOGIN_TAQUILLA_250801]  1, 'u', '***', 'S'");
    EXPECT_EQ(log.rpcText("sp_executesql",
                          std::vector<Param>{value(std::string("EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 @P1, @P2, @P3")),
                                             value(std::string("@P1 INT,@P2 NVARCHAR(8),@P3 NVARCHAR(8)")),
                                             value(std::int64_t{1}), value(std::string("u")),
                                             value(std::string("CLAVE"))}),
              "RPC sp_executesql 'EXEC RULET_CONTROL_LOGIN_TAQUILLA_250801 @P1, @P2, @P3', "
              "'@P1 INT,@P2 NVARCHAR(8),@P3 NVARCHAR(8)', 1, 'u', '***'");
}

} // namespace

// Checks both converters against the same pairs, covering characters of one, two, three and four
// UTF-8 bytes; the last is a surrogate pair in UTF-16.
TEST(TextEncodings, Utf16BothWaysWithSurrogatesAndBrokenInput) {
    struct Case {
        const char* what;
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"ascii", u"SELECT 1", "SELECT 1"},
        {"two and three bytes", u"a\u00F1o \u20AC", "a\xC3\xB1o \xE2\x82\xAC"},
        {"a pair of surrogates", u"\U0001D11E", "\xF0\x9D\x84\x9E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16);
        EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8);
        // Builds the little-endian byte form of each UTF-16 unit, low byte first, as
        // utf8FromUtf16le reads it.
        Bytes le;
        for (char16_t unit : c.utf16) {
            le.push_back(static_cast<std::uint8_t>(unit));
            le.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        EXPECT_EQ(utf8FromUtf16le(le), c.utf8);
    }
    // A lone surrogate and a cut or stray UTF-8 sequence become U+FFFD.
    EXPECT_EQ(utf8FromUtf16(std::u16string{u'x', char16_t(0xD834), u'y'}), "x\xEF\xBF\xBDy");
    // The bytes 00 DC form the unit DC00, a low surrogate with no high one before it.
    EXPECT_EQ(utf8FromUtf16le(Bytes{0x00, 0xDC}), "\xEF\xBF\xBD");
    // C3 is a lead byte whose continuation is missing, and 80 below is a continuation byte with no
    // lead; after the replacement, decoding goes on with z.
    EXPECT_EQ(utf16FromUtf8("\xC3"), u"\uFFFD");
    EXPECT_EQ(utf16FromUtf8("\x80z"), u"\uFFFDz");
}
