/*
 * Builds soundtrack plans from small stories and checks the cue lists, sample positions, gains and
 * error texts that come out. Each test writes its own set of sound files into a temporary folder,
 * builds a timeline from a fixture story and hands both to the soundtrack builder. Positions are
 * counted in samples at 48000 per second, so a second on the timeline turns into a sample index by
 * multiplying and rounding. The tests cover the regular ticks, the event cues that compete for the
 * same moment, and the asset problems that end a build early.
 */
#include "application/audio/story_soundtrack.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_support.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "domain/timeline_story_fixture.hpp"

namespace zorvik {
namespace {

using testing::constant_wave;
using testing::StoryFixture;
using testing::TempFolder;
using testing::write_bytes;

// Sound assets as plain PCM in a temporary folder: music 2 s, birth 0.5 s, death 2 s, marriage 1 s,
// tick 0.07 s.
struct Assets {
    // The folder has to stay declared before the assets: members are initialised in declaration
    // order, and the next initialiser reads its path.
    TempFolder folder{"zorvik_soundtrack_assets"};
    SoundAssets assets{folder.path, nullptr};
    Assets(int music_frames = 96000) {
        // The bytes are a plain wave although the name ends in mp3, and no decoder is passed to
        // the assets. The builds below expect no error from this file, so its content has to be
        // enough to read it.
        write_bytes(folder.path / "assets/Music/background_music.mp3", constant_wave(music_frames, 1000));
        write_bytes(folder.path / "assets/Sounds/sound_birth.wav", constant_wave(24000, 1000));
        write_bytes(folder.path / "assets/Sounds/sound_death.wav", constant_wave(96000, 1000));
        write_bytes(folder.path / "assets/Sounds/sound_married.wav", constant_wave(48000, 1000));
        write_bytes(folder.path / "assets/Sounds/sound_tick.wav", constant_wave(3360, 1000));
    }
};

TimelineEngine timeline_of(const StoryProject& project) {
    // EXPECT is used because ASSERT can only return from a void function, and this helper returns
    // the engine by value.
    const Result<TimelineEngine> built = TimelineEngine::build(project);
    EXPECT_TRUE(built.ok()) << built.message();
    return *built.get_if();
}

std::vector<std::string> ids(const std::vector<SoundCue>& cues) {
    std::vector<std::string> out;
    for (const SoundCue& cue : cues) out.push_back(cue.id);
    return out;
}

TEST(StorySoundtrack, TicksRunThroughTheStoryPartOnly) {
    Assets assets;
    struct Case {
        int total, finale;
        std::size_t ticks;
    };
    // A tick falls on each multiple of 60000 samples (1.25 s) inside the story part. With 60 s and
    // a 5 s finale the story part has 55 * 48000 = 2640000 samples; the 44th multiple lands
    // exactly on that end and is left out, which gives 43. An 8 s finale leaves 2496000 / 60000 =
    // 41.6, so 41, and 29 s give 23.2, so 23.
    for (const Case& c : {Case{60, 5, 43}, Case{60, 8, 41}, Case{30, 1, 23}}) {
        const StoryProject story =
            StoryFixture().main_person("a", "1950-01-01").durations(c.total, c.finale).project;
        const StorySoundtrack plan = StorySoundtrack::build(story, timeline_of(story), assets.assets);
        ASSERT_EQ(plan.error, "");
        // ASSERT ends the test here on a wrong count, before front() and back() are called on a
        // list that might be empty.
        ASSERT_EQ(plan.ticks.size(), c.ticks) << c.total << "/" << c.finale;
        EXPECT_EQ(plan.ticks.front().start, 60000);
        EXPECT_EQ(plan.ticks.front().id, "tick:60000");
        // The two bounds together pin the last tick: it starts before the finale, and one more
        // step of 60000 would reach or pass it.
        EXPECT_LT(plan.ticks.back().start, plan.main_samples);
        EXPECT_GE(plan.ticks.back().start + 60000, plan.main_samples);
        EXPECT_EQ(plan.ticks.front().samples, 3360);
        EXPECT_NEAR(plan.ticks.front().gain, 3.981, 5e-4);
        EXPECT_EQ(plan.total_samples, c.total * 48000);
        // Music fades in from silence at the first frame and out to silence at the end.
        EXPECT_EQ(plan.music_gain(0, {}), 0.0);
        EXPECT_EQ(plan.music_gain(plan.total_samples, {}), 0.0);
        EXPECT_NEAR(plan.music_gain(plan.total_samples / 2, {}), 1.318, 5e-4);
    }
}

TEST(StorySoundtrack, EventCuesFollowWhoIsShownAndNeverOverlap) {
    Assets assets;
    const StoryProject story = StoryFixture()
                                   .main_person("a", "1950-03-01", std::string("2000-05-05"))
                                   .main_person("b", "1950-03-01")
                                   .person("c", "1948-01-01", std::string("2010-01-01"))
                                   .person("e", "1949-01-01")
                                   .person("f", "1949-02-01")
                                   .person("g", "1952-01-01")
                                   .pair("m1", "marriage", "1975-06-01", "a", "c", "r1")
                                   .pair("m3", "marriage", "1976-01-01", "e", "f", "r3")
                                   .pair("m4", "marriage", "2000-05-06", "b", "g", "r4")
                                   .durations(60, 8)
                                   .project;
    const TimelineEngine timeline = timeline_of(story);
    const StorySoundtrack plan =
        StorySoundtrack::build(story, timeline, assets.assets, AudioLevels{0.5, 0.7, 0.2});
    ASSERT_EQ(plan.error, "");
    // b's birth starts with a's and loses on id; m4 starts while a's death sound plays; c and g are
    // shown only from a year before their marriages, after their births; e and f are never shown.
    EXPECT_EQ(ids(plan.events), (std::vector<std::string>{"birth:a", "m1", "death:a", "death:c"}));
    const SoundCue& death = plan.events[2];
    EXPECT_EQ(death.kind, "death");
    // The expected second comes from the timeline itself, so the test checks that the cue agrees
    // with the picture without repeating how days map to seconds.
    EXPECT_DOUBLE_EQ(death.seconds,
                     timeline.seconds_for_day(static_cast<double>(CalendarDate::ordinal("2000-05-05"))));
    EXPECT_EQ(death.start, std::llround(death.seconds * 48000));
    EXPECT_EQ(death.samples, 96000);
    EXPECT_DOUBLE_EQ(death.duration, 2.0);
    // All event cues are built with the same level of 0.7 and from waves of the same amplitude, so
    // the different gains of death, birth and marriage come from the kind of event.
    EXPECT_NEAR(death.gain, 4.169, 5e-4);
    EXPECT_NEAR(plan.events[0].gain, 1.462, 5e-4);
    EXPECT_NEAR(plan.events[1].gain, 1.841, 5e-4);
    EXPECT_EQ(plan.levels.music, 0.5);
    EXPECT_EQ(plan.levels.events, 0.7);
    // A cue may start on the very sample where the previous one ends, hence GE. The check also
    // proves that the list is sorted by start.
    for (std::size_t i = 1; i < plan.events.size(); ++i) {
        EXPECT_GE(plan.events[i].start, plan.events[i - 1].start + plan.events[i - 1].samples);
    }

    // Days outside the period make no cue.
    StoryProject later = story;
    // Only the period changes; people and pairs stay the same. The birth in 1950 falls before it
    // and the death in 2010 after it, while the death in May 2000 is still inside the closing
    // year.
    later.timeline_settings = StoryFixture().years(1960, 2000).project.timeline_settings;
    const StorySoundtrack trimmed = StorySoundtrack::build(later, timeline_of(later), assets.assets);
    EXPECT_EQ(ids(trimmed.events), (std::vector<std::string>{"m1", "death:a"}));
}

TEST(StorySoundtrack, BuildStopsAtTheFirstUnusableAsset) {
    const StoryProject story = StoryFixture().main_person("a", "1950-01-01").project;
    const TimelineEngine timeline = timeline_of(story);
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"missing tick",
         [](const auto& root) { std::filesystem::remove(root / "assets/Sounds/sound_tick.wav"); },
         "Не найден аудиофайл: assets/Sounds/sound_tick.wav"},
        {"missing music and death",
         [](const auto& root) {
             // Two files are missing at once, and the expected message names the music, so the
             // music is checked before the death sound whatever the order of removal.
             std::filesystem::remove(root / "assets/Sounds/sound_death.wav");
             std::filesystem::remove(root / "assets/Music/background_music.mp3");
         },
         "Не найден аудиофайл: assets/Music/background_music.mp3"},
        {"not a sound",
         [](const auto& root) {
             write_bytes(root / "assets/Sounds/sound_death.wav", {'n', 'o', 'p', 'e'});
         },
         "Не удалось прочитать аудиофайл: assets/Sounds/sound_death.wav"},
        {"empty sound",
         [](const auto& root) { write_bytes(root / "assets/Sounds/sound_birth.wav", constant_wave(0, 0)); },
         "Не удалось прочитать аудиофайл: assets/Sounds/sound_birth.wav"},
        {"music of 0.12 s",
         [](const auto& root) {
             // The limit is exclusive: 5760 frames are exactly 0.12 s and are refused, while 5761
             // frames in the next case are accepted.
             write_bytes(root / "assets/Music/background_music.mp3", constant_wave(5760, 1));
         },
         "Музыкальный файл слишком короткий."},
        {"music just longer",
         [](const auto& root) {
             write_bytes(root / "assets/Music/background_music.mp3", constant_wave(5761, 1));
         },
         ""},
    };
    for (const Case& c : cases) {
        // A fresh set of files for each case keeps the damage done by one case from reaching the
        // next.
        Assets assets;
        c.spoil(assets.folder.path);
        const StorySoundtrack plan = StorySoundtrack::build(story, timeline, assets.assets);
        EXPECT_EQ(plan.error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace zorvik
