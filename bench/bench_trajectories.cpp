// Geometry targets. On wide generated stories with every line shown: construction (timeline +
// geometry) under 30 ms / 250 ms / 2 s for 10 / 50 / 200 people; scene_at under 0.1 ms / 0.4 ms /
// 2 ms; path_samples of all tracks under 20 ms for 50 people; the built geometry of 200 people
// under 64 MiB. On deep families as genealogy files bring them (BM_Family*): construction under
// 250 ms for 400 people and 1 s for 1,150, peak memory growth under 150 MB at 1,150, scene_at
// under 0.2 ms at 1,150.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <memory>
#include <vector>

#include "domain/timeline/timeline_engine.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"
#include "support/family_generator.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

// Every person counts as main, so every line is shown from birth.
const StoryProject& story_of(int people) {
    static std::map<int, StoryProject> stories;
    auto it = stories.find(people);
    if (it == stories.end()) {
        StoryProject story = generate_story(2026, people);
        for (Person& person : story.persons) person.is_main = false;
        it = stories.emplace(people, std::move(story)).first;
    }
    return it->second;
}

const StoryProject& family_of(int people) {
    static std::map<int, StoryProject> stories;
    auto it = stories.find(people);
    if (it == stories.end()) it = stories.emplace(people, generate_family(2026, people)).first;
    return it->second;
}

TimelineEngine timeline_of(const StoryProject& story) {
    return TimelineEngine::build(story).value();
}

const LifeTrajectoryEngine& engine_of(int people) {
    static std::map<int, std::unique_ptr<LifeTrajectoryEngine>> engines;
    auto& engine = engines[people];
    if (!engine)
        engine = std::make_unique<LifeTrajectoryEngine>(story_of(people), timeline_of(story_of(people)));
    return *engine;
}

const LifeTrajectoryEngine& family_engine_of(int people) {
    static std::map<int, std::unique_ptr<LifeTrajectoryEngine>> engines;
    auto& engine = engines[people];
    if (!engine)
        engine = std::make_unique<LifeTrajectoryEngine>(family_of(people), timeline_of(family_of(people)));
    return *engine;
}

template <class T>
double bytes_of(const std::vector<T>& v) {
    return static_cast<double>(v.capacity() * sizeof(T));
}

// Bytes held by the large containers of a built geometry.
double geometry_bytes(const LifeTrajectoryEngine& engine) {
    const EventTrajectoryPlan& plan = engine.plan;
    double bytes = bytes_of(plan.days);
    for (const Track& track : engine.tracks) {
        const auto [first, last] = plan.held_knots(track.index);
        if (first <= last) bytes += 2.0 * static_cast<double>(last - first + 1) * sizeof(double);
    }
    for (const LayoutStep& step : plan.layout.layout_steps) bytes += bytes_of(step.from) + bytes_of(step.to);
    // The planner keeps one settled base per step, as large as a step's "to".
    bytes += bytes_of(plan.layout.layout_steps) * 2.0;
    for (const Contact& contact : plan.contacts)
        bytes += bytes_of(contact.indices) + contact.radii.size() * 48.0;
    bytes += bytes_of(engine.tracks) + bytes_of(engine.effects());
    return bytes;
}

double peak_rss_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void construct(benchmark::State& state, const StoryProject& story,
               const LifeTrajectoryEngine& (*built)(int)) {
    const int people = static_cast<int>(state.range(0));
    const double rss_before = peak_rss_bytes();
    for (auto _ : state) {
        const Result<TimelineEngine> built = TimelineEngine::build(story);
        LifeTrajectoryEngine engine(story, *built.get_if());
        benchmark::DoNotOptimize(engine.plan.days.data());
    }
    // The growth of the peak is measured over the timed builds only.
    state.counters["peak_rss_growth_MiB"] = (peak_rss_bytes() - rss_before) / (1024.0 * 1024.0);
    const LifeTrajectoryEngine& engine = built(people);
    state.counters["persons"] = static_cast<double>(story.persons.size());
    state.counters["events"] = static_cast<double>(story.events.size());
    state.counters["knots"] = static_cast<double>(engine.plan.days.size());
    state.counters["contacts"] = static_cast<double>(engine.plan.contacts.size());
    state.counters["geometry_MiB"] = geometry_bytes(engine) / (1024.0 * 1024.0);
}

void BM_GeometryConstruction(benchmark::State& state) {
    construct(state, story_of(static_cast<int>(state.range(0))), engine_of);
}
BENCHMARK(BM_GeometryConstruction)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FamilyConstruction(benchmark::State& state) {
    construct(state, family_of(static_cast<int>(state.range(0))), family_engine_of);
}
BENCHMARK(BM_FamilyConstruction)->Arg(50)->Arg(400)->Arg(1150)->Unit(benchmark::kMillisecond)->Iterations(3);

// Scenes at 30 frames a second, round the whole playback again and again.
void scenes(benchmark::State& state, const LifeTrajectoryEngine& engine) {
    const double total = engine.timeline.total_seconds;
    double seconds = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.scene_at(seconds));
        seconds += 1.0 / 30.0;
        if (seconds > total) seconds = 0.0;
    }
}

void BM_SceneAt(benchmark::State& state) {
    scenes(state, engine_of(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SceneAt)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_FamilySceneAt(benchmark::State& state) {
    scenes(state, family_engine_of(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FamilySceneAt)->Arg(50)->Arg(400)->Arg(1150)->Unit(benchmark::kMicrosecond);

// Every line's polyline, as the line mesh is laid from them.
void path_samples(benchmark::State& state, const LifeTrajectoryEngine& engine) {
    std::size_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (const Track& track : engine.tracks) points += engine.path_samples(track).size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
}

void BM_PathSamplesAllTracks(benchmark::State& state) {
    path_samples(state, engine_of(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PathSamplesAllTracks)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_FamilyPathSamplesAllTracks(benchmark::State& state) {
    path_samples(state, family_engine_of(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FamilyPathSamplesAllTracks)->Arg(400)->Arg(1150)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvik
