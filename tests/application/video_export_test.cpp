#include "application/video/video_export.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <numeric>

#include "application/projects/project_service.hpp"
#include "application/video/soundtrack_video_sound.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

// Steps run in order; timed steps advance a virtual clock.
class FakeHost final : public VideoExportHost {
  public:
    // The step is queued at the current virtual time, so it runs before a timed step that lies in
    // the future and leaves no entry in waits.
    void next_frame(std::function<void()> step) override { _steps.push_back({_now, std::move(step)}); }
    void after(double seconds, std::function<void()> step) override {
        _steps.push_back({_now + seconds, std::move(step)});
        waits.push_back(seconds);
    }
    bool keep_screen_on() const override { return screen_on; }
    void set_keep_screen_on(bool keep_on) override {
        screen_on = keep_on;
        screen_changes.push_back(keep_on);
    }
    // Runs everything scheduled, up to `limit` steps; then calls `each` between steps.
    void run(int limit = 1000000, const std::function<void()>& each = {}) {
        // The limit bounds the number of steps, so a loop that keeps rescheduling itself still
        // returns control to the test.
        for (int i = 0; i < limit && !_steps.empty(); ++i) {
            // min_element returns the first of equal elements, so steps due at the same time run
            // in the order they were queued.
            auto next = std::min_element(_steps.begin(), _steps.end(),
                                         [](const Step& a, const Step& b) { return a.at < b.at; });
            // The step is moved out and erased before it runs, because running it may queue new
            // steps, and that can reallocate the vector and invalidate the iterator.
            Step step = std::move(*next);
            _steps.erase(next);
            _now = std::max(_now, step.at);
            step.run();
            if (each) each();
        }
    }
    bool idle() const { return _steps.empty(); }

    bool screen_on = false;
    // Only calls through the setter are recorded. A test that writes screen_on directly sets the
    // starting state without leaving an entry here.
    std::vector<bool> screen_changes;
    std::vector<double> waits;

  private:
    struct Step {
        double at;
        std::function<void()> run;
    };
    std::vector<Step> _steps;
    double _now = 0.0;
};

// Kept outside the frame source because the export owns and destroys that source; the log stays
// readable after the export has ended.
struct FrameLog {
    std::vector<double> drawn;
    int created = 0;
    int bad_at = -1;  // the picture of this frame comes out too small
};

class FakeFrame final : public VideoFrameSource {
  public:
    FakeFrame(int w, int h, FrameLog* log) : _w(w), _h(h), _log(log) {}
    void draw(double seconds) override {
        _log->drawn.push_back(seconds);
        // bad_at counts from zero, and the current draw is already in the list, hence the minus
        // one: with bad_at = 4 the fifth picture is the bad one.
        const bool bad = static_cast<int>(_log->drawn.size()) - 1 == _log->bad_at;
        // A bad 9x16 picture becomes 9x15 with 540 bytes instead of 576. picture() reports the
        // reduced height too, so bytes and size agree with each other and the fault shows only
        // against the size that was asked for.
        _pixels.assign(static_cast<std::size_t>(_w) * (bad ? _h - 1 : _h) * 4,
                       static_cast<std::uint8_t>(_log->drawn.size()));
        _bad = bad;
    }
    VideoPicture picture() override {
        return {_w, _bad ? _h - 1 : _h, std::span<const std::uint8_t>(_pixels)};
    }

  private:
    int _w, _h;
    FrameLog* _log;
    std::vector<std::uint8_t> _pixels;
    bool _bad = false;
};

class FakeFrames final : public VideoFrameFactory {
  public:
    explicit FakeFrames(FrameLog* log) : _log(log) {}
    std::pair<int, int> resolution(const Json& visual) override {
        // Settings that are not an object, or that name no format, fall back to the upright 9:16
        // size.
        const std::string format = visual.is_object() ? visual.value("video_format", "9:16") : "9:16";
        if (format == "1:1") return {12, 12};
        if (format == "16:9") return {16, 9};
        return {9, 16};
    }
    std::unique_ptr<VideoFrameSource> create(const LifeTrajectoryEngine&, const Json& visual, bool) override {
        ++_log->created;
        const auto [w, h] = resolution(visual);
        return std::make_unique<FakeFrame>(w, h, _log);
    }

  private:
    FrameLog* _log;
};

struct SoundLog {
    std::vector<std::int64_t> firsts;
    std::string build_error;
    int fail_at = -1;
    int unready_polls = 0;  // the source says it is still preparing this many times
};

