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
#include <memory>

#include "application/audio/story_audio_player.hpp"
#include "application/projects/project_service.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/playback/preview_screen.hpp"
#include "presentation/playback/story_build.hpp"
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
    PreviewScreen::AudioFactory saved_factory;
    std::chrono::milliseconds saved_wait{};
};

TEST_F(PreviewBackgroundBuildTest, ALargeStoryBuildsOffTheUiThreadAndThenShowsItsPicture) {
    ASSERT_TRUE(render_testing::gl_available());
    const int people = large_story_people();
    open(generate_family(18, people));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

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
