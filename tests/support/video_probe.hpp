#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "domain/support/json.hpp"

namespace zorvik::test {

// Looks into an MP4 the way a player would, through the ffprobe and ffmpeg commands.
struct VideoProbe {
    // ffprobe's streams and format with counted frames; null when the file is unreadable.
    static Json probe(const std::filesystem::path& file);
    // The stream of the given codec_type ("video", "audio") of a probe, or null.
    static Json stream(const Json& probe, const std::string& type);
    // The four-letter names of the file's top-level boxes, in file order.
    static std::vector<std::string> top_level_boxes(const std::filesystem::path& file);
    // Frame `index` decoded as RGBA (width * height * 4 bytes); empty when it cannot be decoded.
    static std::vector<std::uint8_t> frame_rgba(const std::filesystem::path& file, int index);
    // The number of stereo sample frames the audio decodes to.
    static std::int64_t audio_frames(const std::filesystem::path& file);
    // What a full decode reports as errors ("" when clean).
    static std::string decode_errors(const std::filesystem::path& file);
    // Mean absolute difference per channel value of two RGBA pictures of equal size (alpha ignored).
    static double mean_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
};

}  // namespace zorvik::test
