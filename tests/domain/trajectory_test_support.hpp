/*
 * Prepares input for trajectory tests in two ways: a real engine built from a story, or tracks and
 * event records written by hand. In PlannerFixture the lines come first, since the events refer to
 * them by index and read their ids.
 */
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "domain/calendar/calendar_date.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "domain/trajectories/trajectory_records.hpp"

namespace zorvik::testing {

// Days are held as double in tracks and records, so ordinals are converted here.
inline double day_of(const std::string& date) {
    return static_cast<double>(CalendarDate::ordinal(date));
}

// The timeline of a story that must build.
inline TimelineEngine timeline_of(const StoryProject& project) {
    const Result<TimelineEngine> result = TimelineEngine::build(project);
    const TimelineEngine* engine = result.get_if();
    // Ends the whole test process, so no later test runs after a story that fails to build.
    if (engine == nullptr) std::abort();
    return *engine;
}

// Hand-made tracks and event records for the layout planner, without a story or a clock.
struct PlannerFixture {
    std::vector<Track> tracks;
    std::vector<EventRecord> records;

    // Returns the position in tracks, which is what pair and birth take as arguments. Without a
    // death day the line never ends.
    int line(const std::string& id, double birth, double death = INFINITE_DAY) {
        Track track;
        track.person_id = id;
        track.name = id;
        track.index = static_cast<int>(tracks.size());
        track.birth_day = birth;
        track.death_day = death;
        tracks.push_back(track);
        return track.index;
    }

    // Both a and b must be indices returned by line; they are used without a range check.
    PlannerFixture& pair(const std::string& id, const std::string& type, double day, int a, int b,
                         const std::string& link, const std::string& category = "romantic") {
        EventRecord record;
        record.id = id;
        record.type = type;
        record.day = day;
        record.indices = {a, b};
        record.category = category;
        record.link = link;
        record.roles = {{"person_1", tracks[a].person_id}, {"person_2", tracks[b].person_id}};
        records.push_back(record);
        return *this;
    }

    PlannerFixture& birth(const std::string& id, double day, int child, int parent_1, int parent_2 = -1) {
        EventRecord record;
        record.id = id;
        record.type = "childbirth";
        record.day = day;
        record.indices = {parent_1};
        record.roles = {{"parent_1", tracks[parent_1].person_id}, {"child", tracks[child].person_id}};
        // 0 is a valid index, so -1 marks a missing second parent.
        if (parent_2 >= 0) {
            record.indices.push_back(parent_2);
            record.roles["parent_2"] = tracks[parent_2].person_id;
        }
        record.indices.push_back(child);
        records.push_back(record);
        return *this;
    }

    // Latest birth or event day, and never below 0, which is also the answer for an empty fixture.
    // Death days are left out because the default INFINITE_DAY would swamp the rest.
    double last() const {
        double value = 0.0;
        for (const Track& track : tracks) value = std::max(value, track.birth_day);
        for (const EventRecord& record : records) value = std::max(value, record.day);
        return value;
    }
};

}  // namespace zorvik::testing
