/*
 * Decides which people of a tree a choice covers and proposes a first choice. The constructor
 * counts everyone's descendants once, from the youngest up, and descendant_score and
 * default_choice rank families by those counts. people turns a choice into keys by walking down
 * and then up from its roots, and shown counts the ones that can be placed. Placeability arrives
 * as one flag per person in the order of the tree's persons; the estimate settings of a choice do
 * not change it here, so the flags should be built with the same settings.
 */
#include "application/genealogy/tree_selection.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

namespace zorvik {

namespace {

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
// A descendant can be counted along several paths, so totals can multiply from generation to
// generation where lines intermarry. The cap stops them before they overflow.
constexpr std::size_t SCORE_CAP = 1'000'000'000;

std::size_t capped_sum(std::size_t a, std::size_t b) {
    return std::min(SCORE_CAP, a + b);
}

}  // namespace

// The root family takes precedence over the root person, as in roots. Family F1 with three
// generations down, none up and partners gives "family:F1|d3|a0|p". With everyone set, roots,
// generations and partners are left out because people ignores them.
std::string TreeChoice::identity() const {
    std::string text = everyone ? std::string("everyone")
                                : (root_family.empty() ? "person:" + root_person : "family:" + root_family) +
                                      "|d" + std::to_string(descendant_generations) + "|a" +
                                      std::to_string(ancestor_generations) + (with_partners ? "|p" : "|-");
    if (!estimate_births) text += "|no-estimates";
    if (!leave_out_impossible) text += "|all-dates";
    return text;
}

TreeSelection::TreeSelection(const FamilyTree& tree, std::vector<char> placeable)
    : _tree(tree), _placeable(std::move(placeable)), _descendants(tree.persons.size(), 0) {
    // Flags of the wrong length cannot be matched to persons, so everyone then counts as
    // placeable.
    if (_placeable.size() != tree.persons.size()) _placeable.assign(tree.persons.size(), 1);
    // Descendant counts by an explicit post-order walk (a file may hold cycles and very deep lines).
    std::vector<char> state(tree.persons.size(), 0);  // 0 new, 1 on the stack, 2 done
    // Each entry is a person and whether their children have been pushed. A person goes back on
    // the stack marked true beneath their children, so the second visit finds the children's
    // totals ready.
    std::vector<std::pair<std::size_t, bool>> stack;
    for (std::size_t start = 0; start < tree.persons.size(); ++start) {
        if (state[start]) continue;
        stack.emplace_back(start, false);
        while (!stack.empty()) {
            auto [p, expanded] = stack.back();
            stack.pop_back();
            const TreePerson& person = tree.persons[p];
            if (!expanded) {
                // Several parents can push the same child before its first visit; the later copies
                // end here.
                if (state[p]) continue;
                state[p] = 1;
                stack.emplace_back(p, true);
                for (const std::string& fk : person.spouse_in)
                    if (const TreeFamily* family = tree.family(fk))
                        for (const TreeChild& ck : family->children) {
                            const std::size_t c = _index(ck.key);
                            if (c != NONE && !state[c]) stack.emplace_back(c, false);
                        }
                continue;
            }
            std::size_t total = 0;
            std::unordered_set<std::size_t> seen;
            for (const std::string& fk : person.spouse_in)
                if (const TreeFamily* family = tree.family(fk))
                    for (const TreeChild& ck : family->children) {
                        const std::size_t c = _index(ck.key);
                        if (c == NONE || state[c] != 2 || !seen.insert(c).second)
                            continue;  // a child still on the stack closes a cycle: it does not count
                        // A placeable child with 3 descendants and an unplaceable one with 2 add
                        // up to 1 + 3 + 0 + 2 = 6. seen removes repeats among the direct children
                        // only, so a grandchild reached through two of them counts twice: this is
                        // a score for ranking, not a head count.
                        total = capped_sum(total, (_placeable[c] ? 1 : 0) + _descendants[c]);
                    }
            _descendants[p] = total;
            state[p] = 2;
        }
    }
}

std::size_t TreeSelection::_index(const std::string& person_key) const {
    const TreePerson* person = _tree.person(person_key);
    return person ? static_cast<std::size_t>(person - _tree.persons.data()) : NONE;
}

// Returns only keys the lookup knows, so people can index with them unchecked. An unknown family
// gives no roots, even if a root person is set as well.
std::vector<std::string> TreeSelection::roots(const TreeChoice& choice) const {
    std::vector<std::string> keys;
    if (!choice.root_family.empty()) {
        if (const TreeFamily* family = _tree.family(choice.root_family))
            for (const std::string* spouse : {&family->husband, &family->wife})
                if (_index(*spouse) != NONE && std::find(keys.begin(), keys.end(), *spouse) == keys.end())
                    keys.push_back(*spouse);
    } else if (_index(choice.root_person) != NONE) {
        keys.push_back(choice.root_person);
    }
    return keys;
}

std::vector<std::string> TreeSelection::people(const TreeChoice& choice) const {
    if (choice.everyone) {
        std::vector<std::string> keys;
        keys.reserve(_tree.persons.size());
        // Persons sharing a key appear once, as the record the lookup returns.
        for (const TreePerson& person : _tree.persons)
            if (_tree.person(person.key) == &person) keys.push_back(person.key);
        return keys;
    }
    std::vector<char> chosen(_tree.persons.size(), 0);
    std::vector<std::size_t> frontier;
    for (const std::string& key : roots(choice)) {
        const std::size_t i = _index(key);
        chosen[i] = 1;
        frontier.push_back(i);
    }
    // Kept because the downward walk replaces frontier, and the upward walk must start from the
    // roots again.
    const std::vector<std::size_t> root_people = frontier;
    const int down = std::clamp(choice.descendant_generations, 0, MAX_GENERATIONS);
    const int up = std::clamp(choice.ancestor_generations, 0, MAX_GENERATIONS);

    // Downwards: each generation adds the children of the people reached, and their partners.
    for (int generation = 0; generation <= down && !frontier.empty(); ++generation) {
        std::vector<std::size_t> next;
        for (const std::size_t p : frontier) {
            for (const std::string& fk : _tree.persons[p].spouse_in) {
                const TreeFamily* family = _tree.family(fk);
                if (!family) continue;
                // Partners are marked but not added to next, so the walk does not go on into their
                // other families.
                if (choice.with_partners)
                    for (const std::string* spouse : {&family->husband, &family->wife}) {
                        const std::size_t s = _index(*spouse);
                        if (s != NONE && !chosen[s]) chosen[s] = 1;
                    }
                if (choice.with_partners)
                    for (const std::string& other : family->other_partners) {
                        const std::size_t s = _index(other);
                        if (s != NONE && !chosen[s]) chosen[s] = 1;
                    }
                // The loop runs once more than the generations asked for, and this last pass adds
                // only partners. With 2 generations, passes 0 and 1 add children and
                // grandchildren, and pass 2 adds the grandchildren's partners.
                if (generation == down) continue;
                for (const TreeChild& ck : family->children) {
                    const std::size_t c = _index(ck.key);
                    // Skipping people already chosen also ends the walk when the links form a
                    // cycle.
                    if (c != NONE && !chosen[c]) {
                        chosen[c] = 1;
                        next.push_back(c);
                    }
                }
            }
        }
        frontier = std::move(next);
    }
    // Upwards: parents of the roots, their parents, ...
    frontier = root_people;
    for (int generation = 0; generation < up && !frontier.empty(); ++generation) {
        std::vector<std::size_t> next;
        // Only husbands and wives of the parent families are added; brothers, sisters and other
        // partners are not.
        for (const std::size_t p : frontier)
            for (const std::string& fk : _tree.persons[p].child_of)
                if (const TreeFamily* family = _tree.family(fk))
                    for (const std::string* parent : {&family->husband, &family->wife}) {
                        const std::size_t q = _index(*parent);
                        if (q != NONE && !chosen[q]) {
                            chosen[q] = 1;
                            next.push_back(q);
                        }
                    }
        frontier = std::move(next);
    }
    // Keys come out in the order of the tree's records, not in the order the walks reached them.
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i]) keys.push_back(_tree.persons[i].key);
    return keys;
}

