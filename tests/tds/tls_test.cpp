// TLS as TDS 7.x carries it: the PRELOGIN answer, the handshake inside PRELOGIN packets, and
// real clients (tsql and the FreeTDS ODBC driver with encryption required) against the server.

#include "odbc_client.h"
#include "raw_client.h"
#include "shell_command.h"
#include "sqlite_session.h"

#include "banca/contract/contract.h"
#include "banca/contract/demo_server.h"
#include "banca/server.h"
#include "banca/tds/messages.h"
#include "banca/tds/tls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_tds;
using namespace banca::tds;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Table-driven: each row gives the client's ENCRYPTION option (absent when none), whether a
// certificate is loaded and whether encryption is required, then the expected answer and
// protection; e.g. a client saying Off to a server with a certificate that does not require
// encryption gets Off and LoginOnly.
TEST(Negotiation, AnswerAndProtectionForEveryCase) {
    using E = Encryption;
    using P = Protection;
    const std::optional<E> none;
    struct Case {
        std::optional<E> client;
        bool canEncrypt, required;
        E answer;
        P protection;
    };
    const Case cases[] = {
        // no certificate: "not supported", as before TLS existed
        {E::Off, false, false, E::NotSupported, P::Clear},
        {E::On, false, false, E::NotSupported, P::Clear}, // the client gives up by itself
        {none, false, false, E::NotSupported, P::Clear},
        // a certificate, encryption not required
        {E::Off, true, false, E::Off, P::LoginOnly},
        {E::On, true, false, E::On, P::Full},
        {E::Required, true, false, E::On, P::Full},
        {E::NotSupported, true, false, E::NotSupported, P::Clear},
        {none, true, false, E::NotSupported, P::Clear},
        // encryption required
        {E::Off, true, true, E::Required, P::Full},
        {E::On, true, true, E::Required, P::Full},
        {E::NotSupported, true, true, E::Required, P::Refused},
        {none, true, true, E::Required, P::Refused},
    };
    for (const Case& c : cases) {
        Negotiated n = negotiateEncryption(c.client, c.canEncrypt, c.required);
        // An absent option shows as -1 in the trace.
        SCOPED_TRACE(std::to_string(c.client ? static_cast<int>(*c.client) : -1) + " cert " +
                     std::to_string(c.canEncrypt) + " required " + std::to_string(c.required));
        EXPECT_EQ(n.answer, c.answer);
        EXPECT_EQ(n.protection, c.protection);
    }
}

// ---------------------------------------------------------------- raw TDS

Bytes packet(std::uint8_t type, const Bytes& payload, bool last = true) {
    // A payload of 4000 bytes gives a length of 4008, written big-endian in header bytes 2 and 3;
    // payloads larger than the 16-bit field minus 8 do not fit.
    auto length = static_cast<std::uint16_t>(payload.size() + 8);
    Bytes out(length, 0);
    out[0] = type;
    // Status bit 1 marks the last packet of a message; 0 keeps the message open.
    out[1] = last ? 1 : 0;
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
    // Packet number 1 in the TDS header.
    out[6] = 1;
    std::copy(payload.begin(), payload.end(), out.begin() + 8);
    return out;
}

// A client's PRELOGIN: VERSION, ENCRYPTION, end.
Bytes prelogin(std::uint8_t encryption) {
    // The ENCRYPTION value is the final byte, the option's data.
    return {0x00, 0x00, 0x0b, 0x00, 0x06, 0x01, 0x00, 0x11, 0x00, 0x01, 0xff,
            0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, encryption};
}

