#include "presentation/playback/story_build.hpp"

#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "domain/timeline/timeline_engine.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"
#include "render/life_renderer.hpp"

namespace zorvik {

namespace {

// Carries a worker's news to the UI thread. It lives on the UI thread and is kept alive by the job
// while the worker may still signal through it.
class BuildRelay final : public QObject {
    Q_OBJECT
  signals:
    void progressed(double share);
    void done();
};

// Progress is told in steps of a hundredth: enough for a bar, few enough for the event loop.
constexpr int PROGRESS_STEPS = 100;

}  // namespace

struct StoryBuild::Job {
    StoryProject project;
    std::atomic<bool> cancelled{false};
    int reported = -1;  // worker only
    std::mutex mutex;
    std::condition_variable ended;
    std::unique_ptr<Engines> engines;  // under mutex
    bool over = false;                 // under mutex: the worker is done, built or not
    std::unique_ptr<BuildRelay, void (*)(BuildRelay*)> relay{new BuildRelay,
                                                             [](BuildRelay* relay) { relay->deleteLater(); }};

    void run() {
        auto engines = std::make_unique<Engines>();
        Result<TimelineEngine> built = TimelineEngine::build(project);
        if (!built) engines->timeline_result = Status::failed(built);
        if (built) {
            engines->timeline = std::make_shared<const TimelineEngine>(std::move(built).value());
            // The geometry takes most of the time, the polylines and the line mesh the rest.
            const auto part = [this](double from, double to) {
                BuildControl control;
                control.cancelled = [this] { return cancelled.load(); };
                control.progress = [this, from, to](double share) {
                    const int step = static_cast<int>((from + (to - from) * share) * PROGRESS_STEPS);
                    if (step <= reported) return;
                    reported = step;
                    emit relay->progressed(static_cast<double>(step) / PROGRESS_STEPS);
                };
                return control;
            };
            const BuildControl geometry_part = part(0.0, 0.85);
            const BuildControl paths_part = part(0.85, 0.97);
            try {
                engines->geometry =
                    std::make_unique<LifeTrajectoryEngine>(project, *engines->timeline, &geometry_part);
                // The renderer asks for every polyline as soon as the engines arrive.
                engines->geometry->keep_paths(&paths_part);
                if (cancelled.load()) throw BuildCancelled();
                engines->lines = LifeRenderer::line_mesh(*engines->geometry);
            } catch (const BuildCancelled&) {
                engines.reset();
            }
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!cancelled.load()) this->engines = std::move(engines);
            over = true;
        }
        ended.notify_all();
        if (!cancelled.load()) emit relay->done();
    }
};

StoryBuild::StoryBuild(QObject* parent) : QObject(parent) {}

std::chrono::milliseconds& StoryBuild::quick_wait() {
    static std::chrono::milliseconds wait{50};
    return wait;
}

StoryBuild::~StoryBuild() {
    cancel();
}

void StoryBuild::start(const std::string& key, StoryProject project) {
    if (key == _key && (_job != nullptr || _engines != nullptr)) return;
    cancel();
    _key = key;
    _progress = 0.0;
    auto job = std::make_shared<Job>();
    job->project = std::move(project);
    const std::weak_ptr<Job> weak = job;
    connect(job->relay.get(), &BuildRelay::progressed, this, [this, weak](double share) {
        if (weak.lock() != _job) return;
        _progress = share;
        emit progressed(share);
    });
    connect(job->relay.get(), &BuildRelay::done, this, [this, weak] {
        const std::shared_ptr<Job> done = weak.lock();
        if (done == nullptr || done != _job) return;
        {
            const std::lock_guard<std::mutex> lock(done->mutex);
            _engines = std::move(done->engines);
        }
        _job.reset();
        _progress = 1.0;
        emit finished();
    });
    _job = job;
    // The pool holds the job until the worker is done with it; a cancelled one ends at its next check.
    QThreadPool::globalInstance()->start([job] { job->run(); });
    std::unique_lock<std::mutex> lock(job->mutex);
    if (job->ended.wait_for(lock, quick_wait(), [&] { return job->over; }) && job->engines != nullptr) {
        // Ready now: the news the worker has sent is stale once the job is no longer current.
        _engines = std::move(job->engines);
        lock.unlock();
        _job.reset();
        _progress = 1.0;
    }
}

void StoryBuild::cancel() {
    if (_job != nullptr) {
        _job->cancelled = true;
        disconnect(_job->relay.get(), nullptr, this, nullptr);
    }
    _job.reset();
    _engines.reset();
    _key.clear();
    _progress = 0.0;
}

std::unique_ptr<StoryBuild::Engines> StoryBuild::take() {
    std::unique_ptr<Engines> engines = std::move(_engines);
    if (engines != nullptr) _key.clear();
    return engines;
}

}  // namespace zorvik

#include "story_build.moc"
