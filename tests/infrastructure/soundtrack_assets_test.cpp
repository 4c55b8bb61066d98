// The shipped sound assets through the real decoder: they load, and the music loops without a seam.
#include <gtest/gtest.h>

#include <cmath>

#include "application/audio/soundtrack_mixer.hpp"
#include "application/audio/story_soundtrack.hpp"
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"

namespace zorvik {
namespace {

TEST(SoundtrackAssets, LoadAndLoopSeamlessly) {
    StorySoundtrack plan;
    const SoundAssets assets{ZORVIK_SOURCE_DIR, std::make_shared<FfmpegAudioDecoderPort>()};
    ASSERT_TRUE(plan._load_streams(assets)) << plan.error;
    for (const auto& [kind, stream] : plan.streams) {
        if (kind != "music") {
            ASSERT_TRUE(stream.pcm) << kind << " is plain PCM";
        }
        EXPECT_GT(stream.length_seconds, 0.0) << kind;
    }
    EXPECT_GE(plan.streams["music"].length_seconds, 60.0);
    EXPECT_LE(plan.streams["music"].length_seconds, 120.5);

    // The file's first and last 0.12 s are the same music, faded in as sine and out as cosine, so
    // the equal-power blend of the two gives the music back: tail * sin - head * cos vanishes.
    const std::int64_t music_samples = std::llround(plan.streams["music"].length_seconds * 48000);
    const std::int64_t cross = StorySoundtrack::LOOP_CROSSFADE_SAMPLES;
    auto decoder = assets.decoders->open(plan.streams["music"].file);
    std::vector<AudioFrame> head(static_cast<std::size_t>(cross)), tail(static_cast<std::size_t>(cross));
    ASSERT_EQ(decoder->read(head.data(), head.size()), head.size());
    ASSERT_TRUE(decoder->restart(static_cast<double>(music_samples - cross) / 48000.0));
    ASSERT_EQ(decoder->read(tail.data(), tail.size()), tail.size());
    double residual = 0.0, blended = 0.0;
    for (std::size_t k = 0; k < head.size(); ++k) {
        const double angle = static_cast<double>(k) / static_cast<double>(cross) * 1.57079632679489661923;
        const double r = tail[k].left * std::sin(angle) - head[k].left * std::cos(angle);
        const double b = tail[k].left * std::cos(angle) + head[k].left * std::sin(angle);
        residual += r * r;
        blended += b * b;
    }
    ASSERT_GT(blended, 0.0);
    EXPECT_LT(10.0 * std::log10(residual / blended), -25.0);

    plan.decoders = assets.decoders;
    plan.music_samples = music_samples;
    plan.loop_samples = plan.music_samples - cross;
    plan.total_samples = plan.loop_samples + 60 * 48000;
    auto shared = std::make_shared<StorySoundtrack>(plan);
    SoundtrackMixer mixer(shared);
    // Around the loop point, 0.5 s on either side, music only.
    const std::int64_t first = plan.loop_samples - 24000;
    const auto frames = mixer.render(first, 48000);
    ASSERT_EQ(mixer.error, "");
    // The blend has no click: no step between neighbouring frames larger than the music has elsewhere.
    double step_elsewhere = 0.0, step_blend = 0.0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const double step = std::fabs(frames[i].left - frames[i - 1].left);
        if (i >= 23900 && i < 24000 + 5760 + 100) {
            step_blend = std::max(step_blend, step);
        } else {
            step_elsewhere = std::max(step_elsewhere, step);
        }
    }
    EXPECT_LE(step_blend, 1.5 * step_elsewhere);
}

}  // namespace
}  // namespace zorvik
