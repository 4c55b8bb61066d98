#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "application/genealogy/family_tree.hpp"

namespace zorvik {

// One usable date of a person, as day numbers from 0001-01-01 (see ResolvedDate).
struct TreeDay {
    long long day = 0;
    long long earliest = 0;
    long long latest = 0;
    bool completed = false;
    bool approximate = false;
    bool converted = false;
    int line = 0;
};

struct PersonDates {
    std::optional<TreeDay> birth;  // the file's own birth date, when it can be used
    std::optional<TreeDay> death;  // the death date, or the burial standing in for it
    bool death_from_burial = false;
    // No usable birth in the file: a birth estimated from the person's own facts and family.
    std::optional<long long> estimated;
    std::string estimate_rule;  // how, in words: "за 25 лет до брака"
    std::string impossible;     // not empty: the birth cannot be true, and the person stays out
    std::string death_dropped;  // not empty: the death was left out, and why
};

// The dates of every person of a tree, checked against the family and, where the file gives no birth,
// estimated. Built once per tree; the choice of people and the mapping read it.
//
// Estimation (first rule that applies):
//   1. the christening or baptism day;
//   2. 25 years before the earliest birth of a child;
//   3. 25 years before the earliest marriage (or engagement);
//   4. the birth day of the eldest brother or sister;
//   5. a year after the parents' marriage;
//   6. 60 years before the death (or burial);
//   7. 25 years after the birth of a parent;
//   8. the birth day of a husband or wife.
// A relative's estimated birth serves (rules 2, 4, 7, 8) for a person who has nothing else; no further.
// The estimate is then kept between 15 years after the parents' births and 15 years before the first
// child's, and never after the person's own death.
class TreeDates {
  public:
    static constexpr int MAX_LIFESPAN_YEARS = 122;
    static constexpr int FAR_FROM_FAMILY_YEARS = 150;
    static constexpr int MIN_PARENT_AGE = 10;
    static constexpr int MAX_MOTHER_AGE = 60;
    static constexpr int GENERATION_YEARS = 25;
    static constexpr int DEATH_AGE_YEARS = 60;
    static constexpr int MARGIN_YEARS = 15;

    explicit TreeDates(const FamilyTree& tree, bool leave_out_impossible = true);

    const PersonDates& of(std::size_t person) const { return _dates[person]; }
    // The birth day the story uses: the file's, else the estimate when `estimate`; none: not placed.
    std::optional<long long> birth_day(std::size_t person, bool estimate) const;
    // Per person of the tree: whether it can be placed.
    std::vector<char> placeable(bool estimate) const;
    std::size_t index(const std::string& key) const;
    bool leaves_out_impossible() const { return _strict; }

    // Whether a parent born on `parent_birth` can have a child born on `child_birth` (the age rules).
    static bool plausible_parent(long long parent_birth, long long child_birth, bool mother);
    // `day` moved by whole years, within 0001-01-01..9999-12-31.
    static long long add_years(long long day, int years);

  private:
    const FamilyTree& _tree;
    bool _strict;
    std::vector<PersonDates> _dates;

    void _check_family_distance();
    void _estimate();
};

}  // namespace zorvik
