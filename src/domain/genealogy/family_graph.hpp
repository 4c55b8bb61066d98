#pragma once

#include <map>
#include <string>
#include <vector>

#include "domain/models/person.hpp"
#include "domain/models/story_project.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// The parents and children of one childbirth couple (or of a single parent).
struct FamilyGraphFamily {
    std::vector<std::string> parents;   // ascending
    std::vector<std::string> children;  // ascending
};

// Parent/child relations of a story, with generations numbered from the oldest ancestors.
struct FamilyGraphRecord {
    std::map<std::string, Person> nodes;                       // everyone in an accepted childbirth
    std::map<std::string, std::vector<std::string>> parents;   // child id -> parents, ascending
    std::map<std::string, std::vector<std::string>> children;  // parent id -> children, ascending
    std::map<std::string, FamilyGraphFamily> families;         // "parent|parent" -> family
    std::vector<std::string> family_keys;                      // ascending
    std::vector<std::string> order;                            // topological: parents first
    std::map<std::string, int> levels;                         // generation, 0 without parents
    // People of the story in no accepted childbirth: they still belong on the tree.
    std::map<std::string, Person> loose;
    // Couples (romantic or marital relations), each pair ascending, the list ascending and unique.
    std::vector<std::pair<std::string, std::string>> partners;

    const std::vector<std::string>& parents_of(const std::string& id) const;
    const std::vector<std::string>& children_of(const std::string& id) const;
};

struct FamilyGraph {
    static constexpr const char* SKIPPED_WARNING = "Пропущена некорректная родственная связь.";
    static constexpr const char* CYCLE_MESSAGE =
        "В родственных связях обнаружен цикл. Проверь события рождения детей.";

    // One warning per skipped childbirth (on either side); "ancestry_cycle" on a cycle.
    static Result<FamilyGraphRecord> build(const StoryProject& project);
};

}  // namespace zorvik
