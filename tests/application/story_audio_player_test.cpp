#include "application/audio/story_audio_player.hpp"

#include <gtest/gtest.h>

#include "audio_test_support.hpp"

namespace zorvik {
namespace {

using testing::fake_plan;
using testing::FakeDecoderPort;
using testing::FakeOutput;

struct Rig {
    std::shared_ptr<FakeOutput> output = std::make_shared<FakeOutput>();
    std::shared_ptr<FakeDecoderPort> music =
        std::make_shared<FakeDecoderPort>([](std::int64_t) { return 0.1; }, 4 * 48000);
    StoryAudioPlayer player{output, SoundAssets{}};

    explicit Rig(std::int64_t total = 10 * 48000) {
        player.setup_with_plan(std::make_shared<StorySoundtrack>(fake_plan(music, total)));
    }
};

TEST(StoryAudioPlayer, FollowsThePictureAndRestartsOnDriftAndSeek) {
    Rig rig;
    rig.player.sync(2.0, true);
    EXPECT_TRUE(rig.player.active);
    EXPECT_EQ(rig.output->starts, 1);
    EXPECT_EQ(rig.player.origin, 2.0);
    EXPECT_EQ(rig.output->pushed, 5760);  // the whole 0.12 s buffer
    EXPECT_EQ(rig.player.cursor, 96000 + 5760);

    // In step: the device played what the picture showed; only the played part is topped up.
    rig.output->play(0.05);
    rig.player.sync(2.05, true);
    EXPECT_EQ(rig.output->starts, 1);
    EXPECT_EQ(rig.output->pushed, 5760 + 2400);

    // A drift up to 0.2 s is tolerated; beyond it the run restarts at the picture's second.
    rig.player.sync(2.24, true);
    EXPECT_EQ(rig.output->starts, 1);
    rig.player.sync(2.2501, true);
    EXPECT_EQ(rig.output->starts, 2);
    EXPECT_EQ(rig.player.origin, 2.2501);
    EXPECT_EQ(rig.player.cursor, std::llround(2.2501 * 48000) + 5760);

    // An explicit seek restarts even without a drift.
    rig.player.sync(2.2501, true, true);
    EXPECT_EQ(rig.output->starts, 3);

    // A pause stops the run; playing again starts a new one from the picture.
    rig.player.sync(2.3, false);
    EXPECT_FALSE(rig.player.active);
    EXPECT_FALSE(rig.output->running);
    rig.player.sync(2.3, false);
    EXPECT_EQ(rig.output->stops, 3);
    rig.player.sync(2.3, true);
    EXPECT_EQ(rig.output->starts, 4);
    rig.player.stop();
    EXPECT_FALSE(rig.output->running);
}

TEST(StoryAudioPlayer, TopUpsStopAtTheEndOfTheSoundtrack) {
    Rig rig(48000);
    rig.player.sync(0.95, true);
    EXPECT_EQ(rig.output->pushed, 48000 - 45600);
    rig.output->play(0.05);
    rig.player.sync(1.0, true);
    EXPECT_EQ(rig.output->pushed, 2400);
    EXPECT_EQ(rig.player.cursor, 48000);
    EXPECT_TRUE(rig.player.error.empty());
}

TEST(StoryAudioPlayer, SilentWithoutADeviceOrAPlan) {
    {
        Rig rig;
        rig.output->has_device = false;
        rig.player.setup_with_plan(rig.player.plan);
        rig.player.sync(1.0, true);
        EXPECT_EQ(rig.output->starts, 0);
        EXPECT_TRUE(rig.player.error.empty());
    }
    {
        Rig rig;
        auto failed = std::make_shared<StorySoundtrack>();
        failed->error = "Музыкальный файл слишком короткий.";
        rig.player.setup_with_plan(failed);
        rig.player.sync(1.0, true);
        EXPECT_EQ(rig.player.error, "Музыкальный файл слишком короткий.");
        EXPECT_EQ(rig.player.mixer, nullptr);
        EXPECT_EQ(rig.output->starts, 0);
    }
    {
        // A decoding failure during playback stops the sound and stays silent.
        Rig rig;
        rig.player.plan->decoders = std::make_shared<FakeDecoderPort>([](std::int64_t) { return 0.0; }, 0);
        rig.player.sync(1.0, true);
        EXPECT_EQ(rig.player.error, "Не удалось декодировать аудиофайл: assets/Music/background_music.mp3");
        EXPECT_FALSE(rig.output->running);
        EXPECT_EQ(rig.output->pushed, 0);
        rig.player.sync(1.1, true);
        EXPECT_EQ(rig.output->starts, 1);
    }
}

}  // namespace
}  // namespace zorvik