class FakeSound final : public VideoSoundFactory {
  public:
    explicit FakeSound(SoundLog* log) : _log(log) {}
    Built build(const StoryProject&, const TimelineEngine&) override {
        if (!_log->build_error.empty()) return {_log->build_error, nullptr};
        struct Source final : VideoSoundSource {
            SoundLog* log;
            // Each poll uses up one count until none is left: starting from 4, four polls answer
            // false and the fifth true. The method is const, but the counter sits behind the
            // pointer and can still change.
            bool ready() const override { return log->unready_polls <= 0 || --log->unready_polls < 0; }
            std::string render(std::int64_t first, std::int64_t count, std::vector<float>& out) override {
                EXPECT_LE(log->unready_polls, 0) << "rendered before it was ready";
                log->firsts.push_back(first);
                // Like bad_at, this index counts from zero and includes the current call, so
                // fail_at = 7 fails the eighth render. The failed call is logged but leaves the
                // output untouched.
                if (static_cast<int>(log->firsts.size()) - 1 == log->fail_at)
                    return "Не удалось прочитать звук.";
                // Two floats per requested sample position, all 0.25, a value the fake encoder
                // looks for when the frame arrives.
                out.assign(static_cast<std::size_t>(count) * 2, 0.25F);
                return "";
            }
        };
        auto source = std::make_unique<Source>();
        source->log = _log;
        return {"", std::move(source)};
    }

  private:
    SoundLog* _log;
};

// A scripted module: "starting" on the first read, then "ready"; every third frame it is busy for one
// read; finishing goes through "finalizing" and "saving" to "done".
class FakeEncoder final : public VideoEncoderPort {
  public:
    std::string beginVideo(int width, int height, int frame_count) override {
        // The request is logged before the refusal is looked at, so begins counts refused attempts
        // as well. A refusal leaves the phase and counters as they were.
        begins.push_back({width, height, frame_count});
        if (!refusal.empty()) return refusal;
        phase = "starting";
        frames = 0;
        total = frame_count;
        error.clear();
        cancel_requested = false;
        return "";
    }
    std::string videoStatus() override {
        ++reads;
        // Garbage returns before the phase moves on, so the script stands still while the status
        // is unreadable and continues from the same phase afterwards.
        if (garbage) return "{not json";
        // The answer is composed before the phase changes below, so a read reports the current
        // phase and prepares the next one. Finishing therefore takes three reads: "finalizing",
        // then "saving", then "done".
        const Json status{{"phase", phase},
                          {"frames", frames},
                          {"total", total},
                          {"error", error},
                          {"uri", phase == "done" ? "file:///videos/a.mp4" : ""}};
        if (phase == "starting" || phase == "encoding") phase = "ready";
        // A cancel request made during completion is only honoured here, on the next read, and
        // replaces the following phase with "cancelled".
        if (phase == "finalizing")
            phase = cancel_requested ? "cancelled" : "saving";
        else if (phase == "saving")
            phase = cancel_requested ? "cancelled" : "done";
        return status.dump();
    }
    void submitFrame(std::span<const std::uint8_t> picture, int index,
                     std::span<const std::uint8_t> sound) override {
        // Logged before any check, so a frame sent twice or at the wrong moment still shows up in
        // the list the tests compare.
        submitted.push_back(index);
        picture_sizes.push_back(picture.size());
        EXPECT_EQ(sound.size(), VideoEncoderPort::SOUND_BYTES);
        float first = 0.0F;
        // The sound arrives as bytes, which need not be aligned for a float, so the first value is
        // copied out instead of read through a cast pointer.
        std::memcpy(&first, sound.data(), sizeof first);
        EXPECT_EQ(first, 0.25F);
        // A frame sent while the encoder is not ready, or out of turn, is dropped without raising
        // the count, and the next status still shows the old number.
        if (phase != "ready" || index != frames) return;
        if (index == fail_at) {
            phase = "error";
            error = "Сбой кодировщика.";
            return;
        }
        ++frames;
        // After frames 3, 6, 9 and so on the encoder reports "encoding" for one read, which makes
        // the export wait and ask again.
        if (frames % 3 == 0) phase = "encoding";
    }
    bool acceptsPlanes() const override { return planes; }
    void submitPlanes(std::span<const std::uint8_t> picture, int index,
                      std::span<const std::uint8_t> sound) override {
        ++plane_pictures;
        // Plane pictures pass through the same checks and counters as ordinary ones; the extra
        // counter only tells which entry point was used.
        submitFrame(picture, index, sound);
    }
    void finishVideo() override {
        ++finishes;
        phase = "finalizing";
    }
    void cancelVideo() override {
        ++cancels;
        cancel_requested = true;
        // Before completion a cancel takes effect at once. In "finalizing" or "saving" only the
        // flag is set, and in "done" or "error" the phase stays.
        if (phase == "ready" || phase == "encoding" || phase == "starting") phase = "cancelled";
    }
    void openVideo(const std::string&, bool) override {}
    void nameVideo(const std::string& title) override { names.push_back(title); }

