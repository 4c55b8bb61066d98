/*
 * Works out where each line stands sideways on any given day. The constructor sorts the records
 * into families, links and encounters, picks the lines that leave after a separation, replays all
 * appearances and relationships into layout steps, and last fixes where external lines enter and
 * leaving lines go. A query then starts from the layout steps, adds the offsets of the links and a
 * small drift, pulls meeting pairs together and finally overrides the lines that are leaving. The
 * drift is either a simple one per line or a natural one in which related lines settle toward each
 * other. Tables of hashes grow during queries, without a lock while the planner is being built and
 * under one once it is shared.
 */
#include "domain/trajectories/relationship_layout_planner.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numeric>

#include "domain/support/crypto.hpp"
#include "domain/support/easing.hpp"
#include "domain/timeline/timeline_engine.hpp"

namespace zorvik {

namespace {

// The one easing curve used for the planner's movements. Callers also pass arguments below 0 and
// above 1, long before or after a change, and count on the end values holding there.
double ease(double t) {
    return smootherstep(t);
}
// At t = 0 this is exactly a; at t = 1 it is a + (b - a), which can differ from b in the last
// bits.
double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// Strength of a bond when _plan_departures decides which of two separated lines matters less.
// Unknown categories count nothing.
double importance_strength(const std::string& category) {
    if (category == "friendship") return 1.0;
    if (category == "romantic") return 3.0;
    if (category == "marital") return 5.0;
    return 0.0;
}

// Price in _cost for each lane lying between two linked lines, so marriages are kept together
// before friendships.
double arrangement_weight(const std::string& category) {
    if (category == "friendship") return 2.0;
    if (category == "romantic") return 8.0;
    if (category == "marital") return 12.0;
    return 0.0;
}

// Share of the way to their common middle that two linked lines move. Lines at 0.4 and 0.6 with
// 0.55 move to 0.455 and 0.545.
double closeness(const std::string& category) {
    if (category == "friendship") return 0.55;
    if (category == "romantic") return 0.72;
    if (category == "marital") return 0.84;
    return 0.0;
}

// Strength with which two lines share their drift, as the target _link_weight moves toward.
// Marital reaches the cap of 12 that motion_edges_at sets for a pair.
double coupling_target(const std::string& category) {
    if (category == "friendship") return 6.0;
    if (category == "romantic") return 10.0;
    if (category == "marital") return 12.0;
    return 0.0;
}

// Gives (a, b) and (b, a) the same key, so weights and pair numbers do not depend on the order of
// the participants.
RelationshipLayoutPlanner::Pair unordered(int a, int b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// 32-bit FNV-1a: the text hash of the simple drift.
std::uint32_t text_hash(const std::string& text) {
    // The multiplication below wraps modulo 2^32, which is well defined for unsigned numbers.
    // Reading the text as unsigned char keeps bytes above 127 from being sign-extended.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// The child is the person in the "child" role. If that role is missing or names an unknown person,
// it is the record's last participant, and -1 for a record without participants.
int child_of(const EventRecord& record, const std::unordered_map<std::string, int>& indices) {
    const auto role = record.roles.find("child");
    if (role != record.roles.end()) {
        const auto it = indices.find(role->second);
        if (it != indices.end()) return it->second;
    }
    return record.indices.empty() ? -1 : record.indices.back();
}

// All participants but the child, in the record's order. The pair numbers in _birth_pairs follow
// the same order.
std::vector<int> parents_of(const EventRecord& record, int child) {
    std::vector<int> parents;
    for (int index : record.indices)
        if (index != child) parents.push_back(index);
    return parents;
}

void insert_sorted(std::vector<int>& items, int item) {
    items.insert(std::lower_bound(items.begin(), items.end(), item), item);
}

// Removes one copy at most and leaves the list alone if the item is not in it.
void erase_sorted(std::vector<int>& items, int item) {
    const auto it = std::lower_bound(items.begin(), items.end(), item);
    if (it != items.end() && *it == item) items.erase(it);
}

// Counts one more (or one less) use of each of `named`, keeping `items` the ones in use, ascending.
// The selected lines' sums then run over their entries in the same order as over all of them.
void use(const std::vector<int>& named, std::vector<int>& uses, std::vector<int>& items, int by) {
    // Two selected lines can name the same link. Its count is then 2, and deselecting one of them
    // leaves 1, so the link stays in the list until the other goes too.
    for (int item : named) {
        int& count = uses[static_cast<std::size_t>(item)];
        if (by > 0 && count++ == 0) insert_sorted(items, item);
        if (by < 0 && --count == 0) erase_sorted(items, item);
    }
}

// Place of the line's first occurrence, or -1 if it is not in the order.
int place_of(const std::vector<int>& order, int line) {
    const auto it = std::find(order.begin(), order.end(), line);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

}  // namespace

// The order of the stages matters. The records' windows need the repaired track days, the
// departures need links, weights and families, _arrange needs the departures, and _set_up_motion
// needs the finished layout steps. The vectors made per record, link or line are indexed by the
// same numbers throughout, so entries must not be inserted or removed later.
RelationshipLayoutPlanner::RelationshipLayoutPlanner(std::vector<Track> tracks,
                                                     std::vector<EventRecord> records, double last,
                                                     MotionClock motion_clock, const TimelineEngine* calendar)
    : _tracks(std::move(tracks)),
      _records(std::move(records)),
      _last(last),
      _motion_clock(std::move(motion_clock)),
      _calendar(calendar) {
    for (std::size_t i = 0; i < _tracks.size(); ++i) {
        Track& track = _tracks[i];
        // A track's index becomes its place in the list, whatever the caller had set. Appearing
        // and joining days that are NaN fall back to the birth.
        track.index = static_cast<int>(i);
        if (std::isnan(track.appear_day)) track.appear_day = track.birth_day;
        if (std::isnan(track.join_day)) track.join_day = track.birth_day;
        _indices[track.person_id] = static_cast<int>(i);
    }
    _in_family.assign(_tracks.size(), 0);
    _record_windows.reserve(_records.size());
    _encounter_windows.reserve(_records.size());
    for (std::size_t r = 0; r < _records.size(); ++r) {
        const EventRecord& record = _records[r];
        _record_places[record.id] = static_cast<int>(r);
        // Reads the tracks' appearing days, so it has to come after the loop that replaces NaN in
        // them.
        _record_windows.push_back(_compute_record_window(record));
        // An encounter reaches a year to each side of its day, or further where the calendar asks
        // for more playback time. Other records get a window of zero length to keep the places in
        // step.
        const bool encounter =
            (record.type == "acquaintance" || record.type == "marriage") && record.indices.size() >= 2;
        _encounter_windows.push_back(encounter ? DayWindow{transition_start(record.day, record.day - 365.0),
                                                           transition_end(record.day, record.day + 365.0)}
                                               : DayWindow{record.day, record.day});
        if (encounter) _encounter_records.push_back(static_cast<int>(r));
    }

    std::unordered_map<std::string, std::size_t> link_places;
    for (std::size_t r = 0; r < _records.size(); ++r) {
        const EventRecord& record = _records[r];
        if (record.type == "childbirth") {
            const int child = child_of(record, _indices);
            // Parents ascending, then the child. Two parents and a child give three pairs, and
            // each pair's weight grows by 24.
            std::vector<int> family = parents_of(record, child);
            std::sort(family.begin(), family.end());
            family.push_back(child);
            for (std::size_t i = 0; i < family.size(); ++i) {
                _in_family[family[i]] = 1;
                for (std::size_t j = i + 1; j < family.size(); ++j)
                    _weights[unordered(family[i], family[j])] += 24.0;
            }
            _families.push_back(std::move(family));
            continue;
        }
        bool all_enabled = true;
        for (int index : record.indices) all_enabled = all_enabled && _tracks[index].enabled;
        // A relationship with a disabled participant joins no link, and so bends no line.
        if (!all_enabled) continue;
        // The first record with a new link name opens the link, and later ones are appended in the
        // order given. _has_other_story and _link_weight stop at the first record after their day,
        // so the records must come in day order.
        auto [place, inserted] = link_places.try_emplace(record.link, _links.size());
        if (inserted) _links.push_back(Link{record.link, {}});
        _links[place->second].records.push_back(static_cast<int>(r));
    }

    // A long-lasting bond weighs more: one more unit of strength per ten years.
    for (const Link& link : _links) {
        for (std::size_t k = 0; k < link.records.size(); ++k) {
            const EventRecord& record = _records[link.records[k]];
            // The state a record opens lasts until the link's next record, or until 730 days after
            // the last day. A friendship lasting 3652 days adds 1 * (1 + 1) = 2, a marriage of
            // that length 5 * 2 = 10.
            if (record.type == "separation" || record.indices.size() < 2) continue;
            const double end =
                k + 1 < link.records.size() ? _records[link.records[k + 1]].day : _last + 730.0;
            _weights[unordered(record.indices[0], record.indices[1])] +=
                importance_strength(record.category) * (1.0 + std::max(0.0, end - record.day) / 3652.0);
        }
    }

    _children.assign(_records.size(), -1);
    _parents.resize(_records.size());
    _line_links.resize(_tracks.size());
    _line_encounters.resize(_tracks.size());
    _line_births.resize(_tracks.size());
    std::map<Pair, int> pair_numbers;
    // Numbers the pairs from 0 without gaps, in the order they are first met. motion_edges_at uses
    // the number as an array index, so links and childbirths of the same two lines must share it.
    const auto pair_number = [&](int a, int b) {
        const auto [it, inserted] = pair_numbers.try_emplace(unordered(a, b), static_cast<int>(_pair_count));
        if (inserted) ++_pair_count;
        return it->second;
    };
    _link_pairs.assign(_links.size(), -1);
    for (std::size_t l = 0; l < _links.size(); ++l) {
        const EventRecord& first = _records[_links[l].records.front()];
        // A link whose first record has fewer than two participants keeps pair number -1 and
        // couples nothing.
        if (first.indices.size() < 2) continue;
        _link_pairs[l] = pair_number(first.indices[0], first.indices[1]);
        _line_links[first.indices[0]].push_back(static_cast<int>(l));
        // A record naming one line twice is listed once for that line; otherwise select would
        // count its use twice.
        if (first.indices[1] != first.indices[0])
            _line_links[first.indices[1]].push_back(static_cast<int>(l));
    }
    _birth_pairs.resize(_records.size());
    for (std::size_t r = 0; r < _records.size(); ++r) {
        if (_records[r].type != "childbirth") continue;
        _children[r] = child_of(_records[r], _indices);
        _parents[r] = parents_of(_records[r], _children[r]);
        // Parent p of record r has its pair number at _birth_pairs[r][p], which motion_edges_at
        // relies on.
        for (int parent : _parents[r]) _birth_pairs[r].push_back(pair_number(parent, _children[r]));
        for (int index : _records[r].indices) _line_births[index].push_back(static_cast<int>(r));
    }
    for (int r : _encounter_records) {
        const EventRecord& record = _records[r];
        _line_encounters[record.indices[0]].push_back(r);
        if (record.indices[1] != record.indices[0]) _line_encounters[record.indices[1]].push_back(r);
    }
    _separations.resize(_records.size());
    _closeness.resize(_records.size());
    _coupling_targets.resize(_records.size());
    // The texts are turned into numbers once, so that the queries compare no strings. A
    // separation's coupling target is 0 whatever its category says.
    for (std::size_t r = 0; r < _records.size(); ++r) {
        const EventRecord& record = _records[r];
        _separations[r] = record.type == "separation" ? 1 : 0;
        _closeness[r] = closeness(record.category);
        _coupling_targets[r] = _separations[r] ? 0.0 : coupling_target(record.category);
    }
    _drift_times.resize(_tracks.size());
    _cursors.resize(_tracks.size());
    _legacy_cursors.resize(_tracks.size());
    _drift_values.resize(_tracks.size());
    _legacy_values.resize(_tracks.size());

    _legacy_phase.resize(_tracks.size());
    for (const Track& track : _tracks) {
        const std::string digest = crypto::sha256_hex(track.person_id);
        // The first four hex digits of the digest, scaled to 0..1: 8000 gives 32768 / 65535, just
        // over 0.5. It shifts the simple drift of each line by its own fixed amount.
        _legacy_phase[track.index] =
            static_cast<double>(std::stoul(digest.substr(0, 4), nullptr, 16)) / 65535.0;
    }

    _plan_departures();
    _settled_link_weights.reserve(_links.size());
    _link_spans.reserve(_links.size());
    for (const Link& link : _links) {
        // An infinite day lets the last record's change run to its end, which gives the weight the
        // link keeps from then on.
        _settled_link_weights.push_back(_link_weight(link, INFINITE_DAY));
        const EventRecord& first = _records[link.records.front()];
        // Missing participants are stored as -1. Such a link also has pair number -1, and
        // motion_edges_at skips it before using them.
        _link_spans.push_back(LinkSpan{first.day, _records[link.records.back()].day,
                                       first.indices.empty() ? -1 : first.indices[0],
                                       first.indices.size() < 2 ? -1 : first.indices[1]});
    }
    _line_spans.reserve(_tracks.size());
    for (const Track& track : _tracks)
        _line_spans.push_back(LineSpan{track.enabled, track.birth_day, track.death_day});
    _departure_days.assign(_tracks.size(), INFINITE_DAY);
    for (const auto& [index, day] : departures) _departure_days[static_cast<std::size_t>(index)] = day;
    // The layout steps must exist before _set_up_motion, which asks _base_at for positions.
    _arrange();
    _set_up_motion();
}

// An empty selection with counters of the sizes select and deselect index into. It fits this
// planner alone, since its numbers are this planner's lines, links and records.
RelationshipLayoutPlanner::Selection RelationshipLayoutPlanner::selection() const {
    Selection selection;
    selection.marked.assign(_tracks.size(), 0);
    selection.link_uses.assign(_links.size(), 0);
    selection.birth_uses.assign(_records.size(), 0);
    selection.encounter_uses.assign(_records.size(), 0);
    return selection;
}

// Adds a line together with its links, childbirths and encounters. A line already selected is left
// alone, because counting it twice would keep its entries in use after it is deselected.
void RelationshipLayoutPlanner::select(Selection& selection, int line) const {
    if (selection.marked[line]) return;
    selection.marked[line] = 1;
    insert_sorted(selection.lines, line);
    use(_line_links[line], selection.link_uses, selection.links, 1);
    use(_line_births[line], selection.birth_uses, selection.births, 1);
    use(_line_encounters[line], selection.encounter_uses, selection.encounters, 1);
}

// The exact reverse of select. Entries another selected line still uses stay in the lists.
void RelationshipLayoutPlanner::deselect(Selection& selection, int line) const {
    if (!selection.marked[line]) return;
    selection.marked[line] = 0;
    erase_sorted(selection.lines, line);
    use(_line_links[line], selection.link_uses, selection.links, -1);
    use(_line_births[line], selection.birth_uses, selection.births, -1);
    use(_line_encounters[line], selection.encounter_uses, selection.encounters, -1);
}

// ---- timing

double RelationshipLayoutPlanner::_seconds_for_day(double day) const {
    // Needs a calendar. transition_start and transition_end, which lead here, return early without
    // one.
    return _calendar->seconds_for_day(day);
}

// The reverse of _seconds_for_day, carried on past both ends of the period so that a window may
// start before it or end after it.
double RelationshipLayoutPlanner::_day_at_seconds(double seconds) const {
    const TimelineEngine& calendar = *_calendar;
    if (seconds < 0.0) {
        // Playback seconds of the day just before the start, used as the rate for all earlier
        // days. If that day takes 0.5 seconds, -1 second lies two days before the start.
        const double rate = -calendar.seconds_for_day(calendar.start_day - 1.0);
        return calendar.start_day + seconds / rate;
    }
    if (seconds > calendar.main_seconds) {
        return calendar.end_day +
               (seconds - calendar.main_seconds) /
                   (calendar.seconds_for_day(calendar.end_day + 1.0) - calendar.main_seconds);
    }
    return calendar.continuous_day_at(seconds);
}

// Moves a start earlier, never later, until the stretch up to `end` lasts at least
// MIN_TRANSITION_SECONDS of playback. Without a calendar the proposal stands.
double RelationshipLayoutPlanner::transition_start(double end, double proposed_start) const {
    if (_calendar == nullptr) return proposed_start;
    return std::min(proposed_start, _day_at_seconds(_seconds_for_day(end) - MIN_TRANSITION_SECONDS));
}

// The mirror of transition_start: an end may move later, but never earlier than proposed.
double RelationshipLayoutPlanner::transition_end(double start, double proposed_end) const {
    if (_calendar == nullptr) return proposed_end;
    return std::max(proposed_end, _day_at_seconds(_seconds_for_day(start) + MIN_TRANSITION_SECONDS));
}

// Separations and reconciliations take effect after their day, so their movement starts there. The
// other records' movement starts earlier and is complete on the day itself.
DayWindow RelationshipLayoutPlanner::_compute_record_window(const EventRecord& record) const {
    DayWindow window;
    if (record.type == "separation" || record.type == "reconciliation") {
        window.start = record.day;
        window.end = transition_end(window.start, window.start + TRANSITION_DAYS);
    } else {
        window.start = transition_start(record.day, record.day - PRE_EVENT_DAYS);
        window.end = record.day;
    }
    // Without a calendar, the movement does not start before an external participant appears.
    if (_calendar == nullptr) {
        for (int index : record.indices)
            if (_tracks[index].external) window.start = std::max(window.start, _tracks[index].appear_day);
    }
    return window;
}

// Returns the kept window by record id. For a foreign record the result lies in a scratch of the
// calling thread and holds until that thread's next such call.
const DayWindow& RelationshipLayoutPlanner::_record_window(const EventRecord& record) const {
    const auto place = _record_places.find(record.id);
    if (place != _record_places.end()) return _record_windows[place->second];
    // Not one of this planner's records: nothing to keep it for.
    static thread_local DayWindow scratch;
    scratch = _compute_record_window(record);
    return scratch;
}

double RelationshipLayoutPlanner::_record_start(const EventRecord& record) const {
    return _record_window(record).start;
}

// Works as _record_window does, including the scratch for foreign records, which the next such
// call on the same thread overwrites.
const DayWindow& RelationshipLayoutPlanner::_encounter_window(const EventRecord& record) const {
    const auto place = _record_places.find(record.id);
    if (place != _record_places.end()) return _encounter_windows[place->second];
    static thread_local DayWindow scratch;
    scratch = DayWindow{transition_start(record.day, record.day - 365.0),
                        transition_end(record.day, record.day + 365.0)};
    return scratch;
}

// ---- departures

double RelationshipLayoutPlanner::_importance(int index) const {
    // Sums the weights of all pairs the line belongs to, so the constructor must have finished
    // _weights before departures are planned.
    double sum = 0.0;
    for (const auto& [pair, weight] : _weights)
        if (pair.first == index || pair.second == index) sum += weight;
    return sum;
}

// Tells whether a line still has a reason to stay after `day`: it belongs to a family, takes part
// in a later record, or has a link still open to someone who lives beyond the day.
bool RelationshipLayoutPlanner::_has_other_story(int index, double day) const {
    if (_in_family[index]) return true;
    for (const EventRecord& record : _records) {
        // Records on the day itself do not count as later, so the separation being looked at does
        // not hold its own line back.
        if (record.day <= day) continue;
        if (std::find(record.indices.begin(), record.indices.end(), index) != record.indices.end())
            return true;
    }
    for (const Link& link : _links) {
        // Finds the link's state on the day, which is its latest record up to then. The break
        // relies on the link's records being in day order.
        const EventRecord* latest = nullptr;
        for (int r : link.records) {
            if (_records[r].day > day) break;
            latest = &_records[r];
        }
        if (latest == nullptr || latest->type == "separation") continue;
        if (std::find(latest->indices.begin(), latest->indices.end(), index) == latest->indices.end())
            continue;
        for (int other : latest->indices)
            if (other != index && _tracks[other].death_day > day) return true;
    }
    return false;
}

// Lets at most one line leave per separation. Among the participants with no other story it takes
// the one with the smallest importance, and on a tie the one with the higher index. If both have
// other stories, both stay.
void RelationshipLayoutPlanner::_plan_departures() {
    for (const EventRecord& record : _records) {
        if (record.type != "separation") continue;
        int chosen = -1;
        double chosen_importance = 0.0;
        for (int index : record.indices) {
            if (_has_other_story(index, record.day)) continue;
            const double importance = _importance(index);
            if (chosen < 0 || importance < chosen_importance ||
                (importance == chosen_importance && index > chosen)) {
                chosen = index;
                chosen_importance = importance;
            }
        }
        if (chosen < 0) continue;
        departures[chosen] = record.day;
        // The exit lasts EXIT_DAYS, or longer if the calendar would play that too fast. Both maps
        // are filled together, and _leave relies on finding the end for every departure.
        departure_ends[chosen] = transition_end(record.day, record.day + EXIT_DAYS);
    }
}

// ---- arrangement

double RelationshipLayoutPlanner::_cost(const std::vector<int>& order,
                                        const std::vector<ActiveLink>& active) const {
    // Each line's first place in the order (-1: not in it); set back before returning.
    thread_local std::vector<int> places;
    // The table belongs to the thread and holds -1 everywhere between calls, so it is filled once
    // when it has to grow and later calls touch just the lines in the order.
    if (places.size() < _tracks.size()) places.assign(_tracks.size(), -1);
    // Going backward lets the first place win if a line should occur twice.
    for (std::size_t p = order.size(); p-- > 0;)
        places[static_cast<std::size_t>(order[p])] = static_cast<int>(p);
    double cost = 0.0;
    for (const ActiveLink& link : active) {
        if (link.participants.size() < 2) continue;
        const int a = places[static_cast<std::size_t>(link.participants[0])];
        const int b = places[static_cast<std::size_t>(link.participants[1])];
        if (a < 0 || b < 0) continue;
        // Neighbors cost nothing, and every lane between two linked lines costs the link's weight.
        // A marriage on places 1 and 4 costs (3 - 1) * 12 = 24.
        cost += std::max(0.0, std::abs(static_cast<double>(a - b)) - 1.0) * link.weight;
    }
    for (int line : order) places[static_cast<std::size_t>(line)] = -1;
    return cost;
}

// Tries to bring two lines side by side in four ways: a to either side of b, and b to either side
// of a. The cheapest is taken if it beats leaving the order alone, so other links can outweigh the
// new one and the order may come back unchanged.
std::vector<int> RelationshipLayoutPlanner::_adjoin(const std::vector<int>& order, int a, int b,
                                                    const std::vector<ActiveLink>& active) const {
    const int place_a = place_of(order, a);
    const int place_b = place_of(order, b);
    if (place_a < 0 || place_b < 0 || std::abs(place_a - place_b) == 1) return order;
    std::vector<int> best = order;
    double best_price = _cost(order, active);
    const std::pair<int, int> moves[] = {{a, b}, {b, a}};
    for (const auto& [moving, anchor] : moves) {
        for (int after = 0; after < 2; ++after) {
            std::vector<int> candidate = order;
            const int from = place_of(candidate, moving);
            candidate.erase(candidate.begin() + from);
            // Looked up after the removal, since taking out a line from the left of the anchor
            // shifts the anchor by one.
            const int to = place_of(candidate, anchor) + after;
            candidate.insert(candidate.begin() + to, moving);
            // Each place moved costs 0.1, so among moves that serve the links equally well the
            // shorter one wins.
            const double price = _cost(candidate, active) + 0.1 * std::abs(to - from);
            if (price < best_price) {
                best = std::move(candidate);
                best_price = price;
            }
        }
    }
    return best;
}

// Spaces the order evenly and moves it as a block. Lines not in the order keep their previous
// position, so a line that has died or left is not moved by later steps.
RelationshipLayoutPlanner::Positions RelationshipLayoutPlanner::_pack(const std::vector<int>& order,
                                                                      const std::vector<int>& known,
                                                                      const Positions& previous) const {
    Positions result = previous;
    if (order.empty()) return result;
    const int n = static_cast<int>(order.size());
    // Lines stand closer once the order would need more than 0.8 of the width. The inner max
    // avoids dividing by zero for a single line.
    const double gap = std::min(MAX_ADAPTIVE_GAP, 0.8 / std::max(1, n - 1));
    const double span = gap * (n - 1);
    double origin = 0.5 - span / 2.0;
    double sum = 0.0;
    int count = 0;
    for (int p = 0; p < n; ++p) {
        // Only lines that already had a place vote on where the block goes. With a gap of 0.1 and
        // known lines at 0.3 and 0.4 on places 0 and 1, the origin is 0.3 and a newcomer on place
        // 2 gets 0.5.
        if (std::find(known.begin(), known.end(), order[p]) == known.end()) continue;
        sum += previous[order[p]] - p * gap;
        ++count;
    }
    if (count > 0) origin = sum / count;  // the group keeps its place
    // Keeps the block within 0.1 to 0.9. A full span of 0.8 can make 0.9 - span fall just under
    // 0.1 in doubles, and std::clamp needs its upper bound not below the lower one.
    origin = std::clamp(origin, 0.1, std::max(0.1, 0.9 - span));
    for (int p = 0; p < n; ++p) result[order[p]] = origin + p * gap;
    return result;
}

// Replays the story as a list of steps. Each one changes the left-to-right order of the lines,
// packs it into positions and records the movement as a LayoutStep; the second half prepares these
// steps for _base_at.
void RelationshipLayoutPlanner::_arrange() {
    const std::size_t count = _tracks.size();
    lanes.assign(count, 0.5);

    // Childbirth by child, so that an appearing child can look up its parents. If a child has
    // several such records, the last one counts.
    std::unordered_map<int, int> birth_records;
    for (std::size_t r = 0; r < _records.size(); ++r)
        if (_records[r].type == "childbirth")
            birth_records[child_of(_records[r], _indices)] = static_cast<int>(r);

    struct Step {
        double day;
        bool appearance;
        std::string id;
        int line;    // appearance steps
        int record;  // relationship steps
    };
    std::vector<Step> steps;
    for (const Track& track : _tracks)
        if (track.enabled) steps.push_back({track.appear_day, true, track.person_id, track.index, -1});
    for (std::size_t r = 0; r < _records.size(); ++r) {
        const EventRecord& record = _records[r];
        if (record.type == "childbirth") continue;
        bool all_enabled = true;
        double day = record.day;
        for (int index : record.indices) {
            all_enabled = all_enabled && _tracks[index].enabled;
            // A relationship with an external person takes effect in the layout once that person
            // has joined.
            if (_tracks[index].external) day = std::max(day, _tracks[index].join_day);
        }
        if (all_enabled) steps.push_back({day, false, record.id, -1, static_cast<int>(r)});
    }
    // On one day the appearances come first, so a record finds its participants already in the
    // order. The steps' ascending days also make _step_ends ascending, which the binary search in
    // _base_at needs.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& x, const Step& y) {
        if (x.day != y.day) return x.day < y.day;
        if (x.appearance != y.appearance) return x.appearance;
        return x.id < y.id;
    });

    std::vector<int> order;
    std::vector<ActiveLink> active;
    Positions target = lanes;
    for (const Step& step : steps) {
        // Copied before the new line is added, so _pack can tell the lines that already stood
        // there from the newcomer.
        const std::vector<int> known = order;
        // Lines that died before this step or have finished leaving give up their place, and the
        // others close the gap. A line dying on the very day of the step still holds its place.
        std::erase_if(order, [&](int line) {
            const auto end = departure_ends.find(line);
            return _tracks[line].death_day < step.day ||
                   (end != departure_ends.end() && end->second <= step.day);
        });

        if (step.appearance) {
            const int c = step.line;
            std::vector<int> parent_places;
            if (const auto birth = birth_records.find(c); birth != birth_records.end()) {
                for (int parent : parents_of(_records[birth->second], c)) {
                    const int place = place_of(order, parent);
                    if (place >= 0) parent_places.push_back(place);
                }
            }
            // Without a parent in the order, the line goes to the right end.
            if (parent_places.empty()) {
                order.push_back(c);
            } else {
                const int left = *std::min_element(parent_places.begin(), parent_places.end());
                const int right = *std::max_element(parent_places.begin(), parent_places.end());
                // Parents on places 1 and 2 give two candidates: the child on place 1, left of
                // both, or on place 3, right of both. It is not put between them.
                std::vector<int> left_candidate = order;
                left_candidate.insert(left_candidate.begin() + left, c);
                std::vector<int> right_candidate = order;
                right_candidate.insert(right_candidate.begin() + right + 1, c);
                const double left_cost = _cost(left_candidate, active);
                const double right_cost = _cost(right_candidate, active);
                // Costs are sums of doubles, so nearly equal ones count as a tie. A child with one
                // parent in the order then goes left, with more than one right.
                const bool equal = std::abs(left_cost - right_cost) < 0.00001 * std::max(1.0, left_cost);
                if ((!equal && left_cost < right_cost) || (equal && parent_places.size() == 1))
                    order = std::move(left_candidate);
                else
                    order = std::move(right_candidate);
            }
        } else {
            const EventRecord& record = _records[step.record];
            auto existing = std::find_if(active.begin(), active.end(),
                                         [&](const ActiveLink& link) { return link.link == record.link; });
            if (record.type == "separation") {
                if (existing != active.end()) active.erase(existing);
            } else {
                // A link has one current state. A new record replaces the old category and weight
                // rather than adding to them.
                ActiveLink value{record.link, record.indices, arrangement_weight(record.category)};
                if (existing != active.end())
                    *existing = std::move(value);
                else
                    active.push_back(std::move(value));
                // The link has to be in `active` before this call, so that _cost already counts
                // the new bond when it weighs the moves. Other kinds of record change weights but
                // do not reorder.
                if ((record.type == "acquaintance" || record.type == "marriage") &&
                    record.indices.size() >= 2)
                    order = _adjoin(order, record.indices[0], record.indices[1], active);
            }
        }

        Positions next = _pack(order, known, target);
        // The movement starts PRE_EVENT_DAYS ahead, though not before the first step's day nor
        // before the record's own window. transition_start may then move it earlier again to give
        // it enough playback time.
        double start = std::max(steps.front().day, step.day - PRE_EVENT_DAYS);
        if (!step.appearance) start = std::max(start, _record_windows[step.record].start);
        start = transition_start(step.day, start);
        // Each step starts from the goal of the one before, even if their days overlap. That lets
        // _base_at add up the movements of several running steps.
        layout_steps.push_back(LayoutStep{start, step.day, target, next, step.appearance ? step.line : -1});
        target = std::move(next);
    }

    // Replaying a finished step always adds its whole movement, so the state after every prefix
    // of finished steps can be kept; step ends never decrease.
    // The replay runs over the lines in the order they appear, so the lines one step moves (those
    // on the picture at the time) sit close together: each step keeps its movement as one stretch
    // of that order, from its first moved line to its last. A line in the stretch the step leaves in
    // place gains nothing (every position is positive, so adding a zero keeps it as it is).
    _by_rank.resize(count);
    // _by_rank leads from a place in the order of appearance to a line, and _rank back from a line
    // to that place. The positions kept below are stored by place, not by line.
    std::iota(_by_rank.begin(), _by_rank.end(), 0);
    std::stable_sort(_by_rank.begin(), _by_rank.end(),
                     [&](int a, int b) { return _tracks[a].appear_day < _tracks[b].appear_day; });
    _rank.resize(count);
    for (std::size_t r = 0; r < count; ++r)
        _rank[static_cast<std::size_t>(_by_rank[r])] = static_cast<int>(r);
    _settled.reserve(layout_steps.size() + 1);
    Positions ranked(count);
    for (std::size_t r = 0; r < count; ++r) ranked[r] = lanes[static_cast<std::size_t>(_by_rank[r])];
    // Entry s holds the positions after the first s steps, so there is one entry more than there
    // are steps. The first is the starting state, with every line at 0.5.
    _settled.push_back(std::move(ranked));
    _step_ends.reserve(layout_steps.size());
    _step_moves.resize(layout_steps.size());
    _step_firsts.assign(layout_steps.size(), 0);
    for (std::size_t s = 0; s < layout_steps.size(); ++s) {
        const LayoutStep& step = layout_steps[s];
        Positions state = _settled.back();
        for (std::size_t r = 0; r < count; ++r) {
            const auto i = static_cast<std::size_t>(_by_rank[r]);
            // Takes the same step as _base_at with t = 1, so a finished step gives the same sum
            // whether it is kept or replayed.
            state[r] += (step.to[i] - step.from[i]) * 1.0;
        }
        // The newcomer is put straight on its lane rather than moved there from the 0.5 it held
        // before.
        if (step.new_line >= 0)
            state[static_cast<std::size_t>(_rank[step.new_line])] = step.to[step.new_line];
        _settled.push_back(std::move(state));
        _step_ends.push_back(step.end);
        std::size_t first = count;
        std::size_t last = 0;
        for (std::size_t r = 0; r < count; ++r) {
            const auto i = static_cast<std::size_t>(_by_rank[r]);
            if (step.to[i] - step.from[i] == 0.0) continue;
            first = std::min(first, r);
            last = r;
        }
        // A step that moves nobody keeps an empty list of moves, and the replay passes over it.
        if (first > last) continue;
        // Stretches start and end on pairs of places, so that the vector steps of one replay read
        // exactly what the previous step's wrote.
        first -= first % 2;
        // Moves on places 3 to 6 are widened to 2 to 7. With an odd number of lines the last pair
        // can be cut short by the end of the list.
        last = std::min(count - 1, last | 1);
        _step_firsts[s] = first;
        _step_moves[s].resize(last - first + 1);
        for (std::size_t r = first; r <= last; ++r) {
            const auto i = static_cast<std::size_t>(_by_rank[r]);
            _step_moves[s][r - first] = step.to[i] - step.from[i];
        }
    }
    // Steps are sorted by end, not by start. The running minimum from the back, 10, 20, 20 for
    // starts 10, 30, 20, tells the replay when no later step can have begun.
    _later_starts.assign(layout_steps.size(), INFINITE_DAY);
    for (std::size_t s = layout_steps.size(); s-- > 0;)
        _later_starts[s] = std::min(layout_steps[s].start,
                                    s + 1 < layout_steps.size() ? _later_starts[s + 1] : INFINITE_DAY);
}

// The layout's positions on a day, before links, meetings and drift. It takes the kept state of
// all finished steps and adds the part done of each step still running.
RelationshipLayoutPlanner::Positions RelationshipLayoutPlanner::_base_at(double day) const {
    // Steps [0, settled) have all ended by `day`.
    const std::size_t settled = static_cast<std::size_t>(
        std::upper_bound(_step_ends.begin(), _step_ends.end(), day) - _step_ends.begin());
    Positions ranked = _settled[settled];
    for (std::size_t s = settled; s < layout_steps.size(); ++s) {
        if (_later_starts[s] > day) break;
        const LayoutStep& step = layout_steps[s];
        if (step.start > day) continue;
        // The divisor is at least one day, so a step that starts and ends on the same day does not
        // divide by zero.
        const double t =
            day >= step.end ? 1.0 : ease((day - step.start) / std::max(1.0, step.end - step.start));
        const std::vector<double>& moves = _step_moves[s];
        double* at = ranked.data() + _step_firsts[s];
        for (std::size_t j = 0; j < moves.size(); ++j) at[j] += moves[j] * t;
        // A new line stands on its lane from the moment its step begins. The moves just added are
        // overwritten for it.
        if (step.new_line >= 0)
            ranked[static_cast<std::size_t>(_rank[step.new_line])] = step.to[step.new_line];
    }
    // Brings the positions back from the order of appearance to the order of the track indices,
    // which the callers expect.
    Positions result;
    result.reserve(ranked.size());
    for (std::size_t i = 0; i < ranked.size(); ++i)
        result.push_back(ranked[static_cast<std::size_t>(_rank[i])]);
    return result;
}

// ---- preferred positions

void RelationshipLayoutPlanner::_set_up_motion() {
    // Gives external lines the point they come from, and leaving lines the points between which
    // they leave. It runs last in the constructor because it already asks the planner for
    // positions.
    for (Track& track : _tracks) {
        if (!track.external) continue;
        const Positions at = _base_at(track.join_day);
        const Positions prior = _base_at(track.appear_day);
        double sum = 0.0;
        int count = 0;
        for (const Track& other : _tracks) {
            if (other.index == track.index || !other.enabled) continue;
            // Counts the lines that are on the picture when the newcomer appears: there before it
            // and alive after that day.
            if (other.appear_day < track.appear_day && other.death_day > track.appear_day) {
                sum += prior[other.index];
                ++count;
            }
        }
        const double centre = count > 0 ? sum / count : 0.5;
        // The line enters from the side it will stand on, 0.75 away from the middle of the others.
        // With a middle of 0.5 and a joining place of 0.6 it comes from 1.25.
        track.entry_origin = at[track.index] >= centre ? centre + 0.75 : centre - 0.75;
    }
    for (const auto& [index, day] : departures) {
        // The exit starts at the position the line has on the day it departs, taken with the
        // simple drift. exit_destination also needs all departures, which were planned earlier.
        departure_origins[index] = _preferred_positions_at(day, false)[index];
        departure_destinations[index] = exit_destination(index, departure_origins[index], day);
    }
}

// Writes how far one record shifts its two participants, in the record's own order. Positions are
// read from `base` and not changed.
void RelationshipLayoutPlanner::_offset(int r, const Positions& base, double& offset_a,
                                        double& offset_b) const {
    const EventRecord& record = _records[static_cast<std::size_t>(r)];
    const int a = record.indices[0];
    const int b = record.indices[1];
    if (_separations[static_cast<std::size_t>(r)]) {
        const double d = base[a] > base[b] ? 1.0 : (base[a] < base[b] ? -1.0 : 0.0);
        offset_a = d * 0.025;
        offset_b = -d * 0.025;
        return;
    }
    const double c = _closeness[static_cast<std::size_t>(r)];
    const double m = (base[a] + base[b]) / 2.0;
    offset_a = (m - base[a]) * c;
    offset_b = (m - base[b]) * c;
}

RelationshipLayoutPlanner::Positions RelationshipLayoutPlanner::_preferred_positions_at(
    double day, bool natural_motion, const Selection* only) const {
    // The natural drift follows the selection. The simple one is worked out for all lines in
    // either case, and _preferred_with then takes what it needs.
    return _preferred_with(day, natural_motion ? motion_offsets_at(day, only) : legacy_motion_at(day), only);
}

// Builds the positions in layers: the layout, then link offsets and drift, then the pull of
// meetings. With a selection, lines outside it get no offsets or drift, so their values are not
// meant to be read.
RelationshipLayoutPlanner::Positions RelationshipLayoutPlanner::_preferred_with(double day,
                                                                                const Positions& drift,
                                                                                const Selection* only) const {
    Positions result = _base_at(day);
    const std::size_t count = result.size();
    // Zero but where the links below add to them; set back to zero before returning.
    thread_local Positions offsets;
    thread_local Positions ramp_sums;
    thread_local std::vector<int> touched;
    // The tables belong to the thread and may have served a planner with fewer lines, so they grow
    // when needed. Between calls they hold zeros.
    if (offsets.size() < count) {
        offsets.assign(count, 0.0);
        ramp_sums.assign(count, 0.0);
    }
    touched.clear();

    const std::size_t link_count = only != nullptr ? only->links.size() : _links.size();
    for (std::size_t l = 0; l < link_count; ++l) {
        const Link& link = _links[only != nullptr ? static_cast<std::size_t>(only->links[l]) : l];
        const EventRecord& first = _records[link.records.front()];
        if (first.indices.size() < 2) continue;
        const DayWindow& first_window = _record_windows[link.records.front()];
        if (day < first_window.start) continue;
        // The link's lines are its first record's two participants.
        const int a = first.indices[0];
        const int b = first.indices[1];
        double running_a = 0.0;
        double running_b = 0.0;
        // Plays the link's history up to the day. Each record moves the running offset from where
        // the last one left it toward its own target, so a change that was interrupted goes on
        // without a jump.
        for (std::size_t k = 0; k < link.records.size(); ++k) {
            const EventRecord& record = _records[link.records[k]];
            const DayWindow& window = _record_windows[link.records[k]];
            if (window.start > day || record.indices.size() < 2) continue;
            double target_a = 0.0;
            double target_b = 0.0;
            // `result` still holds the plain layout here, as offsets are applied after the loop.
            // The order in which links are visited therefore does not change their targets.
            _offset(link.records[k], result, target_a, target_b);
            // A record's movement stops where the window of the link's next record opens, and its
            // progress stays frozen from then on.
            double until = day;
            if (k + 1 < link.records.size())
                until = std::min(until, _record_windows[link.records[k + 1]].start);
            const double t = ease((until - window.start) / std::max(1.0, window.end - window.start));
            // Targets follow the record's own participant order.
            const bool same = record.indices[0] == a;
            running_a = lerp(running_a, same ? target_a : target_b, t);
            running_b = lerp(running_b, same ? target_b : target_a, t);
        }
        offsets[a] += running_a;
        offsets[b] += running_b;
        // Grows from 0 to 1 while the link's first event comes near. It is the link's share in the
        // divisor below, so a new link changes the average gradually.
        const double ramp = ease((day - first_window.start) / std::max(1.0, first.day - first_window.start));
        ramp_sums[a] += ramp;
        ramp_sums[b] += ramp;
        touched.push_back(a);
        touched.push_back(b);
    }

    // The link offsets are averaged once their ramps add up to more than 1: two links in full
    // force count half each, a single one counts whole. The drift is added in full.
    const auto settle = [&](std::size_t i) {
        result[i] += offsets[i] / std::max(1.0, ramp_sums[i]) + drift[i];
    };
    if (only == nullptr) {
        for (std::size_t i = 0; i < count; ++i) settle(i);
    } else {
        for (int i : only->lines) settle(static_cast<std::size_t>(i));
    }
    // Clears just the touched entries. Skipping this would carry these offsets into the thread's
    // next query.
    for (int i : touched) offsets[static_cast<std::size_t>(i)] = ramp_sums[static_cast<std::size_t>(i)] = 0.0;

    std::vector<std::pair<Pair, double>> kept;
    // A pull needs both lines alive, so a selection holding every living line holds its records.
    for (int r : only != nullptr ? only->encounters : _encounter_records) {
        const EventRecord& record = _records[r];
        const DayWindow& window = _encounter_windows[r];
        // Each side of the event has its own reach, since the calendar can stretch the two sides
        // differently.
        const double reach = day < record.day ? record.day - window.start : window.end - record.day;
        // 0.92 on the day of the event, 0.46 halfway to the edge of the window and 0 at the edge.
        // Below 1, the two lines come close without meeting completely.
        const double influence = ease(1.0 - std::abs(day - record.day) / std::max(1.0, reach)) * 0.92;
        if (influence <= 0.0 || day < _record_windows[r].start) continue;
        const Track& a = _tracks[record.indices[0]];
        const Track& b = _tracks[record.indices[1]];
        // Both have to be alive on the day, the days of birth and death included.
        if (day < std::max(a.birth_day, b.birth_day) || day > std::min(a.death_day, b.death_day)) continue;
        const Pair pair = unordered(a.index, b.index);
        auto it =
            std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == pair; });
        // Two meetings of the same pair close in time, such as an acquaintance and a marriage, do
        // not add up; the stronger one counts.
        if (it == kept.end())
            kept.emplace_back(pair, influence);
        else
            it->second = std::max(it->second, influence);
    }
    if (!kept.empty()) {
        Positions pull(count, 0.0);
        Positions weights(count, 0.0);
        for (const auto& [pair, f] : kept) {
            // All pulls are worked out from the positions before any of them is applied, so the
            // result does not depend on the order of the pairs. A line in several pairs gets their
            // sum, divided by the total influence once that exceeds 1.
            const double m = (result[pair.first] + result[pair.second]) / 2.0;
            pull[pair.first] += (m - result[pair.first]) * f;
            pull[pair.second] += (m - result[pair.second]) * f;
            weights[pair.first] += f;
            weights[pair.second] += f;
        }
        // A line in no pair gains nothing (every position is positive, so adding a zero keeps it).
        for (const auto& entry : kept) {
            for (int i : {entry.first.first, entry.first.second}) {
                if (weights[i] < 0.0) continue;  // done already
                result[i] += pull[i] / std::max(1.0, weights[i]);
                // Marks the line as moved. It may occur in more than one pair, and its whole pull
                // is already contained in pull[i].
                weights[i] = -1.0;
            }
        }
    }
    return result;
}

