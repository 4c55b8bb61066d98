#pragma once

#include <string>

#include "domain/models/story_project.hpp"

namespace zorvik::testing {

// A small hand-made story: people with chosen ids (ids decide the order of equal birth dates).
class FamilyStory {
  public:
    FamilyStory& person(const std::string& id, const std::string& birth, const std::string& name = "") {
        Person p;
        p.person_id = id;
        p.name = name.empty() ? id : name;
        p.birth_date = birth;
        story_.persons.push_back(p);
        return *this;
    }

    FamilyStory& birth(const std::string& child, const std::string& parent_1,
                       const std::string& parent_2 = "") {
        StoryEvent e;
        e.event_type = "childbirth";
        e.event_date = "2000-01-01";
        if (!child.empty()) e.participant_roles["child"] = child;
        if (!parent_1.empty()) e.participant_roles["parent_1"] = parent_1;
        if (!parent_2.empty()) e.participant_roles["parent_2"] = parent_2;
        for (const auto& [role, id] : e.participant_roles) e.participants.push_back(id);
        story_.events.push_back(e);
        return *this;
    }

    const StoryProject& story() const { return story_; }

  private:
    StoryProject story_;
};

}  // namespace zorvik::testing
