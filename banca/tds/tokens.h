#pragma once
// Answers to clients: the tokens of a response message, written into one buffer that is
// then cut into packets at the negotiated size.

#include "banca/engine/engine.h"
#include "banca/tds/wire.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace banca::tds {

namespace done {
constexpr std::uint16_t more = 0x0001;
constexpr std::uint16_t error = 0x0002;
constexpr std::uint16_t count = 0x0010;
constexpr std::uint16_t attention = 0x0020;
} // namespace done

enum class DoneToken : std::uint8_t { Done = 0xFD, DoneProc = 0xFE, DoneInProc = 0xFF };

enum class EnvChange : std::uint8_t {
    Database = 1,
    Language = 2,
    PacketSize = 4,
    Collation = 7,
    BeginTransaction = 8,
    CommitTransaction = 9,
    RollbackTransaction = 10,
};

// Where an error or message is reported from.
struct MessageOrigin {
    std::string_view server;
    std::string_view procedure;
};

class TokenWriter {
public:
    Bytes& bytes() { return out_.bytes(); }

    void done(DoneToken token, std::uint16_t status, std::uint16_t command, std::uint64_t rows);
    void envChange(EnvChange type, std::string_view newValue, std::string_view oldValue);
    void envChangeBytes(EnvChange type, std::span<const std::uint8_t> newValue,
                        std::span<const std::uint8_t> oldValue);
    void info(const InfoMessage& m, const MessageOrigin& origin);
    void error(const SqlError& e, const MessageOrigin& origin);
    void loginAck(std::uint32_t tdsVersion, std::string_view program);
    void returnStatus(std::int32_t status);
    // COLMETADATA and one ROW per row. Column types come from the declared SqlType, or from
    // the values when Auto. Throws SqlError (before writing anything) when a value does not
    // convert to its column's declared type.
    void resultSet(const ResultSet& rs);
    void returnValue(std::uint16_t ordinal, const Param& p);

private:
    void message(std::uint8_t token, int number, int state, int severity, std::string_view text,
                 const MessageOrigin& origin);
    void bVarChar(std::string_view s);
    ByteWriter out_;
};

// The collation every text column and parameter is sent with (code page 1252).
std::span<const std::uint8_t, 5> serverCollation();

// Appends `message` to `out` as response packets of at most packetSize bytes, the last one
// marked end of message.
void appendPackets(Bytes& out, std::span<const std::uint8_t> message, std::size_t packetSize,
                   std::uint16_t spid);

} // namespace banca::tds
