/*
 * Examines video files from two sides: shell commands whose standard output is captured through a
 * pipe, and a direct walk over the file's box headers. The decoding methods quote the path, run a
 * command and turn its bytes into JSON, pixels, a frame count or error text. A command that fails
 * to start yields empty output.
 */
#include "support/video_probe.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace zorvik::test {

namespace {

std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    // Closes the quotes, adds an escaped quote and opens them again: it's.mp4 becomes
    // 'it'\''s.mp4'.
    for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 65536> buffer;
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

}  // namespace

Json VideoProbe::probe(const std::filesystem::path& file) {
    const auto text =
        output_of("ffprobe -v error -count_frames -show_streams -show_format -of json " + quoted(file));
    // The false turns parse exceptions off, so empty or broken output comes back as a discarded
    // value.
    Json parsed = Json::parse(text, nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

Json VideoProbe::stream(const Json& probe, const std::string& type) {
    if (!probe.is_object() || !probe.contains("streams")) return Json();
    for (const auto& s : probe["streams"])
        if (s.value("codec_type", "") == type) return s;
    return Json();
}

std::vector<std::string> VideoProbe::top_level_boxes(const std::filesystem::path& file) {
    std::vector<std::string> names;
    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    std::uint64_t at = 0;
    while (at + 8 <= size) {
        in.seekg(static_cast<std::streamoff>(at));
        unsigned char head[16] = {};
        in.read(reinterpret_cast<char*>(head), 16);
        // The big-endian length covers the header too, so a box of length 32 at offset 0 puts the
        // next at 32. A length of 1 means that the real one follows in 64 bits; 0 means that the
        // box runs to the end of the file.
        std::uint64_t length = (std::uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        if (length == 1) {
            length = 0;
            for (int i = 8; i < 16; ++i) length = (length << 8) | head[i];
        } else if (length == 0) {
            length = size - at;
        }
        names.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        // A length below 8 cannot cover its own header, and 0 would keep the loop in place
        // forever.
        if (length < 8) break;
        at += length;
    }
    return names;
}

std::vector<std::uint8_t> VideoProbe::frame_rgba(const std::filesystem::path& file, int index) {
    // The backslash keeps the comma from ending the filter; frames count from 0.
    const auto text = output_of("ffmpeg -nostdin -v error -i " + quoted(file) + " -vf 'select=eq(n\\," +
                                std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt rgba -");
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::int64_t VideoProbe::audio_frames(const std::filesystem::path& file) {
    const auto text =
        output_of("ffmpeg -nostdin -v error -i " + quoted(file) + " -map 0:a -f f32le -ac 2 -ar 48000 -");
    // Two channels of 4-byte floats make 8 bytes a frame. Audio is resampled to 48000 Hz, so one
    // second gives 384000 bytes and 48000 frames.
    return static_cast<std::int64_t>(text.size() / 8);
}

std::string VideoProbe::decode_errors(const std::filesystem::path& file) {
    // The pipe carries only standard output, so the messages on standard error are redirected into
    // it.
    return output_of("ffmpeg -nostdin -v error -i " + quoted(file) + " -f null - 2>&1");
}

double VideoProbe::mean_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Pictures that cannot be compared score the largest possible difference, which also keeps
    // count above zero below.
    if (a.size() != b.size() || a.empty()) return 255.0;
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        sum += std::abs(int(a[i]) - int(b[i]));
        ++count;
    }
    return sum / double(count);
}

}  // namespace zorvik::test
