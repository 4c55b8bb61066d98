#pragma once

#include <filesystem>

#include "domain/models/operation_result.hpp"

namespace zorvik {

// Reads a family file of genealogy software: GEDCOM (".ged") or Gramps XML (".gramps", compressed or
// not); a file with another name is recognised by its first bytes. Success value: FamilyTree.
OperationResult read_family_file(const std::filesystem::path& path);

}  // namespace zorvik
