#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/main_layout_loader.hpp"
#include "app/splash_screen.hpp"
#include "presentation/device/desktop_device.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/brand_art.hpp"

namespace {

// Without a display server, Qt would abort with a long plugin message; say it plainly instead.
bool display_available() {
#if defined(Q_OS_LINUX)
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
#else
    return true;
#endif
}

// Stands in for the app shell until it lands: the window's main layout under the splash.
QWidget* make_main_layout() {
    auto* shell = new QWidget;
    shell->setObjectName(QStringLiteral("Shell"));
    auto* layout = new QVBoxLayout(shell);
    layout->setContentsMargins(16, 16, 16, 12);
    auto* title = new QLabel(QStringLiteral("Истории"));
    title->setObjectName(QStringLiteral("Title"));
    QFont font = title->font();
    font.setPixelSize(26);
    title->setFont(font);
    layout->addWidget(title);
    auto* note = new QLabel(QStringLiteral("Главный экран готовится."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(zorvik::AppTheme::css(zorvik::ThemeColors::MUTED)));
    layout->addWidget(note);
    layout->addStretch(1);
    return shell;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer since_start;
    since_start.start();
    if (!display_available()) {
        std::fputs(
            "Zorvik: no display found (DISPLAY and WAYLAND_DISPLAY are empty). "
            "Start it in a desktop session or under xvfb-run.\n",
            stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zorvik");
    QApplication::setOrganizationName("Zorvik");
    zorvik::AppTheme::apply(app);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(zorvik::BrandArt::app_icon(192))));

    QWidget window;
    window.setObjectName(QStringLiteral("Root"));
    window.setWindowTitle("Zorvik");
    window.setAutoFillBackground(true);
    window.resize(420, 860);
    if (auto* desktop = dynamic_cast<zorvik::DesktopDevice*>(&zorvik::Device::current()))
        desktop->set_window(&window);

    auto loader = std::make_unique<zorvik::ThreadedLayoutLoader>(
        [] { return std::static_pointer_cast<void>(std::make_shared<int>(0)); },
        [](zorvik::ThreadedLayoutLoader::Prepared) { return make_main_layout(); });
    auto* splash = new zorvik::SplashScreen(&window, std::move(loader));
    QObject::connect(splash, &zorvik::SplashScreen::layout_opened, &window, [&since_start] {
        if (zorvik::Device::current().is_development_build()) {
            std::printf("ZORVIK_PERF {\"shell_ready_ms\":%lld}\n",
                        static_cast<long long>(since_start.elapsed()));
            std::fflush(stdout);
        }
    });
    window.show();
    return QApplication::exec();
}
