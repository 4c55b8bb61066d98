/*
 * Checks how volume levels are read from, clamped by and written to a settings file in a temporary
 * folder. The levels sit behind static calls on AudioPreferences, so each test installs a store
 * for its own folder first and detaches it afterwards. Installing again also drops the cached
 * levels, which is how the tests imitate a new process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "application/audio/audio_preferences.hpp"
#include "application/audio_test_support.hpp"
#include "infrastructure/settings/settings_file.hpp"

namespace zorvik {
namespace {

using testing::TempFolder;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// read.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Preferences : ::testing::Test {
    TempFolder folder{"zorvik_audio_settings"};
    std::filesystem::path file = folder.path / "audio.cfg";
    void SetUp() override { install_audio_settings(folder.path); }
    // The store is shared static state; left in place, it would still point at this test's folder
    // in the next test.
    void TearDown() override { AudioPreferences::use_store(nullptr); }
};

TEST_F(Preferences, MissingFileGivesTheDefaults) {
    const AudioLevels levels = AudioPreferences::values();
    EXPECT_EQ(levels.music, 1.0);
    EXPECT_EQ(levels.events, 1.0);
    EXPECT_EQ(levels.ticks, 0.35);
}

TEST_F(Preferences, ReadsNumbersClampedAndKeepsDefaultsForAnythingElse) {
    struct Case {
        const char* text;
        AudioLevels expected;
    };
    // Finite numbers are clamped to 0..1 (2 becomes 1, -3.5 becomes 0), while text, nan and inf
    // leave the default. Unknown keys and keys of other sections are ignored.
    const std::vector<Case> cases = {
        {"[volume]\n\nmusic=2\nevents=0\nticks=0.5\n", {1.0, 0.0, 0.5}},
        {"[volume]\n\nmusic=\"loud\"\nevents=-3.5\nticks=1e-1\n", {1.0, 0.0, 0.1}},
        {"[volume]\nmusic=nan\nevents=inf\n", {1.0, 1.0, 0.35}},
        {"[other]\nmusic=0.2\n[volume]\nbass=0.1\nticks = 0.25\n", {1.0, 1.0, 0.25}},
        {"music=0.2\n", {1.0, 1.0, 0.35}},  // outside any section
        {"\x01\x02 not a settings file", {1.0, 1.0, 0.35}},
    };
    for (const Case& c : cases) {
        write_text(file, c.text);
        install_audio_settings(folder.path);  // forget the cached levels
        const AudioLevels levels = AudioPreferences::values();
        EXPECT_EQ(levels.music, c.expected.music) << c.text;
        EXPECT_EQ(levels.events, c.expected.events) << c.text;
        EXPECT_EQ(levels.ticks, c.expected.ticks) << c.text;
    }
}

TEST_F(Preferences, SetLevelWritesTheWholeFileAndTakesEffectAtOnce) {
    ASSERT_TRUE(AudioPreferences::set_level("ticks", 0.5).ok());
    // Setting one level writes the other two as well, with their defaults, so the file is complete
    // from the first write.
    EXPECT_EQ(read_text(file), "[volume]\n\nmusic=1.0\nevents=1.0\nticks=0.5\n");
    EXPECT_EQ(AudioPreferences::values().ticks, 0.5);
    ASSERT_TRUE(AudioPreferences::set_level("music", 0.0).ok());
    ASSERT_TRUE(AudioPreferences::set_level("events", 7.0).ok());
    // 7.0 is stored already clamped, as 1.0.
    EXPECT_EQ(read_text(file), "[volume]\n\nmusic=0.0\nevents=1.0\nticks=0.5\n");
    ASSERT_TRUE(AudioPreferences::set_level("events", 0.35).ok());
    ASSERT_TRUE(AudioPreferences::set_level("music", 0.00001).ok());
    // Small values are written in plain decimals, not as 1e-05.
    EXPECT_EQ(read_text(file), "[volume]\n\nmusic=0.00001\nevents=0.35\nticks=0.5\n");
    // What was written reads back the same in a new process.
    install_audio_settings(folder.path);
    EXPECT_EQ(AudioPreferences::values().music, 0.00001);
    EXPECT_EQ(AudioPreferences::values().events, 0.35);
}

TEST_F(Preferences, RefusedLevelsAndFailedWritesChangeNothing) {
    // "volume" names the section, not a level. Values that are not finite are refused here, not
    // clamped as 7.0 is.
    for (auto [key, value] : {std::pair{"volume", 0.5}, std::pair{"ticks", std::nan("")},
                              std::pair{"ticks", std::numeric_limits<double>::infinity()}}) {
        EXPECT_EQ(AudioPreferences::set_level(key, value).code(), "invalid_parameter") << key;
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    // The folder of the file is a file: the write fails and the cache keeps its levels.
    write_text(folder.path / "blocked", "");
    install_audio_settings(folder.path / "blocked");
    const Status failed = AudioPreferences::set_level("music", 0.25);
    EXPECT_EQ(failed.code(), "storage_error");
    // The level must not change in memory when it could not be saved.
    EXPECT_EQ(AudioPreferences::values().music, 1.0);
}

}  // namespace
}  // namespace zorvik
