#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "domain/trajectories/trajectory_records.hpp"

namespace zorvik {

class TimelineEngine;

// Decides where the shown lines stand side by side on every day: the order of the lines, its
// layout steps, the base positions, the pull of relationships, encounters, natural drift, and
// the entry and exit of lines that come in from or leave to the side.
class RelationshipLayoutPlanner {
  public:
    using Positions = std::vector<double>;
    using MotionClock = std::function<double(double)>;
    using Pair = std::pair<int, int>;

    static constexpr double MIN_TRANSITION_SECONDS = 1.5;
    static constexpr double TRANSITION_DAYS = 730.0;
    static constexpr double PRE_EVENT_DAYS = 1460.0;
    static constexpr double EXIT_DAYS = 365.0;
    static constexpr double LANE_GAP = 0.11;
    static constexpr double MAX_ADAPTIVE_GAP = 0.18;
    static constexpr double DRIFT_AMPLITUDE = 0.018;
    static constexpr double DRIFT_INTERVAL_DAYS = 550.0;
    static constexpr double DRIFT_INTERVAL_SECONDS = 2.5;
    static constexpr double SYNC_TRANSITION_DAYS = 365.0;
    static constexpr double LOCAL_TRAVEL_PER_YEAR = 0.16;

    RelationshipLayoutPlanner(std::vector<Track> tracks, std::vector<EventRecord> records, double last,
                              MotionClock motion_clock = nullptr, const TimelineEngine* calendar = nullptr);
    // From now on queries may come from several threads at once (the kept hashes are then locked).
    void share_between_threads() { _hash_lock.shared = true; }

    // Stretch a movement so that it lasts at least MIN_TRANSITION_SECONDS of playback.
    double transition_start(double end, double proposed_start) const;
    double transition_end(double start, double proposed_end) const;

    // Lines a query has to get right, marked by index and listed in ascending order, with the links,
    // childbirths and encounter records they take part in (ascending, and how many selected lines
    // name each). Positions of the lines left out are unspecified; those of the lines in it are the
    // same as without it as long as it holds every line alive on the day and every line coupled
    // to one. Made by selection(), changed by select() and deselect().
    struct Selection {
        std::vector<char> marked;
        std::vector<int> lines;
        std::vector<int> links;
        std::vector<int> births;
        std::vector<int> encounters;
        std::vector<int> link_uses;
        std::vector<int> birth_uses;
        std::vector<int> encounter_uses;
    };
    Selection selection() const;
    void select(Selection& selection, int line) const;
    void deselect(Selection& selection, int line) const;

    Positions positions_at(double day, bool natural_motion = true, const Selection* only = nullptr) const;
    // positions_at on each of `days`, with the same numbers; days whose lines are coupled alike
    // share the drift's sweeps.
    std::vector<Positions> positions_on(const std::vector<double>& days, bool natural_motion = true,
                                        const Selection* only = nullptr) const;
    Positions _preferred_positions_at(double day, bool natural_motion = true,
                                      const Selection* only = nullptr) const;
    double entry_x(int index, double day, double preferred) const;
    double exit_destination(int index, double origin, double day) const;

    double independent_motion_at(int index, double day) const;
    // Pairs in the order they were first coupled on that day.
    std::vector<std::pair<Pair, double>> motion_edges_at(double day, const Selection* only = nullptr) const;
    Positions motion_offsets_at(double day, const Selection* only = nullptr) const;
    Positions legacy_motion_at(double day) const;

    double _record_start(const EventRecord& record) const;
    const DayWindow& _record_window(const EventRecord& record) const;
    const DayWindow& _encounter_window(const EventRecord& record) const;
    Positions _base_at(double day) const;
    double _day_at_seconds(double seconds) const;
    // H(text): the first 32 bits of SHA-256 as a real in [0, 1].
    static double _motion_hash(const std::string& text);

    const std::vector<Track>& tracks() const { return _tracks; }
    const std::vector<EventRecord>& records() const { return _records; }

    Positions lanes;
    std::vector<LayoutStep> layout_steps;
    std::map<int, double> departures;
    // The day a line starts to leave (INFINITE_DAY: it never does).
    double departure_day(int index) const { return _departure_days[static_cast<std::size_t>(index)]; }
    std::map<int, double> departure_ends;
    std::map<int, double> departure_origins;
    std::map<int, double> departure_destinations;

  private:
    struct Link {
        std::string id;
        std::vector<int> records;  // indices into _records, in event order
    };
    struct ActiveLink {
        std::string link;
        std::vector<int> participants;
        double weight = 0.0;
    };

    struct DriftSystem;
    DriftSystem _drift_system(double day, const Selection* only) const;
    static void _settle(DriftSystem& system);
    template <int TWINS>
    static void _settle_together(DriftSystem* const* systems);
    std::vector<Positions> _motion_offsets_on(const std::vector<double>& days, const Selection* only) const;
    Positions _preferred_with(double day, const Positions& drift, const Selection* only) const;
    // Moves the lines that have left toward the side they leave to.
    void _leave(double day, Positions& result) const;

