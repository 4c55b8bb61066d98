/*
 * These tests drive the full-screen playback overlay that a preview widget opens over its own
 * top-level window. The fixture swaps process-wide settings for test values, builds the window,
 * and puts the settings back afterwards. A test calls open() to store a generated story and show
 * the window, then enter() to get the overlay, which works on the preview's player. Frames are
 * often stepped by hand with display_frame(), so that captions, visibility and layout catch up at
 * a known moment. The tests need OpenGL and assert it before anything else.
 */
#include <gtest/gtest.h>

#include <QSlider>
#include <QTimer>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "application/audio/story_audio_player.hpp"
#include "application/projects/project_service.hpp"
#include "application/timeline/timeline_player.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/device/fake_device.hpp"
#include "presentation/playback/fullscreen_playback.hpp"
#include "presentation/playback/preview_screen.hpp"
#include "presentation/theme/app_theme.hpp"
#include "render/life_renderer.hpp"
#include "render/portrait_canvas.hpp"
#include "support/gl_test_support.hpp"
#include "support/story_generator.hpp"
#include "support/temp_dir.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

// Static settings of FullscreenPlayback and PreviewScreen outlive a single test, so a test that
// changes one relies on TearDown to put it back.
class FullscreenPlaybackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppTheme::apply(*qApp);
        saved_factory = PreviewScreen::audio_factory();
        // The factory hands back an empty pointer, so playback runs with no audio player and the
        // tests need no sound device.
        PreviewScreen::audio_factory() = [] { return std::unique_ptr<StoryAudioPlayer>(); };
        repository = std::make_shared<JsonProjectRepository>(folder / "projects");
        service = std::make_unique<ProjectService>(repository);
        build_window();
    }
    // Can be called again within a test: assigning to window destroys the former window along with
    // its root and screen, and both raw pointers are then set anew. A new screen has no service
    // until open() binds one.
    void build_window() {
        window = std::make_unique<QWidget>();
        window->resize(450, 800);
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        root = new QWidget;
        root->setObjectName("Margin");
        outer->addWidget(root);
        auto* inner = new QVBoxLayout(root);
        screen = new PreviewScreen;
        inner->addWidget(screen);
    }
    // The window goes first, while the service its screen was bound to still exists. The
    // full-screen flag is set to true rather than to a saved value, so true is what the other
    // tests start from.
    void TearDown() override {
        window.reset();
        FullscreenPlayback::desktop_full_screen() = true;
        PreviewScreen::audio_factory() = saved_factory;
    }

    // Returns void because the ASSERT macros need that. The story has to be saved before it can be
    // opened by id, and the screen is bound once the project is active. Waiting for exposure makes
    // sure the window is really on screen before a test measures or grabs it.
    void open(const std::string& format = "9:16", const std::string& theme = "dark") {
        StoryProject story = generate_story(2026, 12);
        story.project_name = "Никитины";
        story.visual_settings["video_format"] = format;
        story.visual_settings["theme"] = theme;
        ASSERT_TRUE(repository->save_project(story).ok());
        ASSERT_TRUE(service->open_project(story.project_id).ok());
        screen->bind_context(service.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Looks only among the window's direct children, since the overlay is a sibling of root and
    // not a child of the screen. The result is null when no overlay was opened, so callers assert
    // on it.
    FullscreenPlayback* enter() {
        screen->enter_fullscreen(root);
        return window->findChild<FullscreenPlayback*>("FullscreenPlayback", Qt::FindDirectChildrenOnly);
    }

    // Matches the whole caption and returns null if there is none. The play button changes its
    // caption between "▶" and "Ⅱ", so looking up "▶" works only while the overlay shows a paused
    // state.
    QPushButton* control(FullscreenPlayback* overlay, const QString& caption) {
        for (QPushButton* b : overlay->controls()->findChildren<QPushButton*>())
            if (b->text() == caption) return b;
        return nullptr;
    }

    // The safe area in the overlay's units.
    static QRectF safe_logical(FullscreenPlayback* overlay, QSize pixels) {
        // Device pixels are scaled to widget units separately for each axis. With a 540×1200
        // overlay on 1080×2400 pixels both factors are 0.5, and a safe area of (0, 100, 1080,
        // 2300) becomes (0, 50, 540, 1150).
        const double fx = overlay->width() / static_cast<double>(pixels.width());
        const double fy = overlay->height() / static_cast<double>(pixels.height());
        const QRectF safe = overlay->safe_pixels();
        return {safe.x() * fx, safe.y() * fy, safe.width() * fx, safe.height() * fy};
    }

    // Declared first and so destroyed last, after the repository that keeps its files in it.
    test::TempDir folder;
    std::shared_ptr<JsonProjectRepository> repository;
    std::unique_ptr<ProjectService> service;
    std::unique_ptr<QWidget> window;
    // Both pointers are non-owning: the Qt parent chain under window deletes these widgets.
    QWidget* root = nullptr;
    PreviewScreen* screen = nullptr;
    PreviewScreen::AudioFactory saved_factory;
};

TEST_F(FullscreenPlaybackTest, CoversTheWindowHidesTheShellAndShowsThePreviewSecond) {
    ASSERT_TRUE(render_testing::gl_available());
    open();
    screen->_seek(21.5);
    // Taken before entering, so that the state after closing can be compared with it.
    const Qt::WindowStates before = window->windowState();
    FullscreenPlayback* overlay = enter();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(screen->fullscreen(), overlay);
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(overlay->geometry(), window->rect());
    for (const char* name : {"DisplayBackground", "DisplayImage", "Controls"})
        EXPECT_NE(overlay->findChild<QWidget*>(name), nullptr) << name;
    // The preview's transport: the same buttons in the same order, then "Назад".
    QStringList captions;
    for (QPushButton* b : overlay->controls()->findChildren<QPushButton*>()) captions << b->text();
    EXPECT_EQ(captions, (QStringList{"↤", "−5 с", "▶", "+5 с", "↦", "Назад"}));
    EXPECT_GE(control(overlay, "Назад")->minimumWidth(), 104);
    EXPECT_GE(control(overlay, "−5 с")->height(), 54);
    // The slider counts milliseconds: 21.5 s gives 21500.
    EXPECT_EQ(overlay->transport()->value(), 21500);

    // Its own renderer on the preview's geometry, at the preview's second.
    ASSERT_NE(overlay->canvas(), nullptr);
    EXPECT_NE(&overlay->canvas()->renderer(), screen->life_renderer());
    EXPECT_EQ(overlay->canvas()->renderer().geometry, screen->life_renderer()->geometry);
    EXPECT_DOUBLE_EQ(overlay->canvas()->renderer().seconds(), 21.5);
    // The canvas size follows the story's format, here the default "9:16" of open().
    EXPECT_EQ(overlay->canvas()->resolution(), QSize(1080, 1920));
    EXPECT_EQ(overlay->display_image()->image().size(), overlay->display_image()->picture_pixels());

    // The buttons drive the preview's player.
    control(overlay, "+5 с")->click();
    // 21.5 + 5 = 26.5. The exact comparison holds because playback has not started and the clock
    // stands still.
    EXPECT_DOUBLE_EQ(screen->player()->elapsed(), 26.5);
    control(overlay, "▶")->click();
    EXPECT_TRUE(screen->player()->playing());
    // The click changes the player at once; the caption and the overlay's renderer follow on the
    // next display frame, which is run here by hand.
    overlay->display_frame();
    EXPECT_EQ(overlay->play_button()->text(), "Ⅱ");
    EXPECT_DOUBLE_EQ(overlay->canvas()->renderer().seconds(), screen->player()->elapsed());
    control(overlay, "−5 с")->click();
    // Stepping back also stops playback, so the jump to the start below can again be compared
    // exactly.
    EXPECT_FALSE(screen->player()->playing());
    control(overlay, "↤")->click();
    EXPECT_DOUBLE_EQ(screen->player()->elapsed(), 0.0);
    overlay->display_frame();
    EXPECT_EQ(overlay->play_button()->text(), "▶");

    // A second request while it is open opens nothing more.
    screen->enter_fullscreen(root);
    EXPECT_EQ(window->findChildren<FullscreenPlayback*>().size(), 1);
    overlay->close();
    QTest::qWait(20);
    EXPECT_EQ(window->windowState(), before);
}

TEST_F(FullscreenPlaybackTest, ControlsStepAsideWhilePlayingAndComeBackOnATouch) {
    ASSERT_TRUE(render_testing::gl_available());
    open();
    FullscreenPlayback* overlay = enter();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->idle_timer()->interval(), FullscreenPlayback::CONTROLS_IDLE_MS);
    // The quiet time, shortened so the test need not wait three seconds.
    const auto quiet = [&] {
        // start(1) replaces the interval with 1 ms. The result of the wait is dropped on purpose:
        // in the paused case the controls stay, and the wait simply runs its full 400 ms.
        overlay->idle_timer()->start(1);
        (void)QTest::qWaitFor([&] { return !overlay->controls()->isVisible(); }, 400);
    };
    // Paused: the quiet time passes and the controls stay.
    quiet();
    EXPECT_TRUE(overlay->controls()->isVisible());

    control(overlay, "▶")->click();
    ASSERT_TRUE(screen->player()->playing());
    quiet();
    EXPECT_FALSE(overlay->controls()->isVisible());
    // The touch that brings them back does nothing else: still playing.
    QTest::mouseClick(overlay->display_image(), Qt::LeftButton);
    EXPECT_TRUE(overlay->controls()->isVisible());
    EXPECT_TRUE(screen->player()->playing());
    // The touch arms the timer again, so the controls can hide once more after the next quiet
    // time.
    EXPECT_TRUE(overlay->idle_timer()->isActive());

    // A pause from anywhere brings them back for good.
    quiet();
    EXPECT_FALSE(overlay->controls()->isVisible());
    // The pause goes through the preview and not the overlay, which notices it in its next
    // display_frame().
    screen->pause();
    overlay->display_frame();
    EXPECT_TRUE(overlay->controls()->isVisible());

    // The slider seeks like the preview's.
    overlay->transport()->setValue(12000);
    EXPECT_DOUBLE_EQ(screen->player()->elapsed(), 12.0);
    overlay->close();
    QTest::qWait(20);
}

