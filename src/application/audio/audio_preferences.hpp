#pragma once

#include <array>
#include <memory>
#include <string>

#include "application/audio/story_soundtrack.hpp"
#include "application/ports/audio_settings_port.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// The listener's three volume levels, kept in the settings file "audio.cfg" and cached for the
// life of the process. Used from the user-interface thread only.
class AudioPreferences {
  public:
    static constexpr AudioLevels DEFAULTS{1.0, 1.0, 0.35};
    static constexpr std::array<const char*, 3> KEYS = {"music", "events", "ticks"};
    static constexpr const char* SECTION = "volume";

    // Where the levels are stored; also forgets the cached levels. Without a store the levels are the
    // defaults and set_level fails with "storage_error".
    static void use_store(std::shared_ptr<AudioSettingsPort> store);

    // A copy of the levels, read from the file at first use.
    static AudioLevels values();
    // Stores one level, clamped to [0, 1]. Codes: "invalid_parameter" (unknown key, value not
    // finite), or the code of the failed write; the cache changes only when the write succeeds.
    static Status set_level(const std::string& key, double value);
};

}  // namespace zorvik
