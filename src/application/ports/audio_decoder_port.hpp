#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "application/ports/audio_frame.hpp"

namespace zorvik {

// One open decoder of a sound file, producing 48 kHz stereo frames in order.
class AudioDecoder {
  public:
    virtual ~AudioDecoder() = default;

    // Continues from `seconds` of the sound (0 is its first sample).
    virtual bool restart(double seconds) = 0;
    // Writes up to `count` frames to `out` and returns how many came; fewer only at the end.
    virtual std::size_t read(AudioFrame* out, std::size_t count) = 0;
};

// Decoding of sound files that are not plain PCM (compressed music, other encodings).
class AudioDecoderPort {
  public:
    virtual ~AudioDecoderPort() = default;

    // Exact length of the decoded sound in seconds, or nothing when the file is not a readable sound.
    virtual std::optional<double> length_seconds(const std::string& path) = 0;
    // A decoder positioned at the start, or null when the file cannot be opened as a sound.
    virtual std::unique_ptr<AudioDecoder> open(const std::string& path) = 0;
};

// The decoder of this process, installed at start-up and looked up by the live playback and the
// export; none means only plain PCM sounds are read.
class AudioDecoderModule {
  public:
    static std::shared_ptr<AudioDecoderPort> find();
    static void install(std::shared_ptr<AudioDecoderPort> module);
};

}  // namespace zorvik