class Raw {
public:
    // A failed connect is recorded as a test failure, not an abort. The 10-second receive timeout
    // keeps every read from hanging on a silent server.
    explicit Raw(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Raw() { ::close(fd_); }
    // MSG_NOSIGNAL makes a send after the server has closed return an error instead of raising
    // SIGPIPE; the result is ignored.
    void send(const Bytes& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Half-close: the server reads end of stream while this side can still read the server's last
    // words.
    void finish() { ::shutdown(fd_, SHUT_WR); }
    // One message's payload; nothing when the server closed the connection.
    std::optional<Bytes> message() {
        Bytes payload;
        while (true) {
            std::uint8_t head[8];
            if (!exactly(head, 8))
                return std::nullopt;
            // The packet's length from header bytes 2 and 3, minus the 8-byte header, is what
            // remains to read.
            Bytes part((std::size_t{head[2]} << 8 | head[3]) - 8);
            if (!exactly(part.data(), part.size()))
                return std::nullopt;
            payload.insert(payload.end(), part.begin(), part.end());
            // Packets are concatenated until one carries the end-of-message bit.
            if (head[1] & 1)
                return payload;
        }
    }
    // Discards any data still arriving and returns true on end of stream or a reset; a timeout or
    // other error gives false.
    bool closedByServer() {
        std::uint8_t b;
        while (true) {
            ssize_t n = ::recv(fd_, &b, 1, 0);
            if (n == 0 || (n < 0 && errno != EINTR))
                return n == 0 || errno == ECONNRESET;
        }
    }

private:
    // Loops because recv may return fewer bytes than asked; end of stream, an error or the receive
    // timeout give false.
    bool exactly(std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            ssize_t got = ::recv(fd_, p, n, 0);
            if (got <= 0)
                return false;
            p += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    int fd_;
};

// The ENCRYPTION byte of a PRELOGIN answer (the option table as preloginReply writes it).
std::uint8_t answeredEncryption(const Bytes& reply) {
    // 0xEE is returned for a short reply, a value none of the tests expect, so the size check and
    // the value check both fail.
    EXPECT_EQ(reply.size(), 35u);
    return reply.size() > 32 ? reply[32] : 0xEE;
}

// Whether a message holds an ASCII text as UTF-16LE.
bool holdsText(const Bytes& message, const std::string& text) {
    // Each ASCII character followed by a zero byte, e.g. "ok" as 6F 00 6B 00, then searched for
    // anywhere in the message.
    Bytes wide;
    for (char c : text)
        wide.insert(wide.end(), {static_cast<std::uint8_t>(c), 0});
    return std::search(message.begin(), message.end(), wide.begin(), wide.end()) != message.end();
}

// ---------------------------------------------------------------- the server

class Tls : public ::testing::Test {
protected:
    void SetUp() override {
        // A directory per process id, emptied first so files left by an earlier run do not count.
        dir = fs::temp_directory_path() / ("tds-tls-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        sessions = std::make_shared<SqliteSessionsConfig>();
        sessions->directory = dir.string();
        // ECO returns its first parameter as a one-row, one-column result; called without
        // parameters, p.at throws.
        sessions->procedures["ECO"] = [](sqlite3*, const std::vector<banca::Param>& p, const std::atomic<bool>&) {
            banca::ResultSet rs;
            rs.columns = {{"texto", banca::SqlType::Auto}};
            rs.rows.push_back({p.at(0).value});
            banca::Outcome o;
            o.items.emplace_back(std::move(rs));
            return o;
        };
        certificate = (dir / "server.crt").string();
        key = (dir / "server.key").string();
        // A fresh self-signed pair in the test directory for every test.
        createSelfSignedCertificate(certificate, key, "tls-test");
    }
    void TearDown() override {
        // The server is stopped before its database files and certificate are deleted.
        server.reset();
        fs::remove_all(dir);
    }
    void start(bool withCertificate, bool required) {
        banca::ServerConfig config;
        // Port 0 lets the server pick a free port, read back through server->port().
        config.port = 0;
        config.verbosity = 0;
        if (withCertificate)
            config.tls = {certificate, key, required, false};
        server = std::make_unique<banca::Server>(config, sqliteSessions(sessions));
        server->start();
    }
    // tsql with a freetds.conf of its own; the output of a select or of the failure.
    std::string tsql(const std::string& encryption, int& status) {
        // FREETDSCONF points tsql at a configuration of its own with the chosen encryption; stderr
        // is merged into the output so a failure's message can be checked too.
        fs::path conf = dir / "freetds.conf", input = dir / "tsql.in";
        std::ofstream(conf) << "[global]\n\ttds version = 7.4\n\tencryption = " << encryption << "\n";
        // The select uses SQLite's || concatenation, so "cifrado ok" appears in the output only if
        // the query really ran.
        std::ofstream(input) << "select 'cifrado' || ' ok' as saludo\ngo\nexit\n";
        return run("FREETDSCONF='" + conf.string() + "' tsql -H 127.0.0.1 -p " + std::to_string(server->port()) +
                       " -U taquilla -P clave -D BANCA < '" + input.string() + "' 2>&1",
                   status);
    }

    fs::path dir;
    std::string certificate, key;
    std::shared_ptr<SqliteSessionsConfig> sessions;
    std::unique_ptr<banca::Server> server;
};

TEST_F(Tls, TsqlConnectsEncryptedToAServerThatRequiresIt) {
    start(true, true); // a clear session would be refused: a working one is encrypted
    // "off" says "not supported", and yet FreeTDS starts TLS when the answer is "required".
    for (std::string encryption : {"require", "request", "off"}) {
        int status = 0;
        std::string out = tsql(encryption, status);
        EXPECT_EQ(status, 0) << encryption << ": " << out;
        EXPECT_NE(out.find("cifrado ok"), std::string::npos) << encryption << ": " << out;
    }
}

TEST_F(Tls, OdbcConnectsEncryptedLoginOnlyAndClear) {
    // FreeTDS's "request" sends ENCRYPTION off: with a certificate only its login is encrypted.
    start(true, false);
    for (std::string encryption : {"require", "request", "off"}) {
        SCOPED_TRACE(encryption);
        OdbcConnection c(odbcConnectionString(server->port(), "BANCA", "taquilla", "clave") +
                         "Encryption=" + encryption + ";");
        // Three calls per connection, to show the encrypted or clear stream stays usable after the
        // first request.
        for (int i = 0; i < 3; ++i) {
            auto r = c.execute("{call ECO(?)}", {{SQL_WVARCHAR, std::string("año ") + std::to_string(i)}});
            ASSERT_EQ(r.at(0).rows.at(0).at(0), "año " + std::to_string(i));
        }
        // An answer over many packets and TLS records.
        auto big = c.execute("select substr(replace(hex(zeroblob(30000)), '0', 'x'), 1, 60000) as t");
        EXPECT_EQ(big.at(0).rows.at(0).at(0)->size(), 60000u);
    }
}

TEST_F(Tls, WithoutCertificateEncryptionIsNotSupported) {
    start(false, false);
    Raw raw(server->port());
    // No certificate loaded, so the answer to this request is 0x02.
    raw.send(packet(0x12, prelogin(0x01)));
    auto reply = raw.message();
    ASSERT_TRUE(reply);
    EXPECT_EQ(answeredEncryption(*reply), 0x02);
    int status = 0;
    // tsql requiring encryption must fail against this server, with no query result in its output.
    std::string out = tsql("require", status); // FreeTDS gives up by itself
    EXPECT_NE(status, 0) << out;
    EXPECT_EQ(out.find("cifrado ok"), std::string::npos) << out;
}

TEST_F(Tls, ClearClientOfAServerRequiringTlsIsRefusedWithAReason) {
    start(true, true);
    // The refusal must come both after a PRELOGIN and when the client sends LOGIN7 straight away.
    for (bool withPrelogin : {true, false}) {
        SCOPED_TRACE(withPrelogin);
        Raw raw(server->port());
        if (withPrelogin) {
            raw.send(packet(0x12, prelogin(0x02))); // "not supported"
            auto reply = raw.message();
            ASSERT_TRUE(reply);
            EXPECT_EQ(answeredEncryption(*reply), 0x03); // required
        }
        // The login is sent in clear packets, with no handshake in between.
        raw.send(packet(0x10, login7("taquilla", "clave", "BANCA")));
        auto answer = raw.message();
        ASSERT_TRUE(answer);
        ASSERT_FALSE(answer->empty());
        EXPECT_EQ((*answer)[0], 0xAA); // ERROR, no LOGINACK
        EXPECT_TRUE(holdsText(*answer, "Login failed: this server accepts only encrypted connections (TLS)."));
        // After the error the server ends the connection itself.
        EXPECT_TRUE(raw.closedByServer());
    }
}

TEST_F(Tls, BrokenHandshakesEndOnlyTheirSession) {
    start(true, false);
    // Opened before the broken handshakes, so the end of the test shows an encrypted session that
    // lived through them.
    OdbcConnection bystander(odbcConnectionString(server->port(), "BANCA", "taquilla", "clave") +
                             "Encryption=require;");
    // Each entry is sent right after the server has agreed to encrypt, where it expects TLS
    // handshake records inside PRELOGIN packets.
    const std::vector<Bytes> attacks = {
        packet(0x12, Bytes(300, 0x41)),                                       // not TLS at all
        packet(0x12, {0x16, 0x03, 0x01, 0x00, 0x05, 0x01, 0x00, 0x00, 0x01}), // a ClientHello cut short
        packet(0x10, login7("taquilla", "clave", "BANCA")),                          // a login instead
        {0x16, 0x03, 0x01, 0x00, 0x02, 0x01, 0x00},                           // a TLS record without TDS
        packet(0x12, Bytes(4000, 0x16), false),                               // never ends
    };
    for (const Bytes& attack : attacks) {
        Raw raw(server->port());
        raw.send(packet(0x12, prelogin(0x01)));
        auto reply = raw.message();
        ASSERT_TRUE(reply);
        EXPECT_EQ(answeredEncryption(*reply), 0x01);
        raw.send(attack);
        // Only the last entry is 4008 bytes (4000 of payload plus the header); 20 more open
        // packets bring it to 84000 payload bytes without an end of message.
        if (attack.size() == 4008) // endless handshake packets: the server stops reading at its limit
            for (int i = 0; i < 20; ++i)
                raw.send(packet(0x12, Bytes(4000, 0x16), false));
        // Half-closing lets a server that is still waiting for data see end of stream.
        raw.finish();
        while (raw.message()) { // an alert wrapped in PRELOGIN, perhaps, then the end
        }
        EXPECT_TRUE(raw.closedByServer());
    }
    // The session opened before the broken handshakes still answers.
    EXPECT_EQ(bystander.execute("{call ECO(?)}", {{SQL_WVARCHAR, std::string("sigue")}}).at(0).rows.at(0).at(0),
              "sigue");
    // New connections are still accepted and encrypted.
    OdbcConnection fresh(odbcConnectionString(server->port(), "BANCA", "taquilla", "clave") + "Encryption=require;");
    EXPECT_EQ(fresh.execute("select 7 as n").at(0).rows.at(0).at(0), "7");
}

TEST_F(Tls, ListeningBeyondLoopbackNeedsTlsOrAnExplicitClearTextSetting) {
    banca::ServerConfig config;
    // Any address beyond loopback without TLS must be refused at start, with an error naming the
    // allow_clear_text setting.
    config.listenAddress = "0.0.0.0";
    config.port = 0;
    config.verbosity = 0;
    banca::Server clear(config, sqliteSessions(sessions));
    try {
        clear.start();
        FAIL() << "started without TLS beyond loopback";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("allow_clear_text"), std::string::npos) << e.what();
    }
    banca::ServerConfig wrongKey;
    wrongKey.port = 0;
    // A key file that does not exist must stop the start, with its path in the error.
    wrongKey.tls = {certificate, (dir / "missing.key").string(), false, false};
    banca::Server broken(wrongKey, sqliteSessions(sessions));
    try {
        broken.start();
        FAIL() << "started with a missing key";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.key"), std::string::npos) << e.what();
    }
}

TEST(DemoCertificate, MadeOnceWithAPrivateKeyAndReused) {
    fs::path dir = fs::temp_directory_path() / ("tds-demo-tls-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The first call creates the pair in an empty directory.
    auto first = demoTlsSettings(dir.string());
    struct stat st {};
    ASSERT_EQ(::stat(first.keyFile.c_str(), &st), 0);
    // The private key is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string certificate = readFile(first.certificateFile);
    EXPECT_NE(certificate.find("BEGIN CERTIFICATE"), std::string::npos);
    // A second call on the same directory must return the same certificate, not a new one.
    auto again = demoTlsSettings(dir.string());
    EXPECT_EQ(readFile(again.certificateFile), certificate);
    // The reused pair must still load as a TLS context.
    EXPECT_NO_THROW(TlsContext(again.certificateFile, again.keyFile));
    fs::remove_all(dir);
}

// The demo server inside another process (the terminal's --demo): its own pair, made on the first
// start; the terminal's "request" encrypts the login, "require" the whole session.
TEST(DemoCertificate, TheInProcessDemoServerEncryptsWithItsOwnPair) {
    fs::path dir = fs::temp_directory_path() / ("tds-demo-server-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    {
        // Scoped so the demo server is destroyed before its directory is removed.
        banca::contract::DemoServer demo(dir.string(), 0);
        EXPECT_TRUE(fs::exists(dir / "tls-key.pem"));
        // "require" encrypts the whole session and "request" only the login; both must run the
        // query.
        for (std::string encryption : {"require", "request"}) {
            OdbcConnection c(odbcConnectionString(demo.port(), banca::contract::demo::kDatabase,
                                                  banca::contract::demo::kAdminLogin,
                                                  banca::contract::demo::kAdminPassword) +
                             "Encryption=" + encryption + ";");
            EXPECT_EQ(c.execute("select 40 + 2 as n").at(0).rows.at(0).at(0), "42") << encryption;
        }
    }
    fs::remove_all(dir);
}

} // namespace
