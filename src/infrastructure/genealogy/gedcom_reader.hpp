#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "application/genealogy/family_tree.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// Reads GEDCOM 5.5.1 and 7.0 family files: people (names, sex, birth, christening or baptism, death,
// burial, the kind of each parentage) and families (partners, children, marriage, engagement, divorce,
// annulment), in UTF-8 (with or without a byte-order mark), UTF-16, ANSEL, ASCII or any 8-bit character
// set the C library knows (ANSI, IBMPC, IBM WINDOWS, MACINTOSH, ...).
//
// Reading is lenient, as genealogy programs are: a malformed line is left out with its substructure and
// listed by its line; the rest is read. Failure "invalid_genealogy" only for a file that is not GEDCOM,
// cannot be decoded or passes a limit of GenealogyLimits; "storage_error" for a file that cannot be read,
// "out_of_memory" when the device runs out of memory.
class GedcomReader {
  public:
    static Result<FamilyTree> read_file(const std::filesystem::path& path);
    // `bytes`: the whole file; `source_name`: the file's name for the story's title.
    static Result<FamilyTree> parse(std::string_view bytes, const std::string& source_name);
    // Whether the first bytes look like a GEDCOM file ("0 HEAD" in any supported encoding).
    static bool looks_like_gedcom(std::string_view head);
};

}  // namespace zorvik
