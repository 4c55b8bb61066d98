#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/audio/pcm_sound.hpp"
#include "application/ports/audio_decoder_port.hpp"
#include "domain/models/story_project.hpp"

namespace zorvik {

class TimelineEngine;

// The listener's volume levels, each 0..1.
struct AudioLevels {
    double music = 1.0;
    double events = 1.0;
    double ticks = 0.35;
};

// One sound of the soundtrack: an event sound ("birth", "death", "marriage") or a clock "tick".
// Times in 48 kHz frames.
struct SoundCue {
    std::string id;
    std::string kind;
    double seconds = 0.0;
    std::int64_t start = 0;
    std::int64_t samples = 0;
    double duration = 0.0;
    double gain = 1.0;
};

// A loaded sound asset. Plain PCM is held in memory; anything else is decoded from `file`.
struct SoundStream {
    std::string kind;
    std::string path;  // as listed in PATHS, for messages
    std::string file;  // where it was read from
    double length_seconds = 0.0;
    std::optional<PcmSound> pcm;
};

// Where the sound assets are and how to decode the ones that are not plain PCM.
struct SoundAssets {
    std::filesystem::path root;  // the folder that holds "assets/"
    std::shared_ptr<AudioDecoderPort> decoders;
};

// The plan of a story's soundtrack: event and tick cues and the gain envelopes. Mixes nothing itself.
class StorySoundtrack {
  public:
    static constexpr int RATE = 48000;
    static constexpr double TICK_INTERVAL = 1.25;
    static constexpr double MUSIC_DB = -12.0;
    static constexpr double EVENT_DB = -3.0;
    static constexpr double TICK_DUCK_DB = -6.0;
    static constexpr double DUCK_DB = -4.0;
    static constexpr double DUCK_ATTACK = 0.1;
    static constexpr double DUCK_RELEASE = 0.8;
    static constexpr double FADE_IN = 1.5;
    static constexpr double FADE_OUT = 3.0;
    static constexpr double LOOP_CROSSFADE = 0.12;
    static constexpr double CEILING_DB = -2.0;
    static constexpr std::int64_t LOOP_CROSSFADE_SAMPLES = 5760;
    static constexpr std::int64_t TICK_SAMPLES = 60000;

    struct Asset {
        const char* kind;
        const char* path;
        double source_trim_db;
    };
    static constexpr std::array<Asset, 5> PATHS = {{
        {"music", "assets/Music/background_music.mp3", 14.4},
        {"birth", "assets/Sounds/sound_birth.wav", 6.3},
        {"death", "assets/Sounds/sound_death.wav", 15.4},
        {"marriage", "assets/Sounds/sound_married.wav", 8.3},
        {"tick", "assets/Sounds/sound_tick.wav", 12.0},
    }};
    static double source_trim_db(const std::string& kind);

    // Always a plan; a failed one has a non-empty `error` and must not be mixed. Without `volumes`
    // the levels are the stored preferences.
    static StorySoundtrack build(const StoryProject& project, const TimelineEngine& timeline,
                                 const SoundAssets& assets,
                                 std::optional<AudioLevels> volumes = std::nullopt);

    // Smoothstep of the value clamped to [0, 1].
    static double smooth(double value);
    // Gain envelopes at a frame, given the event cues near the rendered block.
    double music_gain(std::int64_t sample, const std::vector<SoundCue>& nearby) const;
    double tick_gain(std::int64_t sample, const std::vector<SoundCue>& nearby) const;

    std::map<std::string, SoundStream> streams;
    std::vector<SoundCue> events;
    std::vector<SoundCue> ticks;
    AudioLevels levels;
    std::int64_t main_samples = 0;
    std::int64_t total_samples = 0;
    std::int64_t music_samples = 0;
    std::int64_t loop_samples = 0;
    std::string error;
    // Decodes the streams that are not plain PCM.
    std::shared_ptr<AudioDecoderPort> decoders;

    // Steps of build(), usable on their own.
    // Loads every asset in PATHS order; false (with `error`) at the first failure.
    bool _load_streams(const SoundAssets& assets);
    // Keeps a cue only when it starts at or after the end of the last kept one.
    static std::vector<SoundCue> _filter_event_overlaps(std::vector<SoundCue> cues);
    void _build_ticks();

  private:
    double _duck(double t, const std::vector<SoundCue>& nearby) const;
};

}  // namespace zorvik
