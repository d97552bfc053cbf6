#pragma once
// A TDS client on a bare socket, for what no client library sends: requests at the wrong
// moment, packets that never end a message, a client that goes silent or vanishes. It reads
// the tokens this server writes (errors, environment changes, result sets) just enough to
// tell the test what came back.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_tds {

struct RawReply {
    struct Error {
        int number = 0;
        std::string text;
    };
    std::vector<Error> errors;
    int beginTransactions = 0, endTransactions = 0; // ENVCHANGE 8, and 9 or 10
    int rows = 0;
    bool loginAck = false;
    bool hasError(int number) const;
    std::string describe() const;
};

class RawClient {
public:
    // Connects to 127.0.0.1:port, from `source` (another 127.x address) when given.
    explicit RawClient(std::uint16_t port, const std::string& source = {});
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // PRELOGIN (no encryption) then LOGIN7; the reply to the login.
    RawReply login(const std::string& user, const std::string& password, const std::string& database);
    RawReply batch(const std::string& sql);
    // A procedure call (RPC) with integer and text parameters, in order.
    struct Arg {
        std::optional<std::int32_t> integer;
        std::string text;
    };
    RawReply call(const std::string& procedure, const std::vector<Arg>& args);
    RawReply beginTransaction(); // transaction manager request
    RawReply commitTransaction();

    // Low level: one message in packets of at most 4096 bytes; `last` false leaves it open.
    void send(std::uint8_t type, const std::vector<std::uint8_t>& payload, bool last = true);
    // One whole reply, or nothing when the server closed the connection or said nothing in time.
    std::optional<std::vector<std::uint8_t>> receive(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Whether the server has closed the connection (waits up to `wait` for it).
    bool closedByServer(std::chrono::milliseconds wait);
    void close(); // abruptly, without a word
    bool sent() const { return sendOk_; }

private:
    RawReply request(std::uint8_t type, const std::vector<std::uint8_t>& payload);
    int fd_ = -1;
    bool sendOk_ = true;
};

// A LOGIN7 message as a client builds it (ASCII texts; the password obfuscated).
std::vector<std::uint8_t> login7(const std::string& user, const std::string& password, const std::string& database);

// The tokens of a reply payload.
RawReply readTokens(const std::vector<std::uint8_t>& payload);

} // namespace testing_tds
