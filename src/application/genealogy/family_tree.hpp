#pragma once

#include <cstdint>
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
    bool named = false;              // the file gives the person a name (which may still be blank)
    // Filled by FamilyTree::link() from the families, which are the authority on who belongs where.
    std::vector<std::string> child_of;   // family keys, in file order
    std::vector<std::string> spouse_in;  // family keys, in file order
    int line = 0;

    // "Имя Фамилия", or the written name, or an empty string.
    std::string display_name() const;
};

// How a child belongs to one parent of a family, as the file states it. Only a birth makes a childbirth
// in the story; the other kinds are listed in the summary.
enum class Parentage { birth, adopted, foster, step, sealing, other };

struct TreeChild {
    std::string key;
    Parentage father = Parentage::birth;  // towards the family's husband
    Parentage mother = Parentage::birth;  // towards the family's wife

    TreeChild() = default;
    TreeChild(std::string person) : key(std::move(person)) {}
    bool operator==(const std::string& person) const { return key == person; }
};

struct TreeFamily {
    std::string key;
    std::string label;
    std::string husband;  // person key or empty
    std::string wife;
    // A third or fourth partner of one family record (a second HUSB or WIFE line); the first two are
    // husband and wife.
    std::vector<std::string> other_partners;
    std::vector<TreeChild> children;  // in file order, each person once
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

// What the readers accept, checked as a file is read, so a hostile file is refused before it can
// exhaust memory or time.
struct GenealogyLimits {
    static constexpr std::size_t MAX_PERSONS = 200'000;
    static constexpr std::size_t MAX_FAMILIES = 200'000;
    static constexpr std::size_t MAX_CHILDREN = 1'000;              // per family; more are left out, listed
    static constexpr std::size_t MAX_EVENTS = 1'500'000;            // Gramps events and references to them
    static constexpr std::uintmax_t MAX_FILE_BYTES = 128ull << 20;  // a GEDCOM file as stored
    static constexpr std::uintmax_t MAX_INFLATED_BYTES = 256ull << 20;  // a Gramps file once unpacked
    static constexpr std::size_t MAX_VALUE_BYTES = 64u << 10;           // one name, date or line value
    static constexpr std::size_t MAX_TOKEN_BYTES = 4u << 20;            // one unfinished XML token
};

// Everything a reader took from a genealogy file.
struct FamilyTree {
    std::string source_name;    // the file's name, for the story's title when nothing better is known
    std::string source_digest;  // SHA-256 of the file's bytes: the seed of every id of the story
    std::string format;         // "GEDCOM 5.5.1", "GEDCOM 7.0", "Gramps XML"
    std::vector<TreePerson> persons;
    std::vector<TreeFamily> families;
    std::vector<SkippedRecord> skipped;  // what the reader itself could not take
    std::vector<std::string> notices;    // about the file as a whole (its encoding, its end)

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
