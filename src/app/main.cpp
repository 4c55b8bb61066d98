#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>

#include "app/adapters.hpp"
#include "app/main_layout_loader.hpp"
#include "app/self_check.hpp"
#include "app/single_instance.hpp"
#include "app/splash_screen.hpp"
#include "application/notifications/notification_preferences.hpp"
#include "application/projects/project_service.hpp"
#include "presentation/device/data_folders.hpp"
#include "presentation/device/desktop_device.hpp"
#include "presentation/shell/app_shell.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/brand_art.hpp"
#include "render/asset_path.hpp"

// The sanitizer build's leak check at exit. The toolkit keeps a few objects for the whole process on
// purpose (the session bus connection in libdbus, the gesture recogniser QScroller::grabGesture
// registers); they are not ours to free, and reporting them would turn every normal quit into a
// failure. Everything else is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define ZORVIK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVIK_LEAK_CHECK 1
#endif
#endif
#ifdef ZORVIK_LEAK_CHECK
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:QScroller::grabGesture\n";
}
// A quit with nothing but those to report stays silent.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

#if defined(ZORVIK_LEAK_CHECK) && defined(__linux__)
#include <dlfcn.h>
#include <link.h>

namespace {

// A library unloaded on the way out (the GL driver closes its DRI module with the display) takes
// the map of its memory with it, and the leak check then reports the driver's own allocations as
// leaks of an unknown module. Keeping every loaded library mapped to the end lets it see them.
void keep_libraries_loaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace
#else
namespace {
void keep_libraries_loaded() {}
}  // namespace
#endif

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

constexpr const char* DESKTOP_ID = "app.zorvik.Zorvik";

void print_help() {
    const QString assets = QDir(zorvik::gl::asset_root()).filePath(QStringLiteral("assets"));
    const QString text =
        QStringLiteral(
            "Использование: zorvik [ПАРАМЕТР]\n"
            "Zorvik рассказывает историю семьи живыми линиями жизни: люди, знакомства, браки, рождения\n"
            "детей, расставания и примирения, с музыкой, видео MP4 и семейным древом.\n"
            "\n"
            "Параметры:\n"
            "  -h, --help        показать эту справку и выйти\n"
            "  -v, --version     показать версию и выйти\n"
            "      --self-check  проверить установку: создать в папке данных историю «%1»,\n"
            "                    открыть её просмотр и выйти (код 0, если всё в порядке)\n"
            "\n"
            "Папки данных:\n"
            "  истории  %2\n"
            "  видео    %3\n"
            "  ресурсы  %4\n")
            .arg(zorvik::SelfCheck::STORY_NAME, zorvik::stories_folder(), zorvik::videos_folder(),
                 QFileInfo(assets).isDir() ? assets : assets + QStringLiteral(" (не найдены)"));
    std::fputs(text.toUtf8().constData(), stdout);
}

enum class Mode { app, self_check };

// The few options there are; anything Qt understands (-platform, -style, ...) is left to Qt.
// Returns the exit code when the program should stop at once, -1 to go on.
int read_options(int argc, char** argv, Mode& mode) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            print_help();
            return 0;
        }
        if (!std::strcmp(arg, "-v") || !std::strcmp(arg, "--version")) {
            std::printf("Zorvik %s\n", ZORVIK_VERSION_TEXT);
            return 0;
        }
        if (!std::strcmp(arg, "--self-check")) {
            mode = Mode::self_check;
            continue;
        }
        if (!std::strncmp(arg, "--", 2)) {
            std::fprintf(stderr, "zorvik: неизвестный параметр «%s». Справка: zorvik --help\n", arg);
            return 2;
        }
    }
    return -1;
}

// What the splash prepares off the UI thread: the service over the stories folder and the first
// reading of the story list, so the shell only has to make its widgets.
struct PreparedShell {
    std::unique_ptr<zorvik::ProjectService> service;
    std::optional<zorvik::Result<std::vector<zorvik::ProjectListRow>>> listing;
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
    // The names decide the data folders, which the help text shows before any window exists.
    QApplication::setApplicationName("Zorvik");
    QApplication::setOrganizationName("Zorvik");
    Mode mode = Mode::app;
    if (const int stop = read_options(argc, argv, mode); stop >= 0) return stop;
    if (!display_available()) {
        std::fputs(
            "Zorvik: не найден дисплей (DISPLAY и WAYLAND_DISPLAY пусты). "
            "Запусти приложение в графическом сеансе или через xvfb-run.\n",
            stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DESKTOP_ID));
    // Reading the stories starts as soon as their folder is known, while the window and the splash
    // are still being made; the splash's load then only waits for it.
    StartupTimes times;
    const std::string stories_root = zorvik::AppShell::default_stories_root().toStdString();
    // A second start of the app on the same stories brings the first window forward and ends.
    zorvik::SingleInstance instance(QString::fromStdString(stories_root));
    if (mode == Mode::app && !instance.claim()) return 0;
    const auto prepare = [stories_root] {
        QElapsedTimer preparing;
        preparing.start();
        auto prepared = std::make_shared<PreparedShell>();
        prepared->service = std::make_unique<zorvik::ProjectService>(
            zorvik::open_story_store(std::filesystem::path(stories_root)));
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
    zorvik::install_platform_modules();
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
    QObject::connect(&instance, &zorvik::SingleInstance::activation_requested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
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
            options.open_store = zorvik::open_story_store;
            options.first_listing = std::move(ready->listing);
            options.reminders_initialize = [](const QString& stories_folder) {
                zorvik::install_notification_preferences(stories_folder);
                zorvik::NotificationPreferences::initialize();
            };
            options.reminders_sync = [] { zorvik::NotificationPreferences::sync(); };
            options.state_file = zorvik::session_state_file();
            auto* shell = new zorvik::AppShell(std::move(options));
            QObject::connect(shell, &zorvik::AppShell::quit_requested, &app, &QApplication::quit,
                             Qt::QueuedConnection);
            times.build_ms = building.elapsed();
            return shell;
        });
    auto* splash = new zorvik::SplashScreen(&window, std::move(loader));
    std::unique_ptr<zorvik::SelfCheck> check;
    if (mode == Mode::self_check) {
        check =
            std::make_unique<zorvik::SelfCheck>(QDateTime::currentMSecsSinceEpoch() - since_start.elapsed());
        check->watch_first_paint(&window);
        QObject::connect(
            check.get(), &zorvik::SelfCheck::finished, &app, [&app, &check] { app.exit(check->exit_code()); },
            Qt::QueuedConnection);
        QObject::connect(splash, &zorvik::SplashScreen::layout_opened, check.get(),
                         [&check](QWidget* layout) { check->run(qobject_cast<zorvik::AppShell*>(layout)); });
    }
    QObject::connect(splash, &zorvik::SplashScreen::layout_opened, &window, [&since_start, &times] {
        if (zorvik::Device::current().is_development_build()) {
            std::printf("ZORVIK_PERF {\"shell_ready_ms\":%lld,\"prepare_ms\":%lld,\"build_ms\":%lld}\n",
                        static_cast<long long>(since_start.elapsed()), times.prepare_ms, times.build_ms);
            std::fflush(stdout);
        }
    });
    window.show();
    const int code = QApplication::exec();
    keep_libraries_loaded();
    return code;
}
