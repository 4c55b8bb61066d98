#pragma once

#include <string>
#include <vector>

#include "domain/models/story_event.hpp"

namespace zorvik {

// The dated state history of one relationship: the pair events that share a relationship id.
class Relationship {
  public:
    struct StateEntry {
        std::string date;
        std::string state;  // "active", "married" or "ended"
        std::string event_id;
    };

    static Relationship from_events(const std::string& id, const std::vector<StoryEvent>& events);

    // "absent", "active", "married" or "ended" on an ISO date; events on the day itself count.
    std::string state_at(const std::string& date) const;

    const std::string& relationship_id() const { return _relationship_id; }
    const std::vector<std::string>& participant_ids() const { return _participant_ids; }
    const std::string& category() const { return _category; }
    const std::vector<StateEntry>& state_history() const { return _state_history; }

    // The state a pair event type leads to.
    static std::string state_after(const std::string& event_type);

  private:
    std::string _relationship_id;
    std::vector<std::string> _participant_ids;
    std::string _category = "unspecified";
    std::vector<StateEntry> _state_history;
};

}  // namespace zorvik
