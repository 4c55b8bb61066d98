/*
 * Turns a story and its timeline into the closing scene, in two stages. The constructor does the
 * one-off work: it builds a bond graph from the events, splits the dead into groups of kin and
 * draws each star's place and look from one seeded generator. After that the const methods only
 * read these results, so the record for a second depends on that second and on what the caller
 * passes in. _compose first gets the finale's timing from _finale_at, then moves and fades the
 * heads with it, and last builds the stars from the seeds and the stored slots.
 */
#include "domain/finale/memory_scene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "domain/calendar/calendar_date.hpp"
#include "domain/support/easing.hpp"
#include "domain/support/seeded_random.hpp"

namespace zorvik {

namespace {

// The weight decides who is grouped with whom. An event type that gives 0 ties nobody, and the
// constructor skips it.
double bond_of(const std::string& event_type) {
    if (event_type == "childbirth") return 8.0;
    if (event_type == "marriage") return 5.0;
    if (event_type == "acquaintance" || event_type == "reconciliation") return 2.0;
    return 0.0;
}

}  // namespace

// `first` and `last` must differ, since their distance is the divisor. Values outside the range
// are held at 0 or 1: ramp(0.2, 0.55, 0.1) is 0, and 0.375, halfway, gives 0.5.
double MemoryScene::ramp(double first, double last, double value) {
    return smootherstep(clamp01((value - first) / (last - first)));
}

// Takes the stronger of the direct bond and the best path through one other person, which counts
// 0.35 of its weaker half. Two people who each have a bond of 8 with the same third person get
// 0.35 * 8 = 2.8, more than a direct bond of 2. Longer paths count as 0.
double MemoryScene::_kinship(const KinshipGraph& graph, const std::string& a, const std::string& b) {
    const auto from = graph.find(a);
    if (from == graph.end()) return 0.0;
    const auto direct = from->second.find(b);
    double best = direct == from->second.end() ? 0.0 : direct->second;
    for (const auto& [middle, first_bond] : from->second) {
        const auto via = graph.find(middle);
        if (via == graph.end()) continue;
        const auto second = via->second.find(b);
        if (second == via->second.end()) continue;
        best = std::max(best, 0.35 * std::min(first_bond, second->second));
    }
    return best;
}

// The steps share one generator, so their order is part of the result: first the shuffle, then
// seven draws per dead person. An extra or moved draw changes the sky of every existing story.
MemoryScene::MemoryScene(const StoryProject& project, const TimelineEngine& calendar,
                         std::map<std::string, FinaleEndpoint> endpoints)
    : settings(project.final_scene()),
      continuations(std::move(endpoints)),
      constellation_seed(project.sky_seed ^ CONSTELLATION_SALT),
      _timeline(calendar) {
    std::vector<const Person*> dead;
    for (const auto& person : project.persons)
        if (person.death_date) dead.push_back(&person);
    // Sorting by id makes the draws independent of the order in which the project lists its
    // people.
    std::sort(dead.begin(), dead.end(),
              [](const Person* a, const Person* b) { return a->person_id < b->person_id; });

    SeededRandom random(constellation_seed);

    // Both loops run over all the participants, so each bond is stored in both directions and the
    // graph is symmetric; the indexed copy below relies on it.
    for (const auto& event : project.events) {
        const double bond = bond_of(event.event_type);
        if (bond <= 0.0) continue;
        for (const auto& a : event.participants)
            for (const auto& b : event.participants) {
                // Also covers a person listed twice in one event, who must not become their own
                // kin.
                if (a == b) continue;
                double& strength = kinship_graph[a][b];
                // The strongest event wins and bonds do not add up: an acquaintance (2) followed
                // by a marriage (5) gives 5.
                strength = std::max(strength, bond);
            }
    }

    const std::size_t count = dead.size();
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    // A seeded Fisher-Yates shuffle: inside the body `i` runs from count - 1 down to 1. With no
    // dead or only one the body does not run and draws nothing.
    for (std::size_t i = count; i-- > 1;) {
        const auto j = static_cast<std::size_t>(random.uniform_int(0, static_cast<std::int64_t>(i)));
        std::swap(order[i], order[j]);
    }

    // Kinship between the dead, computed once: grouping asks for it many times. Spreading each dead
    // person's bonds over an indexed copy of the graph gives the same values as _kinship for every
    // pair, in time linear in the bonds rather than in the pairs.
    std::unordered_map<std::string, std::size_t> node_of;
    for (const auto& entry : kinship_graph) node_of.emplace(entry.first, node_of.size());
    std::vector<std::vector<std::pair<std::size_t, double>>> bonds(node_of.size());
    // `at` finds every `b`, because a symmetric graph has a row for each person who appears in
    // another's row.
    for (const auto& [a, row] : kinship_graph)
        for (const auto& [b, strength] : row) bonds[node_of.at(a)].emplace_back(node_of.at(b), strength);
    // -1 marks a dead person without bonds; their row and column in `kin` stay 0.
    std::vector<long> dead_node(count, -1);
    for (std::size_t i = 0; i < count; ++i) {
        const auto node = node_of.find(dead[i]->person_id);
        if (node != node_of.end()) dead_node[i] = static_cast<long>(node->second);
    }
    // A flat table: the kinship of i with j is at i * count + j, both being indexes into `dead`.
    std::vector<double> kin(count * count, 0.0);
    std::vector<double> reach(node_of.size(), 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        if (dead_node[i] < 0) continue;
        // `reach` is reused for each person, so the values of the previous one have to be cleared
        // first.
        std::fill(reach.begin(), reach.end(), 0.0);
        for (const auto& [middle, first_bond] : bonds[static_cast<std::size_t>(dead_node[i])]) {
            reach[middle] = std::max(reach[middle], first_bond);
            for (const auto& [far, second_bond] : bonds[middle])
                reach[far] = std::max(reach[far], 0.35 * std::min(first_bond, second_bond));
        }
        for (std::size_t j = 0; j < count; ++j)
            if (j != i && dead_node[j] >= 0)
                kin[i * count + j] = reach[static_cast<std::size_t>(dead_node[j])];
    }

    if (count > 0) {
        // One group for every four people, rounded up: 9 dead give (9 + 3) / 4 = 3 groups.
        const std::size_t wanted = std::max<std::size_t>(1, (count + 3) / 4);
        std::vector<std::size_t> remaining = order;
        // A candidate's kinship with all the others left is summed over its kin only, in the order
        // of `remaining` (which keeps the order of `order`): the zeros skipped change no sum.
        std::vector<std::size_t> rank(count);
        // The inverse of `order`: an order of {2, 0, 1} gives ranks {1, 2, 0}.
        for (std::size_t r = 0; r < count; ++r) rank[order[r]] = r;
        std::vector<std::vector<std::size_t>> kin_of(count);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t j = 0; j < count; ++j)
                if (j != i && kin[i * count + j] != 0.0) kin_of[i].push_back(j);
            std::sort(kin_of[i].begin(), kin_of[i].end(),
                      [&](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
        }
        std::vector<char> left_over(count, 1);
        // The people left are shared evenly, rounding up, among the groups still to be made: 5
        // dead in 2 groups give 3 and then 2. The last group has `left` equal to 1 and takes
        // everyone remaining, so the loop ends before `left` could reach 0.
        for (std::size_t made = 0; !remaining.empty(); ++made) {
            const std::size_t left = wanted - made;
            const std::size_t capacity = (remaining.size() + left - 1) / left;
            std::vector<std::size_t> group;
            for (std::size_t pick = 0; pick < capacity && !remaining.empty(); ++pick) {
                double best_score = -1.0;
                std::size_t best = 0;
                for (std::size_t r = 0; r < remaining.size(); ++r) {
                    const std::size_t candidate = remaining[r];
                    double score = 0.0;
                    // The first member is the one with the most kinship among all those left; each
                    // later one has the largest sum of kinship with the members already chosen.
                    if (group.empty()) {
                        for (std::size_t other : kin_of[candidate])
                            if (left_over[other]) score += kin[candidate * count + other];
                    } else {
                        for (std::size_t member : group) score += kin[candidate * count + member];
                    }
                    // The strict comparison gives a tie to the earliest in the shuffled order. As
                    // scores start from -1, a candidate with no kin at all can still be picked,
                    // which fills the group up to its capacity.
                    if (score > best_score) {
                        best_score = score;
                        best = r;
                    }
                }
                group.push_back(remaining[best]);
                // Has to stay in step with `remaining`, or the next group's first pick would count
                // kin who are already placed.
                left_over[remaining[best]] = 0;
                // Erasing in place, rather than swapping with the last element, keeps the shuffled
                // order on which ties depend.
                remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(best));
            }
            std::vector<std::string> ids;
            for (std::size_t member : group) ids.push_back(dead[member]->person_id);
            groups.push_back(std::move(ids));
        }
    }

