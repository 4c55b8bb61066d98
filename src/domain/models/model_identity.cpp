/*
 * Makes and checks identifiers, formats the current time and derives sky seeds; the functions
 * share no state, and both seed functions keep to the same range.
 */
#include "domain/models/model_identity.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "domain/support/crypto.hpp"

namespace zorvik {

std::string ModelIdentity::uuid() {
    auto bytes = crypto::secure_random_bytes(16);
    // The high four bits of byte 6 hold the version and the top two bits of byte 8 the variant:
    // 0xAB becomes 0x4B, and 0xFF becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static const char* HEX = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes land at text positions 8, 13, 18 and 23, where is_uuid
        // expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(HEX[bytes[i] >> 4]);
        out.push_back(HEX[bytes[i] & 0x0F]);
    }
    return out;
}

// Uppercase hex digits are refused.
bool ModelIdentity::is_uuid(const std::string& value) {
    if (value.size() != 36) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool ModelIdentity::is_uuid(const Json& value) {
    return value.is_string() && is_uuid(value.get_ref<const std::string&>());
}

std::string ModelIdentity::utc_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

std::int64_t ModelIdentity::random_sky_seed() {
    const auto bytes = crypto::secure_random_bytes(4);
    std::uint32_t value = 0;
    // Byte 3 ends up as the highest, whatever the byte order of the machine.
    for (int i = 3; i >= 0; --i) value = (value << 8U) | bytes[static_cast<std::size_t>(i)];
    const std::int64_t seed = static_cast<std::int64_t>(value & 2147483647U);
    // Dropping the top bit can leave zero, as with 0x80000000, and zero lies outside the seed
    // range.
    return seed == 0 ? 1 : seed;
}

std::int64_t ModelIdentity::sky_seed_from_id(const std::string& project_id) {
    const std::string digest = crypto::sha256_hex(project_id);
    // Eight hex digits fill exactly 32 bits. Taking other digits would change the seed derived
    // from an existing identifier.
    const std::uint32_t head = static_cast<std::uint32_t>(std::stoul(digest.substr(0, 8), nullptr, 16));
    const std::int64_t seed = static_cast<std::int64_t>(head & 2147483647U);
    return seed == 0 ? 1 : seed;
}

}  // namespace zorvik
