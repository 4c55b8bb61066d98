#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "domain/models/story_project.hpp"
#include "domain/support/json.hpp"
#include "domain/support/picture_records.hpp"
#include "domain/timeline/timeline_engine.hpp"

namespace zorvik {

// A dead person's place in the finale's sky and their star's seeded look; drawn once.
struct StarSlot {
    Point slot;  // x in [0.12, 0.88], y in [0.12, 0.82] of the unit square
    std::string name;
    std::string years;  // "1900–1980"
    double size_scale = 1.0;
    double brightness = 1.0;
    double ray_scale = 1.0;
    double phase = 0.0;         // [0, 2π]
    double twinkle_rate = 0.5;  // radians per second
};

// The finale's state at one second.
struct FinaleRecord {
    double progress = 0.0;  // 0 at main_seconds, 1 at total_seconds
    std::string phase;      // "history", "continuation", "ascent", "memory" or "fade"
    double camera_lift = 0.0;
    double line_opacity = 1.0;
    double label_opacity = 0.0;
    double blackout = 0.0;
    double visual_travel = 0.0;
    bool show_names = true;
    bool show_life_years = true;
};

struct StarRecord {
    std::string person_id;
    std::string name;
    std::string years;
    Rgba color;
    Point source_position;  // the line's point at death
    Point slot;
    double formation = 0.0;
    double transfer = 0.0;
    double opacity = 0.0;
    double ray_scale = 1.0;
    double twinkle = 0.0;
};

// The closing scene: memory stars of the dead, their constellations of kin, the finale's timing and
// the continuation of living lines beyond the last day. Everything is decided in the constructor,
// from the story's sky seed only; compose() then fills a scene record for a second.
class MemoryScene {
  public:
    static constexpr double FUTURE_EXTENT = 0.14;
    static constexpr std::int64_t CONSTELLATION_SALT = 5064013;

    // Endpoints: person id -> position and slope on end_day, for every shown line alive after the period.
    MemoryScene(const StoryProject& project, const TimelineEngine& calendar,
                std::map<std::string, FinaleEndpoint> endpoints);

    // Completes a scene record: camera and render progress, heads, "finale" and "stars".
    template <class SceneRecord>
    SceneRecord& compose(SceneRecord& scene, double seconds) const {
        _compose(seconds, scene.progress, scene.camera_progress, scene.render_progress, scene.heads,
                 scene.memory_seeds, scene.finale, scene.stars);
        return scene;
    }

    // A living line's continuation `distance` beyond y = 1 and its sideways slope there.
    // Without an endpoint the line stands still at x 0.5.
    Point future_position(const std::string& id, double distance) const;
    double future_slope(const std::string& id, double distance) const;

    // A dead person's place among the star slots in the order of their ids, or -1.
    int slot_of(const std::string& id) const;

    // Smootherstep of `value` between `first` and `last`.
    static double ramp(double first, double last, double value);

    // Kinship graph: person id -> person id -> bond strength.
    using KinshipGraph = std::map<std::string, std::map<std::string, double>>;
    static double _kinship(const KinshipGraph& graph, const std::string& a, const std::string& b);

    FinalSceneSettings settings;
    std::map<std::string, FinaleEndpoint> continuations;
    std::vector<std::vector<std::string>> groups;
    // Named star_slots, not slots: Qt code includes this header and Qt defines `slots` as a macro.
    std::map<std::string, StarSlot> star_slots;
    std::int64_t constellation_seed = 0;
    KinshipGraph kinship_graph;

  private:
    void _compose(double seconds, double progress, double& camera_progress, double& render_progress,
                  std::vector<Head>& heads, const std::vector<MemorySeed>& memory_seeds, FinaleRecord& finale,
                  std::vector<StarRecord>& stars) const;
    FinaleRecord _finale_at(double time, double u) const;
    double _limit(const FinaleEndpoint& endpoint) const;

    TimelineEngine _timeline;
    // The star slots in the order of their ids, and each one's id.
    std::vector<StarSlot> _slots;
    std::vector<std::string> _slot_ids;
};

}  // namespace zorvik
