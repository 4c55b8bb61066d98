#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "application/audio/soundtrack_mixer.hpp"
#include "application/audio/story_soundtrack.hpp"
#include "application/ports/audio_output_port.hpp"

namespace zorvik {

class TimelineEngine;

// Plays a story's soundtrack live beside the picture: keeps an output run going from the
// picture's playback second, tops it up once per display frame and restarts it on a drift.
class StoryAudioPlayer {
  public:
    static constexpr double MAX_DRIFT = 0.2;

    StoryAudioPlayer(std::shared_ptr<AudioOutputPort> output, SoundAssets assets);
    ~StoryAudioPlayer();

    // Builds the plan with the stored levels; on failure takes over its error and stays silent.
    void setup(const StoryProject& project, const TimelineEngine& timeline);
    // As setup, with a plan built elsewhere.
    void setup_with_plan(std::shared_ptr<StorySoundtrack> soundtrack);
    // Brings the output in step with the picture at `seconds`.
    void sync(double seconds, bool playing, bool seek = false);
    void stop();
    // False when there is no device to play on (or it refused): the story then plays silently.
    bool has_output() const { return _has_output; }

    std::shared_ptr<StorySoundtrack> plan;
    std::unique_ptr<SoundtrackMixer> mixer;
    std::int64_t cursor = 0;
    double origin = 0.0;
    bool active = false;
    std::string error;

  private:
    std::shared_ptr<AudioOutputPort> _output;
    SoundAssets _assets;
    bool _has_output = false;
    std::vector<AudioFrame> _block;
};

}  // namespace zorvik
