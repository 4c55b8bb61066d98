/*
 * Steps a splash overlay through its phases with a scripted loader and a clock set by hand,
 * checking layout, shimmer, the minimum showing time, the fade and what is logged on failure. The
 * fixture holds the window, the current time and a plain pointer to the loader given to the
 * splash. A test changes the time or the loader's state and then calls frame(), which is when the
 * splash notices the change. The fade itself runs on real time in the event loop. The last two
 * tests use the threaded loader instead, first alone and then under a splash with default options.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QSequentialAnimationGroup>
#include <QTest>
#include <QThread>

#include <atomic>

#include "app/splash_screen.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {
namespace {

// Answers with whatever the test has put in the public fields, so the outcome of a load can change
// between two frames.
class FakeLoader final : public MainLayoutLoader {
  public:
    QString start_error;
    Status state = Status::Loading;
    // False makes take_layout() return null even when the state is Loaded, a load that ends
    // without a usable widget.
    bool give_layout = true;
    int starts = 0;

    QString start() override {
        ++starts;
        return start_error;
    }
    Status status() const override { return state; }
    QWidget* take_layout() override {
        if (!give_layout) return nullptr;
        auto* layout = new QWidget;
        layout->setObjectName(QStringLiteral("MainLayout"));
        return layout;
    }
};

// Kept outside the fixture because a Qt message handler is a plain function pointer and cannot
// capture a test object. SetUp() empties it, so one test does not see another's messages.
QStringList logged;
void keep_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Other message types are dropped here, so a stray warning from Qt cannot upset the exact
    // comparisons with `logged`.
    if (type == QtCriticalMsg) logged << message;
}

class SplashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppTheme::apply(*qApp);
        window.resize(420, 860);
        logged.clear();
        previous_handler = qInstallMessageHandler(keep_messages);
    }
    // The handler is process-wide; left installed, it would also swallow the messages of the tests
    // below that do not use this fixture.
    void TearDown() override { qInstallMessageHandler(previous_handler); }

    // A splash driven by the test's clock and frames.
    QPointer<SplashScreen> make_splash() {
        auto fake = std::make_unique<FakeLoader>();
        // Taken before the move, which leaves `fake` empty. The splash owns the loader from then
        // on, so use this pointer only while the splash is alive.
        loader = fake.get();
        SplashScreen::Options options;
        // Reads the member anew at each call, so assigning `now` in a test is how time passes for
        // the splash.
        options.clock = [this] { return now; };
        options.own_frames = false;
        auto* splash = new SplashScreen(&window, std::move(fake), options);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The QPointer turns null when the splash is deleted, which is how the tests see that it
        // has gone.
        return splash;
    }

    QWidget window;
    FakeLoader* loader = nullptr;
    qint64 now = 0;
    QtMessageHandler previous_handler = nullptr;
};

TEST_F(SplashTest, NamedPartsAndTheirPlaces) {
    QPointer<SplashScreen> splash = make_splash();
    EXPECT_EQ(splash->objectName(), QStringLiteral("Overlay"));
    EXPECT_EQ(splash->cover()->objectName(), QStringLiteral("Cover"));
    EXPECT_EQ(splash->cover()->parentWidget(), splash.data());
    EXPECT_EQ(splash->logo()->objectName(), QStringLiteral("Logo"));
    EXPECT_EQ(splash->tagline()->objectName(), QStringLiteral("Tagline"));
    EXPECT_EQ(splash->logo()->parentWidget(), splash->cover());
    EXPECT_EQ(splash->tagline()->parentWidget(), splash->cover());
    EXPECT_EQ(splash->geometry(), window.rect());

    // Logo: 75 % of the width, centred at (50 %, 43 %); the tagline as wide, 18 below it.
    const QRect logo = splash->logo()->geometry();
    // 0.75 * 420 = 315.
    EXPECT_EQ(logo.width(), 315);
    // A width of 315 centred on 210 would start at 52.5, so the left edge has to be rounded.
    // QRect::center() also rounds down: left 52 and right 366 give 209. The half and the tolerance
    // of 1 cover both.
    EXPECT_NEAR(logo.center().x() + 0.5, 210, 1);
    EXPECT_NEAR(logo.top() + logo.height() / 2.0, 860 * 0.43, 1);
    const QRect tagline = splash->tagline()->geometry();
    EXPECT_EQ(tagline.width(), logo.width());
    EXPECT_EQ(tagline.left(), logo.left());
    // Uses top plus height because QRect::bottom() is one pixel less than that.
    EXPECT_EQ(tagline.top(), logo.top() + logo.height() + 18);
    EXPECT_EQ(splash->tagline()->text(), SplashScreen::tagline_text());

    window.resize(600, 1000);
    // Lets the pending resize events run before the new geometry is read; 0.75 * 600 gives 450.
    QApplication::processEvents();
    EXPECT_EQ(splash->geometry(), window.rect());
    EXPECT_EQ(splash->logo()->width(), 450);
    EXPECT_EQ(splash->tagline()->width(), 450);
}

TEST_F(SplashTest, TaglineShimmersEndlessly) {
    QPointer<SplashScreen> splash = make_splash();
    auto* shimmer = splash->findChild<QSequentialAnimationGroup*>();
    ASSERT_NE(shimmer, nullptr);
    EXPECT_EQ(shimmer->state(), QAbstractAnimation::Running);
    EXPECT_EQ(shimmer->loopCount(), -1);
    EXPECT_EQ(shimmer->totalDuration(), -1);  // endless
    // duration() is one pass of the loop, here two steps of SHIMMER_MS: down to the dimmest point
    // and back.
    EXPECT_EQ(shimmer->duration(), 2 * SplashScreen::SHIMMER_MS);
    ShimmerLabel* tagline = splash->tagline();
    // One step in is the turning point, where the opacity is lowest. The check at half a step only
    // asks for a value strictly between the ends, so it does not depend on the easing curve.
    shimmer->setCurrentTime(SplashScreen::SHIMMER_MS);
    EXPECT_NEAR(tagline->opacity(), SplashScreen::SHIMMER_OPACITY, 1e-6);
    shimmer->setCurrentTime(SplashScreen::SHIMMER_MS / 2);
    EXPECT_GT(tagline->opacity(), SplashScreen::SHIMMER_OPACITY);
    EXPECT_LT(tagline->opacity(), 1.0);
}

TEST_F(SplashTest, EarlyLoadStillShowsTheSplashForThreeSeconds) {
    QPointer<SplashScreen> splash = make_splash();
    EXPECT_EQ(loader->starts, 1);
    QWidget* opened = nullptr;
    QObject::connect(splash, &SplashScreen::layout_opened, [&](QWidget* layout) { opened = layout; });
    bool finished = false;
    QObject::connect(splash, &SplashScreen::finished, [&] { finished = true; });

    now = 500;
    splash->frame();
    EXPECT_EQ(splash->phase(), SplashScreen::Phase::Loading);

    // A single frame after the state turns to Loaded must both take the layout and announce it.
    now = 1000;
    loader->state = MainLayoutLoader::Status::Loaded;
    splash->frame();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->parentWidget(), &window);
    // Later children are painted over earlier ones. The layout joins the window after the splash,
    // so the splash has to be moved to the end of the list again.
    EXPECT_EQ(window.children().last(), splash.data());  // the cover stays on top
    // Far more frames than the late-load case needs, with the clock still at 1000, to show that
    // frames alone cannot end the wait.
    for (int i = 0; i < 10; ++i) splash->frame();
    now = 2999;
    splash->frame();
    EXPECT_EQ(splash->phase(), SplashScreen::Phase::Waiting);
    EXPECT_DOUBLE_EQ(splash->cover_opacity(), 1.0);

    // The limit is inclusive: 2999 still waits and 3000 starts the fade.
    now = 3000;
    splash->frame();
    EXPECT_EQ(splash->phase(), SplashScreen::Phase::Fading);
    // From here `now` stands still and no frame() is called; the fade finishes through the event
    // loop, and the splash then deletes itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
    EXPECT_TRUE(finished);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("MainLayout")), opened);
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(SplashTest, LateLoadFadesAfterTwoFrames) {
    QPointer<SplashScreen> splash = make_splash();
    // Already past the minimum time, so only the frame count holds the splash back: the first two
    // frames leave it in Opening and the third starts the fade.
    now = 5000;
    loader->state = MainLayoutLoader::Status::Loaded;
    splash->frame();
    EXPECT_EQ(splash->phase(), SplashScreen::Phase::Opening);
    splash->frame();
    EXPECT_EQ(splash->phase(), SplashScreen::Phase::Opening);
    splash->frame();
    EXPECT_EQ(splash->phase(), SplashScreen::Phase::Fading);
}

TEST_F(SplashTest, FailuresAreLoggedAndTheSplashStays) {
    {
        auto fake = std::make_unique<FakeLoader>();
        // Has to be set before the splash exists, which make_splash() does not allow, so this part
        // builds its own splash and window.
        fake->start_error = QStringLiteral("busy");
        SplashScreen::Options options;
        options.own_frames = false;
        QWidget host;
        auto* splash = new SplashScreen(&host, std::move(fake), options);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        EXPECT_EQ(splash->phase(), SplashScreen::Phase::Stopped);
        // A frame after the stop must not log the same failure a second time.
        splash->frame();
        EXPECT_EQ(logged, QStringList{QStringLiteral("Не удалось начать загрузку Zorvik: busy")});
    }
    for (const bool failed_state : {true, false}) {
        // Drops the messages of the previous part or pass, since the check below compares the
        // whole list.
        logged.clear();
        QPointer<SplashScreen> splash = make_splash();
        if (failed_state) {
            loader->state = MainLayoutLoader::Status::Failed;
        } else {
            loader->state = MainLayoutLoader::Status::Loaded;
            loader->give_layout = false;  // finished, but gave nothing usable
        }
        splash->frame();
        // Far beyond the minimum time, yet a failed load must neither start the fade nor log again
        // on the second frame.
        now = 10000;
        splash->frame();
        EXPECT_EQ(splash->phase(), SplashScreen::Phase::Stopped);
        EXPECT_EQ(logged, QStringList{QStringLiteral("Не удалось загрузить главный экран Zorvik.")});
        EXPECT_TRUE(splash->isVisible());
        EXPECT_DOUBLE_EQ(splash->cover_opacity(), 1.0);
        // Removes the splash from the shared window before the next pass puts a new one there.
        delete splash;
    }
}

TEST(ThreadedLayoutLoader, PreparesOffTheUiThreadAndBuildsOnIt) {
    // Atomic because the worker thread writes it and the test thread reads it.
    std::atomic<bool> prepared_elsewhere{false};
    QThread* built_on = nullptr;
    ThreadedLayoutLoader loader(
        [&] {
            prepared_elsewhere = QThread::currentThread() != qApp->thread();
            // The prepared value travels as an untyped shared pointer. The 7 stored here comes
            // back as the label's text, which proves that the build step receives what the worker
            // made.
            return std::static_pointer_cast<void>(std::make_shared<int>(7));
        },
        [&](ThreadedLayoutLoader::Prepared prepared) {
            built_on = QThread::currentThread();
            auto* label = new QLabel(QString::number(*std::static_pointer_cast<int>(prepared)));
            return static_cast<QWidget*>(label);
        });
    EXPECT_TRUE(loader.start().isEmpty());
    EXPECT_FALSE(loader.start().isEmpty());  // one load per loader
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.status() != MainLayoutLoader::Status::Loading; }, 5000));
    EXPECT_EQ(loader.status(), MainLayoutLoader::Status::Loaded);
    EXPECT_TRUE(prepared_elsewhere);
    // The label has no parent, so the test has to delete it.
    std::unique_ptr<QWidget> layout(loader.take_layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(built_on, qApp->thread());
    EXPECT_EQ(qobject_cast<QLabel*>(layout.get())->text(), QStringLiteral("7"));

    // A null prepared value counts as a failed load, and no widget comes back although the build
    // function could make one without it.
    ThreadedLayoutLoader empty([] { return ThreadedLayoutLoader::Prepared(); },
                               [](auto) { return new QWidget; });
    EXPECT_TRUE(empty.start().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty.status() != MainLayoutLoader::Status::Loading; }, 5000));
    EXPECT_EQ(empty.status(), MainLayoutLoader::Status::Failed);
    EXPECT_EQ(empty.take_layout(), nullptr);
}

// The app's own set-up: a real background load, the splash's own frames and the steady clock.
TEST(SplashOnItsOwn, StaysThreeSecondsThenHandsOver) {
    AppTheme::apply(*qApp);
    QWidget window;
    window.resize(420, 860);
    QElapsedTimer clock;
    // Started before the splash is created, so the time measured cannot be shorter than the time
    // the splash has lived.
    clock.start();
    auto loader = std::make_unique<ThreadedLayoutLoader>(
        [] { return std::static_pointer_cast<void>(std::make_shared<int>(1)); },
        [](ThreadedLayoutLoader::Prepared) {
            auto* layout = new QWidget;
            layout->setObjectName(QStringLiteral("MainLayout"));
            return layout;
        });
    QPointer<SplashScreen> splash = new SplashScreen(&window, std::move(loader));
    // Stays at -1 unless the layout is opened, which the check for at least 0 would catch.
    qint64 opened_at = -1;
    QObject::connect(splash, &SplashScreen::layout_opened, [&] { opened_at = clock.elapsed(); });
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 10000));
    EXPECT_GE(clock.elapsed(), SplashScreen::MIN_MS + SplashScreen::FADE_MS);
    EXPECT_GE(opened_at, 0);
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("MainLayout")), nullptr);
}

}  // namespace
}  // namespace zorvik