TEST_F(FullscreenPlaybackTest, EveryWayOutPausesRestoresTheWindowOnceAndShowsTheShell) {
    ASSERT_TRUE(render_testing::gl_available());
    open();
    const Qt::WindowStates before = window->windowState();
    // The ways are the button, the Escape key, a plain widget close and direct deletion. The cast
    // in the third makes the call go to QWidget::close() itself.
    const std::function<void(FullscreenPlayback*)> ways[] = {
        [this](FullscreenPlayback* o) { QTest::mouseClick(control(o, "Назад"), Qt::LeftButton); },
        [](FullscreenPlayback* o) { QTest::keyClick(o, Qt::Key_Escape); },
        [](FullscreenPlayback* o) { static_cast<QWidget*>(o)->close(); },  // the shell's back handling
        [](FullscreenPlayback* o) { delete o; },                           // leaving the display otherwise
    };
    int way = 0;
    for (const auto& leave : ways) {
        SCOPED_TRACE(way++);
        FullscreenPlayback* overlay = enter();
        ASSERT_NE(overlay, nullptr);
        // This is a toggle, so it starts playback only if the player is paused at this point; the
        // assertion below confirms it.
        screen->_toggle_play();
        ASSERT_TRUE(screen->player()->playing());
        // The counter is static and keeps growing across rounds and tests, so only the difference
        // is compared.
        const int restored = FullscreenPlayback::restorations();
        leave(overlay);
        QTest::qWait(20);
        // Deletions requested with deleteLater() are carried out here, otherwise the search for a
        // leftover overlay could still find one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(FullscreenPlayback::restorations(), restored + 1);
        EXPECT_EQ(window->windowState(), before);
        EXPECT_TRUE(root->isVisible());
        EXPECT_EQ(window->findChild<FullscreenPlayback*>(), nullptr);
        EXPECT_EQ(screen->fullscreen(), nullptr);
        // way was already incremented in SCOPED_TRACE, so it runs from 1 to 4 here. The value 4 is
        // the direct deletion, for which the pause is not asserted.
        if (way < 4) {
            EXPECT_FALSE(screen->player()->playing());
        }
        screen->_seek(0.0);
    }

    // The preview going away takes full screen with it, restoring once.
    FullscreenPlayback* overlay = enter();
    ASSERT_NE(overlay, nullptr);
    const int restored = FullscreenPlayback::restorations();
    // Deleting a child widget removes it from its parent, so TearDown does not free it a second
    // time. The screen pointer must not be used after this line.
    delete screen;
    EXPECT_EQ(FullscreenPlayback::restorations(), restored + 1);
    EXPECT_EQ(window->findChild<FullscreenPlayback*>(), nullptr);
    EXPECT_TRUE(root->isVisible());
}

