/*
 * Tests SoundtrackMixer by rendering blocks from a StorySoundtrack plan whose music comes from a
 * fake decoder with a known formula, so expected samples can be computed directly. The plan holds
 * levels, event cues, ticks and gain curves, while the mixer keeps the decoder position between
 * calls and reports read failures in its error field. Consecutive renders continue the open
 * decoder and a jump restarts it. The cases cover block joins, loop crossfades, ducking, muting,
 * the end fade, the soft clipper and failed reads.
 */
#include "application/audio/soundtrack_mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_support.hpp"

namespace zorvik {
namespace {

using testing::event_cue;
using testing::fake_plan;
using testing::FakeDecoderPort;

constexpr std::int64_t RATE = 48000;

// Music of 2 s: +0.25 up to the loop point, -0.25 in the last 0.12 s, so any blend shows.
std::shared_ptr<FakeDecoderPort> step_music(std::int64_t frames = 2 * RATE) {
    // For the default 96000 frames and a 5760-frame crossfade the step falls at 96000 - 5760 =
    // 90240.
    const std::int64_t loop = frames - StorySoundtrack::LOOP_CROSSFADE_SAMPLES;
    return std::make_shared<FakeDecoderPort>([loop](std::int64_t n) { return n < loop ? 0.25 : -0.25; },
                                             frames);
}

// A wave that changes from frame to frame exposes a read that is off by one frame, which a
// constant level would hide.
std::shared_ptr<FakeDecoderPort> tone_music() {
    return std::make_shared<FakeDecoderPort>(
        [](std::int64_t n) {
            return 0.3 * std::sin(2.0 * 3.14159265358979 * 330.0 * static_cast<double>(n) / RATE);
        },
        3 * RATE);
}

std::shared_ptr<StorySoundtrack> busy_plan(std::shared_ptr<FakeDecoderPort> music) {
    auto plan = std::make_shared<StorySoundtrack>(fake_plan(music, 20 * RATE));
    plan->events = {event_cue("birth:a", "birth", 100000, 9600), event_cue("e1", "marriage", 300000, 9600),
                    event_cue("death:b", "death", 700000, 9600)};
    // Must follow the assignment of events, so that the ticks are built from the plan with its
    // cues in place.
    plan->_build_ticks();
    return plan;
}

TEST(SoundtrackMixer, ConsecutiveBlocksEqualOneBlock) {
    // Cuts through loop crossfades, event sounds, ducking and ticks.
    const auto plan = busy_plan(tone_music());
    SoundtrackMixer whole(plan);
    const std::vector<AudioFrame> expected = whole.render(0, 20 * RATE);
    // 4410 and 5760 do not divide 960000 evenly, so their last block is shorter: 217 blocks of
    // 4410 leave 3030 frames.
    for (std::int64_t block : {1600, 4410, 5760, 48000}) {
        // A new mixer for each block size starts without a decoder position left by the previous
        // run.
        SoundtrackMixer parts(plan);
        std::vector<AudioFrame> joined;
        for (std::int64_t first = 0; first < 20 * RATE; first += block) {
            const auto part = parts.render(first, std::min(block, 20 * RATE - first));
            joined.insert(joined.end(), part.begin(), part.end());
        }
        ASSERT_EQ(joined.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Exact equality is intended: block size must not alter even the last bit, so state
            // carried between calls may not accumulate rounding.
            ASSERT_EQ(joined[i].left, expected[i].left) << "block " << block << " frame " << i;
            ASSERT_EQ(joined[i].right, expected[i].right) << "block " << block << " frame " << i;
        }
        EXPECT_TRUE(parts.error.empty());
    }
}

TEST(SoundtrackMixer, LoopBoundaryCrossfadesExactly5760Frames) {
    const auto music = step_music();
    auto plan = std::make_shared<StorySoundtrack>(fake_plan(music, 10 * RATE));
    // Without ticks the left channel is music alone and can be compared with music_gain.
    plan->levels.ticks = 0.0;
    SoundtrackMixer mixer(plan);
    const std::int64_t loop = plan->loop_samples;
    // From inside cycle 0's start (no crossfade there) across the first and second loop points.
    const std::int64_t first = 1000;
    // With the loop at 90240 this ends at frame 190480, beyond the second crossfade, which
    // finishes at 180480 + 5760 = 186240.
    const auto frames = mixer.render(first, 2 * loop + 10000 - first);
    std::int64_t blended = 0, first_blended = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::int64_t n = first + static_cast<std::int64_t>(i);
        // The empty cue list asks for the gain without ducking.
        const double plain = 0.25 * plan->music_gain(n, {});
        if (std::fabs(frames[i].left - plain) > 1e-12) {
            if (first_blended < 0) first_blended = n;
            ++blended;
        }
    }
    // Two loop points are crossed, giving 11520 blended frames in total.
    EXPECT_EQ(blended, 2 * 5760);
    EXPECT_EQ(first_blended, loop);
    // The first blended frame is all tail: the previous pass's last 0.12 s.
    EXPECT_NEAR(frames[static_cast<std::size_t>(loop - first)].left, -0.25 * plan->music_gain(loop, {}),
                1e-12);
    // One voice per pass, each opened once: the first starts with its warm-up before frame 1000, the
    // later ones at their start; none jumps afterwards.
    EXPECT_EQ(music->log.opened, 3);
    EXPECT_EQ(music->log.restarts, (std::vector<double>{(1000.0 - 128.0) / 48000.0, 0.0, 0.0}));
}

TEST(SoundtrackMixer, MutedLevelsMixNothingAndDuckNothing) {
    struct Case {
        const char* name;
        double events;
        double ticks;
        bool drop_events;
        bool drop_ticks;
    };
    for (const Case& c :
         {Case{"events muted", 0.0, 0.35, true, false}, Case{"ticks muted", 1.0, 0.0, false, true}}) {
        // A muted plan keeps its cues at level zero, while the reference has them removed and the
        // level back at 1. If muted events still ducked the music, or muted ticks still sounded,
        // the two renders would differ.
        auto muted = busy_plan(tone_music());
        muted->levels.events = c.events;
        muted->levels.ticks = c.ticks;
        auto reference = busy_plan(tone_music());
        reference->levels = muted->levels;
        reference->levels.events = c.drop_events ? 1.0 : c.events;
        reference->levels.ticks = c.drop_ticks ? 1.0 : c.ticks;
        if (c.drop_events) reference->events.clear();
        if (c.drop_ticks) reference->ticks.clear();
        // 16 s is 768000 frames, enough to include the last event at 700000 and its release, which
        // ends at 748000.
        const auto a = SoundtrackMixer(muted).render(0, 16 * RATE);
        const auto b = SoundtrackMixer(reference).render(0, 16 * RATE);
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].left, b[i].left) << c.name << " frame " << i;
        }
    }
}

