#pragma once

#include <filesystem>
#include <memory>

#include "application/genealogy/family_tree.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// Reads a family file of genealogy software (GEDCOM or Gramps XML) into a FamilyTree. The app installs
// the one it builds at start; the import dialog asks for it.
class FamilyFileReader {
  public:
    virtual ~FamilyFileReader() = default;
    virtual Result<FamilyTree> read(const std::filesystem::path& path) const = 0;

    static void install(std::shared_ptr<const FamilyFileReader> reader);
    // Null until one is installed.
    static std::shared_ptr<const FamilyFileReader> installed();
};

}  // namespace zorvik
