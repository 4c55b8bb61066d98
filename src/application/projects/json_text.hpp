#pragma once

#include <string>

#include "domain/models/story_project.hpp"
#include "domain/support/json.hpp"

namespace zorvik {

// The two ways a story dictionary is written as text. Both sort keys by code point at every level, keep
// lists in order and write every number in one plain decimal form (whole values without a fraction),
// so equal values always give equal text.
struct JsonText {
    // Story file layout: one member or element per line, one tab per level, ": " after keys, no final
    // newline.
    static std::string file_layout(const Json& value);
    // No white space at all; the input of the revision token.
    static std::string compact_sorted(const Json& value);
    static std::string number(const Json& value);
};

// Lowercase hex SHA-256 of the story's dictionary written compact and sorted.
std::string project_revision(const StoryProject& project);

}  // namespace zorvik
