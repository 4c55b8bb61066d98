/*
 * Moves a timeline player by hand through play, pause, advance and seek over a 30 s story with a 5
 * s finale, checking its position, its playing state and the frame it yields.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "application/timeline/timeline_player.hpp"

namespace zorvik {
namespace {

std::shared_ptr<const TimelineEngine> engine() {
    StoryProject project;
    Person person;
    person.birth_date = "1950-01-01";
    project.persons = {person};
    project.timeline_settings["duration_seconds"] = 30;
    project.final_scene_settings["duration_seconds"] = 5;
    const Result<TimelineEngine> result = TimelineEngine::build(project);
    return std::make_shared<const TimelineEngine>(*result.get_if());
}

TEST(TimelinePlayer, PlaysAdvancesAndStopsAtTheEnd) {
    TimelinePlayer player(engine());
    EXPECT_EQ(player.elapsed(), 0.0);
    EXPECT_FALSE(player.playing());

    player.advance(2.0);  // paused: nothing moves
    EXPECT_EQ(player.elapsed(), 0.0);

    player.play();
    player.advance(2.5);
    // Negative and NaN steps are ignored even while playing: the position stays at 2.5 instead of
    // dropping to 1.5 or becoming NaN.
    player.advance(-1.0);
    player.advance(std::nan(""));
    EXPECT_EQ(player.elapsed(), 2.5);
    player.pause();
    player.advance(1.0);
    EXPECT_EQ(player.elapsed(), 2.5);

    player.play();
    // A step past the end is cut to the total of 30 s and ends the playback.
    player.advance(100.0);
    EXPECT_EQ(player.elapsed(), 30.0);
    EXPECT_FALSE(player.playing());
    EXPECT_TRUE(player.frame().complete);

    player.play();  // a finished playback starts again
    EXPECT_EQ(player.elapsed(), 0.0);
    EXPECT_TRUE(player.playing());
}

TEST(TimelinePlayer, SeekClamps) {
    TimelinePlayer player(*engine());
    player.play();
    player.seek(-4.0);
    EXPECT_EQ(player.elapsed(), 0.0);
    EXPECT_TRUE(player.playing());
    player.seek(26.0);
    EXPECT_EQ(player.elapsed(), 26.0);
    EXPECT_TRUE(player.playing());
    const TimelineFrame frame = player.frame();
    EXPECT_EQ(frame.elapsed_seconds, 26.0);
    EXPECT_EQ(frame.phase, "final");
    // The finale begins at 30 - 5 = 25 s, so second 26 is (26 - 25) / 5 = 0.2 of it.
    EXPECT_DOUBLE_EQ(frame.final_progress, 0.2);
    player.seek(std::nan(""));
    EXPECT_EQ(player.elapsed(), 26.0);
    // Seeking past the end clamps and stops, whereas seeking below zero clamps and keeps playing.
    player.seek(31.0);
    EXPECT_EQ(player.elapsed(), 30.0);
    EXPECT_FALSE(player.playing());
}

}  // namespace
}  // namespace zorvik
