#pragma once

#include "domain/models/story_event.hpp"
#include "domain/support/json.hpp"

namespace zorvik {

struct ProjectValidator {
    // The one chronological order of events: date, then kind (acquaintance 0, marriage 1, separation 2,
    // reconciliation 3, anything else 0), then id. True when a sorts before b.
    static bool event_order(const Json& a, const Json& b);
    static bool event_order(const StoryEvent& a, const StoryEvent& b);
    static int event_type_position(const std::string& event_type);
};

}  // namespace zorvik
