// Frame time of the life renderer on this machine's GL: show_time + draw + read-back of a
// 1080 x 1920 frame for generated stories. Target: median under 25 ms for 50 people, and a handful
// of GL draw calls per frame (one per layer, not one per line).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>

#include "domain/timeline/timeline_engine.hpp"
#include "presentation/life/gl_support.hpp"
#include "presentation/life/life_renderer.hpp"
#include "presentation/life/story_geometry.hpp"
#include "support/story_generator.hpp"

namespace {

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "bench_render";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the process ends with the benchmark.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

struct Built {
    zorvik::StoryProject project;
    std::unique_ptr<zorvik::TimelineEngine> timeline;
    std::unique_ptr<zorvik::LifeTrajectoryEngine> geometry;
};

Built build(int people) {
    Built built{zorvik::generate_story(7, people), nullptr, nullptr};
    const auto result = zorvik::TimelineEngine::build(built.project);
    if (const auto* engine = zorvik::TimelineEngine::from_result(result)) {
        built.timeline = std::make_unique<zorvik::TimelineEngine>(*engine);
        built.geometry = std::make_unique<zorvik::LifeTrajectoryEngine>(built.project, *built.timeline);
    }
    return built;
}

void BM_RenderFrame(benchmark::State& state) {
    application();
    const Built story = build(static_cast<int>(state.range(0)));
    if (!story.geometry) {
        state.SkipWithError("story did not build");
        return;
    }
    const zorvik::Json visual{
        {"theme", state.range(1) != 0 ? "light" : "dark"}, {"scale_side", "left"}, {"video_format", "9:16"}};
    auto viewport = std::make_unique<zorvik::LifeViewport>(*story.geometry, visual, false,
                                                           static_cast<int>(state.range(2)));
    if (!viewport->valid()) {
        state.SkipWithError("no OpenGL (run under xvfb-run)");
        return;
    }
    const double step = 1.0 / 30.0;
    double second = 0.0;
    // Plan the labels up to the end once: a seek does that the first time, not every frame.
    viewport->render(story.timeline->total_seconds);
    const std::uint64_t draws_before = zorvik::gl::draw_call_counter();
    std::int64_t frames = 0;
    for (auto _ : state) {
        viewport->render(second);
        QImage image = viewport->image();
        benchmark::DoNotOptimize(image.constBits());
        second += step;
        if (second > story.timeline->main_seconds) second = 0.0;
        ++frames;
    }
    state.counters["gl_draws_per_frame"] =
        static_cast<double>(zorvik::gl::draw_call_counter() - draws_before) /
        static_cast<double>(std::max<std::int64_t>(frames, 1));
    state.counters["line_vertices"] = static_cast<double>(viewport->renderer().line_layer().vertex_count());
}
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"people", "light", "samples"})
    ->Args({50, 0, 4})
    ->Args({50, 1, 4})
    ->Args({50, 0, 2})
    ->Args({50, 0, 0})
    ->Args({12, 0, 4})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
