#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>

#include "app/main_layout_loader.hpp"
#include "app/splash_screen.hpp"
#include "application/projects/project_service.hpp"
#include "application/notifications/notification_preferences.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/device/desktop_device.hpp"
#include "presentation/editors/notification_settings_editor.hpp"
#include "presentation/life/live_audio_output.hpp"
#include "presentation/life/video_export_qt.hpp"
#include "application/ports/video_encoder_port.hpp"
#include "presentation/shell/app_shell.hpp"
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

// What the splash prepares off the UI thread: the service over the stories folder and the first
// reading of the story list, so the shell only has to make its widgets.
struct PreparedShell {
    std::unique_ptr<zorvik::ProjectService> service;
    zorvik::OperationResult listing;
    long long prepare_ms = 0;
};

// Where the start-up time went (development builds log it).
struct StartupTimes {
    long long prepare_ms = -1;
    long long build_ms = -1;
};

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
    // Reading the stories starts as soon as their folder is known, while the window and the splash
    // are still being made; the splash's load then only waits for it.
    StartupTimes times;
    const std::string stories_root = zorvik::AppShell::default_stories_root().toStdString();
    const auto prepare = [stories_root] {
        QElapsedTimer preparing;
        preparing.start();
        auto prepared = std::make_shared<PreparedShell>();
        prepared->service = std::make_unique<zorvik::ProjectService>(
            std::make_shared<zorvik::JsonProjectRepository>(std::filesystem::path(stories_root)));
        prepared->listing = prepared->service->list_projects();
        prepared->prepare_ms = preparing.elapsed();
        return std::static_pointer_cast<void>(prepared);
    };
    std::shared_future<std::shared_ptr<void>> early;
    try {
        early = std::async(std::launch::async, prepare).share();
    } catch (const std::system_error&) {
        early = std::async(std::launch::deferred, prepare).share();
    }

    zorvik::AppTheme::apply(app);
    zorvik::install_audio_preferences();
    zorvik::VideoEncoderModule::install(zorvik::make_desktop_video_module());
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(zorvik::BrandArt::app_icon(192))));

    QWidget window;
    window.setObjectName(QStringLiteral("Root"));
    window.setWindowTitle("Zorvik");
    window.setAutoFillBackground(true);
    window.setMinimumSize(zorvik::AppShell::BASE_WIDTH, zorvik::AppShell::BASE_HEIGHT);
    // A phone-shaped window, as tall as the desktop allows.
    QSize size(420, 860);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size() - QSize(0, 48))
                   .expandedTo(QSize(zorvik::AppShell::BASE_WIDTH, zorvik::AppShell::BASE_HEIGHT));
    }
    window.resize(size);
    if (auto* desktop = dynamic_cast<zorvik::DesktopDevice*>(&zorvik::Device::current()))
        desktop->set_window(&window);

    auto loader = std::make_unique<zorvik::ThreadedLayoutLoader>(
        [early] { return early.get(); },
        [&app, &times](zorvik::ThreadedLayoutLoader::Prepared prepared) -> QWidget* {
            QElapsedTimer building;
            building.start();
            auto* ready = static_cast<PreparedShell*>(prepared.get());
            times.prepare_ms = ready->prepare_ms;
            zorvik::AppShell::Options options;
            options.owned_service = std::move(ready->service);
            options.first_listing = std::move(ready->listing);
            options.reminders_initialize = [](const QString& stories_folder) {
                zorvik::install_notification_preferences(stories_folder);
                zorvik::NotificationPreferences::initialize();
            };
            options.reminders_sync = [] { zorvik::NotificationPreferences::sync(); };
            auto* shell = new zorvik::AppShell(std::move(options));
            QObject::connect(shell, &zorvik::AppShell::quit_requested, &app, &QApplication::quit,
                             Qt::QueuedConnection);
            times.build_ms = building.elapsed();
            return shell;
        });
    auto* splash = new zorvik::SplashScreen(&window, std::move(loader));
    QObject::connect(splash, &zorvik::SplashScreen::layout_opened, &window, [&since_start, &times] {
        if (zorvik::Device::current().is_development_build()) {
            std::printf("ZORVIK_PERF {\"shell_ready_ms\":%lld,\"prepare_ms\":%lld,\"build_ms\":%lld}\n",
                        static_cast<long long>(since_start.elapsed()), times.prepare_ms, times.build_ms);
            std::fflush(stdout);
        }
    });
    window.show();
    return QApplication::exec();
}
