#pragma once

#include <string>
#include <string_view>

#include "domain/models/operation_result.hpp"
#include "domain/models/story_project.hpp"
#include "domain/support/json.hpp"

namespace zorvik {

// Story file text <-> validated story. Stateless.
struct ProjectCodec {
    // Success value: StoryProject. A file without "sky_seed" adds the details "sky_seed_source" (the
    // dictionary as read).
    static OperationResult decode(std::string_view text);
    // Success value: std::string, the story in the file layout.
    static OperationResult encode(const StoryProject& project);

    // JSON text to a value; on a syntax error, the "invalid_json" failure with line and description.
    // Success value: Json.
    static OperationResult parse(std::string_view text);
};

}  // namespace zorvik
