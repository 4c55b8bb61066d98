// The JSON reader on any bytes: never crashes, and whatever it reads is written and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "application/projects/json_text.hpp"
#include "domain/validation/project_validator.hpp"
#include "infrastructure/persistence/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvik;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = JsonReader::parse(text);
    if (!parsed.ok()) {
        if (parsed.code() != "invalid_json" || parsed.message().empty()) std::abort();
        return 0;
    }
    const Json& value = *parsed;
    // Values too deep for a story are read but never pass the rules; all others round-trip.
    if (!ProjectValidator::is_json_value(value)) return 0;
    const auto again = JsonReader::parse(JsonText::compact_sorted(value));
    if (!again.ok() || JsonText::compact_sorted(*again) != JsonText::compact_sorted(value)) std::abort();
    const auto laid_out = JsonReader::parse(JsonText::file_layout(value));
    if (!laid_out.ok() || JsonText::compact_sorted(*laid_out) != JsonText::compact_sorted(value))
        std::abort();
    return 0;
}
