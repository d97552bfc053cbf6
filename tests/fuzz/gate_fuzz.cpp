// The statement gate of the terminals' login against any text: long statements, deeply
// repeated clauses, broken quotes. Every statement must be let through or refused with a
// numbered error (229 not permitted, 105 unclosed quote); a crash, a stack overflow, a memory
// or undefined-behaviour fault, or any other exception is a failure.
//
// Input: byte 0 picks a session (logged-in desk, desk waiting for its machine binding, no
// login); bytes 1-2 a repeat count; the rest is split at the first 0x00 into a head and a
// tail, and the statement is head + tail repeated that many times (so that a short input
// stands for a statement of hundreds of kilobytes).

#include "banca/contract/contract.h"
#include "banca/contract/internal.h"
#include "banca/engine/engine.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace banca;

const StatementGate& gate() {
    static Registry registry;
    static Clock clock;
    static const bool installed = [] {
        contract::installContract(registry, clock, contract::demoSettings());
        return true;
    }();
    (void)installed;
    return registry.statementGate();
}

SessionInfo session(std::uint8_t kind) {
    SessionInfo s;
    s.login = contract::demo::kTerminalLogin;
    if (kind % 3 == 0) {
        s.attributes[contract::kAttrUser] = contract::demo::kUser1;
        s.attributes[contract::kAttrAgency] = contract::demo::kAgency;
    } else if (kind % 3 == 1) {
        s.attributes[contract::kAttrPendingUser] = contract::demo::kUser2;
        s.attributes[contract::kAttrPendingSerial] = "SERIAL";
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    SessionInfo s = session(data[0]);
    const std::size_t repeat = (std::size_t{data[1]} << 8) | data[2];
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const auto cut = rest.find('\0');
    const std::string_view head = rest.substr(0, cut);
    const std::string_view tail = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    std::string statement(head);
    // Up to a little over the gate's bound, so both sides of it are reached.
    for (std::size_t i = 0; i < repeat && statement.size() <= contract::kMaxStatementBytes + tail.size(); ++i)
        statement += tail;
    try {
        gate()(statement, s);
    } catch (const SqlError& e) {
        if (e.number != 229 && e.number != 105) std::abort();
    }
    return 0;
}
