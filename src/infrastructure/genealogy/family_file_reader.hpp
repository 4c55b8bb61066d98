#pragma once

#include <filesystem>
#include <memory>

#include "application/ports/family_file_reader.hpp"

namespace zorvik {

// Reads a family file of genealogy software: GEDCOM (".ged") or Gramps XML (".gramps", compressed or
// not); a file with another name is recognised by its first bytes. Only regular files are opened.
Result<FamilyTree> read_family_file(const std::filesystem::path& path);

// The reader above behind its port.
class GenealogyFileReader : public FamilyFileReader {
  public:
    Result<FamilyTree> read(const std::filesystem::path& path) const override {
        return read_family_file(path);
    }
};

std::shared_ptr<const FamilyFileReader> make_family_file_reader();

}  // namespace zorvik