TEST(SoundtrackMixer, EventsDuckMusicAndTicks) {
    const auto plan = busy_plan(tone_music());
    const std::vector<SoundCue> nearby = {plan->events[0]};
    const std::int64_t during = plan->events[0].start + 1000;
    // Ducking takes 4 dB off the music's resting gain: 2.4 - 4.0 = -1.6 dB.
    EXPECT_NEAR(plan->music_gain(during, nearby), std::pow(10.0, -1.6 / 20.0), 1e-12);  // 0.832
    EXPECT_NEAR(plan->music_gain(during, {}), std::pow(10.0, 2.4 / 20.0), 1e-12);       // 1.318
    // Ticks are ducked by 6 dB from their level of 0.35, to about 0.175.
    EXPECT_NEAR(plan->tick_gain(during, nearby), 0.35 * std::pow(10.0, -6.0 / 20.0), 1e-12);
    // Attack starts 0.1 s before the sound, release ends 0.8 s after it.
    EXPECT_NEAR(plan->music_gain(plan->events[0].start - 4800, nearby),
                plan->music_gain(plan->events[0].start - 4800, {}), 1e-12);
    // 38400 frames are the 0.8 s release, so the gain is back to normal at 100000 + 9600 + 38400 =
    // 148000.
    const std::int64_t released = plan->events[0].start + plan->events[0].samples + 38400;
    EXPECT_NEAR(plan->tick_gain(released, nearby), 0.35, 1e-12);
    // 0.1 s earlier the release is still under way, so the gain has not yet fully recovered.
    EXPECT_LT(plan->tick_gain(released - 4800, nearby), 0.35);
}

TEST(SoundtrackMixer, EndFadesLinearlyAndAfterTheEndIsSilent) {
    auto plan = std::make_shared<StorySoundtrack>(fake_plan(tone_music(), 10 * RATE, 96000));
    plan->levels.music = 0.0;
    plan->levels.ticks = 0.0;
    // A steady event sound that runs past the end.
    plan->events = {event_cue("birth:a", "birth", 10 * RATE - 48000, 96000)};
    SoundtrackMixer mixer(plan);
    const std::int64_t total = plan->total_samples;
    // The window opens 2000 frames before the end, well ahead of the 480-frame fade, so its first
    // frame gives the unfaded level.
    const auto frames = mixer.render(total - 2000, 1000 + 2000);
    const double steady = frames[0].left;
    // Without this, a silent render would satisfy every comparison below with zeros.
    ASSERT_GT(steady, 0.3);
    for (std::int64_t n = total - 2000; n < total + 1000; ++n) {
        // The fade lasts 480 frames, or 10 ms: 240 frames before the end the factor is 0.5, and
        // the clamp holds it at 0 from the end onwards.
        const double expected = steady * std::clamp(static_cast<double>(total - n) / 480.0, 0.0, 1.0);
        ASSERT_NEAR(frames[static_cast<std::size_t>(n - (total - 2000))].left, expected, 1e-12) << n;
    }
    for (const AudioFrame& frame : mixer.render(total, 4800)) ASSERT_EQ(frame.left, 0.0);
    for (const AudioFrame& frame : mixer.render(total + 100000, 1600)) ASSERT_EQ(frame.right, 0.0);
}