    std::string phase = "done";
    int frames = 0;
    int total = 0;
    std::string error;
    std::string refusal;
    bool garbage = false;
    bool cancel_requested = false;
    int fail_at = -1;
    bool planes = false;
    int plane_pictures = 0;
    int reads = 0, finishes = 0, cancels = 0;
    std::vector<std::array<int, 3>> begins;
    std::vector<int> submitted;
    std::vector<std::size_t> picture_sizes;
    std::vector<std::string> names;
};

class FakeRepository final : public ProjectRepository {
  public:
    StoryProject story;
    bool recovery = false;
    Result<LoadedProject> load_project(const std::string&) override {
        // The requested id is ignored: whatever story and recovery flag the fixture has set are
        // what the service opens.
        return LoadedProject{story, recovery, {}, std::nullopt};
    }
    Result<StoryProject> save_project(const StoryProject& project) override { return project; }
};

StoryProject short_story(double seconds, const std::string& format = "9:16") {
    StoryProject story = generate_story(7, 6);
    story.project_name = "Семья Орловых";
    story.timeline_settings["duration_seconds"] = seconds;
    // One second of finale keeps the story part positive for the short durations used here; the
    // shortest is 2 s.
    story.final_scene_settings["duration_seconds"] = 1;
    story.visual_settings["video_format"] = format;
    return story;
}

struct ExportFixture : ::testing::Test {
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeEncoder> encoder = std::make_shared<FakeEncoder>();
    FrameLog frame_log;
    SoundLog sound_log;
    std::shared_ptr<FakeRepository> repository = std::make_shared<FakeRepository>();
    std::unique_ptr<ProjectService> service;
    std::unique_ptr<TimelineEngine> timeline;
    std::unique_ptr<LifeTrajectoryEngine> geometry;
    std::vector<Json> progress;
    std::vector<Json> finished;
    std::shared_ptr<VideoSoundFactory> sound;  // null: the scripted one

    // Opens the story through the real service and derives the timeline and the geometry from the
    // opened project, in that order because the geometry needs the timeline. It can be called
    // again to swap the story or its recovery flag. A failed ASSERT in here leaves only this
    // helper, not the calling test.
    void open(StoryProject story, bool recovery = false) {
        repository->story = std::move(story);
        repository->recovery = recovery;
        service = std::make_unique<ProjectService>(repository);
        ASSERT_TRUE(service->open_project(repository->story.project_id).ok());
        const Result<TimelineEngine> built = TimelineEngine::build(*service->active_project());
        ASSERT_NE(built.get_if(), nullptr) << built.message();
        timeline = std::make_unique<TimelineEngine>(*built.get_if());
        geometry = std::make_unique<LifeTrajectoryEngine>(*service->active_project(), *timeline);
    }

    // A null backend plays the part of a build without the video module. All jobs of a fixture
    // share one host and one set of logs, so steps and results of several jobs land in the same
    // lists.
    std::unique_ptr<VideoExport> make_job(std::shared_ptr<VideoEncoderPort> backend) {
        auto job = std::make_unique<VideoExport>(
            VideoExport::Parts{std::move(backend), host, std::make_shared<FakeFrames>(&frame_log),
                               sound ? sound : std::make_shared<FakeSound>(&sound_log)});
        job->on_progress = [this](const Json& s) { progress.push_back(s); };
        job->on_finished = [this](const Json& s) { finished.push_back(s); };
        return job;
    }
    std::unique_ptr<VideoExport> make_job() { return make_job(encoder); }
};

TEST_F(ExportFixture, ExportsEveryFrameWithItsSoundInOrderPacedByTheModule) {
    open(short_story(2.5, "1:1"));
    auto job = make_job();
    ASSERT_EQ(job->start(*service, *geometry), "");
    EXPECT_TRUE(job->active());
    EXPECT_TRUE(VideoExport::running());
    EXPECT_TRUE(host->screen_on);
    ASSERT_EQ(encoder->begins.size(), 1u);
    // 2.5 s at 30 frames per second make 75 frames, and the 1:1 format selects the 12x12 size.
    EXPECT_EQ(encoder->begins[0], (std::array<int, 3>{12, 12, 75}));
    EXPECT_EQ(encoder->names, std::vector<std::string>{"Семья Орловых"});
    EXPECT_EQ(encoder->reads, 0) << "the loop starts on the next display frame";

    host->run();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0]["phase"], "done");
    EXPECT_EQ(finished[0]["uri"], "file:///videos/a.mp4");
    EXPECT_FALSE(job->active());
    EXPECT_FALSE(VideoExport::running());
    EXPECT_FALSE(host->screen_on);
    EXPECT_EQ(host->screen_changes, (std::vector<bool>{true, false}));

    std::vector<int> indexes(75);
    std::iota(indexes.begin(), indexes.end(), 0);
    EXPECT_EQ(encoder->submitted, indexes) << "each frame once, in order, even around busy phases";
    ASSERT_EQ(frame_log.drawn.size(), 75u);
    ASSERT_EQ(sound_log.firsts.size(), 75u);
    for (int i = 0; i < 75; ++i) {
        EXPECT_DOUBLE_EQ(frame_log.drawn[i], i / 30.0);
        // One frame covers 48000 / 30 = 1600 sound samples, so frame 74 starts at sample 118400
        // and no gap or overlap builds up.
        EXPECT_EQ(sound_log.firsts[i], i * 1600);
        EXPECT_EQ(encoder->picture_sizes[i], 12u * 12u * 4u);
    }
    EXPECT_EQ(encoder->finishes, 1);
    EXPECT_EQ(encoder->cancels, 0);
    // One progress per readable status: starting, the ready and busy reads, finalizing, saving, done.
    EXPECT_EQ(progress.size(), static_cast<std::size_t>(encoder->reads));
    EXPECT_EQ(progress.front()["phase"], "starting");
    // The final status is delivered through both callbacks with the same content.
    EXPECT_EQ(progress.back(), finished[0]);
    // In a healthy export the only timed waits are the short ones for a busy encoder; the other
    // steps follow the display.
    for (double wait : host->waits) EXPECT_DOUBLE_EQ(wait, 0.01);

    // The same job exports again after it has ended.
    ASSERT_EQ(job->start(*service, *geometry), "");
    host->run();
    EXPECT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[1]["phase"], "done");
}

TEST_F(ExportFixture, ASoundStillPreparingHoldsTheFirstFrameBackAndLosesNothing) {
    open(short_story(3));
    sound_log.unready_polls = 4;
    auto job = make_job();
    ASSERT_EQ(job->start(*service, *geometry), "");
    host->run();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0]["phase"], "done");
    std::vector<int> indexes(90);
    std::iota(indexes.begin(), indexes.end(), 0);
    EXPECT_EQ(encoder->submitted, indexes);
    ASSERT_EQ(sound_log.firsts.size(), 90u);
    EXPECT_EQ(sound_log.firsts.front(), 0);
    // At least four and not exactly four, because the encoder's own busy phases add waits of the
    // same length.
    EXPECT_GE(std::count(host->waits.begin(), host->waits.end(), VideoExport::BUSY_WAIT), 4);
}

TEST_F(ExportFixture, FrameCountIsTheDurationTimesThirtyRounded) {
    // The last case shows the rounding: 10.01 * 30 = 300.3 becomes 300 frames.
    for (auto [seconds, format, w, h, frames] :
         {std::tuple{60.0, "9:16", 9, 16, 1800}, {90.0, "1:1", 12, 12, 2700}, {10.01, "16:9", 16, 9, 300}}) {
        open(short_story(seconds, format));
        auto job = make_job();
        ASSERT_EQ(job->start(*service, *geometry), "");
        EXPECT_EQ(encoder->begins.back(), (std::array<int, 3>{w, h, frames})) << seconds;
        // The export has to reach its end before the next pass, otherwise the next start would be
        // refused as already running.
        job->cancel();
        host->run();
    }
}

