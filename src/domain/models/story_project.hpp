#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/models/person.hpp"
#include "domain/models/story_event.hpp"
#include "domain/models/story_settings.hpp"
#include "domain/support/json.hpp"

namespace zorvik {

// A story: the unit that is created, edited, played, stored, exported and imported. Every member is a
// value (strings, vectors of records, Json dictionaries), so a copy is a deep copy that shares nothing
// with its original; for a story the validator passes, it equals a round trip through the dictionary form.
struct StoryProject {
    static constexpr int SCHEMA_VERSION = 1;

    std::string project_id;
    std::int64_t sky_seed = 1;
    std::string project_name;
    std::string created_at;
    std::string updated_at;
    std::vector<Person> persons;
    std::vector<StoryEvent> events;
    // The settings groups as stored; read them through timeline(), visual() and final_scene().
    Json timeline_settings;
    Json visual_settings;
    Json final_scene_settings;
    std::optional<std::string> license_reference;

    // A new story: fresh identifier, random sky seed, timestamps now, default settings.
    StoryProject();

    static Json default_timeline_settings();
    static Json default_visual_settings();
    static Json default_final_scene_settings();

    TimelineSettings timeline() const { return TimelineSettings::from_json(timeline_settings); }
    VisualSettings visual() const { return VisualSettings::from_json(visual_settings); }
    FinalSceneSettings final_scene() const { return FinalSceneSettings::from_json(final_scene_settings); }

    Json to_dict() const;
    static StoryProject from_validated_dict(const Json& data);
    // The same, taking the events' parameters over from `data` instead of copying them, so that a large
    // file read once is not held twice.
    static StoryProject from_validated_dict(Json&& data);

    // Length of the story before the finale, in seconds.
    double main_duration_seconds() const;

    const Person* find_person(const std::string& person_id) const;
    const StoryEvent* find_event(const std::string& event_id) const;

  private:
    struct Bare {};
    explicit StoryProject(Bare) {}
};

}  // namespace zorvik
