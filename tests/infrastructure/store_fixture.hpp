/*
 * Builds small in-memory stories for tests. The free functions fill in one person or one event
 * each, and Family puts them together into a complete story. Events refer to people by id alone,
 * so a person has to exist, with its id, before an event about it is built.
 */
#pragma once

#include <optional>
#include <string>

#include "domain/models/model_identity.hpp"
#include "domain/models/story_project.hpp"

namespace zorvik::test {

inline Person make_person(const std::string& name, const std::string& birth,
                          std::optional<std::string> death = std::nullopt) {
    Person person;
    person.name = name;
    person.birth_date = birth;
    person.death_date = std::move(death);
    return person;
}

inline StoryEvent make_pair_event(const std::string& type, const std::string& date, const Person& a,
                                  const Person& b, const std::string& relationship_id,
                                  const std::string& category = "romantic") {
    StoryEvent event;
    event.event_type = type;
    event.event_date = date;
    event.participants = {a.person_id, b.person_id};
    // The same two ids appear again here by role, so both lists must name the same people.
    event.participant_roles = {{"person_1", a.person_id}, {"person_2", b.person_id}};
    event.parameters = Json{{"relationship_id", relationship_id}, {"relationship_category", category}};
    return event;
}

inline StoryEvent make_birth_event(const Person& child, const Person& parent_1,
                                   const Person* parent_2 = nullptr) {
    StoryEvent event;
    event.event_type = "childbirth";
    event.event_date = child.birth_date;
    event.participants = {parent_1.person_id};
    event.participant_roles = {{"parent_1", parent_1.person_id}, {"child", child.person_id}};
    // A second parent goes between the first one and the child, so the child stays last with one
    // parent or two.
    if (parent_2) {
        event.participants.push_back(parent_2->person_id);
        event.participant_roles["parent_2"] = parent_2->person_id;
    }
    event.participants.push_back(child.person_id);
    return event;
}

// Anna and Boris meet, marry and have Vera; Anna alone has Gleb.
struct Family {
    StoryProject story;
    Person anna = make_person("Анна", "1950-03-01");
    Person boris = make_person("Борис", "1948-07-12", "2010-01-05");
    Person vera = make_person("Вера", "1980-05-20");
    Person gleb = make_person("Глеб", "1985-09-09");
    // Both pair events carry this one id, which makes the acquaintance and the marriage steps of a
    // single relationship.
    std::string couple = ModelIdentity::uuid();

    Family() {
        story.project_name = "Семья";
        // The story receives copies, so changing a member such as anna afterwards does not change
        // the story.
        story.persons = {anna, boris, vera, gleb};
        // Tests pick events by position: 0 is the acquaintance, 1 the marriage, 2 Vera's birth and
        // 3 Gleb's. Append new events at the end to keep these numbers valid.
        story.events = {make_pair_event("acquaintance", "1970-06-01", anna, boris, couple),
                        make_pair_event("marriage", "1975-08-15", anna, boris, couple, "romantic"),
                        make_birth_event(vera, anna, &boris), make_birth_event(gleb, anna)};
    }
};

}  // namespace zorvik::test
