/*
 * Runs the live sound output against whatever the machine offers, so both tests have to pass with
 * an audio device and without one. One pushes frames straight into the output, the other drives a
 * whole player over a built story and watches its error text.
 */
#include "presentation/playback/live_audio_output.hpp"

#include <gtest/gtest.h>

#include "domain/timeline/timeline_engine.hpp"
#include "domain/timeline_story_fixture.hpp"

namespace zorvik {
namespace {

TEST(LiveAudioOutput, PlaysOrStaysSilentWithoutAnError) {
    LiveAudioOutput output;
    if (!output.available()) {
        // A machine without an output device: nothing starts and nothing fails.
        EXPECT_FALSE(output.start());
        EXPECT_EQ(output.frames_free(), 0u);
        output.push(std::vector<AudioFrame>(100));
        output.stop();
        return;
    }
    ASSERT_TRUE(output.start());
    EXPECT_GT(output.frames_free(), 0u);
    EXPECT_LE(output.frames_free(), 5760u + 480u);
    // The block is capped by what frames_free() reports, at most 1000 frames, so the push never
    // exceeds the room announced.
    output.push(
        std::vector<AudioFrame>(std::min<std::size_t>(output.frames_free(), 1000), AudioFrame{0.0, 0.0}));
    EXPECT_GE(output.played_seconds(), 0.0);
    output.stop();
}

TEST(LiveAudioOutput, PlayerOverTheRealAssetsNeverReportsAMissingDevice) {
    const StoryProject story = testing::StoryFixture()
                                   .main_person("a", "1950-01-01", std::string("2001-02-03"))
                                   .main_person("b", "1952-06-01")
                                   .pair("m", "marriage", "1975-06-01", "a", "b", "r")
                                   .project;
    const Result<TimelineEngine> built = TimelineEngine::build(story);
    ASSERT_TRUE(built.ok()) << built.message();
    auto player = make_live_audio_player();
    player->setup(story, *built.get_if());
    ASSERT_EQ(player->error, "");
    ASSERT_NE(player->plan, nullptr);
    // The fixture holds four dates (1950, 1952, 1975, 2001), and the plan is expected to hold four
    // events.
    EXPECT_EQ(player->plan->events.size(), 4u);
    // The last argument is true just for 5.0, where the time jumps from 0.033.
    for (double seconds : {0.0, 0.016, 0.033, 5.0, 5.016}) player->sync(seconds, true, seconds == 5.0);
    player->sync(5.03, false);
    EXPECT_EQ(player->error, "");
    EXPECT_FALSE(player->active);
    player->stop();
}

}  // namespace
}  // namespace zorvik
