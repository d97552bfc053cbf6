/*
 * Wraps libcrypto's SHA-256, HMAC-SHA256, PBKDF2 and random bytes, throwing when a call fails or a
 * length does not fit OpenSSL's int. hashPassword draws a 16-byte salt, derives a 32-byte key and
 * joins the scheme, iteration count, salt hex and key hex with '$'. verifyPassword parses that
 * text back, derives a key of the stored key's length from the stored salt and count, and compares
 * the two in constant time. Malformed stored text gives false rather than an exception.
 */
#include "banca/contract/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <charconv>
#include <limits>
#include <stdexcept>

namespace banca::contract {
namespace {

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// OpenSSL takes int lengths, so a size above INT_MAX throws, naming `what`, instead of wrapping in
// the cast.
int length(std::string_view s, const char* what) {
    if (s.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::invalid_argument(std::string(what) + " too long");
    return static_cast<int>(s.size());
}

std::string toHex(const std::vector<std::uint8_t>& data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(data.size() * 2);
    for (auto b : data) {
        // High nibble first, lower case: byte 0xA7 gives "a7".
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The bytes a hex text stands for; false when it is not hex.
bool fromHex(std::string_view hex, std::string& out) {
    // Odd-length text cannot be byte pairs; empty text gives an empty result and true.
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned v = 0;
        const auto r = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
        // The end-pointer check refuses a pair that parses only its first character, such as "ag".
        if (r.ec != std::errc{} || r.ptr != hex.data() + i + 2) return false;
        out += static_cast<char>(v);
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> sha256(std::string_view data) {
    std::vector<std::uint8_t> out(32);
    unsigned int size = 0;
    // Also checks that the digest wrote exactly the 32 bytes reserved.
    if (EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr) != 1 || size != out.size())
        throw std::runtime_error("SHA-256 failed");
    return out;
}

std::vector<std::uint8_t> pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                                       std::size_t length_) {
    // The count must fit the int OpenSSL takes; the 1024-byte cap matches the one verifyPassword
    // applies to stored keys.
    if (iterations == 0 || iterations > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        length_ > 1024)
        throw std::invalid_argument("PBKDF2: bad iteration count or key length");
    std::vector<std::uint8_t> out(length_);
    if (PKCS5_PBKDF2_HMAC(password.data(), length(password, "password"), bytes(salt), length(salt, "salt"),
                          static_cast<int>(iterations), EVP_sha256(), static_cast<int>(length_), out.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

std::vector<std::uint8_t> hmacSha256(std::string_view key, std::string_view data) {
    std::vector<std::uint8_t> out(32);
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), length(key, "key"), bytes(data), data.size(), out.data(), &size) ||
        size != out.size())
        throw std::runtime_error("HMAC-SHA256 failed");
    return out;
}

std::vector<std::uint8_t> secureRandomBytes(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        RAND_bytes(out.data(), static_cast<int>(n)) != 1)
        throw std::runtime_error("no secure random source available");
    return out;
}

std::string hashPassword(std::string_view password, std::uint32_t iterations) {
    // 16 salt bytes become 32 hex characters; with the default count the result reads
    // pbkdf2-sha256$100000$ followed by 32 hex, '$' and 64 hex.
    const std::vector<std::uint8_t> salt = secureRandomBytes(16);
    const std::string saltBytes(salt.begin(), salt.end());
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + toHex(salt) + "$" +
           toHex(pbkdf2Sha256(password, saltBytes, iterations, 32));
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    constexpr std::string_view prefix = "pbkdf2-sha256$";
    if (!stored.starts_with(prefix)) return false;
    stored.remove_prefix(prefix.size());
    const auto a = stored.find('$');
    // a and b are the first two '$' after the prefix; when a is npos the second search starts at
    // npos and also finds nothing.
    const auto b = stored.find('$', a == std::string_view::npos ? a : a + 1);
    if (a == std::string_view::npos || b == std::string_view::npos) return false;
    std::uint32_t iterations = 0;
    // An empty count field, trailing text, zero or a count beyond int fails here.
    const auto parsed = std::from_chars(stored.data(), stored.data() + a, iterations);
    if (parsed.ec != std::errc{} || parsed.ptr != stored.data() + a || iterations == 0 ||
        iterations > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return false;
    std::string salt, expected;
    // The key must be 1 to 1024 bytes so that pbkdf2Sha256 below accepts its length.
    if (!fromHex(stored.substr(a + 1, b - a - 1), salt) || !fromHex(stored.substr(b + 1), expected) ||
        expected.empty() || expected.size() > 1024)
        return false;
    // Deriving exactly the stored length makes the comparison cover both keys completely.
    const std::vector<std::uint8_t> actual = pbkdf2Sha256(password, salt, iterations, expected.size());
    // The time taken does not depend on where the keys differ.
    return CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

} // namespace banca::contract
