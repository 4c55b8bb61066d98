/*
 * Assembles a StoryProject through chained calls and turns it into a TimelineEngine. Each call
 * appends a person or an event, or writes settings, straight into the public project, without
 * checking ids or dates. Nothing is validated until built_timeline runs the engine's build, so a
 * mistake in a story surfaces there as an exception carrying the error code.
 */
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "domain/models/story_project.hpp"
#include "domain/timeline/timeline_engine.hpp"

namespace zorvik::testing {

// Small hand-made stories with readable ids, for timeline and finale tests.
class StoryFixture {
  public:
    // Drops any persons a default StoryProject holds, so tests can compare whole id lists and
    // persons[0] is the first one added.
    StoryFixture() { project.persons.clear(); }

    StoryFixture& person(const std::string& id, const std::string& birth,
                         std::optional<std::string> death = {}, bool is_main = false) {
        Person person;
        person.person_id = id;
        person.name = "Имя " + id;
        person.birth_date = birth;
        person.death_date = std::move(death);
        person.is_main = is_main;
        project.persons.push_back(std::move(person));
        return *this;
    }
    StoryFixture& main_person(const std::string& id, const std::string& birth,
                              std::optional<std::string> death = {}) {
        return person(id, birth, std::move(death), true);
    }

    // Events that share a relationship id describe one relationship: an acquaintance and a
    // marriage under "r-ab" give a single entry in the state.
    StoryFixture& pair(const std::string& event_id, const std::string& type, const std::string& date,
                       const std::string& a, const std::string& b, const std::string& relationship,
                       const std::string& category = "romantic") {
        StoryEvent event;
        event.event_id = event_id;
        event.event_type = type;
        event.event_date = date;
        event.participants = {a, b};
        event.participant_roles = {{"person_1", a}, {"person_2", b}};
        event.parameters = {{"relationship_id", relationship}, {"relationship_category", category}};
        project.events.push_back(std::move(event));
        return *this;
    }

    // Leaving out parent_2 records a one-parent birth, with no "parent_2" role at all.
    StoryFixture& birth(const std::string& event_id, const std::string& date, const std::string& child,
                        const std::string& parent_1, const std::string& parent_2 = "") {
        StoryEvent event;
        event.event_id = event_id;
        event.event_type = "childbirth";
        event.event_date = date;
        event.participants = {parent_1};
        event.participant_roles = {{"parent_1", parent_1}, {"child", child}};
        if (!parent_2.empty()) {
            event.participants.push_back(parent_2);
            event.participant_roles["parent_2"] = parent_2;
        }
        // The child always comes last, after one or two parents: {b, k2} or {a, b, k1}.
        event.participants.push_back(child);
        project.events.push_back(std::move(event));
        return *this;
    }

    // Sets the modes together with the years, so both ends are fixed and not taken from the story.
    StoryFixture& years(int start_year, int end_year) {
        project.timeline_settings["start_mode"] = "year";
        project.timeline_settings["start_year"] = start_year;
        project.timeline_settings["end_mode"] = "year";
        project.timeline_settings["end_year"] = end_year;
        return *this;
    }
    // The finale is part of the total, not added to it.
    StoryFixture& durations(int total, int finale) {
        project.timeline_settings["duration_seconds"] = total;
        project.final_scene_settings["duration_seconds"] = finale;
        return *this;
    }

    StoryProject project;
};

// The timeline of a story that must build; a story that does not fails the test with its code.
inline TimelineEngine built_timeline(const StoryProject& project) {
    const Result<TimelineEngine> result = TimelineEngine::build(project);
    // The pointer refers into the local result, so the engine is returned as a copy.
    const TimelineEngine* engine = result.get_if();
    if (engine == nullptr) throw std::runtime_error(result.code());
    return *engine;
}

}  // namespace zorvik::testing
