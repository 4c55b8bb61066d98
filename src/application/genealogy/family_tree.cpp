/*
 * Turns the records a reader collected into a linked tree. link() sorts key-to-position indexes
 * for persons and families, then walks the families and writes their keys back into the persons
 * they name. person() and family() search those indexes, so they find nothing until link() has
 * run. The indexes hold positions in the vectors, so after adding, removing or reordering records
 * link() has to run again.
 */
#include "application/genealogy/family_tree.hpp"

#include <algorithm>

namespace zorvik {

namespace {

template <class Index>
std::size_t find_in(const Index& index, const std::string& key) {
    // Binary search, so the index must be sorted by key, as index_of() leaves it. A missing key
    // gives the largest size_t, which callers test before using the position.
    const auto it = std::lower_bound(index.begin(), index.end(), key,
                                     [](const auto& entry, const std::string& k) { return entry.first < k; });
    return it != index.end() && it->first == key ? it->second : static_cast<std::size_t>(-1);
}

template <class Records>
std::vector<std::pair<std::string, std::size_t>> index_of(const Records& records) {
    std::vector<std::pair<std::string, std::size_t>> index;
    index.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) index.emplace_back(records[i].key, i);
    // A key met twice keeps its first record.
    std::stable_sort(index.begin(), index.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Works because the stable sort put equal keys side by side in record order: keys B, A, B
    // become (A,1), (B,0).
    index.erase(std::unique(index.begin(), index.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                index.end());
    return index;
}

// Families are linked one after another, so a repeat can only be the last entry: a constant-time check
// even for a person in a hundred thousand families.
void add_once(std::vector<std::string>& list, const std::string& key) {
    if (list.empty() || list.back() != key) list.push_back(key);
}

}  // namespace

std::string TreePerson::display_name() const {
    std::string name = given;
    if (!surname.empty()) name += (name.empty() ? "" : " ") + surname;
    if (name.empty()) name = full_name;
    return name;
}

const TreePerson* FamilyTree::person(const std::string& key) const {
    const std::size_t i = find_in(_person_index, key);
    return i == static_cast<std::size_t>(-1) ? nullptr : &persons[i];
}

const TreeFamily* FamilyTree::family(const std::string& key) const {
    const std::size_t i = find_in(_family_index, key);
    return i == static_cast<std::size_t>(-1) ? nullptr : &families[i];
}

void FamilyTree::link() {
    // Emptied first so that a second call does not append the same links again.
    for (TreePerson& person : persons) {
        person.child_of.clear();
        person.spouse_in.clear();
    }
    _person_index = index_of(persons);
    _family_index = index_of(families);
    for (const TreeFamily& family : families) {
        // Compares addresses, not keys. The loop variable hides the method, hence this->.
        if (this->family(family.key) != &family) continue;  // a repeated key: only the first counts
        auto spouse = [&](const std::string& key) {
            if (key.empty()) return;
            const std::size_t i = find_in(_person_index, key);
            // A partner key with no person record is passed over.
            if (i != static_cast<std::size_t>(-1)) add_once(persons[i].spouse_in, family.key);
        };
        spouse(family.husband);
        spouse(family.wife);
        for (const std::string& other : family.other_partners) spouse(other);
        for (const TreeChild& child : family.children) {
            const std::size_t i = find_in(_person_index, child.key);
            if (i != static_cast<std::size_t>(-1)) add_once(persons[i].child_of, family.key);
        }
    }
}

}  // namespace zorvik
