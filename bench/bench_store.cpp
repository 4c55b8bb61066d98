// Story store speed on generated stories: save (encode, backup, write, verify, rename), load, listing.
#include <benchmark/benchmark.h>

#include "infrastructure/persistence/json_project_repository.hpp"
#include "support/story_generator.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

// Measures saving, loading and listing through JsonProjectRepository, each benchmark in a
// temporary folder of its own so that none sees another's files. Saving and loading share this one
// story, generated on the first call and reused afterwards; both first ask for it before their
// loops, so generating it is not timed.
const StoryProject& large_story() {
    static const StoryProject story = generate_story(500, 500, 1500);
    return story;
}

void BM_SaveProject500People(benchmark::State& state) {
    test::TempDir temp;
    JsonProjectRepository store(temp / "projects");
    StoryProject story = large_story();
    // Stores the story once before timing, so every timed save meets a story that is already
    // there, the first pass included.
    if (!store.save_project(story).ok()) state.SkipWithError("first save failed");
    for (auto _ : state) {
        const auto saved = store.save_project(story);
        if (!saved.ok()) state.SkipWithError(saved.message().c_str());
    }
    state.counters["events"] = static_cast<double>(story.events.size());
}
BENCHMARK(BM_SaveProject500People)->Unit(benchmark::kMillisecond);

void BM_LoadProject500People(benchmark::State& state) {
    test::TempDir temp;
    JsonProjectRepository store(temp / "projects");
    if (!store.save_project(large_story()).ok()) state.SkipWithError("save failed");
    for (auto _ : state) {
        // The id comes from the same shared story that was saved above, so the lookup matches what
        // is on disk.
        auto loaded = store.load_project(large_story().project_id);
        if (!loaded.ok()) state.SkipWithError(loaded.message().c_str());
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadProject500People)->Unit(benchmark::kMillisecond);

void BM_ListProjects100Stories(benchmark::State& state) {
    test::TempDir temp;
    JsonProjectRepository store(temp / "projects");
    for (int i = 0; i < 100; ++i)
        if (!store.save_project(generate_story(static_cast<std::uint64_t>(1000 + i), 30)).ok())
            state.SkipWithError("save failed");
    for (auto _ : state) {
        auto listed = store.list_projects();
        // The size is read only after ok() has passed. Expecting exactly 100 also catches stories
        // that are skipped or that overwrite one another.
        if (!listed.ok() || listed->size() != 100) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_ListProjects100Stories)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvik
