// The preview of a large story: its clock and geometry are built off the UI thread, the screen says
// "Готовим историю…" meanwhile, the event loop keeps answering, and a change of the story while
// building gives the picture of the changed story.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "application/audio/story_audio_player.hpp"
#include "application/ports/audio_decoder_port.hpp"
#include "application/projects/project_service.hpp"
#include "application/video/video_export.hpp"
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"
#include "infrastructure/media/video_encoder_ffmpeg.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/playback/fullscreen_playback.hpp"
#include "presentation/playback/preview_screen.hpp"
#include "presentation/playback/story_build.hpp"
#include "presentation/playback/video_export_host.hpp"
#include "presentation/shell/life_cycle.hpp"
#include "presentation/theme/app_theme.hpp"
#include "render/life_renderer.hpp"
#include "render/story_geometry.hpp"
#include "support/family_generator.hpp"
#include "support/gl_test_support.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

// People in the large story: ZORVIK_LARGE_STORY_PEOPLE, or a size that takes a few seconds to
// build in a debug build.
int large_story_people() {
    if (const char* text = std::getenv("ZORVIK_LARGE_STORY_PEOPLE")) return std::max(10, std::atoi(text));
    return 200;
}

// Watches the event loop: a timer due every 5 ms, and the longest gap between its calls.
class StallWatch {
  public:
    StallWatch() {
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout,
                         [this] { _longest = std::max(_longest, _clock.restart()); });
        _clock.start();
        _timer.start();
    }
    qint64 longest_ms() const { return std::max(_longest, _clock.elapsed()); }

  private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _longest = 0;
};

class PreviewBackgroundBuildTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppTheme::apply(*qApp);
        saved_factory = PreviewScreen::audio_factory();
        PreviewScreen::audio_factory() = [] { return std::unique_ptr<StoryAudioPlayer>(); };
        saved_wait = StoryBuild::quick_wait();
        StoryBuild::quick_wait() = std::chrono::milliseconds(0);
        repository = std::make_shared<JsonProjectRepository>(folder / "projects");
        service = std::make_unique<ProjectService>(repository);
        window.resize(420, 860);
        auto* layout = new QVBoxLayout(&window);
        screen = new PreviewScreen;
        layout->addWidget(screen);
        service->add_changed_listener([this] { screen->refresh(); });
    }
    void TearDown() override {
        delete screen;
        StoryBuild::quick_wait() = saved_wait;
        PreviewScreen::audio_factory() = saved_factory;
    }

    void open(const StoryProject& story) {
        ASSERT_TRUE(repository->save_project(story).ok());
        ASSERT_TRUE(service->open_project(story.project_id).ok());
    }

    bool built() const { return screen->geometry() != nullptr; }
    bool wait_built() {
        return QTest::qWaitFor([this] { return built(); }, 600'000);
    }

    test::TempDir folder;
    std::shared_ptr<JsonProjectRepository> repository;
    std::unique_ptr<ProjectService> service;
    QWidget window;
    PreviewScreen* screen = nullptr;
    std::vector<std::string> write_failures;
    PreviewScreen::AudioFactory saved_factory;
    std::chrono::milliseconds saved_wait{};
};

