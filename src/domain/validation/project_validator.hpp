#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "domain/models/story_event.hpp"
#include "domain/support/json.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// The single authority on what a story dictionary may contain. Stateless; never throws and never
// changes its input. Rules run in a fixed order and the first broken one is reported, so the order
// decides which message the user sees.
struct ProjectValidator {
    // Deepest nesting a story value may have (the root is depth 0).
    static constexpr int MAX_DEPTH = 64;

    // Rules of the stored format. Failure codes: "invalid_data", or "unsupported_version" for a wrong
    // format version.
    static Status validate(const Json& data);

    // `validate` plus the rules of a sound family: no ancestry cycles, parents born before their
    // children, no duplicate events. Every edit goes through it before it is stored.
    static Status validate_for_edit(const Json& data);

    // May person `id` take `role` ("parent_1", "parent_2" or "child") in a childbirth on `day`?
    // `roles` holds the event's roles so far (an empty string for a role not chosen yet); `day` may be
    // incomplete; `event_id` is the event being edited, empty for a new one. Empty answer: allowed.
    static std::string childbirth_role_error(const Json& data, const std::string& role, const std::string& id,
                                             const Json& roles, const std::string& day,
                                             const std::string& event_id = "");
    static std::string childbirth_role_error(const Json& data, const std::string& role, const std::string& id,
                                             const std::map<std::string, std::string>& roles,
                                             const std::string& day, const std::string& event_id = "");

    // A number held as an integer or a real that is finite and whole (60 and 60.0; not true or "60").
    static bool is_integer(const Json& value);
    // A string that is not empty once characters with codes 0 to 32 are trimmed from both ends.
    static bool is_name(const Json& value);
    // Only null, booleans, valid UTF-8 strings, finite numbers, lists and dictionaries, nested at most
    // MAX_DEPTH levels below `depth`.
    static bool is_json_value(const Json& value, int depth = 0);
};

// The kinship test of `ProjectValidator::childbirth_role_error`, prepared once for a story so that an
// editor can ask about every person and role without gathering the story again.
class ChildbirthRoleCheck {
  public:
    // Role name → person id, in the event's order.
    using Roles = std::vector<std::pair<std::string, std::string>>;

    explicit ChildbirthRoleCheck(const Json& data);

    std::string error(const std::string& role, const std::string& id, const Roles& roles,
                      const std::string& day, const std::string& event_id = "") const;
    std::string error(const std::string& role, const std::string& id, const Json& roles,
                      const std::string& day, const std::string& event_id = "") const;
    std::string error(const std::string& role, const std::string& id,
                      const std::map<std::string, std::string>& roles, const std::string& day,
                      const std::string& event_id = "") const;

  private:
    friend struct ProjectValidator;

    struct Life {
        std::string birth;  // empty when not a valid date
        std::string death;
    };
    struct Birth {
        std::string event_id;
        std::string child;
    };

    // `walk_ancestry` false skips the walk where it cannot find anything (see validate_for_edit).
    std::string answer(const std::string& role, const std::string& id, const Roles& roles,
                       const std::string& day, const std::string& event_id, bool walk_ancestry) const;
    const Life* life_of(const std::string& id) const;
    bool descends(const std::string& child, const std::string& ancestor, const std::string& event_id) const;

    std::unordered_map<std::string, Life> _lives;
    std::unordered_map<std::string, std::vector<Birth>> _children_of;      // parent → births
    std::unordered_map<std::string, std::vector<std::string>> _births_of;  // child → childbirth event ids
};

}  // namespace zorvik
