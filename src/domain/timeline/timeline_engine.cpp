/*
 * Turns a story into a playback clock and maps seconds to days and back. build() settles the
 * period and the durations first, then from which day each person is shown, and only then the
 * clock, which reads all of these. The clock is a row of speed segments that covers the period
 * without gaps, each holding its share of a running total, the mass. A second becomes a share of
 * that mass, then a segment, then a place inside it; a day goes the opposite way.
 */
#include "domain/timeline/timeline_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "domain/calendar/calendar_date.hpp"
#include "domain/models/event_order.hpp"
#include "domain/support/easing.hpp"

namespace zorvik {

namespace {

// Lies past every real day, so "not shown" and "no death" need no flags: comparisons with a day
// give the right answer by themselves.
constexpr double INFINITE_DAY = std::numeric_limits<double>::infinity();
// Keeps a second computed from a whole day on that day despite rounding.
constexpr double DAY_ROUNDING_GUARD = 0.00000001;

double day_of(const std::string& date) {
    if (!CalendarDate::is_valid(date)) return INFINITE_DAY;
    return static_cast<double>(CalendarDate::ordinal(date));
}

// Ordinal of the date one year before `date`; 0 when that year would be below 1.
double year_before(const std::string& date) {
    // A result of 0 acts as "no limit", because callers take the maximum of it and the period
    // start or a birth day.
    const Result<std::string> shifted = CalendarDate::add_years(date, -1);
    if (!shifted) return 0.0;
    return static_cast<double>(CalendarDate::ordinal(*shifted));
}

// "%04d" + suffix for a year setting in 0..9999; an empty (invalid) date for anything else.
std::string year_date(const std::optional<std::int64_t>& year, const char* suffix) {
    // Four digits keep the date comparable as text: year 987 with "-01-01" gives "0987-01-01".
    if (!year || *year < 0 || *year > 9999) return {};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%s", static_cast<int>(*year), suffix);
    return buffer;
}

// Index of the first segment whose `end` lies past `value` (the last one if none does); the ends rise
// from segment to segment.
std::size_t first_ending_past(const std::vector<SpeedSegment>& segments, double value,
                              double SpeedSegment::*end) {
    std::size_t low = 0;
    // The list must not be empty, or this wraps around. Starting at the last index rather than
    // past it is what yields the last segment when no end exceeds the value. A value equal to an
    // end belongs to the next segment: with ends 10 and 20, the value 10 gives index 1.
    std::size_t high = segments.size() - 1;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (value >= segments[middle].*end)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

}  // namespace

// A story is a tree of values (strings, lists, Json), so its copy is already as deep as a round trip
// through the dictionary form, at a fraction of the cost.
TimelineEngine::TimelineEngine(const StoryProject& project) : _project(project) {}

std::string TimelineEngine::mini_date(const std::string& a, const std::string& b) {
    return b < a ? b : a;
}

std::string TimelineEngine::maxi_date(const std::string& a, const std::string& b) {
    return b > a ? b : a;
}

Result<TimelineEngine> TimelineEngine::build(const StoryProject& project) {
    if (project.persons.empty())
        return Error{"no_people", "Добавь хотя бы одного человека для просмотра истории."};

    TimelineEngine engine(project);
    const StoryProject& story = engine._project;

    // Only births can set the earliest date, while deaths and events can push the latest one.
    // front() relies on the empty check above.
    std::string earliest = story.persons.front().birth_date;
    std::string latest = earliest;
    for (const auto& person : story.persons) {
        earliest = mini_date(earliest, person.birth_date);
        latest = maxi_date(latest, person.birth_date);
        if (person.death_date) latest = maxi_date(latest, *person.death_date);
    }
    for (const auto& event : story.events) latest = maxi_date(latest, event.event_date);

    const TimelineSettings settings = story.timeline();
    std::string start;
    if (settings.start_mode == "year") {
        start = year_date(settings.start_year, "-01-01");
    } else if (settings.start_mode == "person") {
        const Person* person =
            settings.start_person_id ? story.find_person(*settings.start_person_id) : nullptr;
        // Covers both a missing setting and an id that no person has.
        if (person == nullptr) return Error{"missing_start", "Выбери человека для начала истории."};
        start = person->birth_date;
    } else {
        start = earliest;
    }

    std::string end;
    if (settings.end_mode == "year") {
        end = year_date(settings.end_year, "-12-31");
    } else {
        // Without a fixed end year the story runs two years past its latest date; a shift that
        // fails is handed on with its own error.
        Result<std::string> shifted = CalendarDate::add_years(latest, 2);
        if (!shifted) return forward_error(shifted);
        end = std::move(shifted).value();
    }

    // An empty date from year_date is refused here too. Validity is tested before the text
    // comparison, and a strictly later end guarantees the clock at least one segment and a mass
    // above zero, by which it later divides.
    if (!CalendarDate::is_valid(start) || !CalendarDate::is_valid(end) || end <= start)
        return Error{"invalid_period",
                     "Конечная дата должна быть позже начальной. Измени период в настройках."};

    engine.start_date = start;
    engine.end_date = end;
    engine.start_day = static_cast<double>(CalendarDate::ordinal(start));
    engine.end_day = static_cast<double>(CalendarDate::ordinal(end));
    engine.total_seconds = settings.duration_seconds;
    // The finale plays for the length the user set for it in the story.
    engine.final_seconds = story.final_scene().duration_seconds;
    // A finale that leaves no main part (or has no length) would divide by zero further on.
    if (!(engine.final_seconds > 0.0 && engine.final_seconds < engine.total_seconds))
        return Error{"invalid_duration", "Длительность финала должна оставлять время для основной истории."};
    // Above zero at this point, since the negated test also turns away NaN. A total of 60 with a
    // finale of 5 leaves 55.
    engine.main_seconds = engine.total_seconds - engine.final_seconds;
    engine.scale_side = story.visual().scale_side;

    engine.appearance = appearance_for(story);
    engine._build_clock();

    // Group pair events by relationship first: the views are then made from small lists.
    std::map<std::string, std::vector<StoryEvent>> by_relationship;
    for (const auto& event : story.events) {
        if (event.is_childbirth()) continue;
        std::string id = event.relationship_id();
        if (id.empty()) continue;
        by_relationship[std::move(id)].push_back(event);
    }
    // The map walks its keys in ascending order, which gives the views the order by id that
    // relationships() promises.
    engine._relationships.reserve(by_relationship.size());
    for (const auto& [id, events] : by_relationship)
        engine._relationships.push_back(Relationship::from_events(id, events));
    engine._index_for_states();

    return engine;
}

// Works in two stages when someone is marked as main. The main group first grows through
// childbirths to all descendants; then the events are walked by date, and people outside the group
// join on the first day that links them to someone shown and alive.
AppearanceMap TimelineEngine::appearance_for(const StoryProject& project) {
    const std::size_t count = project.persons.size();
    std::vector<AppearanceRecord> records;
    records.reserve(count);
    std::unordered_map<std::string, std::size_t> index;
    for (const auto& person : project.persons) {
        AppearanceRecord record;
        record.person_id = person.person_id;
        record.birth_day = day_of(person.birth_date);
        record.death_day = person.death_date ? day_of(*person.death_date) : INFINITE_DAY;
        // For a repeated id the first record wins, here and in the map built by finish.
        index.emplace(person.person_id, records.size());
        records.push_back(std::move(record));
    }
    // Moves the records out, so it can only be the last step.
    auto finish = [&records] {
        AppearanceMap map;
        for (auto& record : records) map.emplace(record.person_id, std::move(record));
        return map;
    };
    // Gives -1 for an id without a person; callers must test the sign before indexing.
    auto index_of = [&index](const std::string& id) -> long {
        const auto found = index.find(id);
        return found == index.end() ? -1 : static_cast<long>(found->second);
    };

    const bool any_main = std::any_of(project.persons.begin(), project.persons.end(),
                                      [](const Person& person) { return person.is_main; });
    // With nobody marked as main, everyone is shown from birth and events play no part.
    if (!any_main) {
        for (auto& record : records) {
            record.main = record.enabled = true;
            record.external = false;
            record.appear_day = record.join_day = record.birth_day;
        }
        return finish();
    }

    std::vector<char> in_main(count, 0);
    for (std::size_t i = 0; i < count; ++i) in_main[i] = project.persons[i].is_main ? 1 : 0;
    // Childbirths may be stored in any order, so passes repeat until one adds nobody. With A main
    // and the events listed as C born to B, then B born to A, the first pass adds B, the second C,
    // and the third stops the loop. Each useful pass adds at least one person, so count passes are
    // enough.
    for (std::size_t pass = 0; pass < count; ++pass) {
        bool added = false;
        for (const auto& event : project.events) {
            if (!event.is_childbirth()) continue;
            const long child = index_of(event.role("child"));
            if (child < 0 || in_main[child]) continue;
            const long parent_1 = index_of(event.role("parent_1"));
            const long parent_2 = index_of(event.role("parent_2"));
            if ((parent_1 >= 0 && in_main[parent_1]) || (parent_2 >= 0 && in_main[parent_2])) {
                in_main[child] = 1;
                added = true;
            }
        }
        if (!added) break;
    }

    for (std::size_t i = 0; i < count; ++i) {
        AppearanceRecord& record = records[i];
        record.main = record.enabled = in_main[i] != 0;
        record.external = false;
        // Infinity keeps the others hidden unless an event below brings them in.
        record.appear_day = record.main ? record.birth_day : INFINITE_DAY;
        record.join_day = record.appear_day;
    }

    // Pointers let the events be sorted without copying them or changing the story. The grouping
    // below needs events of one date to stand next to each other.
    std::vector<const StoryEvent*> ordered;
    ordered.reserve(project.events.size());
    for (const auto& event : project.events) ordered.push_back(&event);
    std::sort(ordered.begin(), ordered.end(),
              [](const StoryEvent* a, const StoryEvent* b) { return EventOrder::before(*a, *b); });

    std::vector<char> reached(count, 0);
    std::vector<std::vector<long>> connections;
    // Handles one date per round. The inner loop takes at least the event at group, so the index
    // moves on every time.
    for (std::size_t group = 0; group < ordered.size();) {
        const std::string& date = ordered[group]->event_date;
        std::size_t next = group;
        connections.clear();
        for (; next < ordered.size() && ordered[next]->event_date == date; ++next) {
            const StoryEvent& event = *ordered[next];
            // A separation links nobody, yet it is still counted as passed so that the group ends
            // in the right place.
            if (event.event_type == "separation") continue;
            std::vector<long> members;
            for (const auto& id : event.participants) {
                const long member = index_of(id);
                if (member >= 0) members.push_back(member);
            }
            connections.push_back(std::move(members));
        }
        group = next;
        if (connections.empty()) continue;

        const double day = day_of(date);
        // Birth and death days both count as alive; a person whose birth date is invalid has an
        // infinite birth day and is never alive here.
        auto alive = [&records, day](long i) {
            return records[i].birth_day <= day && day <= records[i].death_day;
        };
        // Starts afresh for each date from those already shown: a person who has died by then no
        // longer brings others in.
        for (std::size_t i = 0; i < count; ++i)
            reached[i] = records[i].enabled && alive(static_cast<long>(i)) ? 1 : 0;
        // Links spread along chains within one day, whatever the order of events. If A is shown
        // and the day holds B with C, then A with B, the first pass reaches B and the second C.
        for (std::size_t pass = 0; pass < count; ++pass) {
            bool changed = false;
            for (const auto& members : connections) {
                // Also skips an event with no known participants, as none_of is true for an empty
                // list.
                if (std::none_of(members.begin(), members.end(),
                                 [&reached](long i) { return reached[i] != 0; }))
                    continue;
                for (long member : members) {
                    if (!reached[member] && alive(member)) {
                        reached[member] = 1;
                        changed = true;
                    }
                }
            }
            if (!changed) break;
        }

        double shown_from = -1.0;  // computed once per day, only when someone joins
        for (std::size_t i = 0; i < count; ++i) {
            AppearanceRecord& record = records[i];
            // Once enabled, a record is never changed again, so the first joining day stands.
            if (!reached[i] || record.enabled) continue;
            if (shown_from < 0.0) shown_from = year_before(date);
            record.enabled = true;
            record.external = true;
            record.join_day = day;
            // The line starts a year ahead of the joining event but never before birth: someone
            // joining at six months old is shown from the day of birth.
            record.appear_day = std::max(record.birth_day, shown_from);
        }
    }
    return finish();
}

// Gives each significant date a slow window covering the year before it, merges the windows that
// meet, and fills the rest with fast stretches.
void TimelineEngine::_build_clock() {
    // Keyed by day, so dates come out ascending and several happenings on one day make one entry.
    std::map<double, std::string> significant;
    for (const auto& person : _project.persons) {
        const auto found = appearance.find(person.person_id);
        if (found == appearance.end() || !found->second.enabled) continue;
        const AppearanceRecord& record = found->second;
        // A birth from before the line appears does not slow the clock, as nobody sees it.
        if (record.birth_day >= record.appear_day) significant.emplace(record.birth_day, person.birth_date);
        if (person.death_date && record.death_day >= record.appear_day)
            significant.emplace(record.death_day, *person.death_date);
    }
    for (const auto& event : _project.events) {
        const double day = day_of(event.event_date);
        // Every participant must be in view by that day; an event without participants passes,
        // since all_of is true for an empty list.
        const bool shown =
            std::all_of(event.participants.begin(), event.participants.end(), [&](const std::string& id) {
                const auto found = appearance.find(id);
                return found != appearance.end() && found->second.enabled && found->second.appear_day <= day;
            });
        if (shown) significant.emplace(day, event.event_date);
    }

    struct Window {
        double start;
        double end;
    };
    std::vector<Window> windows;
    for (const auto& [day, date] : significant) {
        // Drops infinite days as well as those outside the period.
        if (day < start_day || day > end_day) continue;
        const double start = std::max(start_day, year_before(date));
        // Days ascend, so comparing with the last window is enough. Days 1000 and 1200, with
        // 365-day years before them, give 635..1000 and 835..1200, merged into 635..1200.
        if (!windows.empty() && start <= windows.back().end)
            windows.back().end = std::max(windows.back().end, day);
        else
            windows.push_back({start, day});
    }

    // The cursor marks the end of what is already covered; slow tells whether the next gap begins
    // at the edge of a window and so needs a ramp.
    double cursor = start_day;
    bool slow = false;
    for (const Window& window : windows) {
        _fast_gap(cursor, window.start, slow, true);
        _segment(window.start, window.end, 1.0, 1.0);
        cursor = window.end;
        slow = true;
    }
    _fast_gap(cursor, end_day, slow, false);
}

// Weights are seconds per day, so 0.5 runs through days twice as fast as 1.0. Ramps are laid only
// on the sides that touch a slow window.
void TimelineEngine::_fast_gap(double first, double last, bool from_slow, bool to_slow) {
    if (last <= first) return;
    double length = last - first;
    // Two ramps may take at most half of the gap each: 100 days split into 30, 40 and 30, while 40
    // days become two ramps of 20 with an empty middle, which _segment drops.
    if (from_slow && to_slow) length /= 2.0;
    const double ramp = std::min(SPEED_BLEND_DAYS, length);
    if (from_slow) _segment(first, first + ramp, 1.0, 0.5);
    _segment(from_slow ? first + ramp : first, to_slow ? last - ramp : last, 0.5, 0.5);
    if (to_slow) _segment(last - ramp, last, 0.5, 1.0);
}

// Must be called in day order, since each segment starts at the mass where the previous one ended.
// Dropping empty pieces keeps later divisions by length away from zero.
void TimelineEngine::_segment(double first, double last, double a, double b) {
    if (last <= first) return;
    SpeedSegment segment{first, last, a, b, _clock_mass, 0.0};
    // The easing is symmetric, so its mean is exactly halfway between a and b: 30 days from 1.0 to
    // 0.5 weigh 22.5.
    segment.mass_end = segment.mass_start + (last - first) * (a + b) / 2.0;
    _clock_mass = segment.mass_end;
    speed_segments.push_back(segment);
}

double TimelineEngine::_ease(double t) {
    return smootherstep(t);
}

// The area under a + (b - a) * _ease(x) from 0 to t, in closed form. It must change together with
// _ease; at t = 1 it gives (a + b) / 2, the mean used by _segment.
double TimelineEngine::_integral(double a, double b, double t) {
    return a * t + (b - a) * t * t * t * t * (t * t - 3.0 * t + 2.5);
}

std::size_t TimelineEngine::_segment_for_day(double day) const {
    return first_ending_past(speed_segments, day, &SpeedSegment::last);
}

std::size_t TimelineEngine::_segment_for_mass(double mass) const {
    return first_ending_past(speed_segments, mass, &SpeedSegment::mass_end);
}

double TimelineEngine::seconds_for_day(double day) const {
    const double scale = main_seconds / _clock_mass;
    // The edges give exactly 0 and main_seconds. Beyond them the weight of the nearest segment
    // carries on, so days before the start have negative seconds.
    if (day <= start_day) return (day - start_day) * speed_segments.front().a * scale;
    if (day >= end_day) return main_seconds + (day - end_day) * speed_segments.back().b * scale;
    const SpeedSegment& segment = speed_segments[_segment_for_day(day)];
    const double length = segment.last - segment.first;
    const double t = (day - segment.first) / length;
    // For a segment over days 100..130 easing from 1.0 to 0.5 with mass_start 80, day 115 has t =
    // 0.5 and an integral of about 0.461, so its mass is about 93.83.
    return (segment.mass_start + length * _integral(segment.a, segment.b, t)) * scale;
}

// The inverse of seconds_for_day inside the period. Seconds of the finale all stand on the last
// day.
double TimelineEngine::continuous_day_at(double seconds) const {
    if (!(seconds > 0.0)) return start_day;  // NaN stands at the start too
    if (seconds >= main_seconds) return end_day;
    const double mass = seconds / main_seconds * _clock_mass;
    const SpeedSegment& segment = speed_segments[_segment_for_mass(mass)];
    const double length = segment.last - segment.first;
    // The area to be reached inside the segment per unit of its length, between 0 and (a + b) / 2.
    const double target = (mass - segment.mass_start) / length;
    const double a = segment.a;
    const double b = segment.b;
    // A constant weight needs no search: with weight 0.5, a target of 0.25 lies halfway.
    if (a == b) return segment.first + target / a * length;

    double low = 0.0;
    double high = 1.0;
    // The first guess treats the weight as constant at its mean.
    double t = clamp01(target / ((a + b) / 2.0));
    // Newton's method kept inside a bracket. Both weights are positive, so the integral rises with
    // t and the sign of the error tells which bound to move.
    for (int round = 0; round < 16; ++round) {
        const double error = _integral(a, b, t) - target;
        if (std::abs(error) < 1e-14) break;
        if (error < 0.0)
            low = t;
        else
            high = t;
        // The divisor is the weight at t, the derivative of _integral; it lies between a and b and
        // so is never zero.
        const double next = t - error / (a + (b - a) * _ease(t));
        // A step that leaves the bracket is replaced by its midpoint, so the search cannot run
        // off.
        t = next > low && next < high ? next : (low + high) / 2.0;
    }
    return segment.first + t * length;
}

std::string TimelineEngine::date_at(double seconds) const {
    // A fractional day shows the date already begun: 730000.7 gives day 730000, and so does
    // 729999.999999999 thanks to the guard.
    const double day =
        std::clamp(std::floor(continuous_day_at(seconds) + DAY_ROUNDING_GUARD), start_day, end_day);
    return CalendarDate::from_ordinal(static_cast<std::int64_t>(day));
}

Result<double> TimelineEngine::seconds_at(const std::string& date) const {
    if (!CalendarDate::is_valid(date)) return Error{"invalid_date", "Введи существующую календарную дату."};
    if (date < start_date || date > end_date)
        return Error{"outside_period", "Дата вне выбранного периода: " + start_date + " — " + end_date + "."};
    // Both ends of the period are accepted, so the result runs from 0 to main_seconds and never
    // falls inside the finale.
    return seconds_for_day(static_cast<double>(CalendarDate::ordinal(date)));
}

}  // namespace zorvik
