#pragma once

#include <string>
#include <string_view>

#include <optional>

#include "domain/models/story_project.hpp"
#include "domain/support/json.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// A story read from its file. A file without "sky_seed" also keeps the dictionary as read, which the
// seed's migration rewrites.
struct DecodedStory {
    StoryProject story;
    std::optional<Json> sky_seed_source;
};

// Story file text <-> validated story. Stateless.
struct ProjectCodec {
    static Result<DecodedStory> decode(std::string_view text);
    // The story in the file layout.
    static Result<std::string> encode(const StoryProject& project);

    // JSON text to a value; on a syntax error, the "invalid_json" failure with line and description.
    static Result<Json> parse(std::string_view text);
};

}  // namespace zorvik