    // The draws go in id order, and each field must keep its place in the sequence.
    for (const Person* person : dead) {
        StarSlot slot;
        slot.slot.x = random.uniform_real(0.12, 0.88);
        slot.slot.y = random.uniform_real(0.12, 0.82);
        slot.size_scale = random.uniform_real(0.84, 1.16);
        slot.brightness = random.uniform_real(0.84, 1.16);
        slot.ray_scale = random.uniform_real(0.84, 1.16);
        slot.phase = random.uniform_real(0.0, 2.0 * std::numbers::pi);
        slot.twinkle_rate = random.uniform_real(0.35, 0.65);
        slot.name = person->name;
        // A date that is not valid gives the year 0 in the label.
        const int birth_year =
            CalendarDate::is_valid(person->birth_date) ? CalendarDate::year_of(person->birth_date) : 0;
        // `dead` holds only people with a death date, so the optional has a value here.
        const int death_year =
            CalendarDate::is_valid(*person->death_date) ? CalendarDate::year_of(*person->death_date) : 0;
        slot.years = std::to_string(birth_year) + "–" + std::to_string(death_year);
        star_slots.emplace(person->person_id, std::move(slot));
    }
    // The map runs in ascending id order, so both vectors are sorted by id and share their
    // indexes. They are copies: a later change to `star_slots` would not reach the composed stars.
    for (const auto& [id, slot] : star_slots) {
        _slots.push_back(slot);
        _slot_ids.push_back(id);
    }
}

