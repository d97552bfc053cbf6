#pragma once
// Password hashes of the desk users: PBKDF2-HMAC-SHA256 with a random salt, stored as
//   pbkdf2-sha256$<iterations>$<salt, hex>$<key, hex>
// The hashing and the random bytes come from OpenSSL's libcrypto.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace banca::contract {

std::vector<std::uint8_t> sha256(std::string_view data);
std::vector<std::uint8_t> pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                                       std::size_t length);
// HMAC-SHA256 of data under key.
std::vector<std::uint8_t> hmacSha256(std::string_view key, std::string_view data);

// n bytes from the operating system's secure random source (through libcrypto). Throws
// std::runtime_error when none is available.
std::vector<std::uint8_t> secureRandomBytes(std::size_t n);

std::string hashPassword(std::string_view password, std::uint32_t iterations = 100000);
bool verifyPassword(std::string_view password, std::string_view stored);

} // namespace banca::contract
