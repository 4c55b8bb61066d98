/*
 * Keeps a playback position within a shared, read-only timeline and asks the engine for the frame
 * at that position.
 */
#include "application/timeline/timeline_player.hpp"

#include <algorithm>
#include <cmath>

namespace zorvik {

TimelinePlayer::TimelinePlayer(std::shared_ptr<const TimelineEngine> engine) : _engine(std::move(engine)) {}

TimelinePlayer::TimelinePlayer(const TimelineEngine& engine)
    : _engine(std::make_shared<const TimelineEngine>(engine)) {}

void TimelinePlayer::play() {
    if (_elapsed >= _engine->total_seconds) _elapsed = 0.0;
    _playing = true;
}

void TimelinePlayer::pause() {
    _playing = false;
}

void TimelinePlayer::seek(double seconds) {
    if (std::isnan(seconds)) return;  // a broken clock reading must not lose the position
    // With a total of 10 seconds and 9.8 elapsed, an advance of 0.5 is cut to 10 and ends
    // playback. Seeking back afterwards does not resume it; that takes play().
    _elapsed = std::clamp(seconds, 0.0, _engine->total_seconds);
    if (_elapsed >= _engine->total_seconds) _playing = false;
}

void TimelinePlayer::advance(double delta) {
    if (!_playing || std::isnan(delta)) return;
    seek(_elapsed + std::max(0.0, delta));
}

TimelineFrame TimelinePlayer::frame() const {
    return _engine->frame_at(_elapsed);
}

}  // namespace zorvik