// A binary search, which needs `_slot_ids` to stay ascending.
int MemoryScene::slot_of(const std::string& id) const {
    const auto it = std::lower_bound(_slot_ids.begin(), _slot_ids.end(), id);
    return it != _slot_ids.end() && *it == id ? static_cast<int>(it - _slot_ids.begin()) : -1;
}

// The farthest a line may drift sideways: the room left towards the edge it leans to, kept between
// 0.001 and 0.04. At x 0.97 with a rising slope it is 0.02. The lower bound keeps it positive even
// beyond the edge, as the callers divide by it.
double MemoryScene::_limit(const FinaleEndpoint& endpoint) const {
    const double room = endpoint.slope >= 0.0 ? 0.99 - endpoint.position.x : endpoint.position.x - 0.01;
    return std::min(0.04, std::max(0.001, room));
}

// The drift starts with the line's own slope, so there is no kink at the join, and levels off
// towards the limit. With slope 0.5, limit 0.04 and distance 0.12 it is 0.04 * (1 - exp(-1.5)),
// about 0.031.
Point MemoryScene::future_position(const std::string& id, double distance) const {
    const auto found = continuations.find(id);
    if (found == continuations.end()) return {0.5, 1.0 + distance};
    const FinaleEndpoint& endpoint = found->second;
    const double s = endpoint.slope;
    const double limit = _limit(endpoint);
    const double sign = s > 0.0 ? 1.0 : (s < 0.0 ? -1.0 : 0.0);
    return {endpoint.position.x + sign * limit * (1.0 - std::exp(-std::abs(s) * distance / limit)),
            endpoint.position.y + distance};
}

// The derivative of the x in future_position by distance; the two formulas have to change
// together. In the example there the slope has fallen from 0.5 to about 0.11.
double MemoryScene::future_slope(const std::string& id, double distance) const {
    const auto found = continuations.find(id);
    if (found == continuations.end()) return 0.0;
    const double s = found->second.slope;
    return s * std::exp(-std::abs(s) * distance / _limit(found->second));
}

FinaleRecord MemoryScene::_finale_at(double time, double u) const {
    FinaleRecord finale;
    finale.progress = u;
    // "history" is told by time, not by `u`, which is 0 both before the finale and at its first
    // moment.
    if (time < _timeline.main_seconds)
        finale.phase = "history";
    else if (u < 0.22)
        finale.phase = "continuation";
    else if (u < 0.55)
        finale.phase = "ascent";
    else if (u < 0.9)
        finale.phase = "memory";
    else
        finale.phase = "fade";
    // The ramps overlap the phases on purpose of continuity: the camera starts to lift at 0.2,
    // still in "continuation", and arrives at 0.55 just as the lines are gone.
    finale.camera_lift = ramp(0.2, 0.55, u);
    finale.line_opacity = 1.0 - ramp(0.1, 0.55, u);
    finale.label_opacity = ramp(0.48, 0.65, u);
    finale.blackout = ramp(0.9, 1.0, u);
    // A cubic ease-out, fast at first and complete at u = 0.28: at 0.14 the travel is already 0.12
    // * (1 - 0.125) = 0.105. Its end, 0.12, stays within FUTURE_EXTENT.
    const double c = std::min(1.0, u / 0.28);
    finale.visual_travel = 0.12 * (1.0 - (1.0 - c) * (1.0 - c) * (1.0 - c));
    finale.show_names = settings.show_names;
    finale.show_life_years = settings.show_life_years;
    return finale;
}