TEST_F(ExportFixture, RefusalsComeInOrderAndStartNothing) {
    StoryProject story = short_story(3);
    // Another export running comes before everything else.
    {
        auto other = make_job();
        auto self = make_job(nullptr);
        open(story);
        ASSERT_EQ(other->start(*service, *geometry), "");
        // Reopening with the recovery flag gives the second job three reasons to be refused: a
        // running export, a pending recovery and no module. The message shows which one is checked
        // first.
        open(story, true);
        EXPECT_EQ(self->start(*service, *geometry), "Экспорт уже выполняется.");
        other->cancel();
        host->run();
    }
    // Snapshots taken after the first export has ended, so the checks below see only what the
    // refused starts add.
    const std::size_t begins = encoder->begins.size();
    const auto changes = host->screen_changes.size();

    open(story, true);
    EXPECT_EQ(make_job(nullptr)->start(*service, *geometry), "Сначала восстанови сохранённую историю.");
    open(story);
    // The backend is still null as in the previous refusal, but the recovery flag is gone, so the
    // missing module is now the reason.
    EXPECT_EQ(make_job(nullptr)->start(*service, *geometry),
              "Экспорт MP4 доступен в Android-сборке с модулем видео.");
    sound_log.build_error = "Не найден звук: assets/Sounds/sound_tick.wav";
    EXPECT_EQ(make_job()->start(*service, *geometry), "Не найден звук: assets/Sounds/sound_tick.wav");
    EXPECT_EQ(encoder->begins.size(), begins) << "the module is not asked before the sound is ready";
    sound_log.build_error.clear();
    encoder->refusal = "Нет места для видео.";
    auto refused = make_job();
    EXPECT_EQ(refused->start(*service, *geometry), "Нет места для видео.");
    EXPECT_FALSE(refused->active());
    EXPECT_FALSE(VideoExport::running());
    EXPECT_EQ(host->screen_changes.size(), changes);
    EXPECT_EQ(frame_log.created, 1) << "only the started export made a frame";
    host->run();
    // The one entry belongs to the cancelled first export; a refused start reports through its
    // return value and never calls on_finished.
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(ExportFixture, AppSideFailuresCancelAndEndAsErrorsWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(ExportFixture&)> arrange;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"short picture", [](ExportFixture& f) { f.frame_log.bad_at = 4; },
         "Не удалось получить полный кадр истории."},
        {"sound", [](ExportFixture& f) { f.sound_log.fail_at = 7; }, "Не удалось прочитать звук."},
        {"module", [](ExportFixture& f) { f.encoder->fail_at = 5; }, "Сбой кодировщика."},
        // The story's soundtrack is planned off the UI thread: what fails there ends the export.
        {"soundtrack plan",
         [](ExportFixture& f) {
             f.sound =
                 std::make_shared<SoundtrackVideoSound>(SoundAssets{"/nonexistent/zorvik-assets", nullptr});
         },
         "Не найден аудиофайл: assets/Music/background_music.mp3"},
    };
    for (const auto& c : cases) {
        frame_log = {};
        sound_log = {};
        sound = nullptr;
        encoder = std::make_shared<FakeEncoder>();
        finished.clear();
        // The arrangement comes after the reset, which would wipe it, and before make_job, which
        // takes the current encoder and sound into the job.
        c.arrange(*this);
        open(short_story(3));
        auto job = make_job();
        // The start succeeds in every case, even with the unusable soundtrack folder; the failure
        // appears only while the steps run.
        ASSERT_EQ(job->start(*service, *geometry), "") << c.name;
        host->run();
        ASSERT_EQ(finished.size(), 1u) << c.name;
        EXPECT_EQ(finished[0]["phase"], "error") << c.name;
        EXPECT_EQ(finished[0]["error"], c.error) << c.name;
        // When the encoder itself reports the error it has already stopped, so no cancel is sent.
        // The other failures arise on the app side, and the encoder has to be told exactly once.
        EXPECT_EQ(encoder->cancels, std::string(c.name) == "module" ? 0 : 1) << c.name;
        // The whole story would be 90 frames, so fewer than 30 shows that the export stopped soon
        // after the failure.
        EXPECT_LT(encoder->submitted.size(), 30u) << c.name;
        EXPECT_FALSE(VideoExport::running());
        EXPECT_FALSE(host->screen_on);
    }
}

