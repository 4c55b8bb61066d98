#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::crypto {

// Lowercase hex SHA-256 of the bytes of `text`.
std::string sha256_hex(std::string_view text);

// Raw 32-byte SHA-256 digest.
std::vector<std::uint8_t> sha256(std::string_view text);

// Bytes from the platform's cryptographically secure source.
std::vector<std::uint8_t> secure_random_bytes(std::size_t count);

}  // namespace zorvik::crypto
