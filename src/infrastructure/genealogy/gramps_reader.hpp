#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "application/genealogy/family_tree.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// Reads Gramps XML family files (gzip-compressed or plain) as a stream: people, families (with each
// child's relation to each parent) and their birth, baptism, death, burial, marriage, engagement,
// divorce and annulment events with their dates. The text is read as UTF-8 when its bytes are UTF-8,
// whatever the file declares; otherwise in the declared character set.
//
// Failure "invalid_genealogy" (or "storage_error", "out_of_memory") with a Russian message naming the
// line; the limits of GenealogyLimits are checked as the file is read.
class GrampsReader {
  public:
    // Deepest element nesting accepted; a family file needs far less.
    static constexpr int MAX_DEPTH = 64;
    static Result<FamilyTree> read_file(const std::filesystem::path& path);
    // The same over the file's bytes in memory (compressed or not).
    static Result<FamilyTree> parse(std::string_view bytes, const std::string& source_name);
};

}  // namespace zorvik
