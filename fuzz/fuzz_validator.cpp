// The validator on any JSON value: both rule sets answer, a story that passes becomes records whose
// dictionary passes again, and the edit rules never pass what the stored-format rules refuse.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "application/projects/json_text.hpp"
#include "domain/models/story_project.hpp"
#include "domain/validation/project_validator.hpp"
#include "infrastructure/persistence/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvik;
    const auto parsed = JsonReader::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.ok) return 0;
    const Json& value = *parsed.value_as<Json>();
    const auto stored = ProjectValidator::validate(value);
    const auto edit = ProjectValidator::validate_for_edit(value);
    if (edit.ok() && !stored.ok()) std::abort();
    if (!stored.ok()) {
        if (stored.message().empty()) std::abort();
        return 0;
    }
    const Json again = StoryProject::from_validated_dict(value).to_dict();
    if (!ProjectValidator::validate(again).ok()) std::abort();
    if (edit.ok() != ProjectValidator::validate_for_edit(again).ok()) std::abort();
    return 0;
}
