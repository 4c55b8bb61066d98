// Per-moment queries of the timeline: the story on a date, the frame of a second, the year marks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "domain/calendar/calendar_date.hpp"
#include "domain/support/easing.hpp"
#include "domain/timeline/timeline_engine.hpp"

namespace zorvik {

// The date is checked here because _state_of compares it as plain text and takes its year without
// testing it.
Result<TimelineState> TimelineEngine::state_at(const std::string& date) const {
    if (!CalendarDate::is_valid(date)) return Error{"invalid_date", "Некорректная календарная дата."};
    return _state_of(date);
}

// Prepares the three indexes that _state_of reads: persons in id order, each relationship's
// participants as places in that order, and births in event id order. They hold positions, so they
// must be rebuilt after persons, relationships or events change.
void TimelineEngine::_index_for_states() {
    const auto& persons = _project.persons;
    _persons_by_id.resize(persons.size());
    for (std::size_t i = 0; i < persons.size(); ++i) _persons_by_id[i] = i;
    // Persons with the same id keep their project order, and emplace below keeps the first, so
    // relationships resolve to the earliest of them.
    std::stable_sort(_persons_by_id.begin(), _persons_by_id.end(), [&persons](std::size_t a, std::size_t b) {
        return persons[a].person_id < persons[b].person_id;
    });
    std::unordered_map<std::string, long> place;
    for (std::size_t k = 0; k < _persons_by_id.size(); ++k)
        place.emplace(persons[_persons_by_id[k]].person_id, static_cast<long>(k));

    _participant_places.clear();
    for (const auto& relationship : _relationships) {
        std::vector<long> places;
        for (const auto& id : relationship.participant_ids()) {
            const auto found = place.find(id);
            // -1 stands for a participant id with no person; _state_of counts it as not alive.
            places.push_back(found == place.end() ? -1 : found->second);
        }
        _participant_places.push_back(std::move(places));
    }

    const auto& events = _project.events;
    _births_by_id.clear();
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].is_childbirth()) _births_by_id.push_back(i);
    std::stable_sort(_births_by_id.begin(), _births_by_id.end(), [&events](std::size_t a, std::size_t b) {
        return events[a].event_id < events[b].event_id;
    });
}

TimelineState TimelineEngine::_state_of(const std::string& date) const {
    TimelineState state;
    state.date = date;
    state.year = CalendarDate::year_of(date);

    state.persons.reserve(_persons_by_id.size());
    for (std::size_t index : _persons_by_id) {
        const Person& person = _project.persons[index];
        PersonState entry{person.person_id,  person.name,       person.birth_date,
                          person.death_date, person.line_color, "alive"};
        // Dates compare as text, which matches calendar order for zero-padded year-month-day. The
        // birth day already counts as alive and the death day already as dead.
        if (date < person.birth_date)
            entry.status = "unborn";
        else if (person.death_date && date >= *person.death_date)
            entry.status = "dead";
        state.persons.push_back(std::move(entry));
    }

    state.relationships.reserve(_relationships.size());
    for (std::size_t r = 0; r < _relationships.size(); ++r) {
        const Relationship& relationship = _relationships[r];
        RelationshipState entry;
        entry.relationship_id = relationship.relationship_id();
        entry.participants = relationship.participant_ids();
        entry.category = relationship.category();
        entry.history_state = relationship.state_at(date);
        // Someone missing from the story cannot be alive.
        const auto& places = _participant_places[r];
        // A place indexes state.persons directly, which works only because that list was filled
        // above in _persons_by_id order.
        const bool all_alive = std::all_of(places.begin(), places.end(), [&state](long place) {
            return place >= 0 && state.persons[static_cast<std::size_t>(place)].status == "alive";
        });
        const bool running = entry.history_state == "active" || entry.history_state == "married";
        entry.active = running && all_alive;
        // Only a running relationship turns into "bereaved"; any other state is passed on as it
        // is, even when a participant is dead.
        entry.state = running && !all_alive ? "bereaved" : entry.history_state;
        state.relationships.push_back(std::move(entry));
    }

    for (std::size_t index : _births_by_id) {
        const StoryEvent& event = _project.events[index];
        // The births are in id order, not date order, so a later date is skipped rather than
        // ending the loop.
        if (event.event_date > date) continue;
        ParenthoodEntry entry{
            event.event_id, event.event_date, event.role("child"), {event.role("parent_1")}};
        const std::string second = event.role("parent_2");
        if (!second.empty()) entry.parent_ids.push_back(second);
        state.parenthood.push_back(std::move(entry));
    }
    return state;
}

TimelineFrame TimelineEngine::frame_at(double seconds) const {
    // std::clamp would let NaN through, since every comparison with it is false, so NaN becomes
    // the start of the film.
    const double time = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, total_seconds);
    TimelineFrame frame;
    static_cast<TimelineState&>(frame) = _state_of(date_at(time));
    frame.elapsed_seconds = time;
    frame.phase = time >= main_seconds ? "final" : "history";
    // Negative until the history ends, hence the clamp. With main_seconds 60 and final_seconds 10,
    // second 63 gives 0.3.
    frame.final_progress = clamp01((time - main_seconds) / final_seconds);
    frame.complete = time >= total_seconds;
    return frame;
}

// Chooses the smallest step of 1, 2 or 5 times a power of ten that leaves each mark its room.
// Height 440 at spacing 44 holds 10 marks; a span of 120 years then needs 12 years a mark, so
// power is 10 and the step is 20.
std::vector<YearMark> TimelineEngine::ticks(double height, double spacing) const {
    const int first = CalendarDate::year_of(start_date);
    const int last = CalendarDate::year_of(end_date);
    const double fit = std::floor(height / std::max(44.0, spacing));
    const double capacity = fit >= 1.0 ? fit : 1.0;  // also catches NaN
    const double needed = std::max(1.0, (last - first) / capacity);
    double power = 1.0;
    while (power * 10.0 < needed) power *= 10.0;
    // Kept when even five times the power is too small: needed 7 gives a step of 10.
    double step = power * 10.0;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (power * factor >= needed) {
            step = power * factor;
            break;
        }
    }

    std::vector<YearMark> marks;
    const auto whole_step = static_cast<long long>(step);
    // Starts at the first multiple of the step not before the first year: 1987 with step 20 starts
    // at 2000. Years stop at 9999 because the date text has four year digits.
    for (long long year = static_cast<long long>(std::ceil(first / step)) * whole_step;
         year <= last && year <= 9999; year += whole_step) {
        char date[16];
        std::snprintf(date, sizeof date, "%04d-01-01", static_cast<int>(std::max(1LL, year)));
        const double day = static_cast<double>(CalendarDate::ordinal(date));
        // A story that starts in May has its first 1 January before start_day, so that year gets
        // no mark.
        if (day >= start_day && day <= end_day)
            marks.push_back({static_cast<int>(year), (day - start_day) / (end_day - start_day)});
    }
    return marks;
}

}  // namespace zorvik
