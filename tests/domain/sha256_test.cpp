#include <gtest/gtest.h>

#include <string>

#include "domain/support/crypto.hpp"
#include "domain/support/sha256.hpp"

namespace zorvik {
namespace {

// The plain C++ digest (used where the crypto library is not linked) matches the library on every
// length around the block and padding boundaries, and on a long text.
TEST(Sha256, OwnDigestMatchesTheLibrary) {
    std::string text;
    std::uint32_t state = 12345;
    for (int length = 0; length <= 300; ++length) {
        const auto own = crypto::sha256_own(text);
        EXPECT_EQ(std::vector<std::uint8_t>(own.begin(), own.end()), crypto::sha256(text)) << length;
        state = state * 1664525u + 1013904223u;
        text.push_back(static_cast<char>(state >> 24));
    }
    const std::string long_text(1 << 20, 'z');
    const auto own = crypto::sha256_own(long_text);
    EXPECT_EQ(std::vector<std::uint8_t>(own.begin(), own.end()), crypto::sha256(long_text));
    const auto empty = crypto::sha256_own("");
    EXPECT_EQ(empty[0], 0xe3);
    EXPECT_EQ(empty[31], 0x55);
}

}  // namespace
}  // namespace zorvik
