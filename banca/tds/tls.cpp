/*
 * Adds TLS to a TDS connection the way TDS 7.x carries it. The PRELOGIN options decide, through
 * negotiateEncryption, whether everything, only the login, or nothing is encrypted. The TLS
 * handshake travels inside PRELOGIN packets, and afterwards TLS records go straight over the
 * socket. SecureChannel drives OpenSSL through two memory BIOs: readRecord feeds one whole record
 * into the input BIO and gathers the plaintext in inbox_, and write encrypts under tlsMutex_ and
 * sends what takeOutput drains from the output BIO. prelogin must run first on each connection,
 * while TlsContext and createSelfSignedCertificate provide the certificate and key.
 */
#include "banca/tds/tls.h"

#include "banca/tds/messages.h"
#include "banca/tds/tokens.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace banca::tds {

namespace {

// Size of the PRELOGIN packets that carry the answer and the handshake output; each packet carries
// this size minus its header in payload.
constexpr std::size_t handshakePacketSize = 4096;
// A client's handshake flights are a few kilobytes; more than this is not a handshake.
constexpr std::size_t maxHandshakeBytes = 64 * 1024;
// The largest TLS 1.2 record: 2^14 bytes of plaintext plus what compression and the cipher add.
constexpr std::size_t maxRecordBody = 16384 + 2048;

// The reasons OpenSSL queued for the last failure, oldest first.
std::string opensslErrors() {
    std::string out;
    // ERR_get_error pops the oldest entry and removes it, so the queue is empty afterwards and a
    // later call does not repeat old reasons.
    while (unsigned long e = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        out += (out.empty() ? "" : "; ") + std::string(text);
    }
    return out.empty() ? "unknown reason" : out;
}

// Lets unique_ptr release OpenSSL objects through their own free functions, so a throw partway
// through building a certificate frees what was made.
template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// Packets of type PRELOGIN around handshake bytes; the last one ends the message.
Bytes preloginPackets(std::span<const std::uint8_t> data) {
    // do-while, so empty input still gives one header-only packet with end-of-message set. With
    // the 8-byte header written here, 5000 bytes become a first packet of 4088 bytes and a second
    // of 912 bytes marked last. Packet ids start at 1 and wrap after 255, and the length goes
    // big-endian into bytes 2 and 3.
    Bytes out;
    std::size_t room = handshakePacketSize - packetHeaderSize;
    std::uint8_t id = 1;
    std::size_t offset = 0;
    do {
        std::size_t n = std::min(room, data.size() - offset);
        bool last = offset + n == data.size();
        auto length = static_cast<std::uint16_t>(n + packetHeaderSize);
        out.insert(out.end(), {static_cast<std::uint8_t>(PacketType::Prelogin),
                               static_cast<std::uint8_t>(last ? statusEndOfMessage : 0),
                               static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 0,
                               id++, 0});
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                   data.begin() + static_cast<std::ptrdiff_t>(offset + n));
        offset += n;
    } while (offset < data.size());
    return out;
}

// Writes to path.new and renames it over path only when every step succeeded, so path never holds
// a half-written file. The fsync makes the data reach the disk before the name points to it. The
// callback returns 1 on success, as the PEM_write functions do.
void writePem(const std::string& path, mode_t mode, const std::function<int(FILE*)>& write) {
    const std::string temporary = path + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("cannot write " + temporary + ": " + std::strerror(errno));
    ::fchmod(fd, mode); // the umask may have taken bits away, never added any
    FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        throw std::runtime_error("cannot write " + temporary + ": " + std::strerror(errno));
    }
    bool ok = write(f) == 1;
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot write " + path + ": " + (ok ? std::strerror(errno) : opensslErrors()));
    }
}

// The certificate is given as both issuer and subject because it signs itself. X509_add_ext stores
// a copy, so the extension is freed on both paths.
void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext || X509_add_ext(cert, ext, -1) != 1) {
        X509_EXTENSION_free(ext);
        throw std::runtime_error("cannot build the certificate: " + opensslErrors());
    }
    X509_EXTENSION_free(ext);
}

} // namespace

// ---------------------------------------------------------------- negotiation

