#pragma once

#include <string>
#include <vector>

#include "application/genealogy/family_tree.hpp"

namespace zorvik {

// Which part of a family tree becomes the story.
struct TreeChoice {
    std::string root_family;  // a couple (family key); when empty, root_person alone
    std::string root_person;
    int descendant_generations = 2;
    int ancestor_generations = 0;
    // Partners of the descendants (children of another partner are included anyway).
    bool with_partners = true;
    bool everyone = false;  // the whole file, whatever the root and the generations
    // People without a birth date in the file get one estimated from their facts and family.
    bool estimate_births = true;
    // Dates that cannot be true (see TreeDates) are left out, and a person whose birth it is.
    bool leave_out_impossible = true;

    // A short stable text of the choice, part of the story's identity.
    std::string identity() const;
};

// Answers, for a tree, which people a choice takes; cheap enough to run on every change of the choice.
class TreeSelection {
  public:
    static constexpr int DEFAULT_LIMIT = 150;
    static constexpr int MAX_GENERATIONS = 99;

    // `placeable`: per person of the tree, whether the story can show them (empty: everyone can).
    explicit TreeSelection(const FamilyTree& tree, std::vector<char> placeable = {});

    // Keys of the chosen people, in the order of the file.
    std::vector<std::string> people(const TreeChoice& choice) const;
    std::size_t count(const TreeChoice& choice) const { return people(choice).size(); }
    // How many of the chosen people can be shown.
    std::size_t shown(const TreeChoice& choice) const;

    // The couple whose descendants hold the most people who can be shown, and as many generations of
    // descendants as keep the shown people at or under `limit`; a tree without couples starts from its
    // first person who can be shown.
    TreeChoice default_choice(std::size_t limit = DEFAULT_LIMIT) const;

    // Number of descendants below a family who can be shown (children, their children, ...).
    std::size_t descendant_score(const std::string& family_key) const;

    // The root people of a choice (both partners of a couple, or the one person).
    std::vector<std::string> roots(const TreeChoice& choice) const;

  private:
    const FamilyTree& _tree;
    std::vector<char> _placeable;
    std::vector<std::size_t> _descendants;  // per person index

    std::size_t _index(const std::string& person_key) const;
};

}  // namespace zorvik
