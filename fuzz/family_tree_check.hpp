#pragma once

#include <cstdlib>

#include "application/genealogy/story_mapping.hpp"

namespace zorvik {

// What both family-file readers must hold on any bytes: a refusal says why, and whatever is read maps
// to a story that passes the rules (or is refused as empty).
inline int check_family_tree(const Result<FamilyTree>& read) {
    if (!read) {
        if (read.message().empty()) std::abort();
        return 0;
    }
    TreeChoice everyone;
    everyone.everyone = true;
    const Result<MappedStory> mapped = map_tree_to_story(read.value(), everyone, "2026-01-01T00:00:00Z");
    if (!mapped && mapped.code() != "empty_import") std::abort();  // a story that breaks a rule
    return 0;
}

}  // namespace zorvik