Negotiated negotiateEncryption(std::optional<Encryption> client, bool canEncrypt, bool required) {
    // A PRELOGIN without the ENCRYPTION option counts as NotSupported. For example, a client that
    // says Off to a server that can encrypt but does not require it gets Off and LoginOnly, so
    // only its login goes encrypted.
    Encryption asked = client.value_or(Encryption::NotSupported);
    bool clientWants = asked == Encryption::On || asked == Encryption::Required;
    if (!canEncrypt) // the client gives up by itself when it needed encryption
        return {Encryption::NotSupported, required ? Protection::Refused : Protection::Clear};
    if (required) // a client that cannot encrypt learns why when it sends its login
        return {Encryption::Required,
                asked == Encryption::NotSupported ? Protection::Refused : Protection::Full};
    if (clientWants)
        return {Encryption::On, Protection::Full};
    if (asked == Encryption::Off)
        return {Encryption::Off, Protection::LoginOnly};
    return {Encryption::NotSupported, Protection::Clear};
}

// Walks the option table, where each entry is a token followed by a big-endian 2-byte offset and
// length into the payload, ending at 0xFF. Only token 0x01 is read. A value of 0x81 reads as 0x01
// after the mask.
std::optional<Encryption> preloginEncryption(std::span<const std::uint8_t> payload) {
    checkPrelogin(payload);
    ByteReader in(payload);
    for (std::uint8_t token = in.u8(); token != 0xFF; token = in.u8()) {
        std::size_t offset = in.u16be();
        std::size_t length = in.u16be();
        if (token != 0x01)
            continue;
        if (length < 1)
            throw ProtocolError("PRELOGIN ENCRYPTION option is empty");
        // The high bit asks for a client certificate, which this server does not use.
        std::uint8_t value = payload[offset] & 0x7F;
        if (value > 0x03)
            throw ProtocolError("PRELOGIN ENCRYPTION value " + hexByte(payload[offset]) + " is not known");
        return static_cast<Encryption>(value);
    }
    return std::nullopt;
}

std::string protectionName(Protection p) {
    switch (p) {
    case Protection::Clear:
        return "no encryption";
    case Protection::LoginOnly:
        return "login encrypted only";
    case Protection::Full:
        return "encrypted";
    case Protection::Refused:
        return "encryption required and not offered";
    }
    return "?";
}

// ---------------------------------------------------------------- certificates

