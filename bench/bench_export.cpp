// Video export targets for a 60-second 1080 x 1920 story of a generated family shaped as imported
// genealogy files are (generate_recorded_family), measured in one run against the encoder alone (the
// ffmpeg command, same settings, same number and size of frames): 50 people within 1.25 x the encoder
// alone and faster than real time (also on two cores, under `taskset -c 0,1`); 400 people within
// 1.25 x and 1,150 within 1.5 x, each with the whole process's peak memory under 600 MiB (run one size
// per process for a clean peak: --benchmark_filter='/400').
//
// Where an export's time goes, in seconds summed over each stage's threads: s_draw (laying out and
// issuing each picture on a drawing thread), s_draw_wait_target (a drawing thread waiting for a free
// target, i.e. for its reader), s_raster (a reader waiting for the GL to finish drawing a picture),
// s_read (converting it to planes and reading it into a pixel buffer), s_read_copy (waiting for that
// and copying it out), s_ui_mix and s_ui_wait_picture (the user-interface thread mixing each
// picture's sound and waiting for a picture still being drawn), s_enc_idle, s_enc_convert,
// s_enc_encode and s_enc_finish (the encoder's thread waiting for pictures, bringing them to its
// planes, handing them with their sound to the codecs, and completing the file).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <stdexcept>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "application/ports/audio_decoder_port.hpp"
#include "application/ports/project_repository.hpp"
#include "application/projects/project_service.hpp"
#include "application/video/video_export.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"
#include "infrastructure/media/video_encoder_ffmpeg.hpp"
#include "presentation/playback/video_export_host.hpp"
#include "render/export_frames.hpp"
#include "render/gl_support.hpp"
#include "support/family_generator.hpp"
#include "support/temp_dir.hpp"

// Qt last: its keyword macros clash with a field name of the story headers.
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

