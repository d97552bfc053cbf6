#pragma once
// Requests as they arrive from a client: packets reassembled into messages, and the
// decoders of each message type. Nothing here touches a socket, so every decoder can be
// fed arbitrary bytes (tests, fuzzing); malformed input throws ProtocolError.

#include "banca/engine/engine.h"
#include "banca/tds/wire.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace banca::tds {

enum class PacketType : std::uint8_t {
    SqlBatch = 0x01,
    Rpc = 0x03,
    Response = 0x04,
    Attention = 0x06,
    TransactionManager = 0x0E,
    Login7 = 0x10,
    Prelogin = 0x12,
};

constexpr std::size_t packetHeaderSize = 8;
constexpr std::uint8_t statusEndOfMessage = 0x01;

struct PacketHeader {
    std::uint8_t type = 0;
    std::uint8_t status = 0;
    std::uint16_t length = 0; // header included
    std::uint16_t spid = 0;
    std::uint8_t packetId = 0;
};

// Throws ProtocolError when the length cannot hold the header.
PacketHeader parsePacketHeader(std::span<const std::uint8_t, packetHeaderSize> header);

struct Message {
    PacketType type{};
    Bytes payload;
};

// Joins packets into messages. Packet ids are not checked (clients number them loosely).
class MessageAssembler {
public:
    explicit MessageAssembler(std::size_t maxMessageSize) : maxMessageSize_(maxMessageSize) {}
    // One packet's header and payload; returns the message it completes, if any.
    // An ATTENTION packet abandons a partly received message.
    std::optional<Message> add(const PacketHeader& header, std::span<const std::uint8_t> payload);
    void setMaxMessageSize(std::size_t n) { maxMessageSize_ = n; }

private:
    std::size_t maxMessageSize_;
    std::optional<Message> partial_;
};

// Splits a byte stream into messages (for tests and fuzzing; the server reads packet by packet).
std::vector<Message> splitMessages(std::span<const std::uint8_t> stream, std::size_t maxMessageSize);

// ---------------------------------------------------------------- PRELOGIN

// Checks the option table; the answer does not depend on what the client asked.
void checkPrelogin(std::span<const std::uint8_t> payload);
// VERSION, ENCRYPTION (0x02: not supported), INSTOPT, THREADID (empty), MARS off.
Bytes preloginReply(std::uint8_t encryption = 0x02);

// ---------------------------------------------------------------- LOGIN7

struct Login7 {
    std::uint32_t tdsVersion = 0; // as sent: 0x74000004 for 7.4
    std::uint32_t packetSize = 0;
    bool integratedSecurity = false;
    std::string hostName, userName, password, appName, serverName, libraryName, language, database;
};

Login7 parseLogin7(std::span<const std::uint8_t> payload);
bool supportedTdsVersion(std::uint32_t version); // 7.2 to 7.4

// ---------------------------------------------------------------- SQL batch, RPC, transactions

std::string parseSqlBatch(std::span<const std::uint8_t> payload);

// Well-known procedure ids of RPC requests sent by number.
enum class ProcId : std::uint16_t {
    ExecuteSql = 10,
    Prepare = 11,
    Execute = 12,
    PrepExec = 13,
    Unprepare = 15,
};

struct RpcCall {
    std::string name;          // empty when called by id
    std::uint16_t procId = 0;  // 0 when called by name
    std::vector<Param> params;
};

// One RPC message may hold several calls, separated by a batch flag.
std::vector<RpcCall> parseRpc(std::span<const std::uint8_t> payload);

struct TransactionRequest {
    enum class Kind { Begin, Commit, Rollback };
    Kind kind{};
    bool beginAfter = false; // commit/rollback that opens a new transaction at once
};

// Throws ProtocolError for malformed requests and for kinds this server does not run
// (distributed transactions, savepoints).
TransactionRequest parseTransactionRequest(std::span<const std::uint8_t> payload);

} // namespace banca::tds
