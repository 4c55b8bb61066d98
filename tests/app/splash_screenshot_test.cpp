/*
 * Renders the splash into images, once fully shown and once half faded, and checks that the logo
 * is really drawn and that the cover is half transparent. A loader that is ready from the start
 * and a hand-set clock let the test choose the moment of each picture. The images are written only
 * when a folder is named in the environment, while the checks run either way.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

#include "app/splash_screen.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {
namespace {

// Reports Loaded from the first question on, so the first frame the test asks for can already open
// the layout.
class ReadyLoader final : public MainLayoutLoader {
  public:
    QString start() override { return {}; }
    Status status() const override { return Status::Loaded; }
    QWidget* take_layout() override {
        auto* layout = new QWidget;
        auto* list = new QVBoxLayout(layout);
        list->setContentsMargins(16, 16, 16, 16);
        auto* title = new QLabel(QStringLiteral("Истории"));
        QFont font = title->font();
        font.setPixelSize(26);
        title->setFont(font);
        list->addWidget(title);
        list->addStretch(1);
        return layout;
    }
};

void save(const QImage& image, const QString& name) {
    const char* folder = std::getenv("ZORVIK_ARTIFACTS");
    // An unset and an empty variable both mean that no picture is wanted; that is not a failure.
    if (!folder || !*folder) return;
    QDir().mkpath(QString::fromUtf8(folder));
    EXPECT_TRUE(image.save(QDir(QString::fromUtf8(folder)).filePath(name), "PNG"));
}

// Writes the splash as a person sees it in a phone-sized window, and half-way through its fade.
TEST(SplashScreenshot, SplashAndItsFade) {
    AppTheme::apply(*qApp);
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(420, 860);
    qint64 now = 0;
    SplashScreen::Options options;
    options.clock = [&now] { return now; };
    options.own_frames = false;
    QPointer<SplashScreen> splash = new SplashScreen(&window, std::make_unique<ReadyLoader>(), options);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Puts the shimmer at its start so that the tagline looks the same on each run. The picture is
    // taken without returning to the event loop, so the animation cannot move on in between.
    splash->findChild<QSequentialAnimationGroup*>()->setCurrentTime(0);
    const QImage shown = window.grab().toImage();
    save(shown, QStringLiteral("splash.png"));

    // The logo's drawing is in the picture: bright pixels around the logo's centre.
    const QRect logo = splash->logo()->geometry();
    int bright = 0;
    // Looks at every second pixel in both directions, about a quarter of the logo's area. The
    // tagline lies below this rectangle and cannot add to the count.
    for (int y = logo.top(); y < logo.bottom(); y += 2) {
        for (int x = logo.left(); x < logo.right(); x += 2) {
            if (shown.pixelColor(x, y).lightness() > 150) ++bright;
        }
    }
    EXPECT_GT(bright, 100);

    now = 3500;
    // At 3500 the minimum time has passed, so two frames of opening and a third that starts the
    // fade are enough.
    for (int i = 0; i < 3; ++i) splash->frame();
    ASSERT_EQ(splash->phase(), SplashScreen::Phase::Fading);
    // Only direct children are searched, because animations nested inside the shimmer group would
    // otherwise match too.
    auto* fade = splash->findChild<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(fade, nullptr);
    // Paused first, so that real time cannot move the fade away from the halfway point before the
    // picture is taken.
    fade->pause();
    fade->setCurrentTime(SplashScreen::FADE_MS / 2);
    EXPECT_NEAR(splash->cover_opacity(), 0.5, 0.01);
    save(window.grab().toImage(), QStringLiteral("splash_fading.png"));
}

}  // namespace
}  // namespace zorvik