// ---- natural drift

double RelationshipLayoutPlanner::_motion_hash(const std::string& text) {
    // Takes the first four bytes of the digest, highest first, and scales them to 0..1, both ends
    // included. The same text gives the same number on every machine.
    const std::vector<std::uint8_t> digest = crypto::sha256(text);
    const std::uint32_t value =
        (static_cast<std::uint32_t>(digest[0]) << 24) | (static_cast<std::uint32_t>(digest[1]) << 16) |
        (static_cast<std::uint32_t>(digest[2]) << 8) | static_cast<std::uint32_t>(digest[3]);
    return static_cast<double>(value) / 4294967295.0;
}

// Returns the entry for knot k and makes room for it first if needed; new entries are NaN, meaning
// not yet worked out. A table holding 5 to 7 that is asked for 3 gets two entries in front and
// then starts at 3. The reference is valid until the table grows again.
double& RelationshipLayoutPlanner::KeptHashes::at(std::int64_t k) {
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    if (values.empty()) {
        first = k;
        values.assign(1, unknown);
    } else if (k < first) {
        values.insert(values.begin(), static_cast<std::size_t>(first - k), unknown);
        first = k;
    } else if (k - first >= static_cast<std::int64_t>(values.size())) {
        values.resize(static_cast<std::size_t>(k - first + 1), unknown);
    }
    return values[static_cast<std::size_t>(k - first)];
}

