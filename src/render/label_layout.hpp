#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render/story_geometry.hpp"

namespace zorvik {

// A name above a head, in renderer coordinates.
struct Label {
    std::string person_id;
    QString text;
    QRectF rect;
    double opacity = 1.0;
    int font_size = 12;
    double text_width = 0.0;
    double level = 0.0;
};

// A box no name may touch while it is shown (from..to, playback seconds), such as a caption of the
// historical background: names give way to it as to a name of higher priority.
struct LabelObstacle {
    QRectF rect;
    double from = 0.0;
    double to = 0.0;

    bool operator==(const LabelObstacle& other) const = default;
};

// What the labels need of their renderer: the geometry and the layout of the frame.
struct LabelFrame {
    const LifeTrajectoryEngine* geometry = nullptr;
    QSizeF size;
    double left = 0.0;
    double width = 0.0;
    double head_y = 0.0;
    double pixels = 0.0;
    double scale_x = 48.0;  // where the date scale stands
    int font_size = 12;
    QFont font;  // the label font, already at font_size

    bool operator==(const LabelFrame& other) const {
        return geometry == other.geometry && size == other.size && left == other.left &&
               width == other.width && head_y == other.head_y && pixels == other.pixels &&
               scale_x == other.scale_x && font_size == other.font_size && font.key() == other.font.key();
    }
};

// The names above the heads of the playback picture. Each name stays close to its head and takes a
// level (a row above the head) so that names closer than the clearance never share a row. Levels are
// planned on a fixed grid of story time (ticks) from the story's start, looking ahead so that names
// part before their heads meet, keeping the vertical order of two names that stay in conflict, and are
// smoothed over the last second, so the same second always gives the same labels, whatever was shown
// before.
//
// Crowds stay readable: a label never rises above LABEL_TOP (below the timer), so the room between the
// head line and there gives the number of levels; it never leaves the frame or covers the date scale;
// a name wider than LABEL_MAX_EMS font sizes is shortened at its end with "…". When the names of a tick
// need more levels than there are, every name competes by a fixed priority, and those that find no
// free level fade out (and back in when they find one) over the smoothing second:
//   1. main characters,
//   2. people whose event is playing or near (the scene's focus),
//   3. everyone else;
// within each class names that were shown at the tick before come first, then the earlier born, then
// the lower person id. A name shown at the tick before keeps its level when that is free, else takes the
// nearest free one (the lower of two equally near); a new name takes the lowest free level.
// Stories whose names fit are laid out exactly as without these rules.
//
// Reach: a name stands over its own head, or not at all. Its top edge lies at most LABEL_REACH above
// the head point (four rows at the default font size) and its extent keeps within LABEL_MAX_SHIFT of
// the head's centre; the rows are counted from where each head is drawn, so a head lifted by the
// finale's camera has fewer rows below the timer. A name with no row within reach gives way.
//
// Drawn names never collide: after the levels are blended, every frame passes a guard that admits
// names by the priority above (settled names before moving or fading ones, then the lower level) and
// turns away any name whose box would touch an admitted one. The same guard runs on the planning grid
// with a margin, and a name turned away there fades out over LABEL_GIVE_WAY_SECONDS before the
// moment and back in after it, so giving way is a fade, not a blink.
//
// Cost: planning one tick takes one new scene (the window slides by one tick), a merge of the window's
// label extents per head, a sort and sweep for the conflicts and, when the conflicts changed, a few
// passes of a row selection that is a sort and a binary-searched dynamic programme. Plans are kept for
// the last ticks only, with checkpoints of the whole planning state every PLAN_CHECKPOINT_TICKS, so a
// seek backwards replans at most that many ticks and the cache stays small.
class LabelLayout final {
  public:
    static constexpr int LABEL_FONT_SIZE = 12;
    static constexpr double LABEL_OFFSET = 12.0;
    static constexpr double LABEL_CLEARANCE = 5.0;
    static constexpr double LABEL_MAX_SHIFT = 15.0;
    static constexpr double LABEL_SAMPLE_SECONDS = 0.1;
    static constexpr int LABEL_LOOKAHEAD = 12;
    static constexpr int LABEL_SMOOTH_SAMPLES = 10;
    static constexpr int PLAN_CHECKPOINT_TICKS = 50;
    static constexpr double LABEL_TOP = 52.0;       // below the timer's baseline at 42 and its descent
    static constexpr double LABEL_MAX_EMS = 12.5;   // widest label, in font sizes
    static constexpr double LABEL_EDGE = 2.0;       // least gap to the frame's edge
    static constexpr double LABEL_SCALE_GAP = 6.0;  // least gap to the date scale and its mark
    static constexpr double LABEL_REACH = 110.0;    // farthest a name's top stands above its head
    static constexpr double LABEL_GIVE_WAY_SECONDS = 0.5;
    static constexpr double LABEL_VISIBLE = 0.1;  // the least opacity at which a name can be read

    // The frame to lay out for; a different one drops everything planned so far.
    void set_frame(const LabelFrame& frame);
    const LabelFrame& frame() const { return _frame; }
    // Forgets everything planned, as a new renderer would start.
    void clear();
    // The boxes names give way to; a different list drops only what the guard decided.
    void set_obstacles(std::vector<LabelObstacle> obstacles);
    const std::vector<LabelObstacle>& obstacles() const { return _obstacles; }

