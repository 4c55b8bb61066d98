/*
 * Provides SHA-256 digests and random bytes through one of two builds: OpenSSL, or the project's
 * own hash with std::random_device when ZORVIK_WITHOUT_OPENSSL is defined. Both define the same
 * two functions, so callers and sha256_hex at the end do not depend on the choice.
 */
#include "domain/support/crypto.hpp"

#ifndef ZORVIK_WITHOUT_OPENSSL
#include <openssl/evp.h>
#include <openssl/rand.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <random>

#include "domain/support/sha256.hpp"

namespace zorvik::crypto {

#ifdef ZORVIK_WITHOUT_OPENSSL

std::vector<std::uint8_t> sha256(std::string_view text) {
    const auto digest = sha256_own(text);
    return {digest.begin(), digest.end()};
}

std::vector<std::uint8_t> secure_random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device() & 0xFF);
    return bytes;
}

#else

std::vector<std::uint8_t> sha256(std::string_view text) {
    // The buffer has room for the largest digest OpenSSL supports; the resize below trims it to
    // the 32 bytes actually written.
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        // Digest failure means a broken crypto library; nothing sensible can continue.
        std::fputs("SHA-256 unavailable\n", stderr);
        std::abort();
    }
    digest.resize(length);
    return digest;
}

std::vector<std::uint8_t> secure_random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // RAND_bytes reports success as 1. A count of zero skips the call and returns an empty vector.
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        // OpenSSL refused (no entropy source): fall back to the OS device through random_device.
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device() & 0xFF);
    }
    return bytes;
}

#endif

std::string sha256_hex(std::string_view text) {
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : sha256(text)) {
        // High half first, so byte 0xA5 becomes "a5" and each byte gives two characters, 64 in
        // all.
        out.push_back(HEX[byte >> 4]);
        out.push_back(HEX[byte & 0x0F]);
    }
    return out;
}

}  // namespace zorvik::crypto
