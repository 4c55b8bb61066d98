/*
 * Converts persons, events and whole stories to and from their JSON dictionary form, and creates
 * new ones with fresh ids and timestamps. Reading starts from a Bare record, which skips id and
 * clock generation, and then fills in the stored values. The readers check the kind of a value but
 * not its meaning, so the input has to pass validation first. A story delegates to its persons and
 * events and carries its three settings groups along as JSON.
 */
#include <cmath>

#include "domain/models/model_identity.hpp"
#include "domain/models/person.hpp"
#include "domain/models/story_event.hpp"
#include "domain/models/story_project.hpp"

namespace zorvik {

namespace {

// A missing key, a value of another kind and, because find then returns end(), data that is no
// object all give an empty string.
std::string string_at(const Json& data, const char* key) {
    const auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Numbers read from JSON may arrive as reals; whole-valued settings are kept as integers.
Json as_integer(const Json& value) {
    // llround takes 60.0 to 60 and rounds halves away from zero, so 60.5 becomes 61. Integers,
    // null and other kinds pass through unchanged.
    if (value.is_number_float()) return Json(static_cast<std::int64_t>(std::llround(value.get<double>())));
    return value;
}

}  // namespace

// ---- Person

Person::Person()
    : person_id(ModelIdentity::uuid()), created_at(ModelIdentity::utc_now()), updated_at(created_at) {}

// Json keeps insertion order, so the order of these assignments is the key order of the output;
// moving a line changes what is written.
Json Person::to_dict() const {
    Json out = Json::object();
    out["person_id"] = person_id;
    out["name"] = name;
    out["birth_date"] = birth_date;
    // The key is present for a living person too, with null as its value.
    out["death_date"] = death_date ? Json(*death_date) : Json(nullptr);
    out["line_color"] = line_color;
    out["created_at"] = created_at;
    out["updated_at"] = updated_at;
    // Written only when true; the reader takes a missing key as false, so the flag survives a
    // round trip.
    if (is_main) out["is_main"] = true;
    return out;
}

Person Person::from_validated_dict(const Json& data) {
    // The public constructor would draw a new id and read the clock, only for both to be
    // overwritten below.
    Person person{Bare{}};
    person.person_id = string_at(data, "person_id");
    person.name = string_at(data, "name");
    person.birth_date = string_at(data, "birth_date");
    const auto death = data.find("death_date");
    if (death != data.end() && death->is_string()) person.death_date = death->get<std::string>();
    person.line_color = string_at(data, "line_color");
    const auto main = data.find("is_main");
    person.is_main = main != data.end() && main->is_boolean() && main->get<bool>();
    person.created_at = string_at(data, "created_at");
    person.updated_at = string_at(data, "updated_at");
    return person;
}

// ---- StoryEvent

StoryEvent::StoryEvent()
    : event_id(ModelIdentity::uuid()), created_at(ModelIdentity::utc_now()), updated_at(created_at) {}

Json StoryEvent::to_dict() const {
    Json out = Json::object();
    out["event_id"] = event_id;
    out["event_type"] = event_type;
    out["event_date"] = event_date;
    out["participants"] = participants;
    Json roles = Json::object();
    for (const auto& [role_name, person] : participant_roles) roles[role_name] = person;
    out["participant_roles"] = roles;
    // Keeps the output an object even if the member was set to some other kind of JSON.
    out["parameters"] = parameters.is_object() ? parameters : Json::object();
    out["created_at"] = created_at;
    out["updated_at"] = updated_at;
    return out;
}

StoryEvent StoryEvent::from_validated_dict(const Json& data) {
    StoryEvent event{Bare{}};
    event.event_id = string_at(data, "event_id");
    event.event_type = string_at(data, "event_type");
    event.event_date = string_at(data, "event_date");
    if (const auto it = data.find("participants"); it != data.end() && it->is_array()) {
        for (const auto& person : *it)
            if (person.is_string()) event.participants.push_back(person.get<std::string>());
    }
    if (const auto it = data.find("participant_roles"); it != data.end() && it->is_object()) {
        // Entries that are not strings are dropped one by one; the remaining roles are still read.
        for (const auto& [role_name, person] : it->items())
            if (person.is_string()) event.participant_roles[role_name] = person.get<std::string>();
    }
    // Otherwise the member keeps its initial empty object, which the relationship lookups can
    // search without a special case.
    if (const auto it = data.find("parameters"); it != data.end() && it->is_object()) event.parameters = *it;
    event.created_at = string_at(data, "created_at");
    event.updated_at = string_at(data, "updated_at");
    return event;
}

std::string StoryEvent::role(const std::string& name) const {
    const auto it = participant_roles.find(name);
    return it == participant_roles.end() ? std::string() : it->second;
}

std::string StoryEvent::relationship_id() const {
    return string_at(parameters, "relationship_id");
}

std::string StoryEvent::relationship_category() const {
    return string_at(parameters, "relationship_category");
}

// ---- StoryProject

StoryProject::StoryProject()
    : project_id(ModelIdentity::uuid()),
      sky_seed(ModelIdentity::random_sky_seed()),
      created_at(ModelIdentity::utc_now()),
      updated_at(created_at),
      timeline_settings(default_timeline_settings()),
      visual_settings(default_visual_settings()),
      final_scene_settings(default_final_scene_settings()) {}

Json StoryProject::default_timeline_settings() {
    return TimelineSettings{}.to_json();
}

Json StoryProject::default_visual_settings() {
    return VisualSettings{}.to_json();
}

Json StoryProject::default_final_scene_settings() {
    return FinalSceneSettings{}.to_json();
}

// Writes the whole story, nested records included, as a new dictionary. The settings groups are
// copied as they are held, without a pass through the typed structs, so keys those structs do not
// know are preserved.
Json StoryProject::to_dict() const {
    Json out = Json::object();
    out["schema_version"] = SCHEMA_VERSION;
    out["project_id"] = project_id;
    out["project_name"] = project_name;
    out["sky_seed"] = sky_seed;
    out["created_at"] = created_at;
    out["updated_at"] = updated_at;
    Json people = Json::array();
    for (const auto& person : persons) people.push_back(person.to_dict());
    out["persons"] = std::move(people);
    Json story_events = Json::array();
    for (const auto& event : events) story_events.push_back(event.to_dict());
    out["events"] = std::move(story_events);
    out["timeline_settings"] = timeline_settings;
    out["visual_settings"] = visual_settings;
    out["final_scene_settings"] = final_scene_settings;
    out["license_reference"] = license_reference ? Json(*license_reference) : Json(nullptr);
    return out;
}

StoryProject StoryProject::from_validated_dict(const Json& data) {
    StoryProject project{Bare{}};
    project.project_id = string_at(data, "project_id");
    project.project_name = string_at(data, "project_name");
    project.created_at = string_at(data, "created_at");
    project.updated_at = string_at(data, "updated_at");
    const auto seed = data.find("sky_seed");
    // A seed stored as a real is rounded to an integer. With no numeric seed it is derived from
    // the project id, which is why project_id has to be read before this point.
    if (seed != data.end() && seed->is_number())
        project.sky_seed = seed->is_number_float()
                               ? static_cast<std::int64_t>(std::llround(seed->get<double>()))
                               : seed->get<std::int64_t>();
    else
        project.sky_seed = ModelIdentity::sky_seed_from_id(project.project_id);
    if (const auto it = data.find("persons"); it != data.end() && it->is_array())
        for (const auto& person : *it) project.persons.push_back(Person::from_validated_dict(person));
    if (const auto it = data.find("events"); it != data.end() && it->is_array())
        for (const auto& event : *it) project.events.push_back(StoryEvent::from_validated_dict(event));
    // value() throws unless `data` is an object, whereas the find calls above would merely find
    // nothing.
    project.timeline_settings = data.value("timeline_settings", Json::object());
    project.visual_settings = data.value("visual_settings", Json::object());
    project.final_scene_settings = data.value("final_scene_settings", Json::object());
    // Normalises reals in place, so a stored 90.0 is held and written back as 90. A null year
    // stays null, and absent keys are not added.
    for (const char* key : {"duration_seconds", "start_year", "end_year"}) {
        if (project.timeline_settings.contains(key))
            project.timeline_settings[key] = as_integer(project.timeline_settings[key]);
    }
    if (project.final_scene_settings.contains("duration_seconds"))
        project.final_scene_settings["duration_seconds"] =
            as_integer(project.final_scene_settings["duration_seconds"]);
    const auto license = data.find("license_reference");
    if (license != data.end() && license->is_string())
        project.license_reference = license->get<std::string>();
    return project;
}

// Detaches every event's parameters, lets the copying overload build the story from what is left,
// then moves the parameters into the finished events. Afterwards `data` still has its events, but
// their parameters are empty objects.
StoryProject StoryProject::from_validated_dict(Json&& data) {
    std::vector<Json> parameters;
    if (const auto it = data.find("events"); it != data.end() && it->is_array()) {
        parameters.reserve(it->size());
        for (Json& event : *it) {
            const auto found = event.find("parameters");
            // An entry is pushed for every event, even one without usable parameters, so that
            // index i here matches event i of the project.
            parameters.push_back(found != event.end() && found->is_object() ? std::move(*found)
                                                                            : Json::object());
            // A moved-from Json is null; the empty object restores the expected kind and costs
            // little to copy below.
            if (found != event.end()) *found = Json::object();
        }
    }
    // A named rvalue reference is itself an lvalue, so this picks the copying overload and does
    // not recurse; the cast makes that choice explicit.
    StoryProject project = from_validated_dict(static_cast<const Json&>(data));
    for (std::size_t i = 0; i < project.events.size() && i < parameters.size(); ++i)
        project.events[i].parameters = std::move(parameters[i]);
    return project;
}

double StoryProject::main_duration_seconds() const {
    // The timeline's duration includes the finale, so the finale is subtracted: with the defaults,
    // 60 - 8 = 52 seconds. Both groups are parsed from JSON on each call.
    return timeline().duration_seconds - final_scene().duration_seconds;
}

// A linear search that returns the first match or nullptr. The pointer refers into `persons`, so
// adding or removing persons can invalidate it.
const Person* StoryProject::find_person(const std::string& person_id) const {
    for (const auto& person : persons)
        if (person.person_id == person_id) return &person;
    return nullptr;
}

// Works like find_person, and its pointer is likewise tied to the `events` vector.
const StoryEvent* StoryProject::find_event(const std::string& event_id) const {
    for (const auto& event : events)
        if (event.event_id == event_id) return &event;
    return nullptr;
}

}  // namespace zorvik
