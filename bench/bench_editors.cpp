#include <benchmark/benchmark.h>
#include <stdexcept>

#include <QApplication>
#include <QComboBox>

#include <memory>

#include "application/projects/project_service.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/event_editor.hpp"
#include "presentation/editors/person_picker.hpp"
#include "presentation/theme/app_theme.hpp"
#include "support/story_generator.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_editors";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static const bool themed = [] {
        AppTheme::apply(app);
        return true;
    }();
    (void)themed;
    return app;
}

// A generated family of `people` persons, stored and opened through the real service.
struct StoredStory {
    test::TempDir folder;
    std::shared_ptr<JsonProjectRepository> repository;
    std::unique_ptr<ProjectService> service;
    std::string child;

    explicit StoredStory(int people) {
        repository = std::make_shared<JsonProjectRepository>(folder / "projects");
        const StoryProject story = generate_story(7, people);
        if (!repository->save_project(story).ok()) throw std::runtime_error("the story was not stored");
        service = std::make_unique<ProjectService>(repository);
        if (!service->open_project(story.project_id).ok()) throw std::runtime_error("the story did not open");
        // A child of the story's last childbirth: the heaviest case, every list narrowed by it.
        for (const StoryEvent& event : story.events)
            if (event.is_childbirth()) child = event.role("child");
    }
};

// Opening the event editor on a story's childbirth: building the form and its three person lists.
void open_childbirth_editor(benchmark::State& state) {
    application();
    StoredStory story(static_cast<int>(state.range(0)));
    const StoryEvent* childbirth = nullptr;
    for (const StoryEvent& event : story.service->active_project()->events)
        if (event.is_childbirth() && event.role("child") == story.child) childbirth = &event;
    for (auto _ : state) {
        EventEditor form;
        form.setup(story.service.get(), childbirth);
        benchmark::DoNotOptimize(form.selector(QStringLiteral("child"))->item_count());
    }
    state.counters["persons"] = static_cast<double>(story.service->active_project()->persons.size());
}
BENCHMARK(open_childbirth_editor)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

// Recomputing the birth choices after a change of the child or of the date.
void refresh_birth_choices(benchmark::State& state) {
    application();
    StoredStory story(static_cast<int>(state.range(0)));
    EventEditor form;
    form.setup(story.service.get());
    form.type_input()->setCurrentIndex(form.type_input()->findData(QStringLiteral("childbirth")));
    const QString child = QString::fromStdString(story.child);
    for (auto _ : state) {
        form._refresh_birth_choices(child);
        benchmark::DoNotOptimize(form.birth_conflicts().size());
    }
    state.counters["persons"] = static_cast<double>(story.service->active_project()->persons.size());
}
BENCHMARK(refresh_birth_choices)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

// A new event switched to childbirth: the path the events screen takes for "Выбрать родителей".
void open_new_childbirth(benchmark::State& state) {
    application();
    StoredStory story(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        EventEditor form;
        form.setup(story.service.get());
        form.type_input()->setCurrentIndex(form.type_input()->findData(QStringLiteral("childbirth")));
        form._refresh_birth_choices(QString::fromStdString(story.child));
        form.seal_initial();
        benchmark::DoNotOptimize(form.is_dirty());
    }
}
BENCHMARK(open_new_childbirth)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvik
