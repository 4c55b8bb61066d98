/*
 * Synthesises a tone of known pitch, length and level, stores it as WAV and MP3 in a temporary
 * folder, and checks what the decoder port makes of both. The output is judged by measured
 * frequency, peak and frame count at 48 kHz, not by stored reference samples. Seeking is compared
 * with a sequential decode of the same file, and input that is not a sound has to be refused.
 * Setup encodes the MP3 with the ffmpeg command, so that command must be on the path.
 */
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "application/audio/pcm_sound.hpp"
#include "application/audio_test_support.hpp"

namespace zorvik {
namespace {

using testing::TempFolder;
using testing::wave_bytes;
using testing::write_bytes;

constexpr double PI = 3.14159265358979323846;

// Averages the frequency over the whole span between the first and last upward zero crossing.
// Frames are taken to be at 48 kHz; fewer than two crossings, as in silence, give 0.
double measured_hz(const std::vector<AudioFrame>& frames, bool right = false) {
    std::vector<double> crossings;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const double a = right ? frames[i - 1].right : frames[i - 1].left;
        const double b = right ? frames[i].right : frames[i].left;
        // Interpolates the crossing between two frames: a = -1 and b = 3 give -1 / -4 = 0.25 of a
        // frame after i - 1. Whole-frame positions would be too coarse for the 0.05 Hz tolerance
        // on short spans.
        if (a < 0.0 && b >= 0.0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    if (crossings.size() < 2) return 0.0;
    return (crossings.size() - 1) / ((crossings.back() - crossings.front()) / 48000.0);
}

double peak(const std::vector<AudioFrame>& frames) {
    double highest = 0.0;
    for (const AudioFrame& frame : frames)
        highest = std::max({highest, std::fabs(frame.left), std::fabs(frame.right)});
    return highest;
}

// A 2-second 440 Hz tone at 44.1 kHz, mono 16-bit WAV, and the same as stereo MP3 made with ffmpeg.
struct Tones : ::testing::Test {
    // Declared before the two paths because their initialisers read folder.path.
    TempFolder folder{"zorvik_decoder_tones"};
    std::string wav = (folder.path / "tone.wav").string();
    std::string mp3 = (folder.path / "tone.mp3").string();
    FfmpegAudioDecoderPort port;

    void SetUp() override {
        std::vector<int> samples;
        // 88200 samples at 44100 Hz are exactly 2 seconds, and 16384 of 32768 is half of full
        // scale, hence the peak of 0.5 expected later.
        for (int i = 0; i < 88200; ++i) {
            samples.push_back(
                static_cast<int>(std::lround(16384.0 * std::sin(2.0 * PI * 440.0 * i / 44100.0))));
        }
        write_bytes(wav, wave_bytes(44100, 1, samples));
        std::vector<int> stereo;
        for (int s : samples) stereo.insert(stereo.end(), {s, s});
        const std::string source = (folder.path / "stereo.wav").string();
        write_bytes(source, wave_bytes(44100, 2, stereo));
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + source +
                                    "' -ar 44100 -c:a libmp3lame -b:a 192k '" + mp3 + "'";
        // A fatal failure in SetUp keeps the test body from running without its MP3.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::vector<AudioFrame> decode(const std::string& path, double from, std::size_t count) {
        auto decoder = port.open(path);
        EXPECT_TRUE(decoder);
        if (!decoder) return {};
        if (from > 0.0) decoder->restart(from);
        std::vector<AudioFrame> frames(count);
        // Shrinks the buffer to the frames really read, so its size tells where the sound ended.
        frames.resize(decoder->read(frames.data(), count));
        return frames;
    }
};

TEST_F(Tones, DecodeAtTheRightPitchAndLength) {
    for (const std::string& path : {wav, mp3}) {
        ASSERT_TRUE(port.length_seconds(path));
        EXPECT_NEAR(*port.length_seconds(path), 2.0, 1e-9) << path;
        // Asks for far more than the 96000 frames expected, so a decoder that ran on past the end
        // would show up.
        const auto frames = decode(path, 0.0, 200000);
        // 2 s at 48 kHz, give or take the resampler's edge.
        EXPECT_NEAR(static_cast<double>(frames.size()), 96000.0, 2.0) << path;
        // Drops the first and last 0.1 s, where the encoder and resampler may disturb the tone.
        const std::vector<AudioFrame> middle(frames.begin() + 4800, frames.begin() + 91200);
        EXPECT_NEAR(measured_hz(middle), 440.0, 0.05) << path;
        EXPECT_NEAR(measured_hz(middle, true), 440.0, 0.05) << path;
        EXPECT_NEAR(peak(middle), 0.5, 0.02) << path;  // mono reaches both sides at full level
    }
    // Our own PCM reader agrees with the decoder on the WAV.
    std::ifstream in(wav, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::vector<AudioFrame> read(96000);
    ASSERT_TRUE(read_pcm(*parse_pcm_wave(bytes), 0, 96000, read.data()));
    EXPECT_NEAR(measured_hz({read.begin() + 4800, read.begin() + 91200}), 440.0, 0.05);
}

TEST_F(Tones, RestartContinuesWhereSequentialDecodingIs) {
    for (const std::string& path : {wav, mp3}) {
        const auto whole = decode(path, 0.0, 96000);
        // As the mixer does on a jump: 128 frames early, then those frames dropped; the frames match
        // sequential decoding, not just roughly.
        const std::int64_t at = 60000;
        auto decoder = port.open(path);
        // (60000 - 128) / 48000 is about 1.2473 s, so frames[128] must line up with whole[60000].
        ASSERT_TRUE(decoder->restart((at - 128) / 48000.0));
        std::vector<AudioFrame> frames(128 + 2000);
        ASSERT_EQ(decoder->read(frames.data(), frames.size()), frames.size());
        double worst = 0.0;
        for (std::size_t k = 0; k < 2000; ++k) {
            worst = std::max(worst,
                             std::fabs(frames[128 + k].left - whole[static_cast<std::size_t>(at) + k].left));
        }
        EXPECT_LT(worst, 1e-6) << path;
        // Back to the start.
        ASSERT_TRUE(decoder->restart(0.0));
        std::vector<AudioFrame> again(1000);
        decoder->read(again.data(), again.size());
        for (std::size_t k = 0; k < again.size(); ++k)
            ASSERT_NEAR(again[k].left, whole[k].left, 1e-9) << path;
    }
}

TEST_F(Tones, NotASoundIsRefused) {
    // The .mp3 name must not be enough: the content decides.
    const std::string text = (folder.path / "notes.mp3").string();
    write_bytes(text, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    EXPECT_FALSE(port.length_seconds(text));
    EXPECT_EQ(port.open(text), nullptr);
    EXPECT_FALSE(port.length_seconds((folder.path / "missing.mp3").string()));
}

}  // namespace
}  // namespace zorvik
