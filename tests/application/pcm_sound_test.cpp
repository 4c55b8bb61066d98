/*
 * Checks PCM wave parsing and reading on waves built in memory. parse_pcm_wave yields a sound only
 * for the plain layouts tested here and an empty result for the rest, which callers must test
 * before use. read_pcm then turns that sound into 48000 Hz stereo frames, interpolating between
 * source frames, copying mono to both sides and filling with silence past the end. When it returns
 * false the output has still been zeroed.
 */
#include "application/audio/pcm_sound.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_support.hpp"

namespace zorvik {
namespace {

using testing::wave_bytes;

constexpr double PI = 3.14159265358979323846;

// Frequency of the left channel from its rising zero crossings.
double measured_hz(const std::vector<AudioFrame>& frames) {
    std::vector<double> crossings;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const double a = frames[i - 1].left, b = frames[i].left;
        // Linear interpolation puts the crossing between the two frames: a = -1 and b = 3 give 1 /
        // 4, a quarter of the way along. Since a is strictly negative, a - b is never zero.
        if (a < 0.0 && b >= 0.0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    // One period needs two crossings; this also keeps back() and front() off an empty vector.
    if (crossings.size() < 2) return 0.0;
    // N crossings enclose N - 1 periods, and 48000 is the output rate, not the rate of the source.
    return (crossings.size() - 1) / ((crossings.back() - crossings.front()) / 48000.0);
}

TEST(PcmSound, ParsesPlainPcmAndLeavesOtherEncodingsToADecoder) {
    const auto mono16 = parse_pcm_wave(wave_bytes(44100, 1, {1, 2, 3}));
    ASSERT_TRUE(mono16);
    EXPECT_EQ(mono16->channels, 1);
    EXPECT_EQ(mono16->bits, 16);
    EXPECT_EQ(mono16->rate, 44100);
    EXPECT_EQ(mono16->frames(), 3u);
    const auto stereo8 = parse_pcm_wave(wave_bytes(8000, 2, {128, 128, 255, 0}, 8));
    ASSERT_TRUE(stereo8);
    EXPECT_EQ(stereo8->frames(), 2u);
    EXPECT_DOUBLE_EQ(stereo8->length_seconds(), 2.0 / 8000.0);

    EXPECT_FALSE(parse_pcm_wave(wave_bytes(48000, 2, {0, 0}, 16, 3)));       // float
    EXPECT_FALSE(parse_pcm_wave(wave_bytes(48000, 2, {0, 0, 0}, 24)));       // 24-bit
    EXPECT_FALSE(parse_pcm_wave(wave_bytes(48000, 6, {0, 0, 0, 0, 0, 0})));  // 5.1
    EXPECT_FALSE(parse_pcm_wave({'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PcmSound, MonoAt44100PlaysAtTheRightSpeedOnBothSides) {
    std::vector<int> samples;
    for (int i = 0; i < 44100; ++i)
        samples.push_back(static_cast<int>(std::lround(12000.0 * std::sin(2.0 * PI * 441.0 * i / 44100.0))));
    const auto sound = parse_pcm_wave(wave_bytes(44100, 1, samples));
    ASSERT_TRUE(sound);
    std::vector<AudioFrame> frames(48000 + 100);
    ASSERT_TRUE(read_pcm(*sound, 0, static_cast<std::int64_t>(frames.size()), frames.data()));
    // The last 100 frames are silence by design, so they are left out of the measurement.
    EXPECT_NEAR(measured_hz({frames.begin(), frames.begin() + 48000}), 441.0, 0.05);
    for (std::size_t i = 0; i < 48000; ++i) ASSERT_EQ(frames[i].left, frames[i].right);
    // Output frame 1 lies 0.91875 of the way from source frame 0 to 1.
    EXPECT_NEAR(frames[1].left, (samples[0] + (samples[1] - samples[0]) * 0.91875) / 32768.0, 1e-12);
    // Past the last source frame: silence.
    for (std::size_t i = 48000; i < frames.size(); ++i) ASSERT_EQ(frames[i].left, 0.0);

    // 8-bit samples are unsigned with 128 as zero, so 0 gives -128 / 128 = -1, 255 gives 127 / 128
    // and 64 gives -0.5.
    const auto eight = parse_pcm_wave(wave_bytes(48000, 2, {0, 255, 128, 64}, 8));
    std::vector<AudioFrame> two(2);
    ASSERT_TRUE(read_pcm(*eight, 0, 2, two.data()));
    EXPECT_EQ(two[0].left, -1.0);
    EXPECT_EQ(two[0].right, 127.0 / 128.0);
    EXPECT_EQ(two[1].left, 0.0);
    EXPECT_EQ(two[1].right, -0.5);
}

TEST(PcmSound, MalformedDataGivesSilence) {
    PcmSound good = *parse_pcm_wave(wave_bytes(48000, 2, {1000, 1000, 1000, 1000}));
    struct Case {
        const char* name;
        PcmSound sound;
        std::int64_t offset;
    };
    // Each copy gets a single defect, so a failure points to one rule. The extra byte makes nine,
    // which is not a multiple of the 4-byte stereo frame.
    PcmSound empty = good, ragged = good, no_rate = good;
    empty.data.clear();
    ragged.data.push_back(7);
    no_rate.rate = 0;
    for (const Case& c : {Case{"empty", empty, 0}, Case{"ragged", ragged, 0}, Case{"no rate", no_rate, 0},
                          Case{"negative offset", good, -1}}) {
        // Starting at 0.5 shows that the zero checked below was written by read_pcm.
        std::vector<AudioFrame> frames(2, AudioFrame{0.5, 0.5});
        EXPECT_FALSE(read_pcm(c.sound, c.offset, 2, frames.data())) << c.name;
        EXPECT_EQ(frames[0].left, 0.0) << c.name;
    }
}

}  // namespace
}  // namespace zorvik