TEST_F(ExportFixture, AnUnreadableStatusCancelsAndEndsAsError) {
    open(short_story(3));
    auto job = make_job();
    ASSERT_EQ(job->start(*service, *geometry), "");
    encoder->garbage = true;
    host->run(3);
    EXPECT_GE(encoder->cancels, 1);
    // An unreadable status is retried after 0.1 s, ten times the wait for a busy encoder.
    EXPECT_DOUBLE_EQ(host->waits.back(), 0.1);
    encoder->garbage = false;  // the module comes back and reports its end
    // The cancel has put the encoder into "cancelled", yet the result must be an error: the reason
    // the app noted first outweighs the phase the module reports.
    host->run();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0]["phase"], "error");
    EXPECT_EQ(finished[0]["error"], "Не удалось получить состояние кодировщика.");

    // A module that never recovers does not keep the export alive for ever.
    ASSERT_EQ(job->start(*service, *geometry), "");
    encoder->garbage = true;
    // The status stays unreadable here, so the export has to give up by itself; if it kept
    // polling, the run would use up its step limit and finished would still hold one entry.
    host->run();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[1]["error"], "Не удалось получить состояние кодировщика.");
    EXPECT_FALSE(VideoExport::running());
}

TEST_F(ExportFixture, CancelAndGoingToTheBackgroundEndAsCancelled) {
    open(short_story(2));
    host->screen_on = true;  // the user had the screen kept on already
    auto job = make_job();
    ASSERT_EQ(job->start(*service, *geometry), "");
    host->run(1000000, [&] {
        // The count can stay at 10 over several steps, so the check on cancels makes sure that the
        // request is sent once.
        if (encoder->submitted.size() == 10 && encoder->cancels == 0) job->cancel();
    });
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0]["phase"], "cancelled");
    EXPECT_TRUE(host->screen_on) << "restored to what it was";

    host->screen_on = false;
    ASSERT_EQ(job->start(*service, *geometry), "");
    // Five steps get the export under way but nowhere near its 60 frames, so going to the
    // background hits it in the middle.
    host->run(5);
    job->on_background();
    host->run();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[1]["phase"], "cancelled");
    EXPECT_FALSE(host->screen_on);

    // Cancelling while the file is being completed: the module's answer decides.
    ASSERT_EQ(job->start(*service, *geometry), "");
    host->run(1000000, [&] {
        // This relies on the two exports before it having been cancelled before completion, so
        // finishes is still zero until this run gets there. The flag was cleared by the new start
        // and keeps the cancel to one call.
        if (encoder->finishes > 0 && !encoder->cancel_requested) job->cancel();
    });
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[2]["phase"], "cancelled");
}

TEST_F(ExportFixture, DiscardingTheJobWhileActiveCancelsWithoutFinishing) {
    open(short_story(2));
    auto job = make_job();
    ASSERT_EQ(job->start(*service, *geometry), "");
    host->run(20);
    ASSERT_FALSE(host->idle());
    // Destroying the job must do the cleanup by itself: the checks that follow find the encoder
    // cancelled, the running state cleared and the screen released before another step has run.
    job.reset();
    EXPECT_EQ(encoder->cancels, 1);
    EXPECT_FALSE(VideoExport::running());
    EXPECT_FALSE(host->screen_on);
    const auto submitted = encoder->submitted.size();
    host->run();  // steps still queued must do nothing
    EXPECT_EQ(encoder->submitted.size(), submitted);
    // A discarded job does not call back, since its owner may be going away as well.
    EXPECT_TRUE(finished.empty());

    auto next = make_job();
    EXPECT_EQ(next->start(*service, *geometry), "");
    host->run();
    EXPECT_EQ(finished.back()["phase"], "done");
}