TEST_F(FullscreenPlaybackTest, LaysOutInsideThePhoneSafeArea) {
    ASSERT_TRUE(render_testing::gl_available());
    open();
    // The expected area leaves out the whole strip holding the cut-out. Upright, a cut-out 100
    // high at the top leaves 2400 − 100 = 2300 from y = 100; sideways, one 90 wide at the left
    // leaves 2400 − 90 = 2310 from x = 90.
    struct Case {
        QSize pixels;
        QRect cutout;
        QRectF safe;
    } cases[] = {
        {{1080, 2400}, {480, 0, 120, 100}, {0, 100, 1080, 2300}},
        {{2400, 1080}, {0, 480, 90, 120}, {90, 0, 2310, 1080}},
    };
    for (const Case& c : cases) {
        // Declared before the ScopedDevice, so it outlives it. The test edits this object later
        // and expects the overlay to see the new values.
        FakeDevice device;
        device.android = true;
        device.pixels = c.pixels;
        device.safe_area = QRect(QPoint(0, 0), c.pixels);
        device.cutouts = {c.cutout};
        ScopedDevice scoped(device);
        FullscreenPlayback* overlay = enter();
        ASSERT_NE(overlay, nullptr);
        overlay->layout_now();
        EXPECT_EQ(overlay->safe_pixels(), c.safe);
        const QRectF safe = safe_logical(overlay, c.pixels);
        const QRect controls = overlay->controls()->geometry();
        // The bar keeps 8 units from the bottom and left edges of the safe area. y + height is
        // used because QRect::bottom() is one less; the tolerance of 1 covers rounding to whole
        // units.
        EXPECT_NEAR(controls.y() + controls.height(), safe.bottom() - 8, 1.0);
        EXPECT_NEAR(controls.x(), safe.left() + 8, 1.0);
        EXPECT_GE(controls.height(), 54);
        const QRect image = overlay->display_image()->geometry();
        // Widget positions are whole numbers, so a safe top of 33.3 allows an image starting at
        // 33.
        EXPECT_GE(image.top(), std::floor(safe.top()));
        EXPECT_GE(image.left(), std::floor(safe.left()));
        EXPECT_LE(image.bottom(), controls.top());

        // A rotation or a moved cut-out is noticed within 15 display frames.
        device.pixels = c.pixels.transposed();
        device.safe_area = QRect(QPoint(0, 0), device.pixels);
        device.cutouts = {};
        // Running the full interval reaches a check wherever the frame counter happens to stand.
        for (int i = 0; i < FullscreenPlayback::SAFE_AREA_CHECK_FRAMES; ++i) overlay->display_frame();
        EXPECT_EQ(overlay->safe_pixels(), QRectF(QPoint(0, 0), device.pixels));
        overlay->close();
        // The closed overlay must be gone before the next round, where enter() looks it up by
        // name.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FullscreenPlaybackTest, ResizingTheWindowRefitsThePicture) {
    ASSERT_TRUE(render_testing::gl_available());
    // Set before entering, so the window keeps an ordinary size and the resize below takes effect.
    FullscreenPlayback::desktop_full_screen() = false;
    open("16:9");
    FullscreenPlayback* overlay = enter();
    ASSERT_NE(overlay, nullptr);
    const QRect before = overlay->display_image()->geometry();
    window->resize(800, 450);
    // Processing events delivers the resize, and the frames let the overlay's periodic check act
    // on it.
    for (int i = 0; i < FullscreenPlayback::SAFE_AREA_CHECK_FRAMES; ++i) {
        QApplication::processEvents();
        overlay->display_frame();
    }
    EXPECT_EQ(overlay->geometry(), window->rect());
    const QRect after = overlay->display_image()->geometry();
    EXPECT_NE(after, before);
    EXPECT_NEAR(after.width() / static_cast<double>(after.height()), 16.0 / 9.0, 0.02);
    EXPECT_NEAR(after.center().x(), 400, 2);
    EXPECT_LE(after.bottom(), overlay->controls()->geometry().top());
}

TEST_F(FullscreenPlaybackTest, ScreenshotsOfEachFormatInAPortraitWindow) {
    ASSERT_TRUE(render_testing::gl_available());
    FullscreenPlayback::desktop_full_screen() = false;
    for (const char* format : {"9:16", "1:1", "16:9"}) {
        // Each format gets a fresh window, which also drops the previous overlay.
        build_window();
        open(format);
        screen->_seek(screen->player()->engine().total_seconds * 0.55);
        FullscreenPlayback* overlay = enter();
        ASSERT_NE(overlay, nullptr);
        QTest::qWait(60);
        const QImage shot = window->grab().toImage();
        // grab() returns device pixels, so this size holds at a device pixel ratio of 1.
        EXPECT_EQ(shot.size(), QSize(450, 800));
        // The picture is drawn, not left empty.
        EXPECT_GT(render_testing::mean_luma(shot, overlay->display_image()->geometry()), 3.0);
        // The colon is not allowed in Windows file names: "9:16" becomes fullscreen_9_16.png.
        QString name = QStringLiteral("fullscreen_%1").arg(QString::fromUtf8(format)).replace(':', '_');
        testing_artifacts::save_artifact(shot, name + ".png");
    }
}

}  // namespace
}  // namespace zorvik
