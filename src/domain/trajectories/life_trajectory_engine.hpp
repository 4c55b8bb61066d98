#pragma once

#include <map>
#include <string>
#include <vector>

#include "domain/finale/memory_scene.hpp"
#include "domain/models/story_project.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "domain/trajectories/event_trajectory_plan.hpp"
#include "domain/trajectories/trajectory_records.hpp"

namespace zorvik {

// What the picture shows at one playback second.
struct Scene {
    double day = 0.0;
    double progress = 0.0;
    double camera_progress = 0.0;
    std::vector<Head> heads;
    std::vector<Pulse> effects;
    std::vector<std::string> focus_ids;
    std::vector<MemorySeed> memory_seeds;
    double center_offset = 0.0;
    double render_progress = 0.0;
    FinaleRecord finale;
    std::vector<StarRecord> stars;
};

// The geometry of the playback picture: every shown person's line, its head, the event pulses
// and the finale's memory scene. Built whole in the constructor; afterwards only answers queries,
// so one engine can serve the preview, full screen and export at once.
class LifeTrajectoryEngine {
  public:
    // A control, if given, hears how far the build has come (0..1) and may stop it: the
    // constructor then throws BuildCancelled.
    LifeTrajectoryEngine(const StoryProject& project, const TimelineEngine& calendar,
                         const BuildControl* control = nullptr);
    LifeTrajectoryEngine(const LifeTrajectoryEngine&) = delete;
    LifeTrajectoryEngine& operator=(const LifeTrajectoryEngine&) = delete;

    Point position_at(const Track& track, double day) const;
    // The drawn polyline, earliest point first.
    std::vector<Point> path_samples(const Track& track) const;
    // Works out every line's polyline now, so that path_samples of this engine's tracks only copies
    // it: for a builder thread, before the engine is shared. A control may stop it (BuildCancelled).
    void keep_paths(const BuildControl* control = nullptr);
    double continuation_opacity(const Track& track, double day) const;
    Scene scene_at(double seconds) const;

    const Track* find_track(const std::string& person_id) const;
    const std::vector<StoredEvent>& effects() const { return _effects; }

    const TimelineEngine timeline;
    const std::int64_t sky_seed;
    const double span;
    // By person id; only the constructor writes them.
    std::vector<Track> tracks;
    const EventTrajectoryPlan plan;
    const MemoryScene memory_scene;

  private:
    struct TrackTimes {
        double birth_second = 0.0;
        double death_second = 0.0;
        double departure_day = INFINITE_DAY;
        double departure_end = INFINITE_DAY;
    };

    // Adds the points of [a, b] after a; `lo` is the plan's knot interval holding it, if known.
    void _sample(const Track& track, std::size_t lo, double a, double b, double xa, double xb, int depth,
                 std::vector<Point>& out) const;
    double _x_near(int index, std::size_t lo, double day) const;
    double _y(double day) const { return (day - timeline.start_day) / span; }

    static std::vector<Track> _make_tracks(const StoryProject& project, const TimelineEngine& calendar);
    // Where every shown line alive after the period stands on its last day.
    std::map<std::string, FinaleEndpoint> _finale_endpoints() const;

    std::vector<StoredEvent> _effects;
    std::vector<double> _effect_seconds;
    // Per stored event: a death, a marriage, and for a death the person's star slot.
    std::vector<char> _effect_deaths;
    std::vector<char> _effect_marriages;
    std::vector<int> _effect_slots;
    // Per stored event (they go by day): its day, the deaths before it, and the earliest second of
    // it and every later one (one more entry for the end).
    std::vector<double> _effect_days;
    std::vector<int> _deaths_before;
    std::vector<double> _earliest_later_second;
    // Polylines by track, once keep_paths() has run.
    std::vector<std::vector<Point>> _kept_paths;

    std::vector<Point> _path_of(const Track& track) const;
    std::map<std::string, int> _by_id;
    std::vector<TrackTimes> _times;
};

}  // namespace zorvik
