#pragma once

#include <string>
#include <vector>

#include "application/genealogy/family_tree.hpp"
#include "application/genealogy/tree_selection.hpp"
#include "domain/models/operation_result.hpp"
#include "domain/models/story_project.hpp"

namespace zorvik {

// What an import brings and what it leaves behind, for the summary before storing.
struct ImportSummary {
    int people = 0;
    int events = 0;
    int completed_dates = 0;             // dates whose day (or month and day) we chose: see resolve_date
    int approximate_dates = 0;           // dates the file marks as not exact (ABT, BEF, BET…AND, EST, …)
    int converted_dates = 0;             // Julian dates converted to the Gregorian calendar
    int stand_in_dates = 0;              // a christening for a missing birth, a burial for a missing death
    std::vector<SkippedRecord> skipped;  // the reader's and the mapping's, in that order
};

struct MappedStory {
    StoryProject project;
    ImportSummary summary;
};

// Makes a story of the chosen people of a tree. Every id comes from the file's digest and its record
// references, so the same file and the same choice always give the same story. The story always
// passes validate_for_edit: whatever would break a rule is left out with a reason. `now` stamps every
// record (YYYY-MM-DDTHH:MM:SSZ).
//
// Success value: MappedStory. Failure: "empty_import" when no chosen person can be placed.
OperationResult map_tree_to_story(const FamilyTree& tree, const TreeChoice& choice, const std::string& now);

// A version-4-shaped UUID derived from a seed text (stable, lowercase).
std::string derived_uuid(const std::string& seed);

}  // namespace zorvik
