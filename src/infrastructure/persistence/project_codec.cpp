#include "infrastructure/persistence/project_codec.hpp"

#include "application/projects/json_text.hpp"
#include "domain/validation/project_validator.hpp"
#include "infrastructure/persistence/json_reader.hpp"

namespace zorvik {

Result<Json> ProjectCodec::parse(std::string_view text) {
    return JsonReader::parse(text);
}

Result<DecodedStory> ProjectCodec::decode(std::string_view text) {
    auto parsed = parse(text);
    if (!parsed.ok()) return parsed.error();
    Json& data = parsed.value();
    auto checked = ProjectValidator::validate(data);
    if (!checked.ok()) return checked.error();
    // The dictionary as read is kept only for a file without a seed (the seed migration rewrites it);
    // otherwise the story takes its values over instead of copying them.
    if (data.contains("sky_seed"))
        return DecodedStory{StoryProject::from_validated_dict(std::move(data)), std::nullopt};
    StoryProject story = StoryProject::from_validated_dict(data);
    return DecodedStory{std::move(story), std::move(data)};
}

Result<std::string> ProjectCodec::encode(const StoryProject& project) {
    const Json data = project.to_dict();
    auto checked = ProjectValidator::validate(data);
    if (!checked.ok()) return checked.error();
    return JsonText::file_layout(data);
}

}  // namespace zorvik
