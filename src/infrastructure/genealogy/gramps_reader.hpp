#pragma once

#include <filesystem>

#include "application/genealogy/family_tree.hpp"
#include "domain/models/operation_result.hpp"

namespace zorvik {

// Reads Gramps XML family files (gzip-compressed or plain) as a stream: people, families and their
// birth, baptism, death, burial, marriage, engagement, divorce and annulment events with their dates.
//
// Success value: FamilyTree. Failure "invalid_genealogy" (or "storage_error") with a Russian message
// naming the line.
class GrampsReader {
  public:
    // Deepest element nesting accepted; a family file needs far less.
    static constexpr int MAX_DEPTH = 64;
    static OperationResult read_file(const std::filesystem::path& path);
};

}  // namespace zorvik
