// The shipped sound assets through the real decoder: they load, and the music loops without a seam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "application/audio/soundtrack_mixer.hpp"
#include "application/audio/story_soundtrack.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "domain/timeline_story_fixture.hpp"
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
    EXPECT_LT(10.0 * std::log10(residual / blended), -50.0);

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

// A whole short story mixed from the shipped assets sits at a calm, even level; with
// ZORVIK_ARTIFACTS set it is also written there as "soundtrack_preview.wav" to be listened to.
TEST(SoundtrackAssets, AStoryMixesAtAnEvenLevel) {
    const StoryProject story = testing::StoryFixture()
                                   .main_person("a", "1930-04-01", std::string("1999-10-10"))
                                   .person("b", "1932-08-15", std::string("2012-02-02"))
                                   .pair("m", "marriage", "1955-06-01", "a", "b", "r")
                                   .birth("c1", "1957-03-03", "c", "a", "b")
                                   .main_person("c", "1957-03-03")
                                   .durations(30, 5)
                                   .project;
    const Result<TimelineEngine> built = TimelineEngine::build(story);
    ASSERT_TRUE(built.ok()) << built.message();
    const SoundAssets assets{ZORVIK_SOURCE_DIR, std::make_shared<FfmpegAudioDecoderPort>()};
    auto plan = std::make_shared<StorySoundtrack>(
        StorySoundtrack::build(story, *built.get_if(), assets, AudioLevels{}));
    ASSERT_EQ(plan->error, "");
    EXPECT_GE(plan->events.size(), 4u);
    SoundtrackMixer mixer(plan);
    std::vector<AudioFrame> frames;
    for (std::int64_t first = 0; first < plan->total_samples; first += 1600) {
        const auto block = mixer.render(first, 1600);
        frames.insert(frames.end(), block.begin(), block.end());
    }
    ASSERT_EQ(mixer.error, "");
    double sum = 0.0, peak = 0.0;
    for (const AudioFrame& frame : frames) {
        sum += frame.left * frame.left + frame.right * frame.right;
        peak = std::max({peak, std::fabs(frame.left), std::fabs(frame.right)});
    }
    const double rms_db = 10.0 * std::log10(sum / (2.0 * static_cast<double>(frames.size())));
    EXPECT_GT(rms_db, -30.0);
    EXPECT_LT(rms_db, -14.0);
    EXPECT_LT(peak, 0.65);  // the mix leaves the soft clipper alone

    if (const char* folder = std::getenv("ZORVIK_ARTIFACTS")) {
        std::filesystem::create_directories(folder);
        std::ofstream out(std::filesystem::path(folder) / "soundtrack_preview.wav", std::ios::binary);
        const auto put = [&out](std::uint32_t value, int size) {
            for (int i = 0; i < size; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
        };
        const auto bytes = static_cast<std::uint32_t>(frames.size() * 4);
        out.write("RIFF", 4);
        put(36 + bytes, 4);
        out.write("WAVEfmt ", 8);
        for (auto [value, size] :
             {std::pair{16u, 4}, {1u, 2}, {2u, 2}, {48000u, 4}, {192000u, 4}, {4u, 2}, {16u, 2}}) {
            put(value, size);
        }
        out.write("data", 4);
        put(bytes, 4);
        for (const AudioFrame& frame : frames) {
            put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(frame.left * 32767.0))), 2);
            put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(frame.right * 32767.0))), 2);
        }
    }
}

}  // namespace
}  // namespace zorvik
