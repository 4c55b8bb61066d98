#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "domain/support/json.hpp"

namespace zorvik {

// One dated relationship or childbirth event.
struct StoryEvent {
    static constexpr std::array<const char*, 5> TYPES = {"acquaintance", "marriage", "childbirth",
                                                         "separation", "reconciliation"};

    std::string event_id;
    std::string event_type = "acquaintance";
    std::string event_date;
    std::vector<std::string> participants;
    std::map<std::string, std::string> participant_roles;
    Json parameters = Json::object();
    std::string created_at;
    std::string updated_at;

    // A new event: fresh identifier, created_at = updated_at = now.
    StoryEvent();

    Json to_dict() const;
    static StoryEvent from_validated_dict(const Json& data);

    bool is_childbirth() const { return event_type == "childbirth"; }
    // The person in `role`, or an empty string.
    std::string role(const std::string& name) const;
    // "relationship_id" / "relationship_category" of a pair event, or an empty string.
    std::string relationship_id() const;
    std::string relationship_category() const;

  private:
    struct Bare {};
    explicit StoryEvent(Bare) {}
};

}  // namespace zorvik