// A source with a drawing thread of its own, played by the test: asked-for pictures stay pending until
// `finish_one` draws the oldest; planes when asked for them.
class PipelinedFrame final : public VideoFrameSource {
  public:
    PipelinedFrame(int w, int h, bool planes, std::vector<double>* drawn, int* max_ahead)
        : _w(w), _h(h), _planes(planes), _drawn(drawn), _max_ahead(max_ahead) {}
    void draw(double seconds) override {
        _drawn->push_back(seconds);
        _queue.push_back({seconds, false});
        *_max_ahead = std::max(*_max_ahead, static_cast<int>(_queue.size()));
    }
    // Gives one of three answers for the oldest picture: an empty result when nothing was asked
    // for, a size without bytes and with the pending flag set, or the finished bytes. The span
    // points into a buffer that the next finished picture overwrites.
    VideoPicture picture() override {
        if (_queue.empty()) return {};
        if (!_queue.front().second) return {_w, _h, {}, _planes, true};
        // Planes take one and a half bytes per pixel and ordinary pictures four, so 8x4 gives 48
        // or 128 bytes.
        _bytes.assign(_planes ? std::size_t(_w) * _h * 3 / 2 : std::size_t(_w) * _h * 4, 7);
        return {_w, _h, std::span<const std::uint8_t>(_bytes), _planes};
    }
    // Frees the oldest slot; until then the picture counts towards the depth, even after it has
    // been drawn.
    void release() override { _queue.pop_front(); }
    int depth() const override { return 3; }
    void wake_when_ready(std::function<void()> wake) override { _wake = std::move(wake); }
    // Draws the oldest pending picture and wakes the waiting export; false when nothing waits.
    bool finish_one() {
        for (auto& [seconds, done] : _queue)
            if (!done) {
                done = true;
                // The stored wake is cleared before it is called, so it fires once and the call
                // may register a new one. The function returns straight after, because the wake
                // may add pictures to the queue being walked.
                if (auto wake = std::exchange(_wake, nullptr)) wake();
                return true;
            }
        return false;
    }

  private:
    int _w, _h;
    bool _planes;
    std::vector<double>* _drawn;
    int* _max_ahead;
    std::deque<std::pair<double, bool>> _queue;
    std::vector<std::uint8_t> _bytes;
    std::function<void()> _wake;
};

class PipelinedFrames final : public VideoFrameFactory {
  public:
    std::pair<int, int> resolution(const Json&) override { return {8, 4}; }
    std::unique_ptr<VideoFrameSource> create(const LifeTrajectoryEngine&, const Json&, bool planes) override {
        auto frame = std::make_unique<PipelinedFrame>(8, 4, planes, &drawn, &max_ahead);
        // A plain pointer without ownership: the export holds the source, so it may be used only
        // while the job keeps it.
        last = frame.get();
        return frame;
    }
    std::vector<double> drawn;
    int max_ahead = 0;  // pictures held at once
    PipelinedFrame* last = nullptr;
};

// A drawing thread runs ahead by its depth at most, the loop waits for its wake while a picture is
// pending, and a module that takes planes gets planes.
TEST_F(ExportFixture, APipelinedSourceDrawsAheadByItsDepthAndWakesTheLoop) {
    for (bool planes : {true, false}) {
        encoder = std::make_shared<FakeEncoder>();
        encoder->planes = planes;
        open(short_story(2));
        auto frames = std::make_shared<PipelinedFrames>();
        VideoExport job(VideoExport::Parts{encoder, host, frames, std::make_shared<FakeSound>(&sound_log)});
        Json end;
        job.on_finished = [&](const Json& s) { end = s; };
        ASSERT_EQ(job.start(*service, *geometry), "");
        const int total = job.frame_count();
        while (end.is_null()) {
            // The run returns once no step is queued, which happens when the export has finished
            // or waits for the wake of a pending picture.
            host->run();  // until the loop waits for a picture
            ASSERT_TRUE(frames->last);
            if (!end.is_null()) break;
            ASSERT_TRUE(frames->last->finish_one()) << "the loop stalled without waiting for a picture";
            // The lead is the number of pictures asked for minus the frames the encoder has
            // accepted, and it may not exceed the depth of 3.
            EXPECT_LE(static_cast<int>(frames->drawn.size()) - encoder->frames, 3) << "drawn too far ahead";
        }
        EXPECT_EQ(end["phase"], "done") << end.dump();
        std::vector<int> indexes(total);
        std::iota(indexes.begin(), indexes.end(), 0);
        EXPECT_EQ(encoder->submitted, indexes);
        ASSERT_EQ(frames->drawn.size(), static_cast<std::size_t>(total));
        for (int i = 0; i < total; ++i) EXPECT_DOUBLE_EQ(frames->drawn[i], i / 30.0);
        // Equality shows that the full depth is used as well as respected; a loop drawing one
        // picture at a time would leave 1 here.
        EXPECT_EQ(frames->max_ahead, 3);
        EXPECT_EQ(encoder->plane_pictures, planes ? total : 0);
        EXPECT_EQ(encoder->picture_sizes.front(), planes ? 8u * 4u * 3u / 2u : 8u * 4u * 4u);
    }
}

}  // namespace
}  // namespace zorvik
