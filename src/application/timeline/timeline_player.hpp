#pragma once

#include <memory>

#include "domain/timeline/timeline_engine.hpp"

namespace zorvik {

// The playback cursor over one built timeline. It keeps no time itself: its owner moves it once per
// display frame with advance() or seek().
class TimelinePlayer {
  public:
    explicit TimelinePlayer(std::shared_ptr<const TimelineEngine> engine);
    // Plays its own copy of the engine.
    explicit TimelinePlayer(const TimelineEngine& engine);

    const TimelineEngine& engine() const { return *_engine; }
    const std::shared_ptr<const TimelineEngine>& shared_engine() const { return _engine; }
    double elapsed() const { return _elapsed; }
    bool playing() const { return _playing; }

    // A finished playback starts again from the beginning.
    void play();
    void pause();
    // Clamps to [0, total_seconds]; reaching the end stops playback.
    void seek(double seconds);
    // Moves forward only while playing; a negative delta counts as 0.
    void advance(double delta);
    TimelineFrame frame() const;

  private:
    std::shared_ptr<const TimelineEngine> _engine;
    double _elapsed = 0.0;
    bool _playing = false;
};

}  // namespace zorvik
