// Soundtrack rendering speed over the shipped assets: the export's whole-story render in
// 1,600-frame blocks (target: under 1.5 s for a 120-second story) and one live top-up of 0.12 s
// (target: under 2 ms).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "application/audio/soundtrack_mixer.hpp"
#include "application/audio/story_soundtrack.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"
#include "support/story_generator.hpp"

namespace {

using namespace zorvik;

std::shared_ptr<StorySoundtrack> plan_of_120_seconds(int people) {
    StoryProject story = generate_story(7, people);
    story.timeline_settings["duration_seconds"] = 120;
    // Nobody marked main: every line is shown, so every birth, death and marriage may sound.
    for (Person& person : story.persons) person.is_main = false;
    const Result<TimelineEngine> built = TimelineEngine::build(story);
    if (!built.ok()) return nullptr;
    const SoundAssets assets{std::filesystem::path(ZORVIK_ASSETS_DIR).parent_path(),
                             std::make_shared<FfmpegAudioDecoderPort>()};
    auto plan = std::make_shared<StorySoundtrack>(
        StorySoundtrack::build(story, *built.get_if(), assets, AudioLevels{}));
    return plan->error.empty() ? plan : nullptr;
}

void BM_ExportWholeSoundtrack(benchmark::State& state) {
    const auto plan = plan_of_120_seconds(static_cast<int>(state.range(0)));
    if (!plan) {
        state.SkipWithError("no soundtrack plan");
        return;
    }
    std::vector<AudioFrame> block;
    for (auto _ : state) {
        SoundtrackMixer mixer(plan);
        for (std::int64_t first = 0; first < plan->total_samples; first += 1600) {
            mixer.render_into(first, 1600, block);
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.counters["events"] = static_cast<double>(plan->events.size());
    state.counters["seconds"] = static_cast<double>(plan->total_samples) / StorySoundtrack::RATE;
}
BENCHMARK(BM_ExportWholeSoundtrack)->Arg(12)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(3);

// The preview rebuilds the plan on every change of the story: loading the assets dominates.
void BM_BuildPlan(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plan_of_120_seconds(120));
}
BENCHMARK(BM_BuildPlan)->Unit(benchmark::kMillisecond);

void BM_LiveTopUp(benchmark::State& state) {
    const auto plan = plan_of_120_seconds(60);
    if (!plan) {
        state.SkipWithError("no soundtrack plan");
        return;
    }
    auto mixer = std::make_unique<SoundtrackMixer>(plan);
    std::vector<AudioFrame> block;
    std::int64_t cursor = 0;
    for (auto _ : state) {
        if (cursor + 5760 > plan->total_samples) {
            state.PauseTiming();
            mixer = std::make_unique<SoundtrackMixer>(plan);
            cursor = 0;
            state.ResumeTiming();
        }
        mixer->render_into(cursor, 5760, block);
        benchmark::DoNotOptimize(block.data());
        cursor += 5760;
    }
}
BENCHMARK(BM_LiveTopUp)->Unit(benchmark::kMicrosecond);

}  // namespace