namespace {

// Knots this far apart (a clock run wild) are worked out each time rather than kept.
constexpr std::int64_t KEPT_REACH = 1 << 16;

// Limits how far a table can grow, because it has to hold every knot between its first and the one
// asked for. An empty table takes any knot as its start.
bool kept_near(const std::vector<double>& values, std::int64_t first, std::int64_t k) {
    return values.empty() || std::abs(k - first) < KEPT_REACH;
}

}  // namespace

// Once the planner is shared, queries come from more than one thread (the preview and the export's
// drawing thread share one geometry), so the kept tables are read and grown under a lock; the hash
// itself is worked out outside it. Two threads that work out the same knot at once store the same
// value. While it is built, one thread fills them without the lock.
template <typename WorkOut>
double RelationshipLayoutPlanner::_kept_hash(KeptHashes& kept, std::int64_t k,
                                             const WorkOut& work_out) const {
    // While one thread builds the planner, a hit costs an index check and no lock. The work_out
    // functions passed here do not touch the table, so the reference stays valid while they run.
    if (!_hash_lock.shared) {
        const std::int64_t place = k - kept.first;
        if (place >= 0 && place < static_cast<std::int64_t>(kept.values.size())) {
            double& hash = kept.values[static_cast<std::size_t>(place)];
            if (std::isnan(hash)) hash = work_out();
            return hash;
        }
        if (!kept_near(kept.values, kept.first, k)) return work_out();
        double& hash = kept.at(k);
        if (std::isnan(hash)) hash = work_out();
        return hash;
    }
    bool keep = false;
    {
        std::lock_guard lock(_hash_lock.mutex);
        if (kept_near(kept.values, kept.first, k)) {
            // May grow the table and leave a NaN in it. Another thread that reads this entry
            // before it is filled works the hash out for itself.
            const double known = kept.at(k);
            if (!std::isnan(known)) return known;
            keep = true;
        }
    }
    const double hash = work_out();
    if (keep) {
        std::lock_guard lock(_hash_lock.mutex);
        // Looks the entry up again by k: other threads may have grown the table since, so an
        // earlier reference or place could be stale.
        kept.at(k) = hash;
    }
    return hash;
}

