#pragma once

#include <map>
#include <string>
#include <vector>

#include "domain/models/story_project.hpp"

namespace zorvik {

// One row of the chronological list: a birth or a death from a person's card, or an event.
struct ChronologyRow {
    std::string id;  // "birth:" / "death:" + person id, or the event id
    std::string date;
    std::string type;  // "birth", "death" or the event type
    std::string title;
    std::string description;  // may hold a line break
    std::string person_id;    // birth and death rows only
    std::string event_id;     // event rows only
};

// The one chronological list of a story, with the Russian names of event kinds and categories.
struct StoryChronology {
    static const std::map<std::string, std::string> NAMES;
    static const std::map<std::string, std::string> CATEGORIES;

    // The sorted rows of a story that has passed the validator. A child of a childbirth event gets no
    // birth row of its own: the childbirth stands for it.
    static std::vector<ChronologyRow> rows(const StoryProject& project);

    // The Russian name of an event kind or category, or an empty string when there is none.
    static std::string name_of(const std::string& type);
    static std::string category_name(const std::string& category);
};

}  // namespace zorvik
