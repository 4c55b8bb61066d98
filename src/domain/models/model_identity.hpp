#pragma once

#include <cstdint>
#include <string>

#include "domain/support/json.hpp"

namespace zorvik {

// Identifiers (lowercase version-4 UUIDs), UTC timestamps and sky seeds.
struct ModelIdentity {
    static std::string uuid();
    static bool is_uuid(const std::string& value);
    static bool is_uuid(const Json& value);
    // Current UTC time as YYYY-MM-DDTHH:MM:SSZ.
    static std::string utc_now();

    static constexpr std::int64_t MAX_SKY_SEED = 2147483647;
    // A fresh random seed in 1..2147483647.
    static std::int64_t random_sky_seed();
    // The stable seed of a stored story that has none: from SHA-256 of its identifier.
    static std::int64_t sky_seed_from_id(const std::string& project_id);
};

}  // namespace zorvik