    // The labels of `scene`, shown at `seconds`, with their final rectangles and levels, by person id.
    std::vector<Label> layout(const Scene& scene, double seconds);
    // Levels the frame has room for at its head line, within reach.
    int max_levels();
    // Levels within reach and below the timer for a head drawn at `head_y`.
    int levels_at(double head_y);

    // The steps, open for tests.
    std::vector<Label> candidates(const Scene& snapshot);
    static bool x_conflict(const Label& a, const Label& b);
    static std::vector<Label> maximum_bottom_row(const std::vector<Label>& labels);
    // `locks`: person id -> the ids that must stay below it.
    static std::map<std::string, int> distribute_levels(
        const std::vector<Label>& labels, const std::map<std::string, std::vector<std::string>>& locks = {});
    std::map<std::string, int> planned_levels(int s);
    std::map<std::string, double> smoothed_levels(int s);

    // Memory held by the planning caches, in bytes.
    std::size_t cache_bytes() const;

  private:
    // A label's horizontal extent as a rectangle's x and width (the planner needs nothing else).
    struct Box {
        double x = 0.0;
        double w = 0.0;
    };
    // A label during planning: its track (or its place in a plain list) and its extent.
    struct Region {
        int track = 0;
        Box box;
        const std::string* id = nullptr;
        double text_width = 0.0;
        int cap = 1 << 14;   // levels the head leaves room for (the least over a window)
        double py = 0.0;     // where the head is drawn
        double opacity = 1;  // the head's opacity
    };
    struct Snapshot {
        int tick = -1;
        std::vector<Region> boxes;
        std::vector<int> focus;  // tracks of the scene's focus, ascending
        double shift = 0.0;      // subtracted from the boxes' x: the scene's centre offset
    };
    // A name as the guard sees it.
    struct Drawn {
        int track = 0;
        QRectF rect;
        double opacity = 0.0;
        double level = 0.0;
        bool settled = true;
    };
    // Level per track of one tick; NO_LEVEL where the person has no label; a hidden label (fading out,
    // or never shown) as -2 - the level it holds.
    using Plan = std::vector<std::int16_t>;
    static constexpr std::int16_t NO_LEVEL = -1;
    static int _held(int value) { return value >= 0 ? value : value == NO_LEVEL ? 0 : -2 - value; }
    // All the planner needs to go on after a tick.
    struct State {
        int tick = -1;
        std::vector<Plan> plans;  // the plans of the ticks before and at `tick`, oldest first
        std::vector<Region> regions;
        std::size_t edges = 0;
    };
    struct Name {
        bool known = false;
        QString text;
        double width = 0.0;
    };

    static bool _conflict(const Box& a, const Box& b);
    static Box _unite(const Box& a, const Box& b);
    int _track_of(const std::string& person_id, int& cursor) const;
    const Name& _name(int track, const std::string& text);
    double _label_height();
    std::vector<Region> _boxes(const Scene& snapshot);
    const Snapshot& _snapshot(int tick);
    std::vector<Region> _regions_at(int t);
    // Row selection over `items` (indices into `regions`); the chosen indices.
    static std::vector<int> _bottom_row(const std::vector<Region>& regions, const std::vector<int>& items);
    static std::vector<int> _distribute(const std::vector<Region>& regions,
                                        const std::vector<std::vector<int>>& below, int max_levels);
    static std::vector<Region> _regions_of(const std::vector<Label>& labels);
    std::vector<Label> _labels_of(const Scene& snapshot, const std::vector<Region>& boxes);
    Plan _crowd_plan(int t, const std::vector<Region>& regions, const Plan* previous, int levels);
    void _plan_next();
    static constexpr std::size_t UNKNOWN_EDGES = static_cast<std::size_t>(-1);
    // Keeps the plan of tick t and what the next tick compares with.
    void _store(int t, Plan plan, std::vector<Region> regions, std::size_t edges);
    void _window(int s);
    void _restore(int s);
    // Smoothed level (NaN without a label) and visibility per track.
    std::pair<std::vector<double>, std::vector<double>> _smooth(int s);
    // The tracks of `names` that must give way, ascending; `margin` widens every admitted box. The
    // obstacles shown at `seconds` are admitted before any name.
    std::vector<int> _guard(std::vector<Drawn> names, const std::vector<int>& focus, double margin,
                            double seconds) const;
    // The tracks turned away on the grid at tick t (cached).
    const std::vector<int>& _turned_away(int t);

    LabelFrame _frame;
    double _height = -1.0;
    std::vector<Name> _names;
    std::vector<Snapshot> _snapshots;  // a ring of the scenes of the window
    // Plans of the latest ticks: a ring indexed by tick, valid where _ring_ticks holds that tick.
    std::vector<Plan> _ring;
    std::vector<int> _ring_ticks;
    int _next = 0;            // the next tick to plan
    std::vector<int> _where;  // scratch: region index by track
    std::vector<char> _main;  // by track: the person is one of the story's main characters
    std::vector<Region> _last_regions;
    std::vector<Box> _last_box;  // by track, valid where _last_stamp is _next - 1
    std::vector<int> _last_stamp;
    std::size_t _last_edges = 0;
    std::map<int, State> _checkpoints;
    std::vector<LabelObstacle> _obstacles;
    std::vector<std::vector<int>> _guards;  // a ring of _turned_away by tick
    std::vector<int> _guard_ticks;
};

}  // namespace zorvik
