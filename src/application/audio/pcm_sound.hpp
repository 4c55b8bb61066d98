#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "application/ports/audio_frame.hpp"

namespace zorvik {

// Plain PCM sound data: interleaved signed 16-bit little-endian or 8-bit (offset by 128) samples.
struct PcmSound {
    int channels = 0;
    int bits = 0;
    int rate = 0;
    std::vector<std::uint8_t> data;

    // Whole frames held by `data`.
    std::size_t frames() const;
    // Length in seconds; 0 when the data or the format is unusable.
    double length_seconds() const;
};

// A RIFF WAVE file holding plain 8- or 16-bit PCM in one or two channels; anything else (other
// encodings, other sample sizes, not a WAVE file at all) gives nothing and is left to a decoder.
std::optional<PcmSound> parse_pcm_wave(const std::vector<std::uint8_t>& bytes);

// Writes `count` frames at 48 kHz starting at output frame `offset`, linearly interpolated from the
// sound's own rate; past the end the frames are silent. False (and silence) for malformed data.
bool read_pcm(const PcmSound& sound, std::int64_t offset, std::int64_t count, AudioFrame* out);

}  // namespace zorvik
