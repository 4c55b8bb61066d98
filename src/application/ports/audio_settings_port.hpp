#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "domain/support/result.hpp"

namespace zorvik {

// A typed value of a settings file line: a whole number, a real or any other text.
using SettingsValue = std::variant<std::int64_t, double, std::string>;

struct SettingsSection {
    std::string name;
    std::vector<std::pair<std::string, SettingsValue>> values;
};

using SettingsDocument = std::vector<SettingsSection>;

// The settings file that holds the listener's volume levels.
class AudioSettingsPort {
  public:
    virtual ~AudioSettingsPort() = default;

    // Nothing when the file is missing or unreadable.
    virtual std::optional<SettingsDocument> load() = 0;
    // Replaces the file; failure code "storage_error".
    virtual Status save(const SettingsDocument& document) = 0;
};

}  // namespace zorvik
