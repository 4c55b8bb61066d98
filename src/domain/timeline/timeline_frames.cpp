// Per-moment queries of the timeline: the story on a date, the frame of a second, the year marks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "domain/calendar/calendar_date.hpp"
#include "domain/support/easing.hpp"
#include "domain/timeline/timeline_engine.hpp"

namespace zorvik {

OperationResult TimelineEngine::state_at(const std::string& date) const {
    if (!CalendarDate::is_valid(date))
        return OperationResult::failure("invalid_date", "Некорректная календарная дата.");
    return OperationResult::success(_state_of(date));
}

TimelineState TimelineEngine::_state_of(const std::string& date) const {
    TimelineState state;
    state.date = date;
    state.year = CalendarDate::year_of(date);

    state.persons.reserve(_project.persons.size());
    for (const auto& person : _project.persons) {
        PersonState entry{person.person_id,  person.name,       person.birth_date,
                          person.death_date, person.line_color, "alive"};
        if (date < person.birth_date)
            entry.status = "unborn";
        else if (person.death_date && date >= *person.death_date)
            entry.status = "dead";
        state.persons.push_back(std::move(entry));
    }
    std::sort(state.persons.begin(), state.persons.end(),
              [](const PersonState& a, const PersonState& b) { return a.person_id < b.person_id; });

    std::unordered_map<std::string, const std::string*> status_of;
    status_of.reserve(state.persons.size());
    for (const auto& person : state.persons) status_of.emplace(person.person_id, &person.status);

    state.relationships.reserve(_relationships.size());
    for (const auto& relationship : _relationships) {
        RelationshipState entry;
        entry.relationship_id = relationship.relationship_id();
        entry.participants = relationship.participant_ids();
        entry.category = relationship.category();
        entry.history_state = relationship.state_at(date);
        // Someone missing from the story cannot be alive.
        const bool all_alive = std::all_of(entry.participants.begin(), entry.participants.end(),
                                           [&status_of](const std::string& id) {
                                               const auto found = status_of.find(id);
                                               return found != status_of.end() && *found->second == "alive";
                                           });
        const bool running = entry.history_state == "active" || entry.history_state == "married";
        entry.active = running && all_alive;
        entry.state = running && !all_alive ? "bereaved" : entry.history_state;
        state.relationships.push_back(std::move(entry));
    }

    for (const auto& event : _project.events) {
        if (!event.is_childbirth() || event.event_date > date) continue;
        ParenthoodEntry entry{
            event.event_id, event.event_date, event.role("child"), {event.role("parent_1")}};
        const std::string second = event.role("parent_2");
        if (!second.empty()) entry.parent_ids.push_back(second);
        state.parenthood.push_back(std::move(entry));
    }
    std::sort(state.parenthood.begin(), state.parenthood.end(),
              [](const ParenthoodEntry& a, const ParenthoodEntry& b) { return a.event_id < b.event_id; });
    return state;
}

TimelineFrame TimelineEngine::frame_at(double seconds) const {
    const double time = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, total_seconds);
    TimelineFrame frame;
    static_cast<TimelineState&>(frame) = _state_of(date_at(time));
    frame.elapsed_seconds = time;
    frame.phase = time >= main_seconds ? "final" : "history";
    frame.final_progress = clamp01((time - main_seconds) / final_seconds);
    frame.complete = time >= total_seconds;
    return frame;
}

std::vector<YearMark> TimelineEngine::ticks(double height, double spacing) const {
    const int first = CalendarDate::year_of(start_date);
    const int last = CalendarDate::year_of(end_date);
    const double fit = std::floor(height / std::max(44.0, spacing));
    const double capacity = fit >= 1.0 ? fit : 1.0;  // also catches NaN
    const double needed = std::max(1.0, (last - first) / capacity);
    double power = 1.0;
    while (power * 10.0 < needed) power *= 10.0;
    double step = power * 10.0;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (power * factor >= needed) {
            step = power * factor;
            break;
        }
    }

    std::vector<YearMark> marks;
    const auto whole_step = static_cast<long long>(step);
    for (long long year = static_cast<long long>(std::ceil(first / step)) * whole_step;
         year <= last && year <= 9999; year += whole_step) {
        char date[16];
        std::snprintf(date, sizeof date, "%04d-01-01", static_cast<int>(std::max(1LL, year)));
        const double day = static_cast<double>(CalendarDate::ordinal(date));
        if (day >= start_day && day <= end_day)
            marks.push_back({static_cast<int>(year), (day - start_day) / (end_day - start_day)});
    }
    return marks;
}

}  // namespace zorvik