TEST_F(PreviewBackgroundBuildTest, ALargeStoryBuildsOffTheUiThreadAndThenShowsItsPicture) {
    ASSERT_TRUE(render_testing::gl_available());
    const int people = large_story_people();
    open(generate_recorded_family(18, people));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    service->write_behind(LifeCycle::ui_poster(&window),
                          [this](const Error& error) { write_failures.push_back(error.message); });

    StallWatch watch;
    QElapsedTimer opening;
    opening.start();
    screen->bind_context(service.get());
    const qint64 opened_ms = opening.elapsed();

    // Straight away: the waiting state, no engines and none of the playback controls.
    ASSERT_FALSE(built());
    auto* state = screen->findChild<QLabel*>(QStringLiteral("StoryBuildState"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->text(), QStringLiteral("Готовим историю…"));
    ASSERT_NE(screen->build_progress(), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("Transport")), nullptr);
    int last_progress = screen->build_progress()->value();
    bool progress_rose = false;
    QObject::connect(screen->story_build(), &StoryBuild::progressed, [&](double) {
        if (QProgressBar* bar = screen->build_progress()) {
            EXPECT_GE(bar->value(), last_progress);
            progress_rose = progress_rose || bar->value() > last_progress;
            last_progress = bar->value();
        }
    });

    ASSERT_TRUE(wait_built());
    const qint64 built_ms = opening.elapsed();
    EXPECT_TRUE(progress_rose);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("StoryBuildState")), nullptr);
    EXPECT_EQ(screen->build_progress(), nullptr);
    ASSERT_NE(screen->findChild<QWidget*>(QStringLiteral("Transport")), nullptr);
    EXPECT_EQ(screen->geometry()->tracks.size(), static_cast<std::size_t>(people));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !screen->portrait_image()->image().isNull(); }, 60'000));
    // The line mesh came laid with the engines, and the renderers of the geometry share it.
    const std::shared_ptr<const LineMesh> lines = screen->life_renderer()->line_layer().mesh();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(SharedLineMesh::find(*screen->geometry()), lines);

    // Reported, not held to a figure: how long the event loop went unanswered at worst, and how
    // much of that is making the screen around ready engines (its renderer and first picture).
    const qint64 stall = watch.longest_ms();
    QElapsedTimer again;
    again.start();
    screen->refresh();
    const qint64 remade_ms = again.elapsed();
    std::printf(
        "preview of %d people: screen made in %lld ms, engines after %lld ms, longest event-loop "
        "stall %lld ms; remaking the screen around ready engines takes %lld ms\n",
        people, static_cast<long long>(opened_ms), static_cast<long long>(built_ms),
        static_cast<long long>(stall), static_cast<long long>(remade_ms));
    RecordProperty("people", people);
    RecordProperty("longest_stall_ms", static_cast<int>(stall));

    // What the user does next around the ready engines: each step is watched from the moment it is
    // asked until its first picture is shown and the event loop has run on for a while. Reported
    // too; every step keeps the engines and the one line mesh they came with.
    const LifeTrajectoryEngine* engines = screen->geometry();
    const auto watched = [&](const char* what, const std::function<void()>& step,
                             const std::function<bool()>& shown) {
        StallWatch step_watch;
        step();
        EXPECT_TRUE(QTest::qWaitFor(shown, 60'000)) << what;
        QTest::qWait(300);
        const qint64 longest = step_watch.longest_ms();
        std::printf("%d people, %s: longest event-loop stall %lld ms\n", people, what,
                    static_cast<long long>(longest));
        RecordProperty(std::string("stall_ms_") + what, static_cast<int>(longest));
        EXPECT_EQ(screen->geometry(), engines) << what;
        ASSERT_NE(screen->life_renderer(), nullptr) << what;
        EXPECT_EQ(screen->life_renderer()->line_layer().mesh(), lines) << what;
    };
    const auto picture_shown = [this] {
        return screen->portrait_image() != nullptr && !screen->portrait_image()->image().isNull();
    };
    watched(
        "theme",
        [&] {
            ASSERT_TRUE(service->save_visual_settings(Json{{"theme", "light"}}).ok());
        },
        picture_shown);
    watched(
        "format", [&] { screen->_select_format(QStringLiteral("1:1")); }, picture_shown);
    // The new look, written behind as the app does, is on disk once the writer is done.
    service->flush();
    EXPECT_TRUE(write_failures.empty());
    const auto stored = repository->load_project(service->active_project()->project_id);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->project.visual_settings.value("theme", ""), "light");
    EXPECT_EQ(stored->project.visual_settings.value("video_format", ""), "1:1");
    QWidget root(&window);
    root.resize(window.size());
    watched(
        "full_screen", [&] { screen->enter_fullscreen(&root); },
        [this] { return screen->fullscreen() != nullptr && screen->fullscreen()->isVisible(); });
    if (FullscreenPlayback* overlay = screen->fullscreen()) overlay->close();
    QTest::qWait(50);

    // Starting an export: the drawing threads set up while the window keeps answering.
    if (!AudioDecoderModule::find()) AudioDecoderModule::install(std::make_shared<FfmpegAudioDecoderPort>());
    VideoExport::Parts parts = desktop_video_parts();
    FfmpegVideoEncoderOptions encoder;
    encoder.movies_folder = (folder / "movies").string();
    parts.backend = std::make_shared<FfmpegVideoEncoder>(std::move(encoder));
    VideoExport job(parts);
    int encoded = 0;
    bool ended = false;
    job.on_progress = [&](const Json& progress) { encoded = progress.value("frames", 0); };
    job.on_finished = [&](const Json&) { ended = true; };
    watched(
        "export_start", [&] { ASSERT_EQ(job.start(*service, *screen->geometry()), ""); },
        [&] { return encoded > 0; });
    job.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 60'000));
}

TEST_F(PreviewBackgroundBuildTest, AStoryChangedWhileBuildingGetsThePictureOfTheChangedStory) {
    const StoryProject story = generate_family(19, large_story_people());
    open(story);
    screen->bind_context(service.get());
    ASSERT_FALSE(built());
    QSignalSpy finished(screen->story_build(), &StoryBuild::finished);

    // A rename while the first build runs: that build is dropped and the changed story is built.
    Person renamed = story.persons.front();
    renamed.name = "Переименованная";
    ASSERT_TRUE(service->save_person(renamed).ok());
    ASSERT_FALSE(built());
    ASSERT_TRUE(wait_built());
    const Track* track = screen->geometry()->find_track(renamed.person_id);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->name, "Переименованная");
    QTest::qWait(100);
    EXPECT_EQ(finished.count(), 1);

    // A new look keeps the engines: nothing is built again.
    const LifeTrajectoryEngine* geometry = screen->geometry();
    ASSERT_TRUE(service->save_visual_settings(Json{{"theme", "light"}}).ok());
    EXPECT_EQ(screen->geometry(), geometry);
    EXPECT_FALSE(screen->story_build()->running());
}

}  // namespace
}  // namespace zorvik