namespace zorvik {
namespace {

constexpr int SECONDS = 60;

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "bench_export";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the GL context and the encoder outlive the benchmark functions.
    static auto* instance = new QGuiApplication(argc, argv);
    return *instance;
}

class OneStory final : public ProjectRepository {
  public:
    explicit OneStory(StoryProject s) : story(std::move(s)) {}
    StoryProject story;
    Result<LoadedProject> load_project(const std::string&) override {
        return LoadedProject{story, false, {}, std::nullopt};
    }
};

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The exported file and the export's time per story size, for the encoder-only comparison.
struct Exported {
    std::filesystem::path file;
    double seconds = 0.0;
};
std::map<int, Exported>& exported() {
    static std::map<int, Exported> runs;
    return runs;
}

test::TempDir& movies() {
    static test::TempDir folder;
    return folder;
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point begin) {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// The user-interface thread's share: mixing the sound of each picture, and waiting for a picture
// still being drawn.
struct UiStages {
    double mixing = 0.0;
    double waiting_for_picture = 0.0;
};

class TimedSound final : public VideoSoundSource {
  public:
    TimedSound(std::unique_ptr<VideoSoundSource> inner, UiStages& stages)
        : _inner(std::move(inner)), _stages(stages) {}
    std::string render(std::int64_t first, std::int64_t count, std::vector<float>& interleaved) override {
        const auto begin = Clock::now();
        std::string error = _inner->render(first, count, interleaved);
        _stages.mixing += since(begin);
        return error;
    }

  private:
    std::unique_ptr<VideoSoundSource> _inner;
    UiStages& _stages;
};

class TimedSoundFactory final : public VideoSoundFactory {
  public:
    TimedSoundFactory(std::shared_ptr<VideoSoundFactory> inner, UiStages& stages)
        : _inner(std::move(inner)), _stages(stages) {}
    Built build(const StoryProject& project, const TimelineEngine& timeline) override {
        Built built = _inner->build(project, timeline);
        if (built.source) built.source = std::make_unique<TimedSound>(std::move(built.source), _stages);
        return built;
    }

  private:
    std::shared_ptr<VideoSoundFactory> _inner;
    UiStages& _stages;
};

class TimedFrame final : public VideoFrameSource {
  public:
    TimedFrame(std::unique_ptr<VideoFrameSource> inner, UiStages& stages)
        : _inner(std::move(inner)), _stages(stages) {}
    void draw(double seconds) override { _inner->draw(seconds); }
    VideoPicture picture() override { return _inner->picture(); }
    void release() override { _inner->release(); }
    int depth() const override { return _inner->depth(); }
    void wake_when_ready(std::function<void()> wake) override {
        const auto begin = Clock::now();
        _inner->wake_when_ready([this, begin, wake = std::move(wake)] {
            _stages.waiting_for_picture += since(begin);
            wake();
        });
    }

  private:
    std::unique_ptr<VideoFrameSource> _inner;
    UiStages& _stages;
};

class TimedFrames final : public VideoFrameFactory {
  public:
    TimedFrames(std::shared_ptr<LifeVideoFrames> inner, UiStages& stages)
        : inner(std::move(inner)), _stages(stages) {}
    std::pair<int, int> resolution(const Json& visual) override { return inner->resolution(visual); }
    std::unique_ptr<VideoFrameSource> create(const LifeTrajectoryEngine& geometry, const Json& visual,
                                             bool planes) override {
        return std::make_unique<TimedFrame>(inner->create(geometry, visual, planes), _stages);
    }
    std::shared_ptr<LifeVideoFrames> inner;

  private:
    UiStages& _stages;
};

void BM_Export60sPortrait(benchmark::State& state) {
    app();
    const int people = static_cast<int>(state.range(0));
    StoryProject story = generate_recorded_family(2026, people);
    story.project_name = "Бенчмарк";
    story.timeline_settings["duration_seconds"] = SECONDS;
    story.visual_settings["video_format"] = "9:16";
    auto repository = std::make_shared<OneStory>(story);
    ProjectService service(repository);
    if (!service.open_project(story.project_id).ok()) throw std::runtime_error("the story did not open");
    const TimelineEngine timeline = TimelineEngine::build(*service.active_project()).value();
    const LifeTrajectoryEngine geometry(*service.active_project(), timeline);

    // The decoder the app installs at start-up.
    if (!AudioDecoderModule::find()) AudioDecoderModule::install(std::make_shared<FfmpegAudioDecoderPort>());
    VideoExport::Parts parts = desktop_video_parts();
    FfmpegVideoEncoderOptions encoder;
    encoder.movies_folder = movies().path().string();
    auto backend = std::make_shared<FfmpegVideoEncoder>(std::move(encoder));
    parts.backend = backend;
    // For comparison: drawn on this thread between events, one picture at a time.
    UiStages ui;
    auto frames_made =
        std::make_shared<TimedFrames>(std::make_shared<LifeVideoFrames>(state.range(1) != 0), ui);
    parts.frames = frames_made;
    parts.sound = std::make_shared<TimedSoundFactory>(parts.sound, ui);
    int frames = 0;
    for (auto _ : state) {
        VideoExport job(parts);
        Json end;
        // Waits in the event loop rather than polling it, so the export's threads have the cores.
        QEventLoop loop;
        job.on_finished = [&](const Json& s) {
            end = s;
            loop.quit();
        };
        const auto begin = std::chrono::steady_clock::now();
        if (!job.start(service, geometry).empty()) {
            state.SkipWithError("the export was refused");
            return;
        }
        if (end.is_null()) loop.exec();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        if (end.value("phase", "") != "done") {
            state.SkipWithError(end.dump().c_str());
            return;
        }
        if (state.range(1) == 1) exported()[people] = {FfmpegVideoEncoder::path_of_uri(end["uri"]), seconds};
        frames = end.value("total", 0);
        state.counters["fps"] = frames / seconds;
        state.counters["x_realtime"] = SECONDS / seconds;
    }
    state.counters["frames"] = frames;
    // Where the time went, in seconds summed over each stage's threads.
    const LifeVideoFrames::StageSeconds drawn = frames_made->inner->stage_seconds();
    const FfmpegVideoEncoder::StageSeconds encoded = backend->stage_seconds();
    state.counters["s_draw"] = drawn.drawing;
    state.counters["s_draw_wait_target"] = drawn.waiting_for_target;
    state.counters["s_raster"] = drawn.rasterising;
    state.counters["s_read"] = drawn.reading;
    state.counters["s_read_copy"] = drawn.copying;
    state.counters["s_ui_mix"] = ui.mixing;
    state.counters["s_ui_wait_picture"] = ui.waiting_for_picture;
    state.counters["s_enc_idle"] = encoded.waiting;
    state.counters["s_enc_convert"] = encoded.converting;
    state.counters["s_enc_encode"] = encoded.encoding;
    state.counters["s_enc_finish"] = encoded.finishing;
    state.counters["peak_rss_mib"] = peak_rss_mib();
    state.counters["drawing_thread"] = gl::OffscreenContext::threads_can_draw() ? 1 : 0;
}
BENCHMARK(BM_Export60sPortrait)
    ->Args({50, 1})
    ->Args({400, 1})
    ->Args({1150, 1})
    ->Args({50, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The encoder alone: the exported pictures fed back as raw RGBA to the ffmpeg command with the same
// settings (x264 veryfast, CRF 18, 4 threads, yuv420p, AAC 192k, faststart).
void BM_EncoderOnly60sPortrait(benchmark::State& state) {
    const int people = static_cast<int>(state.range(0));
    const auto run = exported().find(people);
    if (run == exported().end()) {
        state.SkipWithError("needs the export benchmark of the same size first");
        return;
    }
    const auto out = movies().path() / "encoder_only.mp4";
    const std::string command =
        "ffmpeg -nostdin -v error -y -threads 1 -i '" + run->second.file.string() +
        "' -filter:v format=rgba -f rawvideo - | ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgba "
        "-s 1080x1920 -r 30 -i - -f lavfi -i anullsrc=r=48000:cl=stereo -t " +
        std::to_string(SECONDS) +
        " -c:v libx264 -threads 4 -preset veryfast -crf 18 -profile:v high -g 60 -pix_fmt yuv420p -c:a aac "
        "-b:a 192k "
        "-movflags +faststart '" +
        out.string() + "'";
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the ffmpeg command failed");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        state.counters["fps"] = SECONDS * 30 / seconds;
        state.counters["export_over_encoder"] = run->second.seconds / seconds;
    }
}
BENCHMARK(BM_EncoderOnly60sPortrait)
    ->Arg(50)
    ->Arg(400)
    ->Arg(1150)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// For reference: drawing one picture, converting it to planes and reading it back, one after the
// other on one thread (the pipeline overlaps these steps with the next picture and the encoder).
void BM_RenderFramePortrait(benchmark::State& state) {
    app();
    StoryProject story = generate_recorded_family(2026, static_cast<int>(state.range(0)));
    story.timeline_settings["duration_seconds"] = SECONDS;
    const TimelineEngine timeline = TimelineEngine::build(story).value();
    const LifeTrajectoryEngine geometry(story, timeline);
    LifeVideoFrames frames(false);
    auto frame = frames.create(geometry, story.visual_settings, true);
    int index = 0;
    for (auto _ : state) {
        // Every half second of the whole video, not its first seconds only.
        frame->draw((index++ * 15 % (SECONDS * 30)) / 30.0);
        benchmark::DoNotOptimize(frame->picture().bytes.data());
    }
}
BENCHMARK(BM_RenderFramePortrait)->Arg(50)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace
}  // namespace zorvik
