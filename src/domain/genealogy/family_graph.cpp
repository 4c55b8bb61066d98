/*
 * Builds a family tree from a story's childbirth events and numbers its generations. Each accepted
 * childbirth adds to the people, the parent and child lists and the families together, so these
 * always agree; the remaining people and the couples are collected afterwards. The lists are then
 * sorted, and a topological pass over them assigns the levels and detects cycles. The lookups
 * return references, so their results must not outlive the record.
 */
#include "domain/genealogy/family_graph.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace zorvik {

namespace {

// One shared empty list, so that the lookups can return a reference even for an unknown id.
const std::vector<std::string> NO_IDS;

void add_once(std::vector<std::string>& list, const std::string& id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

// Uses `find` because the method is const and a lookup must not add an empty entry.
const std::vector<std::string>& FamilyGraphRecord::parents_of(const std::string& id) const {
    const auto it = parents.find(id);
    return it == parents.end() ? NO_IDS : it->second;
}

const std::vector<std::string>& FamilyGraphRecord::children_of(const std::string& id) const {
    const auto it = children.find(id);
    return it == children.end() ? NO_IDS : it->second;
}

// The people found are pointers into the project during the build, but the record stores copies
// and does not depend on the project afterwards.
Result<FamilyGraphRecord> FamilyGraph::build(const StoryProject& project) {
    FamilyGraphRecord graph;
    std::vector<std::string> warnings;
    // Everyone by id, the first of a repeated id as the story's own look-up finds it.
    std::unordered_map<std::string, const Person*> people;
    for (const auto& person : project.persons) people.try_emplace(person.person_id, &person);
    const auto find_person = [&](const std::string& id) -> const Person* {
        const auto it = people.find(id);
        return it == people.end() ? nullptr : it->second;
    };

    for (const auto& event : project.events) {
        if (!event.is_childbirth()) continue;
        const std::string child = event.role("child");
        std::vector<std::string> parent_ids;
        // An empty role is passed over, and the same person in both roles counts once, which makes
        // a single-parent family.
        for (const char* role_name : {"parent_1", "parent_2"}) {
            const std::string id = event.role(role_name);
            if (!id.empty()) add_once(parent_ids, id);
        }
        // One bad parent rejects the whole childbirth, even when the other is valid; nothing has
        // been written to the graph yet at this point.
        bool valid = find_person(child) != nullptr && !parent_ids.empty();
        for (const auto& id : parent_ids)
            if (id == child || find_person(id) == nullptr) valid = false;
        if (!valid) {
            warnings.emplace_back(SKIPPED_WARNING);
            continue;
        }

        // Sorting makes the key independent of the roles: parents "b" and "a" give "a|b", the same
        // family as "a" and "b". A single parent "a" has the separate key "a".
        std::vector<std::string> sorted = parent_ids;
        std::sort(sorted.begin(), sorted.end());
        std::string key;
        for (std::size_t i = 0; i < sorted.size(); ++i) key += (i ? "|" : "") + sorted[i];
        auto [family, created] = graph.families.try_emplace(key);
        if (created) family->second.parents = sorted;
        add_once(family->second.children, child);

        graph.nodes.try_emplace(child, *find_person(child));
        // A child named in several childbirths gathers the parents of all of them, so the list can
        // hold more than two. Both directions are added once each, which the countdown of parents
        // below relies on.
        for (const auto& id : parent_ids) {
            graph.nodes.try_emplace(id, *find_person(id));
            add_once(graph.parents[child], id);
            add_once(graph.children[id], child);
        }
    }

    // Has to wait until every childbirth is handled, since a later one could still make a person a
    // node.
    for (const auto& person : project.persons)
        if (!graph.nodes.count(person.person_id)) graph.loose.try_emplace(person.person_id, person);
    for (const auto& event : project.events) {
        if (event.is_childbirth() || event.participants.size() != 2) continue;
        const std::string category = event.relationship_category();
        if (event.event_type != "marriage" && category != "romantic" && category != "marital") continue;
        std::string a = event.participants[0];
        std::string b = event.participants[1];
        if (a == b || !find_person(a) || !find_person(b)) continue;
        // Ordering the pair makes "a, b" and "b, a" equal, so a couple with several events is kept
        // once.
        if (b < a) std::swap(a, b);
        graph.partners.emplace_back(a, b);
    }
    // `unique` removes only neighbouring duplicates, hence the sort before it.
    std::sort(graph.partners.begin(), graph.partners.end());
    graph.partners.erase(std::unique(graph.partners.begin(), graph.partners.end()), graph.partners.end());

    for (auto& [id, list] : graph.parents) std::sort(list.begin(), list.end());
    for (auto& [id, list] : graph.children) std::sort(list.begin(), list.end());
    for (auto& [key, family] : graph.families) {
        std::sort(family.children.begin(), family.children.end());
        graph.family_keys.push_back(key);  // map order is already ascending
    }

    std::vector<std::string> ids;
    ids.reserve(graph.nodes.size());
    for (const auto& [id, person] : graph.nodes) ids.push_back(id);
    // The id settles equal birth dates, so the order of the first generation is the same on every
    // run.
    std::stable_sort(ids.begin(), ids.end(), [&](const std::string& a, const std::string& b) {
        const auto& da = graph.nodes.at(a).birth_date;
        const auto& db = graph.nodes.at(b).birth_date;
        return da != db ? da < db : a < b;
    });

    // Kahn's algorithm: `unmet` counts a person's parents not yet placed in `order`, and those
    // without parents start the queue.
    std::map<std::string, std::size_t> unmet;
    std::deque<std::string> queue;
    for (const auto& id : ids) {
        graph.levels[id] = 0;
        unmet[id] = graph.parents_of(id).size();
        if (unmet[id] == 0) queue.push_back(id);
    }
    while (!queue.empty()) {
        const std::string id = queue.front();
        queue.pop_front();
        graph.order.push_back(id);
        for (const auto& child : graph.children_of(id)) {
            // One more than the highest parent: parents on levels 0 and 2 put the child on 3. The
            // child is queued only after its last parent, so its level is final when its own
            // children read it.
            graph.levels[child] = std::max(graph.levels[child], graph.levels[id] + 1);
            if (--unmet[child] == 0) queue.push_back(child);
        }
    }
    // People in a cycle never get down to 0 unmet parents, so they and their descendants are
    // missing from `order`. The warnings gathered so far are passed on with the failure too.
    if (graph.order.size() != graph.nodes.size()) {
        auto failed = Result<FamilyGraphRecord>::failure("ancestry_cycle", CYCLE_MESSAGE);
        failed.warnings = std::move(warnings);
        return failed;
    }

    Result<FamilyGraphRecord> result(std::move(graph));
    result.warnings = std::move(warnings);
    return result;
}

}  // namespace zorvik
