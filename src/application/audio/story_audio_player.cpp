/*
 * Keeps an output device supplied with mixed sound that follows the picture's clock. Setup
 * replaces the plan and mixer; after that each sync compares the second being heard with the
 * picture's, restarts the output if they have parted, and renders as many frames as the device can
 * take. An error or a missing device silences sync until the next setup.
 */
#include "application/audio/story_audio_player.hpp"

#include <cmath>

#include "application/audio/audio_preferences.hpp"

namespace zorvik {

StoryAudioPlayer::StoryAudioPlayer(std::shared_ptr<AudioOutputPort> output, SoundAssets assets)
    : _output(std::move(output)), _assets(std::move(assets)) {}

StoryAudioPlayer::~StoryAudioPlayer() {
    stop();
}

void StoryAudioPlayer::setup(const StoryProject& project, const TimelineEngine& timeline) {
    setup_with_plan(std::make_shared<StorySoundtrack>(StorySoundtrack::build(project, timeline, _assets)));
}

void StoryAudioPlayer::setup_with_plan(std::shared_ptr<StorySoundtrack> soundtrack) {
    stop();
    plan = std::move(soundtrack);
    mixer.reset();
    _has_output = false;
    error = plan ? plan->error : std::string("Не удалось подготовить звук.");
    if (!error.empty()) return;
    mixer = std::make_unique<SoundtrackMixer>(plan);
    // No output device: the story plays without sound, which is not an error.
    _has_output = _output && _output->available();
}

void StoryAudioPlayer::sync(double seconds, bool playing, bool seek) {
    if (!_has_output || !mixer || !error.empty()) return;
    // The mixer shares this plan, so a changed volume is heard from the next rendered block
    // without a restart.
    plan->levels = AudioPreferences::values();
    if (!playing) {
        if (active) _output->stop();
        active = false;
        return;
    }
    double drift = 0.0;
    // Estimates the second now audible. With origin 10, 2.0 s played, 0.02 s since the last mix
    // and 0.05 s latency it is 11.97; a picture at 12.25 is 0.28 away and forces a restart.
    if (active) {
        drift = std::fabs(origin + _output->played_seconds() + _output->since_last_mix_seconds() -
                          _output->latency_seconds() - seconds);
    }
    if (!active || seek || drift > MAX_DRIFT) {
        _output->stop();
        origin = seconds;
        cursor = std::llround(seconds * StorySoundtrack::RATE);
        active = _output->start();
        if (!active) {
            _has_output = false;  // the device refused: stay silent rather than retry every frame
            return;
        }
    }
    // At the story's end this is zero or less, and returning without a stop lets the pushed frames
    // play out.
    const std::int64_t count =
        std::min(static_cast<std::int64_t>(_output->frames_free()), plan->total_samples - cursor);
    if (count <= 0) return;
    mixer->render_into(cursor, count, _block);
    if (!mixer->error.empty()) {
        error = mixer->error;
        stop();
        return;
    }
    _output->push(_block);
    cursor += count;
}

void StoryAudioPlayer::stop() {
    if (active && _output) _output->stop();
    active = false;
}

}  // namespace zorvik
