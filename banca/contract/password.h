#pragma once
// Password hashes of the desk users: PBKDF2-HMAC-SHA256 with a random salt, stored as
//   pbkdf2-sha256$<iterations>$<salt, hex>$<key, hex>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace banca::contract {

std::vector<std::uint8_t> sha256(std::string_view data);
std::vector<std::uint8_t> pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                                       std::size_t length);

std::string hashPassword(std::string_view password, std::uint32_t iterations = 100000);
bool verifyPassword(std::string_view password, std::string_view stored);

} // namespace banca::contract
