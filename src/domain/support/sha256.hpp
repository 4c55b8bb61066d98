#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zorvik::crypto {

// SHA-256 in plain C++, for builds without the crypto library (the cross-device digest tool); the app
// itself uses the library through crypto.hpp, and a test keeps the two equal.
std::array<std::uint8_t, 32> sha256_own(std::string_view text);

}  // namespace zorvik::crypto