TEST(SoundtrackMixer, SoftClipperPassesQuietValuesAndStaysUnderTheCeiling) {
    const double ceiling = std::pow(10.0, -2.0 / 20.0);
    // A steady event sound of a given loudness (before the clipper).
    for (double loud : {0.3, 0.65, 0.7, 1.0, 4.0, 60.0}) {
        auto plan = std::make_shared<StorySoundtrack>(fake_plan(tone_music(), 10 * RATE, 48000, 32767));
        plan->levels.music = 0.0;
        SoundCue cue = event_cue("birth:a", "birth", 48000, 48000);
        // The test sound peaks at 32767 / 32768, just under 1, so dividing by that makes the level
        // reaching the clipper equal to loud.
        cue.gain = loud / (32767.0 / 32768.0);
        plan->events = {cue};
        const auto frames = SoundtrackMixer(plan).render(48000 + 1000, 2000);
        const double v = frames[0].left;
        if (loud <= 0.65) {
            EXPECT_NEAR(v, loud, 1e-12);
        } else {
            EXPECT_GT(v, 0.65);
            // Equality is allowed because at 60 the exponential is too small to change 1.0, so the
            // curve arrives at the ceiling itself.
            EXPECT_LE(v, ceiling);
            // Above 0.65 the curve bends towards the ceiling of about 0.794: an input of 1.0 comes
            // out near 0.782.
            EXPECT_NEAR(v, 0.65 + (ceiling - 0.65) * (1.0 - std::exp(-(loud - 0.65) / (ceiling - 0.65))),
                        1e-12);
        }
    }
}

TEST(SoundtrackMixer, JumpRestartsTheDecoderWithWarmUp) {
    // The ramp makes each sample encode its own frame number, so the value after a jump shows
    // which frame was read.
    const auto music = std::make_shared<FakeDecoderPort>(
        [](std::int64_t n) { return static_cast<double>(n) * 1e-7; }, 200000);
    auto plan = std::make_shared<StorySoundtrack>(fake_plan(music, 20 * RATE));
    plan->levels.ticks = 0.0;
    SoundtrackMixer mixer(plan);
    mixer.render(0, 1600);
    mixer.render(1600, 1600);
    // The second block starts where the first ended, so the decoder carries on and no further
    // restart is logged.
    ASSERT_EQ(music->log.restarts, std::vector<double>{0.0});
    const auto jumped = mixer.render(120000, 100);
    ASSERT_EQ(music->log.restarts.size(), 2u);
    EXPECT_DOUBLE_EQ(music->log.restarts[1], (120000.0 - 128.0) / 48000.0);
    // Being one frame off would shift the ramp by 1e-7, far above this tolerance, so the warm-up
    // frames must be dropped exactly.
    EXPECT_NEAR(jumped[0].left, 120000 * 1e-7 * plan->music_gain(120000, {}), 1e-15);
}

TEST(SoundtrackMixer, ReadFailuresGiveSilenceAndTheirMessage) {
    {
        // A compressed asset that decodes to nothing.
        auto plan = std::make_shared<StorySoundtrack>(fake_plan(tone_music(), 10 * RATE));
        // Swapped in after the plan is built, so the plan keeps its valid lengths and the failure
        // first appears while rendering.
        plan->decoders = std::make_shared<FakeDecoderPort>([](std::int64_t) { return 0.5; }, 0);
        SoundtrackMixer mixer(plan);
        const auto frames = mixer.render(RATE, 1600);
        EXPECT_EQ(mixer.error, "Не удалось декодировать аудиофайл: assets/Music/background_music.mp3");
        for (const AudioFrame& frame : frames) ASSERT_EQ(frame.left, 0.0);
    }
    {
        // A PCM sound whose data is not a whole number of frames.
        auto plan = std::make_shared<StorySoundtrack>(fake_plan(tone_music(), 10 * RATE));
        // With the music off, the damaged birth sound is the one source that can set the error.
        plan->levels.music = 0.0;
        plan->streams["birth"].pcm->data.push_back(0);
        // The cue starts at frame 1000, inside the 4800 frames rendered, so its data is actually
        // read.
        plan->events = {event_cue("birth:a", "birth", 1000, 9600)};
        SoundtrackMixer mixer(plan);
        mixer.render(0, 4800);
        EXPECT_EQ(mixer.error, "Некорректные PCM-данные аудиофайла: assets/Sounds/birth.wav");
    }
}

}  // namespace
}  // namespace zorvik
