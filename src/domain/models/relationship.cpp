/*
 * Rebuilds a relationship from a flat list of events: pair events that carry the wanted id are
 * picked out, sorted and replayed into a dated state history. The result is a snapshot, so after
 * an event changes it has to be built again. state_at walks that history and relies on the order
 * the sort gave it.
 */
#include "domain/models/relationship.hpp"

#include <algorithm>

#include "domain/models/event_order.hpp"

namespace zorvik {

std::string Relationship::state_after(const std::string& event_type) {
    if (event_type == "acquaintance" || event_type == "reconciliation") return "active";
    if (event_type == "marriage") return "married";
    if (event_type == "separation") return "ended";
    return "absent";
}

Relationship Relationship::from_events(const std::string& id, const std::vector<StoryEvent>& events) {
    std::vector<const StoryEvent*> chosen;
    for (const auto& event : events)
        if (!event.is_childbirth() && event.relationship_id() == id) chosen.push_back(&event);
    std::sort(chosen.begin(), chosen.end(),
              [](const StoryEvent* a, const StoryEvent* b) { return EventOrder::before(*a, *b); });

    Relationship relationship;
    relationship._relationship_id = id;
    if (!chosen.empty()) {
        // The first event in order alone fixes participants and category; later ones only add
        // history entries.
        relationship._participant_ids = chosen.front()->participants;
        const std::string category = chosen.front()->relationship_category();
        if (!category.empty()) relationship._category = category;
    }
    for (const StoryEvent* event : chosen)
        relationship._state_history.push_back(
            {event->event_date, state_after(event->event_type), event->event_id});
    return relationship;
}

std::string Relationship::state_at(const std::string& date) const {
    std::string state = "absent";
    for (const auto& entry : _state_history) {
        // ISO dates compare correctly as text. With active from 2001-05-01 and married from
        // 2003-06-01, 2003-05-31 gives "active".
        if (entry.date > date) break;
        state = entry.state;
    }
    return state;
}

}  // namespace zorvik
