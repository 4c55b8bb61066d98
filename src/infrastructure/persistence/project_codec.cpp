#include "infrastructure/persistence/project_codec.hpp"

#include "application/projects/json_text.hpp"
#include "domain/validation/project_validator.hpp"
#include "infrastructure/persistence/json_reader.hpp"

namespace zorvik {

OperationResult ProjectCodec::parse(std::string_view text) {
    return JsonReader::parse(text);
}

OperationResult ProjectCodec::decode(std::string_view text) {
    auto parsed = parse(text);
    if (!parsed.ok) return parsed;
    Json& data = *parsed.value_as<Json>();
    auto checked = ProjectValidator::validate(data);
    if (!checked.ok()) return OperationResult(checked);
    // The dictionary as read is kept only for a file without a seed (the seed migration rewrites it);
    // otherwise the story takes its values over instead of copying them.
    if (data.contains("sky_seed"))
        return OperationResult::success(StoryProject::from_validated_dict(std::move(data)));
    auto result = OperationResult::success(StoryProject::from_validated_dict(data));
    result.details["sky_seed_source"] = std::move(data);
    return result;
}

OperationResult ProjectCodec::encode(const StoryProject& project) {
    const Json data = project.to_dict();
    auto checked = ProjectValidator::validate(data);
    if (!checked.ok()) return OperationResult(checked);
    return OperationResult::success(JsonText::file_layout(data));
}

}  // namespace zorvik
