#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "application/genealogy/family_tree.hpp"
#include "domain/models/operation_result.hpp"

namespace zorvik {

// Reads GEDCOM 5.5.1 and 7.0 family files: people (names, sex, birth, christening or baptism, death,
// burial) and families (partners, children, marriage, engagement, divorce, annulment), in UTF-8 (with
// or without a byte-order mark), UTF-16, ANSEL or ASCII.
//
// Success value: FamilyTree. Failure "invalid_genealogy" (or "storage_error" for a file that cannot be
// read) with a Russian message naming the line.
class GedcomReader {
  public:
    static constexpr std::uintmax_t MAX_FILE_BYTES = 512ull * 1024 * 1024;

    static OperationResult read_file(const std::filesystem::path& path);
    // `bytes`: the whole file; `source_name`: the file's name for the story's title.
    static OperationResult parse(std::string_view bytes, const std::string& source_name);
    // Whether the first bytes look like a GEDCOM file ("0 HEAD" in any supported encoding).
    static bool looks_like_gedcom(std::string_view head);
};

}  // namespace zorvik