// Covers the children of this one family, not those its partners have elsewhere. An unknown key
// scores 0.
std::size_t TreeSelection::descendant_score(const std::string& family_key) const {
    const TreeFamily* family = _tree.family(family_key);
    if (!family) return 0;
    std::size_t total = 0;
    std::unordered_set<std::size_t> seen;
    for (const TreeChild& ck : family->children) {
        const std::size_t c = _index(ck.key);
        if (c == NONE || !seen.insert(c).second) continue;
        total = capped_sum(total, (_placeable[c] ? 1 : 0) + _descendants[c]);
    }
    return total;
}

std::size_t TreeSelection::shown(const TreeChoice& choice) const {
    std::size_t total = 0;
    for (const std::string& key : people(choice)) {
        const std::size_t i = _index(key);
        if (i != NONE && _placeable[i]) ++total;
    }
    return total;
}

TreeChoice TreeSelection::default_choice(std::size_t limit) const {
    TreeChoice choice;
    choice.ancestor_generations = 0;
    choice.with_partners = true;
    std::size_t best = 0;
    bool found = false;
    for (const TreeFamily& family : _tree.families) {
        if (_tree.family(family.key) != &family) continue;
        // roots would find nobody in such a family, however many children it lists.
        if (_index(family.husband) == NONE && _index(family.wife) == NONE) continue;
        // The partners count too: a score of 6 from the children, a placeable husband and an
        // unplaceable wife make 7.
        std::size_t score = descendant_score(family.key);
        for (const std::string* partner : {&family.husband, &family.wife})
            if (const std::size_t p = _index(*partner); p != NONE && _placeable[p]) ++score;
        // Equal scores go to the smaller key, so the order of the records never decides.
        if (!found || score > best || (score == best && family.key < choice.root_family)) {
            best = score;
            choice.root_family = family.key;
            found = true;
        }
    }
    // With no usable family, the first placeable person becomes the root, or the first person if
    // none is placeable. An empty tree leaves the root empty, and people then returns nothing.
    if (!found) {
        if (!_tree.persons.empty()) choice.root_person = _tree.persons.front().key;
        for (std::size_t i = 0; i < _tree.persons.size(); ++i)
            if (_placeable[i]) {
                choice.root_person = _tree.persons[i].key;
                break;
            }
        choice.descendant_generations = 0;
        return choice;
    }
    // Starts from the couple and their partners alone, and this depth is returned even when it
    // already exceeds the limit.
    choice.descendant_generations = 0;
    std::size_t current = shown(choice);
    while (choice.descendant_generations < MAX_GENERATIONS) {
        TreeChoice deeper = choice;
        ++deeper.descendant_generations;
        const std::size_t more = shown(deeper);
        // Stops before the depth that would pass the limit, or at the first one that shows nobody
        // new. With a limit of 100 and counts of 2, 8, 40 and 150, the choice stays at 2
        // generations.
        if (more > limit || more == current) break;
        choice = deeper;
        current = more;
    }
    return choice;
}

}  // namespace zorvik
