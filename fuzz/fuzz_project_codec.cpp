// The story codec on any bytes: a decoded story encodes, and decodes again to the same dictionary.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "application/projects/json_text.hpp"
#include "infrastructure/persistence/project_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvik;
    const auto decoded = ProjectCodec::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!decoded.ok()) {
        // A refusal must carry both a code and a message; bytes that are refused properly are a
        // passing input.
        if (decoded.code().empty() || decoded.message().empty()) std::abort();
        return 0;
    }
    const StoryProject& story = decoded->story;
    const auto encoded = ProjectCodec::encode(story);
    if (!encoded.ok()) std::abort();
    const auto again = ProjectCodec::decode(*encoded);
    if (!again.ok()) std::abort();
    // Compares the dictionaries as sorted compact text rather than the encoded bytes, so the test
    // is about what the story holds, not how the file is laid out.
    if (JsonText::compact_sorted(again->story.to_dict()) != JsonText::compact_sorted(story.to_dict()))
        std::abort();
    return 0;
}
