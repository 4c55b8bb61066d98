#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/models/relationship.hpp"
#include "domain/models/story_project.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// From which day a person's line is shown. Days are real ordinals; infinity means "never" / "no death".
struct AppearanceRecord {
    std::string person_id;
    double birth_day = 0.0;
    double death_day = 0.0;
    bool main = false;
    bool enabled = false;
    bool external = false;
    double appear_day = 0.0;
    double join_day = 0.0;
};

// Person id -> record.
using AppearanceMap = std::map<std::string, AppearanceRecord>;

// One piece of the clock: the speed weight (playback seconds per day, relative) eases from `a` at
// `first` to `b` at `last`; masses are cumulative weight-days.
struct SpeedSegment {
    double first = 0.0;
    double last = 0.0;
    double a = 0.0;
    double b = 0.0;
    double mass_start = 0.0;
    double mass_end = 0.0;
};

struct PersonState {
    std::string person_id;
    std::string name;
    std::string birth_date;
    std::optional<std::string> death_date;
    std::string line_color;
    std::string status;  // "unborn", "alive" or "dead"
};

struct RelationshipState {
    std::string relationship_id;
    std::vector<std::string> participants;
    std::string category;       // "friendship", "romantic" or "marital"
    std::string history_state;  // "absent", "active", "married" or "ended"
    bool active = false;        // running and every participant alive
    std::string state;          // history_state, or "bereaved" when running but someone is not alive
};

struct ParenthoodEntry {
    std::string event_id;
    std::string date;
    std::string child_id;
    std::vector<std::string> parent_ids;
};

// The story on one date.
struct TimelineState {
    std::string date;
    int year = 0;
    std::vector<PersonState> persons;              // by person id
    std::vector<RelationshipState> relationships;  // by relationship id, including ones not begun yet
    std::vector<ParenthoodEntry> parenthood;       // childbirths on or before `date`, by event id
};

// The story at one playback second.
struct TimelineFrame : TimelineState {
    double elapsed_seconds = 0.0;
    std::string phase;  // "history" or "final"
    double final_progress = 0.0;
    bool complete = false;
};

// A year mark of the date scale: 1 January of `year` at `fraction` of the period.
struct YearMark {
    int year = 0;
    double fraction = 0.0;
};

// The playback clock of a story: which days are played, how fast, and who is shown from when.
// Made only by build(); afterwards it only answers const queries, so one engine can be shared by
// every reader of the same story.
class TimelineEngine {
  public:
    static constexpr double SPEED_BLEND_DAYS = 30.0;
    static constexpr double FINAL_SECONDS = 5.0;

    // Codes: "no_people", "missing_start", "calendar_overflow", "invalid_period", "invalid_duration".
    static Result<TimelineEngine> build(const StoryProject& project);

    static AppearanceMap appearance_for(const StoryProject& project);

    // The earlier / later of two ISO dates (plain string comparison).
    static std::string mini_date(const std::string& a, const std::string& b);
    static std::string maxi_date(const std::string& a, const std::string& b);

    // Playback second of a fractional day ordinal; extended linearly outside the period.
    double seconds_for_day(double day) const;
    // Fractional day ordinal at a playback second, within [start_day, end_day].
    double continuous_day_at(double seconds) const;
    // ISO date shown at a playback second.
    std::string date_at(double seconds) const;
    // The second of a date inside the period. Codes: "invalid_date", "outside_period".
    Result<double> seconds_at(const std::string& date) const;

    // Code: "invalid_date".
    Result<TimelineState> state_at(const std::string& date) const;
    TimelineFrame frame_at(double seconds) const;
    // Year marks for a scale on which the period spans `height` pixels, at least `spacing` (>= 44) apart.
    std::vector<YearMark> ticks(double height, double spacing = 44.0) const;

    // The story as it was at build time, and its relationship views by ascending id.
    const StoryProject& project() const { return _project; }
    const std::vector<Relationship>& relationships() const { return _relationships; }
    double clock_mass() const { return _clock_mass; }

    std::string start_date;
    std::string end_date;
    // Whole day ordinals held as reals, so day arithmetic never divides integers.
    double start_day = 0.0;
    double end_day = 0.0;
    double total_seconds = 0.0;
    double final_seconds = 0.0;
    double main_seconds = 0.0;
    std::string scale_side;
    AppearanceMap appearance;
    std::vector<SpeedSegment> speed_segments;

  private:
    explicit TimelineEngine(const StoryProject& project);

    void _build_clock();
    void _fast_gap(double first, double last, bool from_slow, bool to_slow);
    void _segment(double first, double last, double a, double b);
    static double _ease(double t);
    static double _integral(double a, double b, double t);
    // Index of the first segment whose `last` (or `mass_end`) exceeds the key.
    std::size_t _segment_for_day(double day) const;
    std::size_t _segment_for_mass(double mass) const;
    TimelineState _state_of(const std::string& date) const;

    void _index_for_states();

    double _clock_mass = 0.0;
    StoryProject _project;
    std::vector<Relationship> _relationships;
    // Orders fixed at build time, so a frame needs no sorting or look-ups: persons by id, each
    // relationship's participants as places in that order (-1: not in the story), childbirths by id.
    std::vector<std::size_t> _persons_by_id;
    std::vector<std::vector<long>> _participant_places;
    std::vector<std::size_t> _births_by_id;
};

}  // namespace zorvik
