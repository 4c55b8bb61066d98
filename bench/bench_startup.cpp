// Start-up of the app shell over a stories folder of 100 stored stories: what runs off the UI thread
// while the splash shows (the service and the first reading of the list), then the shell's widgets
// up to a laid-out first frame. The splash's 3-second minimum is not part of it.
#include <benchmark/benchmark.h>
#include <stdexcept>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "application/projects/project_service.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/shell/app_shell.hpp"
#include "presentation/theme/app_theme.hpp"
#include "support/story_generator.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

// Times the two halves of start-up separately over one shared folder of stories. Both benchmarks
// get their data from stories_folder(), which fills the folder on its first call, and they call it
// before their loops so that this work is not timed. One loop times creating the service and
// reading the list; the other does that work with the clock paused and times only the widgets.
// application() creates the single QApplication on first use and must run before a QWidget exists;
// its argc and argv are static because Qt keeps referring to them.
QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_startup";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Has to happen before the constructor below, which is where Qt picks its platform plugin.
        // A value already set in the environment wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        AppTheme::apply(*made);
        return made;
    }();
    return *app;
}

const test::TempDir& stories_folder() {
    static const test::TempDir* folder = [] {
        auto* made = new test::TempDir;
        JsonProjectRepository store(*made / "projects");
        // The first arguments run from 7000 to 7099, so no two stories are generated from the same
        // one. A failed save throws, so a half-filled folder is never measured.
        for (int i = 0; i < 100; ++i)
            if (!store.save_project(generate_story(static_cast<std::uint64_t>(7000 + i), 30)).ok())
                throw std::runtime_error("a story was not stored");
        return made;
    }();
    return *folder;
}

void BM_PrepareShell100Stories(benchmark::State& state) {
    const auto root = stories_folder() / "projects";
    for (auto _ : state) {
        auto service = std::make_unique<ProjectService>(std::make_shared<JsonProjectRepository>(root));
        auto listing = service->list_projects();
        if (!listing.ok()) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listing);
    }
}
BENCHMARK(BM_PrepareShell100Stories)->Unit(benchmark::kMillisecond);

void BM_BuildShell100Stories(benchmark::State& state) {
    application();
    const auto root = stories_folder() / "projects";
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh service and listing are needed in each pass because both are moved into the
        // shell's options below.
        auto service = std::make_unique<ProjectService>(std::make_shared<JsonProjectRepository>(root));
        auto listing = service->list_projects();
        state.ResumeTiming();

        QWidget window;
        window.resize(420, 860);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        AppShell::Options options;
        options.owned_service = std::move(service);
        options.first_listing = std::move(listing);
        auto* shell = new AppShell(std::move(options), &window);
        layout->addWidget(shell);
        window.show();
        QCoreApplication::processEvents();
        // Grabbing renders the window into a pixmap, so layout and painting are part of the
        // measured time.
        benchmark::DoNotOptimize(window.grab());

        state.PauseTiming();
        window.close();
        // The shell is a child of the window; deleting it first detaches it, so the window's
        // destructor does not delete it again.
        delete shell;
        // processEvents() alone does not carry out deleteLater() requests when no event loop is
        // running. Flushing them here keeps leftovers of one pass from piling up into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildShell100Stories)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvik
