#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "domain/models/story_event.hpp"
#include "domain/trajectories/relationship_layout_planner.hpp"
#include "domain/trajectories/trajectory_records.hpp"

namespace zorvik {

class TimelineEngine;

// Fixed, smooth trajectories of every line: the planner's positions pulled toward the meeting
// points of childbirths, sampled at knot days with non-overshooting slopes and joined by quintic
// Hermite curves.
class EventTrajectoryPlan {
  public:
    using Positions = std::vector<double>;

    static constexpr double CONTACT_REACH_PER_DISTANCE = 1.875 * 365.0 / 0.16;  // 4277.34375
    static constexpr double KNOT_GRID_DAYS = 365.25 / 4.0;
    static constexpr double TIME_SAMPLE_SECONDS = 2.5 / 8.0;
    static constexpr double BULGE_LIMIT = 0.012;

    // Lines are drawn from `first` on (or from their birth) and the period ends on `last`.
    // A control, if given, hears the share of the lines' knots worked out and may stop the build
    // (BuildCancelled).
    EventTrajectoryPlan(const std::vector<Track>& tracks, const std::vector<StoryEvent>& events, double first,
                        double last, const TimelineEngine* calendar = nullptr,
                        const BuildControl* control = nullptr);

    // A line's position and sideways slope. Each shown line holds its knots only over the stretch
    // where it can be drawn (from its first drawn day to its last, one knot more on each side):
    // before that stretch it stands at its first held value, after it at its last, with no slope.
    // A line that is never shown stands at 0.5.
    double x_at(int index, double day) const;
    double slope_at(int index, double day) const;
    // A line's value and slope at knot `k` (days[k]), held or, outside its stretch, as x_at reads it.
    double knot_value(int index, std::size_t k) const;
    double knot_slope(int index, std::size_t k) const;
    // The knots [first, last] a line holds; empty (first > last) for a line that is never shown.
    std::pair<std::size_t, std::size_t> held_knots(int index) const;
    static double smoother(double t);

    std::vector<double> days;
    std::vector<Contact> contacts;
    std::vector<EventRecord> records;
    double window_days = RelationshipLayoutPlanner::TRANSITION_DAYS;
    RelationshipLayoutPlanner layout;

    // Position of a line on a day known to lie strictly inside knot interval [lo, lo + 1].
    double _x_in(int index, std::size_t lo, double day) const;

    double _constrained(int index, double day, double preferred, bool respect_departure = true) const;
    Positions _equilibrium(double day) const;

  private:
    struct LineContact {
        double day;
        double x;
        double radius;
        std::size_t contact;
    };

    static std::vector<EventRecord> _make_records(const std::vector<Track>& tracks,
                                                  const std::vector<StoryEvent>& events);
    void _build_contacts();
    void _stabilize_episodes();
    void _compute_radii();
    // One line's values and slopes at knots [first, first + values.size()).
    struct LineKnots {
        std::size_t first = 0;
        std::vector<double> values;
        std::vector<double> slopes;
    };

    void _collect_knots(double first, double last, double raw_first, double raw_last);
    // Works out every shown line's values and slopes on the knots it holds.
    void _lay_lines(double drawn_from, double end_day, const BuildControl* control);
    const Positions& _cached_equilibrium(double day);
    std::size_t _knot_below(double day) const;

    std::vector<Track> _tracks;
    std::unordered_map<std::string, int> _indices;
    bool _natural_motion_enabled = false;
    const TimelineEngine* _calendar = nullptr;
    std::map<double, Positions> _equilibria;
    // Per line, its contacts by day.
    std::vector<std::vector<LineContact>> _line_contacts;
    std::vector<LineKnots> _lines;
};

}  // namespace zorvik