// Each line has two independent series, one for when its knots come and one for their values. Both
// depend on the person's id and the knot number alone, so a line drifts the same way whoever else
// is in the project.
double RelationshipLayoutPlanner::_drift_hash(int index, bool value, std::int64_t k) const {
    KeptHashes& kept = (value ? _drift_values : _drift_times)[static_cast<std::size_t>(index)];
    const auto text = [&] {
        return _tracks[index].person_id + (value ? ":value:" : ":time:") + std::to_string(k);
    };
    return _kept_hash(kept, k, [&] { return _motion_hash(text()); });
}

double RelationshipLayoutPlanner::_motion_time(double day) const {
    // Without a clock, DRIFT_INTERVAL_DAYS days count as DRIFT_INTERVAL_SECONDS seconds
    // throughout.
    return _motion_clock ? _motion_clock(day) : day * DRIFT_INTERVAL_SECONDS / DRIFT_INTERVAL_DAYS;
}

double RelationshipLayoutPlanner::independent_motion_at(int index, double day) const {
    return _independent_motion(index, _motion_time(day));
}

// A line's own drift: random values at irregular knots, joined by the easing curve. The result
// stays within half of DRIFT_AMPLITUDE to either side.
double RelationshipLayoutPlanner::_independent_motion(int index, double time) const {
    const auto knot = [&](std::int64_t k) {
        // Each knot is shifted by up to 0.2 intervals to either side. Neighboring knots thus stay
        // at least 0.6 intervals apart, which keeps them in order and the later division by k1 -
        // k0 away from zero.
        return (static_cast<double>(k) + (_drift_hash(index, false, k) - 0.5) * 0.4) * DRIFT_INTERVAL_SECONDS;
    };
    // A first guess as if the knots were regular. At 2.05 intervals it gives 2, but if knot 2 was
    // shifted to 2.15, the search below steps back to 1.
    std::int64_t k = static_cast<std::int64_t>(std::floor(time / DRIFT_INTERVAL_SECONDS));
    // While the planner is built, by one thread, each line keeps the drift knots of its last query.
    // Knots only grow, so a search from the same start ends on the same knot as long as the time
    // lies where that search would stop: below the start, the first knot not after the time; at
    // it, that knot up to the next; above it, after the knot up to the next.
    DriftCursor* cursor = _hash_lock.shared ? nullptr : &_cursors[static_cast<std::size_t>(index)];
    // The start must match as well, since the search's result depends on it when the time lies
    // exactly on a knot.
    if (cursor != nullptr && cursor->known && cursor->start == k) {
        const bool same = cursor->end < k    ? cursor->k0 <= time && time < cursor->k1
                          : cursor->end == k ? cursor->k0 <= time && time <= cursor->k1
                                             : cursor->k0 < time && time <= cursor->k1;
        if (same)
            return lerp(cursor->a, cursor->b, ease((time - cursor->k0) / (cursor->k1 - cursor->k0))) *
                   DRIFT_AMPLITUDE * 0.5;
    }
    const std::int64_t start = k;
    double k0 = knot(k);
    while (k0 > time) k0 = knot(--k);
    double k1 = knot(k + 1);
    while (k1 < time) {
        ++k;
        k0 = k1;
        k1 = knot(k + 1);
    }
    // Maps the hash from 0..1 to -1..1, so the drift goes to both sides.
    const double a = _drift_hash(index, true, k) * 2.0 - 1.0;
    const double b = _drift_hash(index, true, k + 1) * 2.0 - 1.0;
    // Remembers both the starting knot and the final one, because the check above needs to know
    // which way the search went.
    if (cursor != nullptr) *cursor = DriftCursor{true, start, k, k0, k1, a, b};
    return lerp(a, b, ease((time - k0) / (k1 - k0))) * DRIFT_AMPLITUDE * 0.5;
}

// Lists the pairs of lines that share their drift on a day, with a strength above 0 and up to 12.
// Each pair occurs once, in the order it was first coupled, and the sweeps later keep that order.
std::vector<std::pair<RelationshipLayoutPlanner::Pair, double>> RelationshipLayoutPlanner::motion_edges_at(
    double day, const Selection* only) const {
    std::vector<std::pair<Pair, double>> edges;
    // Place in `edges` of every pair already coupled, by pair number (-1: not yet); set back to -1
    // before returning.
    thread_local std::vector<int> places;
    // Sized by the number of pairs. It belongs to the thread and may last have served a planner
    // with fewer of them.
    if (places.size() < _pair_count) places.assign(_pair_count, -1);
    std::vector<int> numbers;
    const auto add = [&](int a, int b, int pair_number, double w) {
        const LineSpan& ta = _line_spans[static_cast<std::size_t>(a)];
        const LineSpan& tb = _line_spans[static_cast<std::size_t>(b)];
        if (!ta.enabled || !tb.enabled || day < std::max(ta.birth_day, tb.birth_day)) return;
        const double death = std::min(ta.death_day, tb.death_day);
        // After the first death of the two, the coupling fades out over SYNC_TRANSITION_DAYS
        // instead of breaking off.
        if (std::isfinite(death)) w *= 1.0 - ease((day - death) / SYNC_TRANSITION_DAYS);
        if (w <= 0.0) return;
        int& place = places[static_cast<std::size_t>(pair_number)];
        // Two lines can be coupled both by a link and by a childbirth. The strengths add up, but
        // 10 and 6 give 12, not 16.
        if (place < 0) {
            place = static_cast<int>(edges.size());
            numbers.push_back(pair_number);
            edges.emplace_back(unordered(a, b), std::min(12.0, w));
        } else {
            double& weight = edges[static_cast<std::size_t>(place)].second;
            weight = std::min(12.0, weight + w);
        }
    };
    // A coupling needs both lines born and not long dead, so a selection holding every such line
    // holds the links and childbirths of every coupling.
    const std::size_t link_count = only != nullptr ? only->links.size() : _links.size();
    for (std::size_t n = 0; n < link_count; ++n) {
        const std::size_t l = only != nullptr ? static_cast<std::size_t>(only->links[n]) : n;
        const LinkSpan& span = _link_spans[l];
        // Pairless links and links that have not begun on the day couple nothing.
        if (_link_pairs[l] < 0 || span.first_day > day) continue;
        // A year after its last record a link's weight no longer changes.
        const double w = (day - span.last_day) / SYNC_TRANSITION_DAYS >= 1.0 ? _settled_link_weights[l]
                                                                             : _link_weight(_links[l], day);
        add(span.a, span.b, _link_pairs[l], w);
    }
    const std::size_t birth_count = only != nullptr ? only->births.size() : _records.size();
    for (std::size_t n = 0; n < birth_count; ++n) {
        const std::size_t r = only != nullptr ? static_cast<std::size_t>(only->births[n]) : n;
        const EventRecord& record = _records[r];
        // _children holds -1 for records that are not childbirths, so this also filters a walk
        // over all records.
        if (_children[r] < 0 || record.day > day) continue;
        // The coupling between parent and child grows from 0 at birth to 6.
        const double w = 6.0 * ease((day - record.day) / SYNC_TRANSITION_DAYS);
        for (std::size_t p = 0; p < _parents[r].size(); ++p)
            add(_parents[r][p], _children[r], _birth_pairs[r][p], w);
    }
    // Resets just the entries this call has used, ready for the thread's next query.
    for (int number : numbers) places[static_cast<std::size_t>(number)] = -1;
    return edges;
}

// The drift of one day: each line's own drift in `x`, and the coupled lines renumbered in
// ascending order, so the sweeps run over packed arrays; each line's pairs in the order they were
// coupled, and its divisor summed once, in the order the sweeps would sum it.
struct RelationshipLayoutPlanner::DriftSystem {
    // `x` has one value for every line, while the other arrays use the coupled lines' own numbers.
    // The partners of coupled line c lie in `other` and `strength` from begin[c] up to begin[c +
    // 1], so each pair is stored twice, once from either end.
    Positions x;
    std::vector<int> coupled;
    std::vector<std::pair<int, int>> ends;
    std::vector<std::size_t> begin;
    std::vector<int> other;
    std::vector<double> strength;
    std::vector<double> own;
    std::vector<double> divisor;

    // Same lines and the same pairs in the same order: the sweeps of both take the same steps.
    bool same_shape(const DriftSystem& other_system) const {
        // `begin` and `other` are derived from `ends` alone, so they need no comparison. The
        // strengths and drifts may differ between the two days.
        return coupled == other_system.coupled && ends == other_system.ends;
    }
};

// Prepares the equations that _settle or _settle_together solves. Until then `x` holds the lines'
// own, uncoupled drift.
RelationshipLayoutPlanner::DriftSystem RelationshipLayoutPlanner::_drift_system(double day,
                                                                                const Selection* only) const {
    const std::size_t count = _tracks.size();
    const double time = _motion_time(day);
    const auto edges = motion_edges_at(day, only);
    DriftSystem system;
    // Each line's own drift first; the coupled lines then settle toward their partners.
    Positions& x = system.x;
    // With a selection, lines neither selected nor coupled keep this 0 and cost no hashes.
    x.assign(count, 0.0);
    if (only == nullptr) {
        for (std::size_t i = 0; i < count; ++i) x[i] = _independent_motion(static_cast<int>(i), time);
    } else {
        // The selected lines and every line coupled to another one.
        for (int i : only->lines) x[i] = _independent_motion(i, time);
        for (const auto& [pair, w] : edges)
            for (int i : {pair.first, pair.second})
                if (!only->marked[i]) x[i] = _independent_motion(i, time);
    }
    // With no pairs `coupled` stays empty, the settling returns at once, and each line's own drift
    // is the result.
    if (edges.empty()) return system;
    // Each line's number among the coupled ones, by line (-1: not coupled); set back before returning.
    thread_local std::vector<int> numbers;
    if (numbers.size() < count) numbers.assign(count, -1);
    std::vector<int>& coupled = system.coupled;
    coupled.reserve(edges.size() * 2);
    for (const auto& [pair, w] : edges) {
        for (int line : {pair.first, pair.second}) {
            if (numbers[static_cast<std::size_t>(line)] >= 0) continue;
            // A provisional 0 marks the line as seen. The real numbers follow after sorting.
            numbers[static_cast<std::size_t>(line)] = 0;
            coupled.push_back(line);
        }
    }
    std::sort(coupled.begin(), coupled.end());
    const std::size_t m = coupled.size();
    for (std::size_t c = 0; c < m; ++c) numbers[static_cast<std::size_t>(coupled[c])] = static_cast<int>(c);
    const auto local = [&](int line) { return numbers[static_cast<std::size_t>(line)]; };
    std::vector<std::pair<int, int>>& ends = system.ends;
    std::vector<std::size_t>& begin = system.begin;
    ends.resize(edges.size());
    begin.assign(m + 1, 0);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        ends[e] = {local(edges[e].first.first), local(edges[e].first.second)};
        // Counts the partners of each line one place further on, so that the running sum below
        // turns counts into starts: 1, 2, 1 partners give 0, 1, 3, 4.
        ++begin[static_cast<std::size_t>(ends[e].first) + 1];
        ++begin[static_cast<std::size_t>(ends[e].second) + 1];
    }
    for (std::size_t c = 0; c < m; ++c) begin[c + 1] += begin[c];
    system.other.resize(begin[m]);
    system.strength.resize(begin[m]);
    // `ends` already holds the local numbers, so the thread's table can be cleared here.
    for (int line : coupled) numbers[static_cast<std::size_t>(line)] = -1;
    // The next free place of each line. It is a copy, because `begin` must stay as it is for the
    // sweeps.
    std::vector<std::size_t> fill(begin.begin(), begin.end() - 1);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto [a, b] = ends[e];
        const double w = edges[e].second;
        system.other[fill[a]] = b;
        system.strength[fill[a]++] = w;
        system.other[fill[b]] = a;
        system.strength[fill[b]++] = w;
    }
    system.own.resize(m);
    system.divisor.resize(m);
    for (std::size_t c = 0; c < m; ++c) {
        system.own[c] = x[static_cast<std::size_t>(coupled[c])];
        double weight = 0.0;
        for (std::size_t n = begin[c]; n < begin[c + 1]; ++n) weight += system.strength[n];
        // The 1 is the weight of the line's own drift against that of its partners. It also keeps
        // the divisor above zero.
        system.divisor[c] = 1.0 + weight;
    }
    return system;
}

namespace {

constexpr int DRIFT_SWEEPS = 96;
constexpr double DRIFT_TOLERANCE = 1e-10;

}  // namespace

// Gauss-Seidel sweeps until no line moves by the tolerance, or at most DRIFT_SWEEPS.
void RelationshipLayoutPlanner::_settle(DriftSystem& system) {
    // Solves for values in which each coupled line is the weighted mean of its own drift and its
    // partners' values. Two lines with drifts 0 and 1 and a strength of 12 settle at 0.48 and
    // 0.52. New values are used within the same sweep, so the order of the lines is part of the
    // result's last bits.
    const std::size_t m = system.coupled.size();
    if (m == 0) return;
    const std::size_t* begin = system.begin.data();
    const int* other = system.other.data();
    const double* strength = system.strength.data();
    std::vector<double> value_of = system.own;
    for (int sweep = 0; sweep < DRIFT_SWEEPS; ++sweep) {
        double largest = 0.0;
        for (std::size_t c = 0; c < m; ++c) {
            double sum = 0.0;
            for (std::size_t n = begin[c]; n < begin[c + 1]; ++n) sum += strength[n] * value_of[other[n]];
            const double value = (system.own[c] + sum) / system.divisor[c];
            largest = std::max(largest, std::abs(value - value_of[c]));
            value_of[c] = value;
        }
        // The outcome of the last sweep is kept either way, whether it met the tolerance or used
        // up the sweeps.
        if (largest < DRIFT_TOLERANCE) break;
    }
    // Just the coupled lines are written back. The others keep the drift they had.
    for (std::size_t c = 0; c < m; ++c) system.x[static_cast<std::size_t>(system.coupled[c])] = value_of[c];
}

namespace {

// Two doubles side by side. With GCC and Clang a vector of two, whose every operation is the IEEE
// operation on each half (as the scalar one is); elsewhere a plain pair.
#if defined(__GNUC__)
using Twin = double __attribute__((vector_size(16)));
inline Twin twin(double a, double b) {
    return Twin{a, b};
}
#else
// Offers the operators that _settle_together uses, each working on the halves separately, so the
// same template compiles on both paths.
struct Twin {
    double half[2];
    double operator[](int i) const { return half[i]; }
    Twin& operator+=(const Twin& o) {
        half[0] += o.half[0];
        half[1] += o.half[1];
        return *this;
    }
    friend Twin operator+(Twin a, const Twin& b) { return a += b; }
    friend Twin operator*(const Twin& a, const Twin& b) {
        return Twin{{a.half[0] * b.half[0], a.half[1] * b.half[1]}};
    }
    friend Twin operator/(const Twin& a, const Twin& b) {
        return Twin{{a.half[0] / b.half[0], a.half[1] / b.half[1]}};
    }
    friend Twin operator-(const Twin& a, const Twin& b) {
        return Twin{{a.half[0] - b.half[0], a.half[1] - b.half[1]}};
    }
};
inline Twin twin(double a, double b) {
    return Twin{{a, b}};
}
#endif

}  // namespace

// The sweeps of 2 * TWINS days of the same shape side by side: each day's numbers go through
// exactly the steps _settle takes, in the same order; only the streams are interleaved, so that one
// vector instruction does the step of two days. A day whose sweeps would stop keeps its values
// from then on.
template <int TWINS>
void RelationshipLayoutPlanner::_settle_together(DriftSystem* const* systems) {
    // The caller must pass DAYS systems of the same shape, because the partner lists are read from
    // the first one alone. Strengths, drifts and divisors come from each day's own system.
    constexpr int DAYS = 2 * TWINS;
    const DriftSystem& shape = *systems[0];
    const std::size_t m = shape.coupled.size();
    if (m == 0) return;
    const std::size_t* begin = shape.begin.data();
    const int* other = shape.other.data();
    const std::size_t half_edges = shape.begin[m];
    // Entry n of twin t lies at n * TWINS + t, so the numbers of all days for one step are side by
    // side. With two twins, day 3 is the second half of twin 1.
    std::vector<Twin> strength(half_edges * TWINS), own(m * TWINS), divisor(m * TWINS), value(m * TWINS);
    for (int t = 0; t < TWINS; ++t) {
        const DriftSystem& a = *systems[2 * t];
        const DriftSystem& b = *systems[2 * t + 1];
        for (std::size_t n = 0; n < half_edges; ++n)
            strength[n * TWINS + t] = twin(a.strength[n], b.strength[n]);
        for (std::size_t c = 0; c < m; ++c) {
            own[c * TWINS + t] = value[c * TWINS + t] = twin(a.own[c], b.own[c]);
            divisor[c * TWINS + t] = twin(a.divisor[c], b.divisor[c]);
        }
    }
    bool settled[DAYS] = {};
    // Copies one day's values out into its system. The shared sweeps go on for the other days, but
    // a settled day is not written again.
    const auto keep = [&](int day) {
        DriftSystem& system = *systems[day];
        for (std::size_t c = 0; c < m; ++c)
            system.x[static_cast<std::size_t>(system.coupled[c])] = value[c * TWINS + day / 2][day % 2];
        settled[day] = true;
    };
    for (int sweep = 0; sweep < DRIFT_SWEEPS; ++sweep) {
        // Whether a line of each day moved by the tolerance or more: the same test as the largest
        // move staying under it.
        bool unsettled[DAYS] = {};
        for (std::size_t c = 0; c < m; ++c) {
            Twin sum[TWINS];
            for (int t = 0; t < TWINS; ++t) sum[t] = twin(0.0, 0.0);
            for (std::size_t n = begin[c]; n < begin[c + 1]; ++n) {
                const Twin* w = &strength[n * TWINS];
                const Twin* near = &value[static_cast<std::size_t>(other[n]) * TWINS];
                for (int t = 0; t < TWINS; ++t) sum[t] += w[t] * near[t];
            }
            for (int t = 0; t < TWINS; ++t) {
                Twin& at = value[c * TWINS + t];
                // The same formula as in _settle, in the same order of operations; regrouping it
                // would change the last bits against the single-day result.
                const Twin next = (own[c * TWINS + t] + sum[t]) / divisor[c * TWINS + t];
                const Twin step = next - at;
                unsettled[2 * t] = unsettled[2 * t] || std::abs(step[0]) >= DRIFT_TOLERANCE;
                unsettled[2 * t + 1] = unsettled[2 * t + 1] || std::abs(step[1]) >= DRIFT_TOLERANCE;
                at = next;
            }
        }
        bool all = true;
        for (int day = 0; day < DAYS; ++day) {
            if (!settled[day] && !unsettled[day]) keep(day);
            all = all && settled[day];
        }
        if (all) return;
    }
    // Days still moving after the last sweep take the values reached, just as _settle does.
    for (int day = 0; day < DAYS; ++day)
        if (!settled[day]) keep(day);
}

// Plays a link's records up to the day as a chain of changes, each heading for its own target from
// the weight reached so far. From a settled friendship at 6, a romance is at 8 when its easing is
// at one half. Before the first record the weight is 0.
double RelationshipLayoutPlanner::_link_weight(const Link& link, double day) const {
    double w = 0.0;
    for (std::size_t k = 0; k < link.records.size(); ++k) {
        const EventRecord& record = _records[link.records[k]];
        if (record.day > day) break;
        const double target = _coupling_targets[static_cast<std::size_t>(link.records[k])];
        double until = day;
        // A change stops on the day of the next record, which then goes on from the weight
        // reached.
        if (k + 1 < link.records.size()) until = std::min(until, _records[link.records[k + 1]].day);
        w = lerp(w, target, ease((until - record.day) / SYNC_TRANSITION_DAYS));
    }
    return w;
}

// The natural drift of all lines on a single day. _motion_offsets_on does the same for many days
// and shares the settling among them.
RelationshipLayoutPlanner::Positions RelationshipLayoutPlanner::motion_offsets_at(
    double day, const Selection* only) const {
    DriftSystem system = _drift_system(day, only);
    _settle(system);
    return std::move(system.x);
}

// Gives the offsets of each day in the order of `days`. Neighboring days mostly have the same
// pairs, which is what makes settling them together possible; grouping changes the speed, not the
// steps a day goes through.
std::vector<RelationshipLayoutPlanner::Positions> RelationshipLayoutPlanner::_motion_offsets_on(
    const std::vector<double>& days, const Selection* only) const {
    std::vector<DriftSystem> systems;
    systems.reserve(days.size());
    for (double day : days) systems.push_back(_drift_system(day, only));
    // Runs of days of the same shape settle four or two at a time.
    for (std::size_t j = 0; j < systems.size();) {
        // Looks ahead up to four days, all compared with the first. A run of seven equal days is
        // settled as 4, 2 and 1.
        std::size_t run = 1;
        while (run < 4 && j + run < systems.size() && systems[j].same_shape(systems[j + run])) ++run;
        DriftSystem* group[4] = {};
        for (std::size_t d = 0; d < run; ++d) group[d] = &systems[j + d];
        if (run == 4) {
            _settle_together<2>(group);
        } else if (run >= 2) {
            _settle_together<1>(group);
            // Of a run of three just two are settled here. The third starts the next run.
            run = 2;
        } else {
            _settle(systems[j]);
        }
        j += run;
    }
    std::vector<Positions> offsets;
    offsets.reserve(systems.size());
    for (DriftSystem& system : systems) offsets.push_back(std::move(system.x));
    return offsets;
}

// The simple drift: each line moves between fixed random values, one per 3652 days, shifted by its
// own phase. It ignores relationships and stays within 0.003 to either side.
RelationshipLayoutPlanner::Positions RelationshipLayoutPlanner::legacy_motion_at(double day) const {
    Positions result(_tracks.size());
    for (const Track& track : _tracks) {
        const double t = day / 3652.0 + _legacy_phase[track.index];
        const double k = std::floor(t);
        // While the planner is built, by one thread, each line keeps the two values of its last knot.
        LegacyCursor* cursor =
            _hash_lock.shared ? nullptr : &_legacy_cursors[static_cast<std::size_t>(track.index)];
        // A cursor belongs to one interval of one line, so the hashes are looked up again when the
        // day moves into another interval.
        if (cursor != nullptr && cursor->known && cursor->k == k) {
            result[track.index] = (lerp(cursor->a, cursor->b, ease(t - k)) - 0.5) * 0.006;
            continue;
        }
        KeptHashes& kept = _legacy_values[static_cast<std::size_t>(track.index)];
        const auto value_at = [&](double knot) {
            const auto k = static_cast<std::int64_t>(knot);
            const auto work_out = [&] {
                const std::string text = std::to_string(k) + track.person_id;
                // The hash is cut to thousandths, 0 to 0.999.
                return static_cast<double>(text_hash(text) % 1000u) / 1000.0;
            };
            return _kept_hash(kept, k, work_out);
        };
        const double a = value_at(k);
        const double b = value_at(k + 1.0);
        if (cursor != nullptr) *cursor = LegacyCursor{true, k, a, b};
        result[track.index] = (lerp(a, b, ease(t - k)) - 0.5) * 0.006;
    }
    return result;
}

// ---- entry and exit

double RelationshipLayoutPlanner::entry_x(int index, double day, double preferred) const {
    const Track& track = _tracks[index];
    if (!track.external || day >= track.join_day) return preferred;
    const double t = ease((day - track.appear_day) / std::max(1.0, track.join_day - track.appear_day));
    return lerp(track.entry_origin, preferred, t);
}

// Chooses the side through which a leaving line goes out: -0.16 on the left or 1.16 on the right.
// The price of a side is the distance to it plus 2 * LANE_GAP for each line that has to be
// crossed.
double RelationshipLayoutPlanner::exit_destination(int index, double origin, double day) const {
    const Positions positions = _preferred_positions_at(day, false);
    int left = 0;
    int right = 0;
    for (const Track& other : _tracks) {
        // Counts lines already born and still alive after the day. Those that departed a year or
        // more earlier are out of the way and do not count.
        if (other.index == index || other.birth_day > day || other.death_day <= day) continue;
        const auto departed = departures.find(other.index);
        if (departed != departures.end() && departed->second <= day - 365.0) continue;
        if (positions[other.index] < origin)
            ++left;
        else
            ++right;
    }
    // From 0.3 with no other line the left costs 0.46 and the right 0.86, so the line goes left.
    // Enough lines on its left turn the choice around.
    const double left_price = origin + 0.16 + left * (2.0 * LANE_GAP);
    const double right_price = 1.16 - origin + right * (2.0 * LANE_GAP);
    // Prices equal in exact arithmetic (origin 0.5, no lines crossed) differ in the last bits of a
    // double; such a tie still goes left.
    return left_price <= right_price + 1e-12 ? -0.16 : 1.16;
}

// _leave has to come last, because it replaces the finished position of a departing line instead
// of adding to it.
RelationshipLayoutPlanner::Positions RelationshipLayoutPlanner::positions_at(double day, bool natural_motion,
                                                                             const Selection* only) const {
    Positions result = _preferred_positions_at(day, natural_motion, only);
    _leave(day, result);
    return result;
}

// The same as positions_at for each of the days, with result j belonging to days[j]. The natural
// drift of all days is worked out first so that equal neighbors can settle together.
std::vector<RelationshipLayoutPlanner::Positions> RelationshipLayoutPlanner::positions_on(
    const std::vector<double>& days, bool natural_motion, const Selection* only) const {
    std::vector<Positions> drifts;
    if (natural_motion) {
        drifts = _motion_offsets_on(days, only);
    } else {
        for (double day : days) drifts.push_back(legacy_motion_at(day));
    }
    std::vector<Positions> result;
    result.reserve(days.size());
    for (std::size_t j = 0; j < days.size(); ++j) {
        result.push_back(_preferred_with(days[j], drifts[j], only));
        _leave(days[j], result.back());
    }
    return result;
}

// Puts each departing line on its own path from origin to destination, whatever the layout says.
// Before the departure the position is left alone, and after the exit's end the line stays at its
// destination.
void RelationshipLayoutPlanner::_leave(double day, Positions& result) const {
    for (const auto& [index, departure] : departures) {
        if (departure > day) continue;
        const double end = departure_ends.at(index);
        const auto origin = departure_origins.find(index);
        const auto destination = departure_destinations.find(index);
        // A departure whose end points have not been set up leaves the line where it is.
        if (origin == departure_origins.end() || destination == departure_destinations.end()) continue;
        result[index] = lerp(origin->second, destination->second,
                             ease((day - departure) / std::max(1.0, end - departure)));
    }
}

}  // namespace zorvik
