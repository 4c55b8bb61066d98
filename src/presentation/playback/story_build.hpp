#pragma once

#include <QObject>
#include <chrono>
#include <memory>
#include <string>

#include "domain/models/story_project.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

class LifeTrajectoryEngine;
class TimelineEngine;
struct LineMesh;

// Builds a story's playback clock, geometry and line mesh on a worker thread, so the screen that waits for
// them stays responsive. One build runs at a time: starting another story's build cancels the
// running one, and the result of a cancelled build is never delivered. Lives on the UI thread;
// its signals arrive there.
class StoryBuild final : public QObject {
    Q_OBJECT
  public:
    struct Engines {
        // Whether TimelineEngine::build succeeded: on failure its message says why, and there is no geometry.
        Status timeline_result;
        std::shared_ptr<const TimelineEngine> timeline;
        std::unique_ptr<LifeTrajectoryEngine> geometry;
        // The geometry's life-line mesh, laid on the worker too: it is the costly part of a
        // renderer's set-up, and every renderer of the geometry can share it.
        std::shared_ptr<const LineMesh> lines;
    };

    explicit StoryBuild(QObject* parent = nullptr);
    ~StoryBuild() override;

    // Builds `project`, known by `key` (its revision, say). A build of the same key, running or
    // finished and not yet taken, is kept; any other is cancelled. A build that ends within the
    // quick wait is ready on return, so a small story never flashes a waiting state.
    void start(const std::string& key, StoryProject project);
    // How long start() waits for a build before leaving it to the worker (default 50 ms).
    static std::chrono::milliseconds& quick_wait();
    void cancel();

    const std::string& key() const { return _key; }
    bool running() const { return _job != nullptr && _engines == nullptr; }
    // The build of `key` has finished and its engines wait to be taken.
    bool ready(const std::string& key) const { return _engines != nullptr && _key == key; }
    double progress() const { return _progress; }
    // The finished build's engines, once; null when none waits.
    std::unique_ptr<Engines> take();

  signals:
    void progressed(double share);
    void finished();

  private:
    struct Job;
    std::shared_ptr<Job> _job;
    std::unique_ptr<Engines> _engines;
    std::string _key;
    double _progress = 0.0;
};

}  // namespace zorvik
