#pragma once

#include <optional>
#include <string>
#include <vector>

#include "application/genealogy/genealogy_date.hpp"

namespace zorvik {

// A dated fact as a genealogy file gives it, with where it was found.
struct TreeFact {
    GenealogyDate date;
    int line = 0;  // line of the fact in the file (0 when unknown)
};

// One person of an imported family tree, before anything is decided about the story.
struct TreePerson {
    std::string key;    // the file's own reference (GEDCOM cross-reference or Gramps handle)
    std::string label;  // what the user knows the record by ("@I12@", "I0012")
    std::string given;
    std::string surname;
    std::string full_name;  // the name as written when it has no parts
    char sex = 'U';         // 'M', 'F' or 'U'
    std::optional<TreeFact> birth;
    std::optional<TreeFact> baptism;  // christening or baptism: stands in for a missing birth date
    std::optional<TreeFact> death;
    std::optional<TreeFact> burial;  // stands in for a missing death date
    bool died = false;               // the file says the person died, with or without a date
    // Filled by FamilyTree::link() from the families, which are the authority on who belongs where.
    std::vector<std::string> child_of;   // family keys, in file order
    std::vector<std::string> spouse_in;  // family keys, in file order
    int line = 0;

    // "Имя Фамилия", or the written name, or an empty string.
    std::string display_name() const;
};

struct TreeFamily {
    std::string key;
    std::string label;
    std::string husband;  // person key or empty
    std::string wife;
    std::vector<std::string> children;  // person keys, in file order
    std::optional<TreeFact> marriage;
    std::optional<TreeFact> engagement;
    std::optional<TreeFact> divorce;
    std::optional<TreeFact> annulment;
    int line = 0;
};

// Something of the file that will not reach the story, with the reason for the user.
struct SkippedRecord {
    std::string record;  // "@I12@ Иван Петров", "строка 40"
    std::string reason;
    int line = 0;
};

// Everything a reader took from a genealogy file.
struct FamilyTree {
    std::string source_name;    // the file's name, for the story's title when nothing better is known
    std::string source_digest;  // SHA-256 of the file's bytes: the seed of every id of the story
    std::string format;         // "GEDCOM 5.5.1", "GEDCOM 7.0", "Gramps XML"
    std::vector<TreePerson> persons;
    std::vector<TreeFamily> families;
    std::vector<SkippedRecord> skipped;  // what the reader itself could not take

    const TreePerson* person(const std::string& key) const;
    const TreeFamily* family(const std::string& key) const;
    // Fills the indexes behind person() and family() and each person's child_of / spouse_in from the
    // families (a reader may leave those lists empty). Call once the reading is done.
    void link();

  private:
    std::vector<std::pair<std::string, std::size_t>> _person_index;
    std::vector<std::pair<std::string, std::size_t>> _family_index;
};

}  // namespace zorvik
