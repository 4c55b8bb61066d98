// Frame time of the life renderer on this machine's GL: show_time + draw + read-back of a 1080 x 1920
// frame, for generated families of 50, 400 and 1,150 people shaped as imported genealogy files are
// (generate_recorded_family; the story geometry is built once, outside the timed region). Frames are
// spread over the whole story, not its first second.
//
// "people" 0 is the family file named by ZORVIK_FAMILY_FILE (GEDCOM or Gramps XML), imported as the
// app imports one (everyone chosen), to compare a real family with a generated one of its size.
// ZORVIK_FAMILY_SHAPE=deep draws the first generator's families instead.
//
// "cull" 0 draws the whole line mesh every frame, as before the mesh was banded by story height.
//
// "BM_LabelWalk" walks every frame (1/30 s) of the story and the finale in the three formats and
// reports the names a reader could not read: overlapping another visible name, over the timer,
// outside the frame, over the date scale or not over their own head (all must be 0). With
// ZORVIK_ARTIFACTS set, "BM_FramesToLookAt" writes frames at 25/50/75/90 % and in the finale, both
// themes, as PNG.
//
// Targets: steady frame of 50 people under 25 ms with a handful of GL draw calls (one per layer, not
// one per line); at 1,150 people the steady frame with labels within 1.3 x the same frames without
// them, label caches under 50 MB, and the first frame after a seek to 90 % of a fresh renderer under
// 1 s (400 people: 0.3 s).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application/genealogy/family_tree.hpp"
#include "application/genealogy/story_mapping.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "infrastructure/genealogy/family_file_reader.hpp"
#include "render/gl_support.hpp"
#include "render/life_renderer.hpp"
#include "render/portrait_frame.hpp"
#include "render/story_geometry.hpp"
#include "support/family_generator.hpp"
#include "support/label_audit.hpp"
#include "support/theme_artifacts.hpp"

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

// One family per size for the whole run: building the geometry is not what is measured here.
const Built& family(int people) {
    static std::map<int, std::unique_ptr<Built>> built;
    auto& slot = built[people];
    if (!slot) {
        slot = std::make_unique<Built>();
        if (people > 0) {
            // ZORVIK_FAMILY_SHAPE=deep: the first generator's families, for comparison.
            const char* shape = std::getenv("ZORVIK_FAMILY_SHAPE");
            slot->project = shape != nullptr && std::string(shape) == "deep"
                                ? zorvik::generate_family(7, people)
                                : zorvik::generate_recorded_family(7, people);
        } else if (const char* file = std::getenv("ZORVIK_FAMILY_FILE")) {
            const zorvik::Result<zorvik::FamilyTree> read = zorvik::read_family_file(file);
            if (!read) return *slot;
            zorvik::TreeChoice choice;
            choice.everyone = true;
            const zorvik::Result<zorvik::MappedStory> mapped =
                zorvik::map_tree_to_story(read.value(), choice, "2026-06-30T00:00:00Z");
            if (!mapped) return *slot;
            slot->project = mapped.value().project;
        } else {
            return *slot;
        }
        const auto result = zorvik::TimelineEngine::build(slot->project);
        if (const auto* engine = result.get_if()) {
            slot->timeline = std::make_unique<zorvik::TimelineEngine>(*engine);
            slot->geometry = std::make_unique<zorvik::LifeTrajectoryEngine>(slot->project, *slot->timeline);
        }
    }
    return *slot;
}

zorvik::Json visual_of(bool light) {
    return {{"theme", light ? "light" : "dark"}, {"scale_side", "left"}, {"video_format", "9:16"}};
}

std::unique_ptr<zorvik::LifeViewport> viewport_for(benchmark::State& state, const Built& story, bool light,
                                                   int samples) {
    if (!story.geometry) {
        state.SkipWithError("story did not build");
        return nullptr;
    }
    auto viewport = std::make_unique<zorvik::LifeViewport>(*story.geometry, visual_of(light), false, samples);
    if (!viewport->valid()) {
        state.SkipWithError("no OpenGL (run under xvfb-run)");
        return nullptr;
    }
    return viewport;
}

