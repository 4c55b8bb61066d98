#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "application/audio/story_soundtrack.hpp"
#include "application/ports/audio_decoder_port.hpp"
#include "application/ports/audio_frame.hpp"

namespace zorvik {

// Renders blocks of a soundtrack plan as 48 kHz stereo frames. Decoders stay open between blocks
// that use them, so rendering blocks in order decodes every asset once, front to back.
class SoundtrackMixer {
  public:
    // Never with a failed plan. The plan is shared: the live player refreshes its levels.
    explicit SoundtrackMixer(std::shared_ptr<StorySoundtrack> plan);

    // `count` frames of the soundtrack from frame `first`; afterwards `error` tells whether an asset
    // failed to decode.
    std::vector<AudioFrame> render(std::int64_t first, std::int64_t count);
    void render_into(std::int64_t first, std::int64_t count, std::vector<AudioFrame>& out);

    std::shared_ptr<StorySoundtrack> plan;
    std::string error;

    static constexpr int EDGE_FRAMES = 120;
    static constexpr int TICK_TAIL_FRAMES = 480;
    static constexpr int END_FADE_FRAMES = 480;
    static constexpr int WARMUP_FRAMES = 128;
    static constexpr double KNEE = 0.65;

  private:
    struct Voice {
        std::unique_ptr<AudioDecoder> decoder;
        std::int64_t cursor = -1;
    };

    // `count` frames of the asset of `kind` from its 48 kHz frame `offset`, into `out`.
    void _read(const std::string& key, const std::string& kind, std::int64_t offset, std::int64_t count,
               std::vector<AudioFrame>& out);
    void _fail(const std::string& message);

    std::map<std::string, Voice> _voices;
    std::set<std::string> _used;
    std::vector<AudioFrame> _fresh;
    std::vector<AudioFrame> _tail;
    std::vector<AudioFrame> _cue;
};

}  // namespace zorvik