// Works on the caller's heads in place and multiplies their opacity, so it should run once on
// freshly filled heads; a second run would fade them twice.
void MemoryScene::_compose(double seconds, double progress, double& camera_progress, double& render_progress,
                           std::vector<Head>& heads, const std::vector<MemorySeed>& memory_seeds,
                           FinaleRecord& finale, std::vector<StarRecord>& stars) const {
    const TimelineEngine& timeline = _timeline;
    // NaN is caught first because clamp would let it through.
    const double time = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, timeline.total_seconds);
    const double u = clamp01((time - timeline.main_seconds) / timeline.final_seconds);

    finale = _finale_at(time, u);
    const double lift = finale.camera_lift;
    const double travel = finale.visual_travel;
    // Once the lift and travel are complete, a progress of 1 becomes 1.12 for rendering and 1.7
    // for the camera.
    render_progress = progress + travel;
    camera_progress = progress + 0.7 * lift;

    const double span = timeline.end_day - timeline.start_day;
    for (Head& head : heads) {
        // Before the finale the heads keep the positions they came with; in it only those with an
        // endpoint move on.
        if (u > 0.0 && continuations.count(head.person_id) > 0)
            head.position = future_position(head.person_id, travel);
        head.opacity *= finale.line_opacity;
        if (!head.alive) {
            // A head's y is a fraction of the period, so it converts back to the day of death and
            // from there to a second.
            const double death_second = timeline.seconds_for_day(timeline.start_day + head.position.y * span);
            const double age = std::max(0.0, time - death_second);
            // Half a sine wave over 0.45 s: dark at the death, brightest 0.225 s later, then dark
            // again.
            head.death_glow = std::sin(std::numbers::pi * clamp01(age / 0.45));
        }
    }

    stars.clear();
    stars.reserve(memory_seeds.size());
    // Stars go by person id, which is the order of the slots: seeds that know their slot are put in
    // that order by number; the others are looked up.
    std::vector<std::pair<int, const MemorySeed*>> placed;
    placed.reserve(memory_seeds.size());
    for (const MemorySeed& seed : memory_seeds) {
        int slot = seed.slot;
        // The seed's slot number is only a shortcut: it is used when it is in range and its id
        // matches, otherwise the id is searched for.
        if (slot < 0 || static_cast<std::size_t>(slot) >= _slots.size() || _slot_ids[slot] != seed.person_id)
            slot = slot_of(seed.person_id);
        if (slot < 0) continue;  // only the dead have seeds, and every dead person has a slot
        placed.emplace_back(slot, &seed);
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [slot_index, seed_pointer] : placed) {
        const MemorySeed& seed = *seed_pointer;
        const StarSlot& slot = _slots[static_cast<std::size_t>(slot_index)];
        // NaN means that the seed carries no second of death, so it is worked out from the day.
        const double death_second =
            std::isnan(seed.death_second) ? timeline.seconds_for_day(seed.death_day) : seed.death_second;
        // Someone who died before the first day has a finished star from the start, without any
        // formation.
        const bool present = seed.death_day < timeline.start_day;
        // Forming takes 0.8 of the time from the death to 48% of the finale, kept between 0.05 and
        // 1.6 s. With a finale of 2 s, a death at main_seconds leaves 0.96 s and forms in 0.768 s,
        // before the labels start to appear at 0.48.
        const double duration = std::min(
            1.6,
            std::max(0.05, (timeline.main_seconds + 0.48 * timeline.final_seconds - death_second) * 0.8));
        const double age = present ? 1.0 : clamp01((time - death_second) / duration);

        StarRecord star;
        star.person_id = seed.person_id;
        star.name = slot.name;
        star.years = slot.years;
        star.color = seed.color;
        star.source_position = seed.position;
        star.slot = slot.slot;
        // The ramps follow one another with overlap: the star is fully opaque at age 0.18, starts
        // towards its slot at 0.2 and is fully formed at 0.55. Before the death the age is 0, so
        // the star is in the list but invisible.
        star.formation = ramp(0.0, 0.55, age);
        star.transfer = ramp(0.2, 1.0, age);
        star.opacity = present ? 1.0 : ramp(0.0, 0.18, age);
        star.ray_scale = slot.ray_scale;
        // Swings between 0.76 and 1 times the slot's brightness. It depends on the absolute time,
        // so seconds can be composed in any order.
        star.twinkle = slot.brightness * (0.88 + 0.12 * std::sin(time * slot.twinkle_rate + slot.phase));
        stars.push_back(std::move(star));
    }
}

}  // namespace zorvik