    void _plan_departures();
    void _arrange();
    void _set_up_motion();
    double _cost(const std::vector<int>& order, const std::vector<ActiveLink>& active) const;
    std::vector<int> _adjoin(const std::vector<int>& order, int a, int b,
                             const std::vector<ActiveLink>& active) const;
    Positions _pack(const std::vector<int>& order, const std::vector<int>& known,
                    const Positions& previous) const;
    void _offset(int record, const Positions& base, double& offset_a, double& offset_b) const;
    double _importance(int index) const;
    bool _has_other_story(int index, double day) const;
    double _seconds_for_day(double day) const;
    DayWindow _compute_record_window(const EventRecord& record) const;
    double _drift_hash(int index, bool value, std::int64_t k) const;
    double _independent_motion(int index, double time) const;
    double _motion_time(double day) const;

    std::vector<Track> _tracks;
    std::vector<EventRecord> _records;
    double _last = 0.0;
    MotionClock _motion_clock;
    const TimelineEngine* _calendar = nullptr;
    std::unordered_map<std::string, int> _indices;

    std::vector<Link> _links;
    std::vector<std::vector<int>> _families;
    std::map<Pair, double> _weights;
    std::vector<char> _in_family;
    // Lines in the order they appear, and each line's place in it.
    std::vector<int> _by_rank;
    std::vector<int> _rank;
    // Base positions once the first k steps have all ended, so _base_at only replays running steps
    // (by place in that order).
    std::vector<Positions> _settled;
    std::vector<double> _step_ends;
    std::vector<double> _legacy_phase;

    // Windows by record position, worked out once; the clock conversions behind them are costly.
    std::vector<DayWindow> _record_windows;
    std::vector<DayWindow> _encounter_windows;
    std::unordered_map<std::string, int> _record_places;
    std::vector<int> _encounter_records;
    // Text hashes of one line by knot k, from `first` on, filled as they are asked for (NaN: not yet
    // worked out).
    struct KeptHashes {
        std::int64_t first = 0;
        std::vector<double> values;
        double& at(std::int64_t k);
    };
    // H of the drift texts "<id>:time:<k>" and "<id>:value:<k>", and the simple drift's hashes of
    // "<k><id>", per line.
    mutable std::vector<KeptHashes> _drift_times;
    mutable std::vector<KeptHashes> _drift_values;
    mutable std::vector<KeptHashes> _legacy_values;
    // Per line, the drift knots its last query ended on (end, end + 1), from the knot its search
    // started at.
    struct DriftCursor {
        bool known = false;
        std::int64_t start = 0;
        std::int64_t end = 0;
        double k0 = 0.0;
        double k1 = 0.0;
        double a = 0.0;
        double b = 0.0;
    };
    mutable std::vector<DriftCursor> _cursors;
    struct LegacyCursor {
        bool known = false;
        double k = 0.0;
        double a = 0.0;
        double b = 0.0;
    };
    mutable std::vector<LegacyCursor> _legacy_cursors;
    // Guards the kept tables above once the planner is shared: queries may then come from several
    // threads at once. While it is being built, by one thread, they go without the lock.
    struct CacheLock {
        std::mutex mutex;
        bool shared = false;
        CacheLock() = default;
        CacheLock(const CacheLock& other) : shared(other.shared) {}
        CacheLock& operator=(const CacheLock& other) {
            shared = other.shared;
            return *this;
        }
    };
    mutable CacheLock _hash_lock;
    template <typename WorkOut>
    double _kept_hash(KeptHashes& kept, std::int64_t k, const WorkOut& work_out) const;
    // Per record: whether it is a separation, its closeness and the coupling it aims for.
    std::vector<char> _separations;
    std::vector<double> _closeness;
    std::vector<double> _coupling_targets;
    std::vector<double> _departure_days;
    // A link's coupling weight on a day, and per link, once it no longer changes (from a year after
    // its last record on: every step of the sum then has gone all the way).
    double _link_weight(const Link& link, double day) const;
    std::vector<double> _settled_link_weights;
    // What the coupling weights read of links and lines, packed.
    struct LinkSpan {
        double first_day;
        double last_day;
        int a;
        int b;
    };
    struct LineSpan {
        bool enabled;
        double birth_day;
        double death_day;
    };
    std::vector<LinkSpan> _link_spans;
    std::vector<LineSpan> _line_spans;
    // Per record: the child of a childbirth (-1 for other records) and its parents.
    std::vector<int> _children;
    std::vector<std::vector<int>> _parents;
    // Per line: the links it is one of the two lines of, and the encounter records it takes part in.
    std::vector<std::vector<int>> _line_links;
    std::vector<std::vector<int>> _line_encounters;
    std::vector<std::vector<int>> _line_births;
    // Every pair a coupling of the natural drift can join, numbered; per link and per childbirth
    // parent, the number of its pair (-1: none).
    std::vector<int> _link_pairs;
    std::vector<std::vector<int>> _birth_pairs;
    std::size_t _pair_count = 0;
    // Per layout step: the whole movement of the lines from the first it moves to the last it moves
    // (by place), and the first's place; and the earliest start of this step and every later one.
    std::vector<std::vector<double>> _step_moves;
    std::vector<std::size_t> _step_firsts;
    std::vector<double> _later_starts;
};

}  // namespace zorvik
