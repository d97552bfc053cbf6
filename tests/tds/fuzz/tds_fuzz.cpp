// libFuzzer target for everything a client's bytes reach before the engine: packet
// reassembly, PRELOGIN, LOGIN7, SQL batch, RPC and transaction decoders, and the binding
// of sp_executesql parameters. Run long by hand:
//   build/tests/tds/tds-fuzz -max_total_time=600 corpus/

#include "banca/tds/messages.h"
#include "banca/tds/sql_text.h"

#include <cstddef>
#include <cstdint>

using namespace banca::tds;

namespace {

void decode(const Message& m) {
    switch (m.type) {
    case PacketType::Prelogin:
        checkPrelogin(m.payload);
        break;
    case PacketType::Login7:
        parseLogin7(m.payload);
        break;
    case PacketType::SqlBatch:
        parseSqlBatch(m.payload);
        break;
    case PacketType::TransactionManager:
        parseTransactionRequest(m.payload);
        break;
    case PacketType::Rpc:
        for (const auto& call : parseRpc(m.payload)) {
            if (call.params.size() < 2)
                continue;
            auto sql = std::get_if<std::string>(&call.params[0].value);
            auto declaration = std::get_if<std::string>(&call.params[1].value);
            if (sql && declaration) {
                try {
                    bindParameters(*sql, *declaration, std::span(call.params).subspan(2));
                } catch (const banca::SqlError&) {
                }
            }
        }
        break;
    case PacketType::Attention:
    case PacketType::Response:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    // As a packet stream...
    try {
        for (const auto& m : splitMessages(bytes, 1 << 20)) {
            try {
                decode(m);
            } catch (const ProtocolError&) {
            }
        }
    } catch (const ProtocolError&) {
    }
    // ...and as the payload of each message type, chosen by the first byte.
    if (size > 0) {
        static constexpr PacketType types[] = {PacketType::Prelogin, PacketType::Login7, PacketType::SqlBatch,
                                               PacketType::Rpc, PacketType::TransactionManager};
        Message m{types[data[0] % 5], banca::tds::Bytes(data + 1, data + size)};
        try {
            decode(m);
        } catch (const ProtocolError&) {
        }
    }
    return 0;
}