using Clock = std::chrono::steady_clock;

// The share of a line mesh's vertices on sideways runs: where the line goes more across the 9:16
// frame than down it.
double sideways_share(const zorvik::LineMesh& mesh) {
    const zorvik::LineArea area = zorvik::LineArea::of(QSizeF(540, 960));
    const double across = area.width / area.story_height;
    std::size_t sideways = 0;
    for (const zorvik::LineVertex& v : mesh.vertices)
        if (std::abs(static_cast<double>(v.slope)) * across > 1.0) ++sideways;
    return static_cast<double>(sideways) /
           static_cast<double>(std::max<std::size_t>(mesh.vertices.size(), 1));
}

// The line mesh's size, the share of it in the round joins at sharp turns and on sideways runs.
void line_counters(benchmark::State& state, const zorvik::LifeLineLayer& lines) {
    state.counters["line_vertices"] = static_cast<double>(lines.vertex_count());
    if (!lines.mesh()) return;
    std::size_t joins = 0;
    for (const zorvik::LineVertex& v : lines.mesh()->vertices) {
        // The side as stored: SIDE_ZERO + side, plus FULL_REACH.
        const int side = (v.full_reach() ? v.side - zorvik::LineVertex::FULL_REACH : v.side) -
                         zorvik::LineVertex::SIDE_ZERO;
        if (side == 0 || std::abs(side) > 1) ++joins;
    }
    state.counters["join_vertex_share"] =
        static_cast<double>(joins) / static_cast<double>(std::max<std::size_t>(lines.vertex_count(), 1));
    state.counters["sideways_vertex_share"] = sideways_share(*lines.mesh());
}

// Laying the line mesh of a story, and what the story is made of: people, the years its lines are
// shown in all, the mesh's vertices and their share on sideways runs.
void BM_LineMesh(benchmark::State& state) {
    const Built& story = family(static_cast<int>(state.range(0)));
    if (!story.geometry) {
        state.SkipWithError("story did not build (people 0 needs ZORVIK_FAMILY_FILE)");
        return;
    }
    std::shared_ptr<const zorvik::LineMesh> mesh;
    for (auto _ : state) mesh = zorvik::LifeRenderer::line_mesh(*story.geometry);
    double years = 0.0;
    for (const zorvik::Track& track : story.geometry->tracks) {
        const double end = std::min(track.death_day, story.geometry->timeline.end_day);
        years += std::max(0.0, end - track.birth_day) / 365.2425;
    }
    state.counters["people"] = static_cast<double>(story.project.persons.size());
    state.counters["mean_life_years"] =
        years / static_cast<double>(std::max<std::size_t>(story.geometry->tracks.size(), 1));
    state.counters["line_vertices"] = static_cast<double>(mesh->vertices.size());
    state.counters["vertices_per_person"] =
        static_cast<double>(mesh->vertices.size()) /
        static_cast<double>(std::max<std::size_t>(story.project.persons.size(), 1));
    state.counters["sideways_vertex_share"] = sideways_share(*mesh);
}
BENCHMARK(BM_LineMesh)
    ->Arg(0)
    ->Arg(60)
    ->Arg(400)
    ->Arg(419)
    ->Arg(1150)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Every frame of the whole story (story part and finale), one in every FRAME_STRIDE at 30 per second,
