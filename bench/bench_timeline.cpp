// Timeline targets: build of a 500-person story under 10 ms; one day -> second -> day round trip
// under 1 µs on average. Also the per-frame state and the finale's composition, for reference.
#include <benchmark/benchmark.h>

#include <vector>

#include "domain/finale/memory_scene.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

// Measures the timeline engine and the memory scene on one generated story. The story and the
// engine built from it are function statics, created on first use and then shared read-only, so
// the day conversion, the frame and the scene benchmarks do not pay for building the engine in
// their loops. Only the build benchmark constructs engines repeatedly, and it uses the shared one
// just for its counters.
const StoryProject& story_of_500() {
    static const StoryProject story = generate_story(2026, 500);
    return story;
}

const TimelineEngine& engine_of_500() {
    // The story's static is completed during this initialisation, so it is also destroyed after
    // the engine.
    static const TimelineEngine engine = TimelineEngine::build(story_of_500()).value();
    return engine;
}

void BM_TimelineBuild500(benchmark::State& state) {
    const StoryProject& story = story_of_500();
    for (auto _ : state) {
        Result<TimelineEngine> result = TimelineEngine::build(story);
        benchmark::DoNotOptimize(result);
    }
    const TimelineEngine& engine = engine_of_500();
    state.counters["persons"] = static_cast<double>(story.persons.size());
    state.counters["events"] = static_cast<double>(story.events.size());
    state.counters["segments"] = static_cast<double>(engine.speed_segments.size());
}
BENCHMARK(BM_TimelineBuild500)->Unit(benchmark::kMillisecond);

void BM_TimelineDaySecondDay(benchmark::State& state) {
    const TimelineEngine& engine = engine_of_500();
    // Fractional days spread over the whole period, visited in a scrambled order.
    std::vector<double> days(4096);
    const double span = engine.end_day - engine.start_day;
    // The multiplier is odd and the size is a power of two, so the products modulo 4096 hit every
    // slot exactly once. For example, i = 1 gives slot 2481 and i = 2 gives slot 866, about 0.61
    // and 0.21 of the span. The added 0.37 shifts each day by a fraction.
    for (std::size_t i = 0; i < days.size(); ++i)
        days[i] = engine.start_day +
                  span * static_cast<double>((i * 2654435761u) % days.size()) / days.size() + 0.37;
    std::size_t i = 0;
    for (auto _ : state) {
        const double seconds = engine.seconds_for_day(days[i]);
        benchmark::DoNotOptimize(engine.continuous_day_at(seconds));
        // Wraps from 4095 back to 0, since the loop may run far more often than there are prepared
        // days.
        i = (i + 1) % days.size();
    }
}
BENCHMARK(BM_TimelineDaySecondDay)->Unit(benchmark::kNanosecond);

void BM_TimelineFrame500(benchmark::State& state) {
    const TimelineEngine& engine = engine_of_500();
    double seconds = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.frame_at(seconds));
        seconds += 0.0333;
        // Starts over once past the end, so the samples sweep the whole timeline instead of
        // staying on its last frame.
        if (seconds > engine.total_seconds) seconds = 0.0;
    }
}
BENCHMARK(BM_TimelineFrame500)->Unit(benchmark::kMicrosecond);

void BM_MemoryScene500(benchmark::State& state) {
    for (auto _ : state) {
        MemoryScene scene(story_of_500(), engine_of_500(), {});
        benchmark::DoNotOptimize(scene);
    }
    // The scenes in the loop are gone after each pass, so one more is built, untimed, to read the
    // counters from.
    MemoryScene scene(story_of_500(), engine_of_500(), {});
    state.counters["dead"] = static_cast<double>(scene.star_slots.size());
    state.counters["groups"] = static_cast<double>(scene.groups.size());
}
BENCHMARK(BM_MemoryScene500)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace zorvik