TlsContext::TlsContext(const std::string& certificateFile, const std::string& keyFile) {
    if (certificateFile.empty() || keyFile.empty())
        throw std::runtime_error("TLS needs both a certificate file and a key file");
    // Empties the queue first, so opensslErrors reports only the failures of this setup.
    ERR_clear_error();
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_)
        throw std::runtime_error("cannot set up TLS: " + opensslErrors());
    // TDS 7.x clients speak TLS 1.2 inside PRELOGIN (tedious caps itself there); in TLS 1.3 the
    // client's last handshake flight and its first record would not be told apart.
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    // With the minimum and maximum both set to TLS 1.2, no other version is negotiated.
    SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
    // With no tickets and the session cache off, every connection does a full handshake, and
    // renegotiation is refused once the session is up.
    SSL_CTX_set_options(ctx_, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION |
                                  SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_OFF);
    // A constructor that throws never runs its destructor, so fail frees the context itself. It
    // reads the reason first, while the queue still holds it.
    auto fail = [&](const std::string& what) {
        std::string reason = opensslErrors();
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
        throw std::runtime_error(what + ": " + reason);
    };
    if (SSL_CTX_use_certificate_chain_file(ctx_, certificateFile.c_str()) != 1)
        fail("cannot use the TLS certificate " + certificateFile + " (a PEM certificate is expected)");
    if (SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        fail("cannot use the TLS key " + keyFile + " (a PEM private key without a passphrase is expected)");
    if (SSL_CTX_check_private_key(ctx_) != 1)
        fail("the TLS key " + keyFile + " does not belong to the certificate " + certificateFile);
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

void createSelfSignedCertificate(const std::string& certificateFile, const std::string& keyFile,
                                 const std::string& commonName) {
    ERR_clear_error();
    KeyPtr key(EVP_EC_gen("P-256"));
    CertPtr cert(X509_new());
    if (!key || !cert)
        throw std::runtime_error("cannot make a TLS key: " + opensslErrors());
    std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> serial(BN_new());
    // 63 random bits keep the serial positive and within 8 bytes. Version 2 means X.509 v3, which
    // the extensions below need. Validity starts an hour back, so a client whose clock is a little
    // behind still accepts the certificate, and lasts ten years.
    bool ok = serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
              BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr &&
              X509_set_version(cert.get(), 2) == 1 && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) &&
              X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600) &&
              X509_set_pubkey(cert.get(), key.get()) == 1;
    // The issuer name is the subject name (CN set to commonName), which makes the certificate
    // self-signed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    ok = ok &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1 &&
         X509_set_issuer_name(cert.get(), name) == 1;
    if (!ok)
        throw std::runtime_error("cannot build the certificate: " + opensslErrors());
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        throw std::runtime_error("cannot sign the certificate: " + opensslErrors());
    // The key is written readable by its owner only (0600) and the certificate for all (0644).
    writePem(keyFile, 0600, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    writePem(certificateFile, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
}

// Keeps the pair in dataDir when both files exist. If either file is missing, it creates a new
// pair, which also replaces the file that was there.
TlsSettings demoTlsSettings(const std::string& dataDir) {
    namespace fs = std::filesystem;
    TlsSettings s;
    s.certificateFile = (fs::path(dataDir) / "tls-certificate.pem").string();
    s.keyFile = (fs::path(dataDir) / "tls-key.pem").string();
    if (!fs::exists(s.certificateFile) || !fs::exists(s.keyFile)) {
        fs::create_directories(dataDir);
        createSelfSignedCertificate(s.certificateFile, s.keyFile, "zentavo-banca demo");
    }
    return s;
}

// ---------------------------------------------------------------- the channel

SecureChannel::~SecureChannel() { SSL_free(ssl_); }

bool SecureChannel::peerIsLoopback() const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    if (a.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&a)->sin_addr.s_addr) >> 24) == 127;
    if (a.ss_family == AF_INET6) {
        const in6_addr& in6 = reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&in6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&in6) && in6.s6_addr[12] == 127;
    }
    return false;
}

// Blocks until exactly n bytes have arrived and retries after EINTR. It returns false on end of
// stream or error, and part of the data may already be in out by then.
bool SecureChannel::readRaw(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        ssize_t got = ::recv(socket_, out, n, 0);
        if (got == 0)
            return false;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool SecureChannel::writeRaw(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // With MSG_NOSIGNAL, a peer that has closed gives an EPIPE error instead of a SIGPIPE that
        // would end the process.
        ssize_t sent = ::send(socket_, p, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        p += sent;
        left -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Drains everything OpenSSL has written to the output memory BIO, such as records or handshake
// bytes; the result is empty when nothing is pending.
Bytes SecureChannel::takeOutput() {
    Bytes out;
    BIO* wbio = SSL_get_wbio(ssl_);
    std::size_t pending = BIO_ctrl_pending(wbio);
    out.resize(pending);
    if (pending > 0 && BIO_read(wbio, out.data(), static_cast<int>(pending)) != static_cast<int>(pending))
        throw ProtocolError("TLS: cannot take the encrypted output");
    return out;
}

bool SecureChannel::readRecord() {
    std::uint8_t head[5];
    if (!readRaw(head, sizeof head))
        return false;
    // Record header: content type 20 to 23, major version 3, then a big-endian 2-byte length. For
    // example, 17 03 03 00 20 is application data with a 32-byte body.
    std::size_t length = (std::size_t{head[3]} << 8) | head[4];
    if (head[0] < 20 || head[0] > 23 || head[1] != 3 || length == 0 || length > maxRecordBody)
        throw ProtocolError("TLS: not a TLS record (bytes " + hexByte(head[0]) + " " + hexByte(head[1]) + ")");
    Bytes record(sizeof head + length);
    std::copy(head, head + sizeof head, record.begin());
    if (!readRaw(record.data() + sizeof head, length))
        return false;
    // The lock is taken only after the socket reads, so a writer on another thread is never held
    // up while this thread waits for bytes.
    std::lock_guard lock(tlsMutex_);
    if (!ssl_)
        throw ProtocolError("TLS record after TLS ended");
    BIO_write(SSL_get_rbio(ssl_), record.data(), static_cast<int>(record.size()));
    std::uint8_t plain[16384];
    // Drains all the plaintext the record yields into inbox_. WANT_READ means the input BIO is
    // empty, so the record has been used up.
    while (true) {
        ERR_clear_error();
        int got = SSL_read(ssl_, plain, sizeof plain);
        if (got > 0) {
            inbox_.insert(inbox_.end(), plain, plain + got);
            continue;
        }
        int error = SSL_get_error(ssl_, got);
        if (error == SSL_ERROR_WANT_READ)
            return true;
        if (error == SSL_ERROR_ZERO_RETURN)
            return false; // the client closed TLS
        throw ProtocolError("TLS: " + opensslErrors());
    }
}

// Serves inbox_ first, which holds decrypted bytes or a header that prelogin kept back. After that
// it reads the raw socket unless protection is Full, in which case it decrypts more records.
// inbox_ is reset once it has been consumed, so it does not grow.
bool SecureChannel::read(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        if (inboxRead_ < inbox_.size()) {
            std::size_t take = std::min(n, inbox_.size() - inboxRead_);
            std::copy_n(inbox_.begin() + static_cast<std::ptrdiff_t>(inboxRead_), take, out);
            inboxRead_ += take;
            out += take;
            n -= take;
            if (inboxRead_ == inbox_.size()) {
                inbox_.clear();
                inboxRead_ = 0;
            }
            continue;
        }
        if (protection_ != Protection::Full)
            return readRaw(out, n);
        if (!readRecord())
            return false;
    }
    return true;
}

bool SecureChannel::write(std::span<const std::uint8_t> bytes) {
    Bytes encrypted;
    {
        std::lock_guard lock(tlsMutex_);
        // Without an SSL object, which is the case with no TLS or after a login-only exchange,
        // bytes go out in clear.
        if (!ssl_)
            return writeRaw(bytes);
        ERR_clear_error();
        if (!bytes.empty() && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) <= 0)
            return false;
        // Even for an empty write, anything already pending in the output BIO is sent.
        encrypted = takeOutput();
    }
    // One thread writes: the records leave in the order they were made.
    return writeRaw(encrypted);
}

// The PRELOGIN answer always goes out in clear first. Any handshake follows it, and protection_ is
// set to Clear while the handshake runs so that its packets are not read as records.
Protection SecureChannel::prelogin(std::span<const std::uint8_t> payload, const TlsContext* tls, bool required) {
    Negotiated n = negotiateEncryption(preloginEncryption(payload), tls != nullptr, required);
    Bytes answer;
    appendPackets(answer, preloginReply(static_cast<std::uint8_t>(n.answer)), handshakePacketSize, 0);
    if (!writeRaw(answer))
        throw ProtocolError("the client left during PRELOGIN");
    protection_ = n.protection;
    if (tls && (n.protection == Protection::Full || n.protection == Protection::LoginOnly)) {
        protection_ = Protection::Clear; // the handshake is carried in clear TDS packets
        handshake(*tls, std::nullopt);
        protection_ = n.protection;
    } else if (tls && n.protection == Protection::Refused) {
        // FreeTDS with encryption off says "not supported" and yet starts TLS when the answer
        // is "required": its session is then as encrypted as any. Any other next message
        // is left for the login, which refuses it.
        std::array<std::uint8_t, packetHeaderSize> head{};
        if (!readRaw(head.data(), head.size()))
            return protection_; // the client gave up, as it should
        if (head[0] == static_cast<std::uint8_t>(PacketType::Prelogin)) {
            protection_ = Protection::Clear;
            handshake(*tls, head);
            protection_ = Protection::Full;
        } else {
            // The header is kept in inbox_ so that the next read returns it first, as if it had
            // never been read.
            inbox_.assign(head.begin(), head.end());
            inboxRead_ = 0;
        }
    }
    if (protection_ == Protection::LoginOnly) {
        // Decrypt the first LOGIN7 packet now; everything after it is clear.
        protection_ = Protection::Full;
        std::uint8_t header[packetHeaderSize];
        if (!read(header, sizeof header))
            throw ProtocolError("the client left before its login");
        // The LOGIN7 length is big-endian in header bytes 2 and 3, and it includes the header,
        // which read has already taken out of inbox_.
        std::size_t length = (std::size_t{header[2]} << 8) | header[3];
        while (inbox_.size() - inboxRead_ + sizeof header < length)
            if (!readRecord())
                throw ProtocolError("the client left during its login");
        // Puts the header back in front of the rest so the login reader gets the whole packet.
        // After endTls, read serves inbox_ and then the raw socket.
        inbox_.insert(inbox_.begin() + static_cast<std::ptrdiff_t>(inboxRead_), header, header + sizeof header);
        endTls();
        protection_ = Protection::LoginOnly;
    }
    return protection_;
}

// Runs the server side of the handshake through memory BIOs. Each round reads one client flight,
// passes it to SSL_do_handshake and sends the output back as PRELOGIN packets, until the handshake
// completes. first is a header that prelogin has already read from the socket.
void SecureChannel::handshake(const TlsContext& tls, std::optional<std::array<std::uint8_t, packetHeaderSize>> first) {
    // The lock guards OpenSSL calls only, never a wait on the socket.
    BIO* in = nullptr;
    {
        std::lock_guard lock(tlsMutex_);
        ERR_clear_error();
        ssl_ = SSL_new(tls.native());
        in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        if (!ssl_ || !in || !out) {
            BIO_free(in);
            BIO_free(out);
            throw ProtocolError("TLS: " + opensslErrors());
        }
        BIO_set_mem_eof_return(in, -1); // an empty input means "wait for more", not end of stream
        SSL_set_bio(ssl_, in, out);
        SSL_set_accept_state(ssl_);
    }
    std::size_t received = 0;
    while (true) {
        // One flight of the client: PRELOGIN packets up to the end of the message.
        Bytes flight;
        bool last = false;
        while (!last) {
            std::array<std::uint8_t, packetHeaderSize> head{};
            if (first)
                head = *std::exchange(first, std::nullopt);
            else if (!readRaw(head.data(), head.size()))
                throw ProtocolError("the client left during the TLS handshake");
            auto header = parsePacketHeader(head);
            if (header.type != static_cast<std::uint8_t>(PacketType::Prelogin))
                throw ProtocolError("packet type " + hexByte(header.type) + " during the TLS handshake");
            std::size_t length = header.length - packetHeaderSize;
            received += header.length; // headers count too: empty packets are no way around the limit
            if (received > maxHandshakeBytes)
                throw ProtocolError("TLS handshake longer than " + std::to_string(maxHandshakeBytes) + " bytes");
            std::size_t at = flight.size();
            flight.resize(at + length);
            if (!readRaw(flight.data() + at, length))
                throw ProtocolError("the client left during the TLS handshake");
            // A flight ends with the packet that carries the end-of-message status.
            last = header.status & statusEndOfMessage;
        }
        int rc = 0, error = SSL_ERROR_NONE;
        std::string reason;
        Bytes reply;
        {
            std::lock_guard lock(tlsMutex_);
            BIO_write(in, flight.data(), static_cast<int>(flight.size()));
            ERR_clear_error();
            rc = SSL_do_handshake(ssl_);
            if (rc != 1) {
                error = SSL_get_error(ssl_, rc); // before the queue is read for the reason
                reason = opensslErrors();
            }
            reply = takeOutput(); // the next flight, or the alert that explains a failure
        }
        if (!reply.empty() && !writeRaw(preloginPackets(reply)))
            throw ProtocolError("the client left during the TLS handshake");
        // On success, the last server flight has already been sent above, so the loop can stop.
        if (rc == 1)
            break;
        if (error != SSL_ERROR_WANT_READ)
            throw ProtocolError("TLS handshake failed: " + reason);
    }
    std::lock_guard lock(tlsMutex_);
    // For example "TLSv1.2" followed by the cipher's name.
    description_ = std::string(SSL_get_version(ssl_)) + " " + SSL_get_cipher_name(ssl_);
}

// Freeing the SSL object also frees both BIOs, since SSL_set_bio gave it ownership of them. From
// then on write sends in clear and readRecord throws.
void SecureChannel::endTls() {
    std::lock_guard lock(tlsMutex_);
    SSL_free(ssl_);
    ssl_ = nullptr;
}

} // namespace banca::tds