// played in order as playback meets them, timed one by one (show_time, labels, draw, read-back):
// the frame time's median, 90th and 99th percentile. "size" 0: the 9:16 output frame (1080 x 1920);
// 1: the preview's own size (420 x 860 logical pixels, drawn at scale 2).
constexpr int FRAME_STRIDE = 6;
void BM_WholeStory(benchmark::State& state) {
    application();
    const Built& story = family(static_cast<int>(state.range(0)));
    if (!story.geometry) {
        state.SkipWithError("story did not build (people 0 needs ZORVIK_FAMILY_FILE)");
        return;
    }
    const bool preview = state.range(1) != 0;
    const QSizeF logical = preview ? QSizeF(420, 860) : QSizeF(540, 960);
    zorvik::OffscreenFrame frame(
        QSize(static_cast<int>(logical.width() * 2), static_cast<int>(logical.height() * 2)));
    if (!frame.valid()) {
        state.SkipWithError("no OpenGL (run under xvfb-run)");
        return;
    }
    zorvik::LifeRenderer renderer(logical);
    renderer.frame_mode = true;
    renderer.setup(*story.geometry, visual_of(false));
    const double step = FRAME_STRIDE / 30.0;
    const int frames = static_cast<int>(story.timeline->total_seconds / step);
    // "layers" 1: each part of the frame is finished before the next (so the frame times are longer)
    // and its mean time over the story's second half is reported, with show_time and the read-back.
    const bool layers = state.range(2) != 0;
    zorvik::LifeRenderer::LayerTimes late;
    double late_show = 0.0;
    double late_read = 0.0;
    int late_frames = 0;
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int i = 0; i <= frames; ++i) {
            const bool counted = layers && i > frames / 2;
            renderer.layer_times = counted ? &late : nullptr;
            const auto begin = Clock::now();
            renderer.show_time(i * step);
            const auto shown = Clock::now();
            frame.render(renderer);
            const auto drawn = Clock::now();
            QImage image = frame.image();
            benchmark::DoNotOptimize(image.constBits());
            const auto end = Clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
            if (!counted) continue;
            late_show += std::chrono::duration<double, std::milli>(shown - begin).count();
            late_read += std::chrono::duration<double, std::milli>(end - drawn).count();
            ++late_frames;
        }
    }
    renderer.layer_times = nullptr;
    if (layers) {
        const double n = std::max(late_frames, 1);
        state.counters["late_show_ms"] = late_show / n;
        state.counters["late_sky_ms"] = late.sky / n;
        state.counters["late_scale_ms"] = late.own / n;
        state.counters["late_lines_ms"] = late.lines / n;
        state.counters["late_heads_ms"] = late.heads / n;
        state.counters["late_pulses_ms"] = late.pulses / n;
        state.counters["late_stars_ms"] = late.stars / n;
        state.counters["late_labels_ms"] = late.labels / n;
        state.counters["late_overlay_ms"] = late.overlay / n;
        state.counters["late_readback_ms"] = late_read / n;
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["p99_ms"] = at(0.99);
    state.counters["frames"] = static_cast<double>(times.size());
}
BENCHMARK(BM_WholeStory)
    ->ArgNames({"people", "preview", "layers"})
    ->Args({0, 0, 0})
    ->Args({400, 0, 0})
    ->Args({400, 1, 0})
    ->Args({419, 0, 0})
    ->Args({1150, 0, 0})
    ->Args({1150, 1, 0})
    ->Args({400, 0, 1})
    ->Args({1150, 0, 1})
    ->Args({1150, 1, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// Steady playback anywhere in the story: clips of CLIP frames at 30 per second, the clips spread evenly
// over the story part. Each clip is entered untimed (as playback would have reached it), then its
// frames are timed one by one: show_time, labels, draw and read-back. A run is exactly one pass over
// all clips (left to the library, a slow frame would stop it within the first clips).
constexpr int STEADY_CLIPS = 24;
constexpr int STEADY_CLIP = 4;
void BM_SteadyFrame(benchmark::State& state) {
    application();
    const Built& story = family(static_cast<int>(state.range(0)));
    const bool labels = state.range(1) != 0;
    auto viewport = viewport_for(state, story, state.range(2) != 0, static_cast<int>(state.range(3)));
    if (!viewport) return;
    viewport->renderer().show_labels = labels;
    zorvik::LifeLineLayer& lines = viewport->renderer().line_layer();
    lines.cull = state.range(4) != 0;
    double drawn_vertices = 0.0;
    constexpr int CLIPS = STEADY_CLIPS;
    constexpr int CLIP = STEADY_CLIP;
    const double main_seconds = story.timeline->main_seconds;
    const double step = 1.0 / 30.0;
    const std::uint64_t draws_before = zorvik::gl::draw_call_counter();
    std::int64_t frame = 0;
    for (auto _ : state) {
        const int clip = static_cast<int>((frame / CLIP) % CLIPS);
        const double start = main_seconds * (clip + 0.5) / CLIPS;
        if (frame % CLIP == 0) viewport->render(start - step);
        const double second = start + static_cast<double>(frame % CLIP) * step;
        const auto begin = Clock::now();
        viewport->render(second);
        QImage image = viewport->image();
        benchmark::DoNotOptimize(image.constBits());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        drawn_vertices += static_cast<double>(lines.last_drawn().vertices);
        ++frame;
    }
    state.counters["gl_draws_per_frame"] =
        static_cast<double>(zorvik::gl::draw_call_counter() - draws_before) /
        static_cast<double>(std::max<std::int64_t>(frame + frame / CLIP, 1));
    line_counters(state, lines);
    state.counters["line_vertices_drawn"] =
        drawn_vertices / static_cast<double>(std::max<std::int64_t>(frame, 1));
    state.counters["labels"] = static_cast<double>(viewport->renderer().label_layout().size());
}
BENCHMARK(BM_SteadyFrame)
    ->ArgNames({"people", "labels", "light", "samples", "cull"})
    ->Args({50, 1, 0, 4, 1})
    ->Args({50, 0, 0, 4, 1})
    ->Args({50, 1, 1, 4, 1})
    ->Args({50, 1, 0, 0, 1})
    ->Args({50, 1, 0, 4, 0})
    ->Args({400, 1, 0, 4, 1})
    ->Args({400, 0, 0, 4, 1})
    ->Args({400, 1, 0, 4, 0})
    ->Args({1150, 1, 0, 4, 1})
    ->Args({1150, 0, 0, 4, 1})
    ->Args({1150, 1, 0, 4, 0})
    ->Iterations(STEADY_CLIPS* STEADY_CLIP)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The names' share of a steady frame, measured in one pass so that the machine's load falls on both
// sides alike: two renderers of the story, one drawing the names and one not, play the same clips as
// BM_SteadyFrame, frame by frame, taking turns at going first. Reports both medians and their ratio
// (target: within 1.3 at 400 and 1,150 people).
void BM_NamesCost(benchmark::State& state) {
    application();
    const Built& story = family(static_cast<int>(state.range(0)));
    auto named = viewport_for(state, story, false, 4);
    auto plain = viewport_for(state, story, false, 4);
    if (!named || !plain) return;
    plain->renderer().show_labels = false;
    const double main_seconds = story.timeline->main_seconds;
    const double step = 1.0 / 30.0;
    std::vector<double> with_names;
    std::vector<double> without;
    const auto timed = [](zorvik::LifeViewport& viewport, double second) {
        const auto begin = Clock::now();
        viewport.render(second);
        QImage image = viewport.image();
        benchmark::DoNotOptimize(image.constBits());
        return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    };
    for (auto _ : state) {
        for (int clip = 0; clip < STEADY_CLIPS; ++clip) {
            const double start = main_seconds * (clip + 0.5) / STEADY_CLIPS;
            named->render(start - step);
            plain->render(start - step);
            for (int k = 0; k < STEADY_CLIP; ++k) {
                const double second = start + k * step;
                if ((clip + k) % 2 == 0) {
                    with_names.push_back(timed(*named, second));
                    without.push_back(timed(*plain, second));
                } else {
                    without.push_back(timed(*plain, second));
                    with_names.push_back(timed(*named, second));
                }
            }
        }
    }
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times.empty() ? 0.0 : times[times.size() / 2];
    };
    const double a = median(with_names);
    const double b = median(without);
    state.counters["names_ms"] = a;
    state.counters["no_names_ms"] = b;
    state.counters["ratio"] = b > 0.0 ? a / b : 0.0;
}
BENCHMARK(BM_NamesCost)->Arg(400)->Arg(1150)->Unit(benchmark::kSecond)->Iterations(1);

// What opening the preview costs the UI thread once the engines are there: the renderer's set-up
// (with the line mesh laid beforehand, as the story build does, or laid here: "shared" 0), its first
// frame (shader programs, the mesh's upload, the first labels) and the frame after it. A run is
// one opening; the time is the set-up and the first frame.
void BM_OpenCanvas(benchmark::State& state) {
    application();
    const Built& story = family(static_cast<int>(state.range(0)));
    if (!story.geometry) {
        state.SkipWithError("story did not build");
        return;
    }
    const bool shared = state.range(1) != 0;
    const auto mesh_begin = Clock::now();
    const std::shared_ptr<const zorvik::LineMesh> mesh = zorvik::LifeRenderer::line_mesh(*story.geometry);
    const double mesh_ms = std::chrono::duration<double, std::milli>(Clock::now() - mesh_begin).count();
    std::unique_ptr<zorvik::SharedLineMesh> offer;
    if (shared) offer = std::make_unique<zorvik::SharedLineMesh>(*story.geometry, mesh);
    double setup_ms = 0.0;
    double first_ms = 0.0;
    double next_ms = 0.0;
    double upload_ms = 0.0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        auto viewport = viewport_for(state, story, false, 4);
        if (!viewport) return;
        const auto set_up = Clock::now();
        viewport->render(0.0);
        const auto first = Clock::now();
        viewport->render(1.0 / 30.0);
        const auto next = Clock::now();
        // The same frame again with the mesh uploaded anew: the upload's share.
        zorvik::LifeLineLayer& lines = viewport->renderer().line_layer();
        lines.update(lines.mesh());
        viewport->render(1.0 / 30.0);
        const auto again = Clock::now();
        viewport->render(1.0 / 30.0);
        const auto steady = Clock::now();
        using Ms = std::chrono::duration<double, std::milli>;
        setup_ms += Ms(set_up - begin).count();
        first_ms += Ms(first - set_up).count();
        next_ms += Ms(next - first).count();
        upload_ms += Ms(again - next).count() - Ms(steady - again).count();
        state.SetIterationTime(std::chrono::duration<double>(first - begin).count());
    }
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    // The set-up's two parts alone: the frame's buffers, and the renderer's set-up.
    {
        const auto begin = Clock::now();
        const zorvik::OffscreenFrame frame(QSize(1080, 1920), 4);
        const auto framed = Clock::now();
        zorvik::LifeRenderer renderer(QSizeF(540, 960));
        renderer.frame_mode = true;
        renderer.setup(*story.geometry, visual_of(false));
        const auto set_up = Clock::now();
        using Ms = std::chrono::duration<double, std::milli>;
        state.counters["frame_buffers_ms"] = Ms(framed - begin).count();
        state.counters["renderer_setup_ms"] = Ms(set_up - framed).count();
    }
    state.counters["mesh_ms"] = mesh_ms;
    state.counters["setup_ms"] = setup_ms / runs;
    state.counters["first_frame_ms"] = first_ms / runs;
    state.counters["next_frame_ms"] = next_ms / runs;
    state.counters["upload_ms"] = upload_ms / runs;
    state.counters["mesh_MB"] = static_cast<double>(mesh->vertices.size() * sizeof(zorvik::LineVertex) +
                                                    mesh->indices.size() * sizeof(quint32)) /
                                (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenCanvas)
    ->ArgNames({"people", "shared"})
    ->Args({400, 1})
    ->Args({400, 0})
    ->Args({1150, 1})
    ->Args({1150, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The first frame after a seek of a renderer that has planned nothing yet (as a still capture or the
// first frame after opening the preview at that second): every label tick from the start is planned.
void BM_ColdFrame(benchmark::State& state) {
    application();
    const Built& story = family(static_cast<int>(state.range(0)));
    auto viewport = viewport_for(state, story, false, 4);
    if (!viewport) return;
    const double second = story.timeline->main_seconds * static_cast<double>(state.range(1)) / 100.0;
    const bool cold = state.range(2) != 0;
    viewport->renderer().show_labels = state.range(3) != 0;
    viewport->render(second);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            viewport->renderer().labels().clear();
            state.ResumeTiming();
        }
        viewport->render(second);
        QImage image = viewport->image();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["label_cache_MB"] =
        static_cast<double>(viewport->renderer().labels().cache_bytes()) / (1024.0 * 1024.0);
    state.counters["story_seconds"] = story.timeline->main_seconds;
    line_counters(state, viewport->renderer().line_layer());
    state.counters["line_vertices_drawn"] =
        static_cast<double>(viewport->renderer().line_layer().last_drawn().vertices);
}
// "cold" 0: the same frame again with everything planned, and "labels" 0 without labels, to tell the
// planning from the drawing.
BENCHMARK(BM_ColdFrame)
    ->ArgNames({"people", "percent", "cold", "labels"})
    ->Args({50, 90, 1, 1})
    ->Args({400, 75, 1, 1})
    ->Args({400, 90, 1, 1})
    ->Args({400, 90, 0, 1})
    ->Args({400, 90, 0, 0})
    ->Args({1150, 75, 1, 1})
    ->Args({1150, 90, 1, 1})
    ->Args({1150, 90, 0, 1})
    ->Args({1150, 90, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Label planning alone, without drawing: the whole story part, tick by tick, as playback meets it; the
// counter gives the cost of one tick and the caches at the end.
void BM_PlanWholeStory(benchmark::State& state) {
    application();
    const Built& story = family(static_cast<int>(state.range(0)));
    if (!story.geometry) {
        state.SkipWithError("story did not build");
        return;
    }
    zorvik::LifeRenderer renderer(QSizeF(540, 960));
    renderer.frame_mode = true;
    renderer.setup(*story.geometry, visual_of(false));
    const int ticks =
        static_cast<int>(story.timeline->main_seconds / zorvik::LabelLayout::LABEL_SAMPLE_SECONDS);
    double elapsed = 0.0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        zorvik::LabelLayout& labels = renderer.labels();
        labels.clear();
        const auto begin = Clock::now();
        benchmark::DoNotOptimize(labels.planned_levels(ticks));
        elapsed += std::chrono::duration<double>(Clock::now() - begin).count();
        ++runs;
    }
    state.counters["ms_per_tick"] =
        elapsed * 1000.0 / static_cast<double>(std::max<std::int64_t>(runs, 1) * ticks);
    state.counters["label_cache_MB"] =
        static_cast<double>(renderer.labels().cache_bytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PlanWholeStory)->Arg(50)->Arg(400)->Arg(1150)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

namespace {

// The finale's layout of every memory star, done once per renderer layout.
void BM_OverlayRebuild(benchmark::State& state) {
    application();
    const Built& story = family(static_cast<int>(state.range(0)));
    if (!story.geometry) {
        state.SkipWithError("story did not build");
        return;
    }
    zorvik::LifeRenderer renderer(QSizeF(540, 960));
    renderer.setup(*story.geometry, visual_of(false));
    for (auto _ : state) renderer.overlay().rebuild();
    const auto& layouts = renderer.overlay().layouts;
    int named = 0;
    int smallest = 0;
    for (const auto& [id, layout] : layouts) {
        if (layout.lines.isEmpty()) continue;
        ++named;
        smallest = smallest == 0 ? layout.font : std::min(smallest, layout.font);
    }
    state.counters["stars"] = static_cast<double>(story.geometry->memory_scene.star_slots.size());
    state.counters["placed"] = static_cast<double>(layouts.size());
    state.counters["named"] = named;
    state.counters["smallest_font"] = smallest;
}
BENCHMARK(BM_OverlayRebuild)->Arg(50)->Arg(400)->Arg(1150)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// `history`: the historical background shown, if any (its captions are obstacles the names give way
// to).
void label_walk(benchmark::State& state, const char* history) {
    application();
    const Built& story = family(static_cast<int>(state.range(0)));
    if (!story.geometry) {
        state.SkipWithError("story did not build");
        return;
    }
    zorvik::label_audit::Counts total;
    for (auto _ : state) {
        total = {};
        for (const char* format : {"9:16", "1:1", "16:9"}) {
            zorvik::Json visual{{"theme", "dark"}, {"video_format", format}};
            if (history != nullptr) visual["historical_background"] = history;
            zorvik::LifeRenderer renderer(zorvik::PortraitFrame::logical_size(visual));
            renderer.frame_mode = true;
            renderer.setup(*story.geometry, visual);
            const int frames = static_cast<int>(story.timeline->total_seconds * 30.0);
            for (int frame = 0; frame <= frames; ++frame) {
                renderer.show_time(frame / 30.0);
                total += zorvik::label_audit::count(renderer, renderer.label_layout());
            }
        }
    }
    state.counters["frames"] = static_cast<double>(total.frames);
    state.counters["names_per_frame"] = static_cast<double>(total.names) / static_cast<double>(total.frames);
    state.counters["overlapping"] = static_cast<double>(total.overlapping);
    state.counters["over_timer"] = static_cast<double>(total.over_timer);
    state.counters["outside"] = static_cast<double>(total.outside);
    state.counters["over_scale"] = static_cast<double>(total.over_scale);
    state.counters["far_from_head"] = static_cast<double>(total.far_from_head);
    if (history != nullptr) state.counters["over_caption"] = static_cast<double>(total.over_caption);
}

void BM_LabelWalk(benchmark::State& state) {
    label_walk(state, nullptr);
}
BENCHMARK(BM_LabelWalk)->Arg(150)->Arg(400)->Arg(1150)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LabelWalkWithHistory(benchmark::State& state) {
    label_walk(state, "russia");
}
BENCHMARK(BM_LabelWalkWithHistory)->Arg(400)->Unit(benchmark::kSecond)->Iterations(1);

void BM_FramesToLookAt(benchmark::State& state) {
    application();
    if (std::getenv("ZORVIK_ARTIFACTS") == nullptr) {
        state.SkipWithError("set ZORVIK_ARTIFACTS to write the frames");
        return;
    }
    const int people = static_cast<int>(state.range(0));
    const Built& story = family(people);
    if (!story.geometry) return;
    for (auto _ : state) {
        for (const bool light : {false, true}) {
            for (const char* format : {"9:16", "16:9"}) {
                const zorvik::Json visual{
                    {"theme", light ? "light" : "dark"}, {"scale_side", "left"}, {"video_format", format}};
                const double total = story.timeline->total_seconds;
                const double main = story.timeline->main_seconds;
                const std::pair<const char*, double> moments[] = {{"25", total * 0.25},
                                                                  {"50", total * 0.5},
                                                                  {"75", total * 0.75},
                                                                  {"90", total * 0.9},
                                                                  {"finale", main + (total - main) * 0.75}};
                for (const auto& [name, second] : moments) {
                    const QImage image = zorvik::frames::capture(*story.geometry, visual, second);
                    zorvik::testing_artifacts::save_artifact(
                        image,
                        QStringLiteral("frames_%1_%2_%3_%4.png")
                            .arg(people)
                            .arg(QString::fromLatin1(format).replace(QLatin1Char(':'), QLatin1Char('x')))
                            .arg(light ? "light" : "dark")
                            .arg(QString::fromLatin1(name)));
                }
            }
        }
    }
}
BENCHMARK(BM_FramesToLookAt)->Arg(150)->Arg(400)->Arg(1150)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
