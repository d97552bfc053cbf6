#pragma once
// TLS as TDS 7.x carries it, on OpenSSL.
//
// The client's PRELOGIN says whether it wants encryption (its ENCRYPTION option); the server's
// answer settles it. When TLS is agreed, the handshake records travel inside TDS packets of type
// PRELOGIN (0x12) in both directions, one message per flight; after the handshake the TDS packets
// travel inside TLS records. When both sides said "off" but the server has a certificate, only
// the first packet of the LOGIN7 message goes inside TLS and the connection continues in clear.
//
// The handshake runs on memory BIOs, so the TDS framing of the records is ours:
//
//   SecureChannel channel(socket);
//   channel.prelogin(firstMessage.payload, context, required);   // answer + handshake
//   channel.read(...), channel.write(...)                           // clear or TLS, as agreed
//
// read() belongs to one thread and write() to another; the TLS state between them is guarded.

#include "banca/tds/wire.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace banca::tds {

// The server's TLS settings (the [tls] section of the settings file).
struct TlsSettings {
    std::string certificateFile, keyFile; // PEM; both empty: no TLS (PRELOGIN answers "not supported")
    bool required = false;                // every client must encrypt its whole session
    bool allowClearText = false;          // clients beyond loopback may connect without TLS
    bool enabled() const { return !certificateFile.empty() || !keyFile.empty(); }
};

// The ENCRYPTION values of PRELOGIN.
enum class Encryption : std::uint8_t { Off = 0x00, On = 0x01, NotSupported = 0x02, Required = 0x03 };

// What a connection does after PRELOGIN.
enum class Protection {
    Clear,     // no TLS at all
    LoginOnly, // TLS for the first LOGIN7 packet, clear afterwards
    Full,      // TLS for the whole session
    Refused,   // the server needs TLS and the client offers none: its login is refused
};

struct Negotiated {
    Encryption answer;
    Protection protection;
};

// The server's answer to a client's ENCRYPTION option (nothing: the client sent none).
//   canEncrypt: the server has a certificate; required: this client must encrypt everything.
Negotiated negotiateEncryption(std::optional<Encryption> client, bool canEncrypt, bool required);

// The ENCRYPTION option of a PRELOGIN payload, if any. Throws ProtocolError on a malformed table.
std::optional<Encryption> preloginEncryption(std::span<const std::uint8_t> payload);

std::string protectionName(Protection p);

// The certificate and key of the server, loaded once and shared by every connection.
class TlsContext {
public:
    // Throws std::runtime_error naming the file that cannot be used.
    TlsContext(const std::string& certificateFile, const std::string& keyFile);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;
    ssl_ctx_st* native() const { return ctx_; }

private:
    ssl_ctx_st* ctx_ = nullptr;
};

// Writes a new self-signed certificate (EC P-256, ten years, for localhost and 127.0.0.1) and
// its private key (file mode 0600). Throws std::runtime_error naming the file on failure.
void createSelfSignedCertificate(const std::string& certificateFile, const std::string& keyFile,
                                 const std::string& commonName);

// The demo's pair in its data folder (tls-certificate.pem, tls-key.pem), made on first use.
TlsSettings demoTlsSettings(const std::string& dataDir);

// The byte stream of one connection.
class SecureChannel {
public:
    explicit SecureChannel(int socket) : socket_(socket) {}
    ~SecureChannel();
    SecureChannel(const SecureChannel&) = delete;
    SecureChannel& operator=(const SecureChannel&) = delete;

    // Exactly n bytes of the TDS stream; false when the peer closed or the socket was shut down.
    // Throws ProtocolError when the TLS records are not valid.
    bool read(std::uint8_t* out, std::size_t n);
    // Everything, or false when the peer is gone.
    bool write(std::span<const std::uint8_t> bytes);

    // Answers the connection's first message, a PRELOGIN, and runs the TLS handshake the answer
    // agrees on. tls: nothing when the server has no certificate. Throws ProtocolError when the
    // handshake fails (the session ends; the server goes on).
    Protection prelogin(std::span<const std::uint8_t> payload, const TlsContext* tls, bool required);

    Protection protection() const { return protection_; }
    // "TLSv1.2 ECDHE-ECDSA-AES256-GCM-SHA384", or empty when no TLS ran.
    const std::string& description() const { return description_; }
    bool peerIsLoopback() const;

private:
    bool readRaw(std::uint8_t* out, std::size_t n);
    bool writeRaw(std::span<const std::uint8_t> bytes);
    bool readRecord(); // one TLS record from the socket, its plaintext appended to inbox_
    // `first`: the header of the client's first handshake packet, when already read.
    void handshake(const TlsContext& tls, std::optional<std::array<std::uint8_t, 8>> first);
    Bytes takeOutput(); // encrypted bytes waiting to be sent (under tlsMutex_)
    void endTls();

    int socket_;
    Protection protection_ = Protection::Clear;
    std::string description_;
    std::mutex tlsMutex_; // the reader's decryption and the writer's encryption share ssl_
    ssl_st* ssl_ = nullptr;
    Bytes inbox_; // plaintext received and not yet read
    std::size_t inboxRead_ = 0;
};

} // namespace banca::tds
