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

    // A relationship event between two people ("marriage", or an event of the given category).
    FamilyStory& partners(const std::string& a, const std::string& b, const std::string& type,
                          const std::string& category = "marital") {
        StoryEvent e;
        e.event_type = type;
        e.event_date = "1990-01-01";
        e.participants = {a, b};
        e.parameters["relationship_category"] = category;
        story_.events.push_back(e);
        return *this;
    }

    const StoryProject& story() const { return story_; }

  private:
    StoryProject story_;
};

// Two clans side by side whose children marry across, three times, and a grandchild of two of those
// couples: a tree whose lines cannot all keep clear of one another.
inline FamilyStory two_clans() {
    FamilyStory f;
    for (const char* clan : {"x", "y"}) {
        const std::string c = clan;
        f.person(c + "a", "1800-01-01").person(c + "b", "1801-01-01");
        for (int k = 0; k < 4; ++k) {
            const std::string child = c + std::to_string(k);
            f.person(child, "182" + std::to_string(k) + "-01-01").birth(child, c + "a", c + "b");
        }
    }
    f.person("j1", "1850-01-01").birth("j1", "x0", "y3");
    f.person("j2", "1851-01-01").birth("j2", "x3", "y0");
    f.person("j3", "1852-01-01").birth("j3", "x1", "y1");
    f.person("j4", "1870-01-01").birth("j4", "j1", "j2");
    return f;
}

}  // namespace zorvik::testing
