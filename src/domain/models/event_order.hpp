#pragma once

#include <string>

#include "domain/models/story_event.hpp"
#include "domain/support/json.hpp"

namespace zorvik {

// The one chronological order of events: date, then kind (acquaintance 0, marriage 1, separation 2,
// reconciliation 3, anything else 0), then id.
struct EventOrder {
    // True when a sorts before b; the dictionary form reads what a stored event holds, missing
    // fields as empty strings.
    static bool before(const Json& a, const Json& b);
    static bool before(const StoryEvent& a, const StoryEvent& b);
    static int type_position(const std::string& event_type);
};

}  // namespace zorvik
