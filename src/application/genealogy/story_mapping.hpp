#pragma once

#include <string>
#include <vector>

#include "application/genealogy/family_tree.hpp"
#include "application/genealogy/tree_selection.hpp"
#include "domain/models/story_project.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// A person whose birth date the import estimated (see TreeDates).
struct EstimatedBirth {
    std::string record;  // "Иван Петров"
    std::string date;    // YYYY-MM-DD
    std::string rule;    // "за 25 лет до брака"
};

// What an import brings and what it leaves behind, for the summary before storing.
struct ImportSummary {
    int people = 0;
    int events = 0;
    int completed_dates = 0;    // dates whose day (or month and day) we chose: see resolve_date
    int approximate_dates = 0;  // dates the file marks as not exact (ABT, BEF, BET…AND, EST, …)
    int converted_dates = 0;    // Julian dates converted to the Gregorian calendar
    int stand_in_dates = 0;     // a burial for a missing death
    // Parent-child links kept by placing a year- or month-only date inside its range rather than in
    // its middle (a father who died "1850" and a child born "1850").
    int range_placed_links = 0;
    std::vector<EstimatedBirth> estimated;
    std::vector<SkippedRecord> left_out;   // chosen people who are not in the story, and why
    std::vector<SkippedRecord> relations;  // adoptions and the like: shown without a birth in that family
    std::vector<SkippedRecord> skipped;    // everything else: the reader's notes, dates, links, events
    std::vector<std::string> notices;      // about the file as a whole
};

struct MappedStory {
    StoryProject project;
    ImportSummary summary;
};

// Makes a story of the chosen people of a tree. Every id comes from the file's digest and its record
// references, so the same file and the same choice always give the same story, whatever the order of
// the records in the file. The story always passes validate_for_edit: whatever would break a rule is
// left out with a reason. `now` stamps every record (YYYY-MM-DDTHH:MM:SSZ). `palette`: line colours
// (#RRGGBBAA) given to the family's branches in turn; empty: the default line colour for everyone.
//
// Failure: "empty_import" when no chosen person can be placed; "too_large" over MAX_STORY_PEOPLE chosen
// (a story file holds at most 16 MB, about 25 000 people with their events, so a larger choice is
// refused before it is built); "out_of_memory".
constexpr std::size_t MAX_STORY_PEOPLE = 20'000;

Result<MappedStory> map_tree_to_story(const FamilyTree& tree, const TreeChoice& choice,
                                      const std::string& now, const std::vector<std::string>& palette = {});

// A version-4-shaped UUID derived from a seed text (stable, lowercase).
std::string derived_uuid(const std::string& seed);

// The name of a person as the story shows it: control characters out, spaces collapsed.
std::string clean_name(const std::string& name);

}  // namespace zorvik
