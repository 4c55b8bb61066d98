// The Gramps XML reader on any bytes (plain or compressed): never crashes; whatever it reads maps to a
// story that passes the rules (or is refused as empty).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "application/genealogy/story_mapping.hpp"
#include "infrastructure/genealogy/gramps_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvik;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Result<FamilyTree> read = GrampsReader::parse(bytes, "fuzz");
    if (!read) {
        if (read.message().empty()) std::abort();
        return 0;
    }
    TreeChoice everyone;
    everyone.everyone = true;
    const Result<MappedStory> mapped = map_tree_to_story(read.value(), everyone, "2026-01-01T00:00:00Z");
    if (!mapped && mapped.code() != "empty_import") std::abort();
    return 0;
}
