/*
 * Speaks raw TDS over a plain TCP socket so tests can send exactly the bytes they choose and
 * inspect tokens directly. Requests are split into packets with an 8-byte header. `receive` joins
 * packets until one carries the end bit, and `readTokens` walks the joined payload, counting
 * errors, transaction changes, login acknowledgement and rows. `login` must run first on a new
 * connection: it sends PRELOGIN then LOGIN7. After that, `batch`, `call` and the transaction
 * requests each send one message and parse its single reply.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_tds {

namespace {

using Bytes = std::vector<std::uint8_t>;

// ALL_HEADERS with a transaction descriptor of 0 and one outstanding request.
const Bytes allHeaders = {0x16, 0, 0, 0, 0x12, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0};

void putUtf16(Bytes& out, const std::string& ascii, bool obfuscate = false) {
    for (char c : ascii)
        for (std::uint8_t b : {static_cast<std::uint8_t>(c), std::uint8_t{0}})
            out.push_back(obfuscate ? static_cast<std::uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5) : b);
}


// Reads little-endian values from a reply. `need` throws "reply cut short" before any read that
// would pass the end.
struct Reader {
    const Bytes& b;
    std::size_t at = 0;
    void need(std::size_t n) const {
        if (at + n > b.size())
            throw std::runtime_error("reply cut short");
    }
    std::uint8_t u8() {
        need(1);
        return b[at++];
    }
    std::uint16_t u16() {
        need(2);
        std::uint16_t v = static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
        at += 2;
        return v;
    }
    std::uint32_t u32() {
        need(4);
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | b[at + static_cast<std::size_t>(i)];
        at += 4;
        return v;
    }
    void skip(std::size_t n) {
        need(n);
        at += n;
    }
    // Keeps only the low byte of each two-byte unit, which reproduces ASCII text.
    std::string utf16(std::size_t units) {
        need(2 * units);
        std::string s;
        for (std::size_t i = 0; i < units; ++i)
            s += static_cast<char>(b[at + 2 * i]);
        at += 2 * units;
        return s;
    }
};

} // namespace

// Builds the 94-byte fixed part followed by the variable strings. `field` stores each string's
// offset from the start of the message (94 plus the bytes already added) and its length in
// characters. "raw-client" takes offset 94 with length 10 and adds 20 bytes, so the user name
// starts at 114. The total length goes into the first four bytes last, once all strings are in
// place.
std::vector<std::uint8_t> login7(const std::string& user, const std::string& password, const std::string& database) {
    Bytes fixed(94, 0), data;
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            fixed[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto field = [&](std::size_t at, const std::string& s, bool obfuscate) {
        const std::size_t offset = 94 + data.size();
        fixed[at] = static_cast<std::uint8_t>(offset);
        fixed[at + 1] = static_cast<std::uint8_t>(offset >> 8);
        fixed[at + 2] = static_cast<std::uint8_t>(s.size());
        putUtf16(data, s, obfuscate);
    };
    put32(4, 0x74000004);
    put32(8, 4096);
    field(36, "raw-client", false);
    field(40, user, false);
    field(44, password, true);
    field(48, "raw", false);
    field(68, database, false);
    put32(0, static_cast<std::uint32_t>(94 + data.size()));
    fixed.insert(fixed.end(), data.begin(), data.end());
    return fixed;
}

bool RawReply::hasError(int number) const {
    for (const auto& e : errors)
        if (e.number == number)
            return true;
    return false;
}

std::string RawReply::describe() const {
    std::string s = loginAck ? "login acknowledged; " : "";
    for (const auto& e : errors)
        s += "error " + std::to_string(e.number) + ": " + e.text + "; ";
    return s + std::to_string(rows) + " rows";
}

// Parses a token stream until the payload ends. Any token it does not know throws with the token's
// value, so a test fails rather than misreading the rest.
RawReply readTokens(const Bytes& payload) {
    RawReply r;
    Reader in{payload};
    std::vector<std::pair<std::uint8_t, std::uint16_t>> columns; // type, max length
    while (in.at < payload.size()) {
        const std::uint8_t token = in.u8();
        switch (token) {
        // Both tokens carry a length that `end` uses to jump past the remaining fields. Only 0xAA
        // is recorded in `errors`; 0xAB is read and dropped.
        case 0xAA:
        case 0xAB: {
            const std::size_t end = in.u16() + in.at;
            const int number = static_cast<int>(in.u32());
            in.skip(2);
            std::string text = in.utf16(in.u16());
            if (token == 0xAA)
                r.errors.push_back({number, text});
            in.at = end;
            break;
        }
        case 0xE3: {
            const std::size_t length = in.u16();
            // Peeks at the first body byte without advancing. Type 8 counts as a begin, 9 or 10 as
            // an end, and the whole body is then skipped by its length.
            const std::uint8_t type = payload.at(in.at);
            if (type == 8)
                ++r.beginTransactions;
            if (type == 9 || type == 10)
                ++r.endTransactions;
            in.skip(length);
            break;
        }
        case 0xAD:
            r.loginAck = true;
            in.skip(in.u16());
            break;
        // These three tokens have a fixed 12-byte body that is skipped unread.
        case 0xFD:
        case 0xFE:
        case 0xFF:
            in.skip(12);
            break;
        case 0x79:
            in.skip(4);
            break;
        case 0x81: {
            // Replaces the previous column list, so following rows are sized by the latest
            // metadata. A count of 0xFFFF means no columns. Type 0xE7 carries a two-byte maximum
            // length plus five more bytes; any other type carries a one-byte length. Column names
            // are read and discarded.
            columns.clear();
            const std::uint16_t count = in.u16();
            for (std::uint16_t c = 0; c < count && count != 0xFFFF; ++c) {
                in.skip(6); // user type, flags
                const std::uint8_t type = in.u8();
                std::uint16_t max = 0;
                if (type == 0xE7) {
                    max = in.u16();
                    in.skip(5);
                } else {
                    max = in.u8();
                }
                columns.push_back({type, max});
                in.utf16(in.u8());
            }
            break;
        }
        case 0xD1:
            ++r.rows;
            // Sizes each value from its column. Non-0xE7 columns have a one-byte length. Bounded
            // 0xE7 columns have a two-byte length where 0xFFFF marks NULL. Columns with maximum
            // 0xFFFF have an 8-byte total, all ones for NULL, followed by chunks that each carry a
            // four-byte length, ending at a zero-length chunk.
            for (const auto& [type, max] : columns) {
                if (type != 0xE7) {
                    in.skip(in.u8());
                } else if (max != 0xFFFF) {
                    const std::uint16_t n = in.u16();
                    if (n != 0xFFFF)
                        in.skip(n);
                } else {
                    const std::uint32_t low = in.u32(), high = in.u32();
                    if (low == 0xFFFFFFFF && high == 0xFFFFFFFF)
                        continue; // NULL
                    for (std::uint32_t chunk = in.u32(); chunk != 0; chunk = in.u32())
                        in.skip(chunk);
                }
            }
            break;
        default:
            throw std::runtime_error("unexpected token " + std::to_string(token));
        }
    }
    return r;
}

RawClient::RawClient(std::uint16_t port, const std::string& source) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // An optional source address is bound before connecting, so the server sees the connection
    // coming from that address. The destination is always the loopback address.
    if (!source.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
            throw std::runtime_error("cannot bind to " + source);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("cannot connect");
}

RawClient::~RawClient() { close(); }

// Sets fd_ to -1, so a later call or the destructor does not close the descriptor a second time.
void RawClient::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Splits payload into packets of at most 4088 bytes plus the 8-byte header; a 10000-byte payload
// goes as 4088, 4088 and 1824. The end bit is set only on the last packet, and only when `last` is
// true. The do-while sends one header-only packet for an empty payload.
void RawClient::send(std::uint8_t type, const Bytes& payload, bool last) {
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(payload.size() - at, 4096 - 8);
        const bool end = last && at + n == payload.size();
        Bytes packet = {type, static_cast<std::uint8_t>(end ? 1 : 0), static_cast<std::uint8_t>((n + 8) >> 8),
                        static_cast<std::uint8_t>(n + 8), 0, 0, 1, 0};
        packet.insert(packet.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                      payload.begin() + static_cast<std::ptrdiff_t>(at + n));
        // A failed send is recorded in sendOk_ instead of thrown, so tests can keep writing to a
        // connection the server has closed. MSG_NOSIGNAL keeps such a write from raising SIGPIPE.
        if (::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size()))
            sendOk_ = false;
        at += n;
    } while (at < payload.size());
}

// One deadline covers the whole message, not each packet. It returns nullopt on timeout, on peer
// close or error, or on a header length below 8. Otherwise it returns the payloads of all packets
// up to the one with the end bit, joined.
std::optional<Bytes> RawClient::receive(std::chrono::milliseconds wait) {
    Bytes message;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto readExact = [&](std::uint8_t* out, std::size_t n) {
        while (n > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            const ssize_t got = ::recv(fd_, out, n, 0);
            if (got <= 0)
                return false;
            out += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    };
    for (;;) {
        std::uint8_t head[8];
        if (!readExact(head, 8))
            return std::nullopt;
        const std::size_t length = (std::size_t{head[2]} << 8) | head[3];
        if (length < 8)
            return std::nullopt;
        const std::size_t at = message.size();
        message.resize(at + length - 8);
        if (!readExact(message.data() + at, length - 8))
            return std::nullopt;
        if (head[1] & 1)
            return message;
    }
}

// Reads and discards any data until recv reports close or error, which returns true. Returns false
// if the connection is still open at the deadline.
bool RawClient::closedByServer(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::uint8_t buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // Waits at least 1 ms, so a remaining time that rounds to zero does not make poll return
        // at once and spin.
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0)
            continue;
        const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
        if (got <= 0)
            return true;
    }
    return false;
}

RawReply RawClient::request(std::uint8_t type, const Bytes& payload) {
    send(type, payload);
    auto reply = receive();
    if (!reply)
        throw std::runtime_error("no reply: the server closed the connection or said nothing");
    return readTokens(*reply);
}

// The PRELOGIN reply must arrive but its content is not examined; only the LOGIN7 reply is parsed.
RawReply RawClient::login(const std::string& user, const std::string& password, const std::string& database) {
    // VERSION, ENCRYPTION (not supported), terminator.
    const Bytes prelogin = {0x00, 0x00, 0x0B, 0x00, 0x06, 0x01, 0x00, 0x11, 0x00, 0x01, 0xFF,
                            0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
    send(0x12, prelogin);
    if (!receive())
        throw std::runtime_error("no PRELOGIN reply");
    return request(0x10, login7(user, password, database));
}

RawReply RawClient::batch(const std::string& sql) {
    Bytes payload = allHeaders;
    putUtf16(payload, sql);
    return request(0x01, payload);
}

// The procedure name's length in characters is written as a low byte followed by zero, then the
// name as UTF-16 and two zero option bytes. Each argument has an empty name and status. Integers
// are sent as four little-endian bytes, so -1 becomes FF FF FF FF. Text gets a fixed type
// description and then its byte count; for "ab" that is 04 00 followed by 'a' 0 'b' 0.
RawReply RawClient::call(const std::string& procedure, const std::vector<Arg>& args) {
    Bytes payload = allHeaders;
    payload.push_back(static_cast<std::uint8_t>(procedure.size()));
    payload.push_back(0);
    putUtf16(payload, procedure);
    payload.insert(payload.end(), {0x00, 0x00}); // option flags
    for (const Arg& a : args) {
        payload.insert(payload.end(), {0x00, 0x00}); // no name, input
        if (a.integer) {
            payload.insert(payload.end(), {0x26, 0x04, 0x04});
            for (int i = 0; i < 4; ++i)
                payload.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(*a.integer) >> (8 * i)));
        } else {
            payload.insert(payload.end(), {0xE7, 0x40, 0x1F, 0x09, 0x04, 0xD0, 0x00, 0x34});
            const std::size_t bytes = 2 * a.text.size();
            payload.push_back(static_cast<std::uint8_t>(bytes));
            payload.push_back(static_cast<std::uint8_t>(bytes >> 8));
            putUtf16(payload, a.text);
        }
    }
    return request(0x03, payload);
}

// Both transaction requests send the same headers and a four-byte request; only the first byte of
// that request differs between begin and commit.
RawReply RawClient::beginTransaction() {
    Bytes payload = allHeaders;
    payload.insert(payload.end(), {0x05, 0x00, 0x00, 0x00});
    return request(0x0E, payload);
}

RawReply RawClient::commitTransaction() {
    Bytes payload = allHeaders;
    payload.insert(payload.end(), {0x07, 0x00, 0x00, 0x00});
    return request(0x0E, payload);
}

} // namespace testing_tds
