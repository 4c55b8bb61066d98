// The Gramps XML reader on any bytes (plain or compressed): never crashes; whatever it reads maps to a
// story that passes the rules (or is refused as empty).
#include <cstdint>
#include <string_view>

#include "family_tree_check.hpp"
#include "infrastructure/genealogy/gramps_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvik;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Result<FamilyTree> read = GrampsReader::parse(bytes, "fuzz");
    return check_family_tree(read);
}
