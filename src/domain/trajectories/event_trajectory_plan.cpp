/*
 * Works out each person's horizontal position over the whole story and answers position and slope
 * for any day. The constructor turns events into day-ordered records, gives them to the layout
 * planner, then finds the points where lines meet at a birth, how far each meeting pulls on its
 * lines, and the days that need a knot. Last it stores position and slope at those knots. Each
 * stage reads what the earlier ones left in the members, so their order matters. Afterwards x_at
 * and slope_at read only the stored knots and join them with quintic curves.
 */
#include "domain/trajectories/event_trajectory_plan.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "domain/calendar/calendar_date.hpp"
#include "domain/models/event_order.hpp"
#include "domain/support/easing.hpp"
#include "domain/timeline/timeline_engine.hpp"

namespace zorvik {

namespace {

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// Follows parents up to the group's root and points visited entries at their grandparent on the
// way, so later searches are shorter. An entry that is its own parent is a root.
int find_root(std::vector<int>& parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The smaller root always wins, so every group is named by its smallest member.
void join(std::vector<int>& parent, int a, int b) {
    const int ra = find_root(parent, a);
    const int rb = find_root(parent, b);
    if (ra == rb) return;
    parent[std::max(ra, rb)] = std::min(ra, rb);
}

// The tolerance is absolute up to a magnitude of 1 and relative above it. Only `a` sets the scale.
bool nearly_equal(double a, double b) {
    return std::abs(a - b) <= 0.00001 * std::max(1.0, std::abs(a));
}

// Insertion sort by x, values within tolerance ordered by their key; the tolerance makes the
// comparison non-transitive, which std::sort must not be given.
template <class T, class X, class Key>
void sort_by_x(std::vector<T>& items, X x_of, Key key_of) {
    for (std::size_t i = 1; i < items.size(); ++i) {
        for (std::size_t j = i; j > 0; --j) {
            const T& a = items[j - 1];
            const T& b = items[j];
            // With keys 7 and 3, positions 0.500000 and 0.500004 count as equal and are put in key
            // order, 3 first. Full ties do not swap, so they keep their order.
            const bool swap = nearly_equal(x_of(a), x_of(b)) ? key_of(b) < key_of(a) : x_of(b) < x_of(a);
            if (!swap) break;
            std::swap(items[j - 1], items[j]);
        }
    }
}

// Hidden lines count here, unlike in shown_reach. A death day that is not finite is passed over so
// that it cannot make the result infinite.
double raw_last_of(const std::vector<Track>& tracks, const std::vector<EventRecord>& records) {
    double last = -INFINITE_DAY;
    for (const Track& track : tracks) {
        last = std::max(last, track.birth_day);
        if (std::isfinite(track.death_day)) last = std::max(last, track.death_day);
    }
    for (const EventRecord& record : records) last = std::max(last, record.day);
    return last;
}

// The days a shown line can be drawn on: from the earliest birth of a shown line to the latest
// birth, death or event among shown lines. Lines never shown (and events with one of them) lay no
// knots: a stranger born centuries away must not stretch the knot grid over those centuries.
std::pair<double, double> shown_reach(const std::vector<Track>& tracks,
                                      const std::vector<EventRecord>& records) {
    // With no shown line the result stays reversed, infinite first and minus infinite last. The
    // min and max in _collect_knots then simply keep the caller's own span.
    double first = INFINITE_DAY;
    double last = -INFINITE_DAY;
    for (const Track& track : tracks) {
        if (!track.enabled) continue;
        first = std::min(first, track.birth_day);
        last = std::max(last, track.birth_day);
        if (std::isfinite(track.death_day)) last = std::max(last, track.death_day);
    }
    for (const EventRecord& record : records) {
        bool shown = true;
        for (int index : record.indices) shown = shown && tracks[index].enabled;
        if (shown) last = std::max(last, record.day);
    }
    return {first, last};
}

}  // namespace

double EventTrajectoryPlan::smoother(double t) {
    return smootherstep(t);
}

// Builds the records in event order, with participants turned into positions in `tracks`.
// _build_contacts walks runs of equal days, so records of one day must stay next to each other.
std::vector<EventRecord> EventTrajectoryPlan::_make_records(const std::vector<Track>& tracks,
                                                            const std::vector<StoryEvent>& events) {
    std::unordered_map<std::string, int> indices;
    // If a person id occurs twice, the later track takes the events.
    for (std::size_t i = 0; i < tracks.size(); ++i) indices[tracks[i].person_id] = static_cast<int>(i);
    std::vector<const StoryEvent*> sorted;
    for (const StoryEvent& event : events) sorted.push_back(&event);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const StoryEvent* a, const StoryEvent* b) { return EventOrder::before(*a, *b); });
    std::vector<EventRecord> records;
    for (const StoryEvent* event : sorted) {
        // Checked before the ordinal is taken; an event with an invalid date leaves no record.
        if (!CalendarDate::is_valid(event->event_date)) continue;
        EventRecord record;
        record.id = event->event_id;
        record.type = event->event_type;
        record.day = static_cast<double>(CalendarDate::ordinal(event->event_date));
        bool known = true;
        for (const std::string& person : event->participants) {
            const auto it = indices.find(person);
            // One unknown participant drops the whole event, since a record must have a line index
            // for everyone in it.
            if (it == indices.end()) {
                known = false;
                break;
            }
            record.indices.push_back(it->second);
        }
        // A pair event needs two lines; anything the validator would refuse is left out.
        if (!known || record.indices.empty() || (!event->is_childbirth() && record.indices.size() < 2))
            continue;
        record.category = event->relationship_category();
        record.link = event->relationship_id();
        record.roles = event->participant_roles;
        records.push_back(std::move(record));
    }
    return records;
}

// Members are initialised in the order they are declared in the class, so records must stay
// declared before layout, and layout before _tracks. The clock and _calendar keep the bare
// pointer, so the calendar has to outlive this plan.
EventTrajectoryPlan::EventTrajectoryPlan(const std::vector<Track>& tracks,
                                         const std::vector<StoryEvent>& events, double first, double last,
                                         const TimelineEngine* calendar, const BuildControl* control)
    : records(_make_records(tracks, events)),
      layout(tracks, records, raw_last_of(tracks, records),
             calendar ? RelationshipLayoutPlanner::MotionClock(
                            [calendar](double day) { return calendar->seconds_for_day(day); })
                      : RelationshipLayoutPlanner::MotionClock(),
             calendar),
      _tracks(layout.tracks()),
      _calendar(calendar) {
    for (std::size_t i = 0; i < _tracks.size(); ++i) _indices[_tracks[i].person_id] = static_cast<int>(i);
    _line_contacts.resize(_tracks.size());
    // Without tracks `days` stays empty, and x_at answers 0.5 and slope_at 0 for every day.
    if (_tracks.empty()) {
        layout.share_between_threads();
        return;
    }

    const auto [raw_first, raw_last] = shown_reach(_tracks, records);

    _build_contacts();
    _compute_radii();

    // Moves each departure's starting point to where the contacts pull the line that day, then
    // takes the destination from it. This needs the radii. The last argument is false because
    // _constrained would otherwise return the preferred position unchanged from the departure day
    // on.
    for (const auto& [index, day] : layout.departures) {
        const double origin = _constrained(index, day, layout.departure_origins.at(index), false);
        layout.departure_origins[index] = origin;
        layout.departure_destinations[index] = layout.exit_destination(index, origin, day);
    }

    _collect_knots(first, last, raw_first, raw_last);
    _natural_motion_enabled = true;
    // The cache is keyed by day alone, not by the motion flag, so entries worked out before the
    // switch must not be reused after it.
    _equilibria.clear();

    // The origins are worked out again from positions with natural motion; the destinations keep
    // the values set above.
    for (const auto& [index, day] : layout.departures)
        layout.departure_origins[index] =
            _constrained(index, day, layout._preferred_positions_at(day, true)[index], false);

    // May throw BuildCancelled, in which case no plan object comes into being.
    _lay_lines(first, last, control);
    // Built by one thread; from here on the preview and an export may query it at once.
    layout.share_between_threads();
}

EventTrajectoryPlan::Positions EventTrajectoryPlan::_equilibrium(double day) const {
    return layout.positions_at(day, _natural_motion_enabled);
}

// Several contacts and layout steps ask for the same day, so each day's layout is solved once. The
// lookup needs the exact same day value.
const EventTrajectoryPlan::Positions& EventTrajectoryPlan::_cached_equilibrium(double day) {
    auto it = _equilibria.find(day);
    if (it == _equilibria.end()) it = _equilibria.emplace(day, _equilibrium(day)).first;
    return it->second;
}

// Gives every group of people joined by births on one day a single meeting position. Births that
// share anyone fall into one group: twins recorded as {0, 1, 5} and {0, 1, 6} meet as {0, 1, 5,
// 6}.
void EventTrajectoryPlan::_build_contacts() {
    std::vector<Contact> all;
    std::size_t r = 0;
    while (r < records.size()) {
        const double day = records[r].day;
        std::vector<const EventRecord*> births;
        for (; r < records.size() && records[r].day == day; ++r) {
            const EventRecord& record = records[r];
            if (record.type != "childbirth") continue;
            bool shown = true;
            for (int index : record.indices)
                shown = shown && _tracks[index].enabled && _tracks[index].appear_day <= day;
            if (shown) births.push_back(&record);
        }
        // Past this line there is at least one contact today, which today.back() below relies on.
        if (births.empty()) continue;

        std::vector<int> parent(_tracks.size());
        std::iota(parent.begin(), parent.end(), 0);
        std::vector<char> involved(_tracks.size(), 0);
        for (const EventRecord* record : births) {
            for (int index : record->indices) {
                involved[index] = 1;
                join(parent, record->indices.front(), index);
            }
        }
        const Positions& equilibrium = _cached_equilibrium(day);
        std::vector<Contact> today;
        for (std::size_t root = 0; root < _tracks.size(); ++root) {
            if (!involved[root] || find_root(parent, static_cast<int>(root)) != static_cast<int>(root))
                continue;
            Contact contact;
            contact.day = day;
            // The root is its group's smallest member, so scanning upwards from it finds everyone
            // and leaves the indices sorted. The binary search in _stabilize_episodes depends on
            // that.
            for (std::size_t i = root; i < _tracks.size(); ++i)
                if (involved[i] && find_root(parent, static_cast<int>(i)) == static_cast<int>(root))
                    contact.indices.push_back(static_cast<int>(i));
            double sum = 0.0;
            int count = 0;
            for (int index : contact.indices) {
                // Only people born before this day set the meeting position, so the newborn comes
                // to the parents and does not draw them away. If there are none, the whole group
                // is averaged below.
                if (_tracks[index].birth_day < day) {
                    sum += equilibrium[index];
                    ++count;
                }
            }
            if (count == 0) {
                for (int index : contact.indices) sum += equilibrium[index];
                count = static_cast<int>(contact.indices.size());
            }
            contact.x = sum / count;
            today.push_back(std::move(contact));
        }
        sort_by_x(
            today, [](const Contact& c) { return c.x; }, [](const Contact& c) { return c.indices.front(); });
        // Neighbours stand 0.025 apart until there are too many: 40 contacts give 0.85 / 41, about
        // 0.021. `previous` starts one gap below 0.05, so the first contact is placed at 0.05 or
        // further right.
        const double gap = std::min(0.025, 0.85 / (static_cast<double>(today.size()) + 1.0));
        double previous = 0.05 - gap;
        for (Contact& contact : today) {
            contact.x = std::max(previous + gap, contact.x);
            previous = contact.x;
        }
        // Pushing right can run past the edge, so all are moved back together and keep their
        // spacing: 0.94 and 0.95 become 0.94 and 0.965, then 0.925 and 0.95.
        if (today.back().x > 0.95) {
            const double excess = today.back().x - 0.95;
            for (Contact& contact : today) contact.x -= excess;
        }
        for (Contact& contact : today) all.push_back(std::move(contact));
    }
    // Day order is required later: the early break in _stabilize_episodes and the lower_bound over
    // a line's contacts in _constrained both rely on it.
    std::stable_sort(all.begin(), all.end(), [](const Contact& a, const Contact& b) {
        if (a.day != b.day) return a.day < b.day;
        return a.indices.front() < b.indices.front();
    });
    contacts = std::move(all);
    _stabilize_episodes();
}

void EventTrajectoryPlan::_stabilize_episodes() {
    const std::size_t count = contacts.size();
    if (count == 0) return;
    const double reach = 2.0 * window_days;
    std::vector<int> parent(count);
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            // Contacts are sorted by day, so all later ones are out of reach too.
            if (contacts[j].day - contacts[i].day > reach) break;
            bool shared = false;
            for (int member : contacts[i].indices)
                shared = shared ||
                         std::binary_search(contacts[j].indices.begin(), contacts[j].indices.end(), member);
            if (shared) join(parent, static_cast<int>(i), static_cast<int>(j));
        }
    }

    struct Zone {
        std::vector<std::size_t> contacts;
        double first = 0.0;
        double last = 0.0;
        std::vector<int> members;
        double x = 0.0;
    };
    std::vector<Zone> zones;
    std::vector<int> zone_of_root(count, -1);
    // Visiting contacts in day order keeps each zone's list in day order, so its front and back
    // give the first and last day.
    for (std::size_t i = 0; i < count; ++i) {
        const int root = find_root(parent, static_cast<int>(i));
        if (zone_of_root[root] < 0) {
            zone_of_root[root] = static_cast<int>(zones.size());
            zones.emplace_back();
        }
        zones[zone_of_root[root]].contacts.push_back(i);
    }
    for (Zone& zone : zones) {
        const Contact& first = contacts[zone.contacts.front()];
        zone.first = first.day;
        zone.last = contacts[zone.contacts.back()].day;
        for (std::size_t c : zone.contacts)
            zone.members.insert(zone.members.end(), contacts[c].indices.begin(), contacts[c].indices.end());
        std::sort(zone.members.begin(), zone.members.end());
        zone.members.erase(std::unique(zone.members.begin(), zone.members.end()), zone.members.end());
        double centre = first.x;
        // A single contact keeps the position from _build_contacts. A longer zone takes the
        // average of members born before it begins, read at its middle day; with no such member it
        // uses the first contact's position.
        if (zone.contacts.size() > 1) {
            const Positions& equilibrium = _cached_equilibrium((zone.first + zone.last) / 2.0);
            double sum = 0.0;
            int elders = 0;
            for (int member : zone.members) {
                if (_tracks[member].birth_day < zone.first) {
                    sum += equilibrium[member];
                    ++elders;
                }
            }
            if (elders > 0) centre = sum / elders;
        }
        zone.x = std::clamp(centre, 0.06, 0.94);
    }
    // The loop below only pushes zones to the right of earlier ones, so they have to come in order
    // of position.
    sort_by_x(
        zones, [](const Zone& z) { return z.x; }, [](const Zone& z) { return z.members.front(); });
    const double gap = std::min(0.025, 0.85 / (static_cast<double>(zones.size()) + 1.0));
    for (std::size_t i = 0; i < zones.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // Zones keep a gap only if they come within reach of each other in time; zones further
            // apart may share a position.
            const bool near =
                zones[j].first <= zones[i].last + reach && zones[i].first <= zones[j].last + reach;
            if (near) zones[i].x = std::max(zones[i].x, zones[j].x + gap);
        }
    }
    // All zones move by the same amount, so the distances between them do not change.
    if (zones.back().x > 0.94) {
        const double excess = zones.back().x - 0.94;
        for (Zone& zone : zones) zone.x -= excess;
    }
    for (const Zone& zone : zones)
        for (std::size_t c : zone.contacts) contacts[c].x = zone.x;
}

// Sets, for each person at each contact, how many days the contact pulls on the line. The radius
// is at least window_days and grows with the distance to cover, so a long way is not crossed in a
// jerk. The same values go into the per-line lists that _constrained searches.
void EventTrajectoryPlan::_compute_radii() {
    for (std::size_t c = 0; c < contacts.size(); ++c) {
        Contact& contact = contacts[c];
        const double day = contact.day;
        // Held by value, because _cached_equilibrium may add entries below while this one is still
        // being read.
        const Positions equilibrium = _cached_equilibrium(day);
        for (int member : contact.indices) {
            double distance = std::abs(equilibrium[member] - contact.x);
            double radius = std::max(window_days, distance * CONTACT_REACH_PER_DISTANCE);
            if (_tracks[member].birth_day == day) {
                // The newborn leaves slowly enough to reach the places later steps give it.
                for (const LayoutStep& step : layout.layout_steps) {
                    // Steps already over, or starting beyond the current radius, do not matter.
                    // The radius can grow inside this loop, which may bring a following step
                    // within reach.
                    if (step.end <= day || step.start >= day + radius) continue;
                    const Positions& later = _cached_equilibrium(step.end);
                    distance = std::max(distance, std::abs(later[member] - contact.x));
                    radius = std::max(radius, distance * CONTACT_REACH_PER_DISTANCE);
                }
            }
            // The time before a contact is measured as two radii and the time after as one. A
            // transition starting 1000 days before raises the radius to at least 500; one ending
            // 600 days after raises it to at least 600.
            radius = std::max(radius, (day - layout.transition_start(day, day - 2.0 * radius)) / 2.0);
            radius = std::max(radius, layout.transition_end(day, day + radius) - day);
            contact.radii[member] = radius;
            _line_contacts[member].push_back(LineContact{day, contact.x, radius, c});
        }
    }
    // Contacts are sorted by day, so every line's list is too.
}

// Bends the layout's preferred position towards the line's contacts. On a contact day the result
// is the contact's position, between two close contacts a path joining them, near a single one a
// blend, and without contacts the preferred position itself.
double EventTrajectoryPlan::_constrained(int index, double day, double preferred,
                                         bool respect_departure) const {
    if (respect_departure) {
        // From its departure on, a line is left to the layout, and contacts no longer pull on it.
        if (layout.departure_day(index) <= day) return preferred;
    }
    const std::vector<LineContact>& own = _line_contacts[index];
    if (own.empty()) return preferred;
    // First contact not before day - 1e-7.
    auto it = std::lower_bound(own.begin(), own.end(), day - 0.0000001,
                               [](const LineContact& c, double d) { return c.day < d; });
    // Days within the tolerance count as the contact itself, so everyone in it gets exactly the
    // same position.
    if (it != own.end() && std::abs(it->day - day) <= 0.0000001) return it->x;
    const LineContact* before = it == own.begin() ? nullptr : &*(it - 1);
    const LineContact* after = nullptr;
    for (auto next = it; next != own.end(); ++next) {
        if (next->day > day) {
            after = &*next;
            break;
        }
    }
    // When the two reaches cover the whole gap, blending with only the nearest contact would jump
    // where the nearest one changes. A smooth path between both is used instead.
    if (before != nullptr && after != nullptr && after->day - before->day <= before->radius + after->radius) {
        const double t = (day - before->day) / (after->day - before->day);
        const double centre = lerp(before->x, after->x, smoother(t));
        // t(1 - t) peaks at 1/4, and its cube times 64 is 1 there. Halfway the line may therefore
        // stray from the path by up to BULGE_LIMIT; at t = 0.25 about 0.42 of that is left, and at
        // both contacts nothing.
        const double bulge = t * (1.0 - t);
        return centre +
               std::clamp(preferred - centre, -BULGE_LIMIT, BULGE_LIMIT) * 64.0 * (bulge * bulge * bulge);
    }
    const LineContact* nearest = before;
    // At equal distance the earlier contact wins.
    if (before == nullptr || (after != nullptr && after->day - day < day - before->day)) nearest = after;
    if (nearest == nullptr) return preferred;
    double reach = nearest->radius;
    if (day < nearest->day) {
        reach *= RelationshipLayoutPlanner::PRE_EVENT_DAYS / RelationshipLayoutPlanner::TRANSITION_DAYS;
        if (_calendar == nullptr) {
            // Without a calendar, an external member who appears 200 days before the meeting cuts
            // the reach to 200 days at most, for everyone in that contact. The floor of one day
            // keeps the division below from dividing by zero.
            for (int member : contacts[nearest->contact].indices)
                if (_tracks[member].external)
                    reach = std::min(reach, std::max(1.0, nearest->day - _tracks[member].appear_day));
        }
    }
    // Full pull on the contact day, half of it at half the reach, none at its edge.
    const double influence = smoother(1.0 - std::abs(day - nearest->day) / reach);
    return lerp(preferred, nearest->x, influence);
}

// Gathers the days on which positions are worked out exactly; between them the lines are only
// interpolated. A regular grid is joined by the days where motion starts, ends or turns, so that
// no such point falls inside an interval and gets smoothed over.
void EventTrajectoryPlan::_collect_knots(double first, double last, double raw_first, double raw_last) {
    const double lower = std::min(first, raw_first) - window_days;
    const double upper = std::max(last, raw_last) + window_days;
    std::vector<double> knots;
    // Grid days are multiples of KNOT_GRID_DAYS, not offsets from `lower`, so widening the span
    // adds days without shifting the others.
    const double k_first = std::floor(lower / KNOT_GRID_DAYS);
    const double k_last = std::ceil(upper / KNOT_GRID_DAYS);
    for (double k = k_first; k <= k_last; k += 1.0) knots.push_back(k * KNOT_GRID_DAYS);
    if (_calendar != nullptr) {
        const double main = _calendar->main_seconds;
        // Also samples at even steps of playing time. The min keeps the last sample on the end of
        // the main part when the steps do not divide it evenly.
        const double steps = std::ceil(main / TIME_SAMPLE_SECONDS);
        for (double k = 0.0; k <= steps; k += 1.0)
            knots.push_back(_calendar->continuous_day_at(std::min(k * TIME_SAMPLE_SECONDS, main)));
    }
    for (const LayoutStep& step : layout.layout_steps) {
        knots.push_back(step.start);
        knots.push_back(step.end);
    }
    for (const EventRecord& record : records) {
        const DayWindow& window = layout._record_window(record);
        knots.push_back(window.start);
        knots.push_back(window.end);
        if (record.type == "acquaintance" || record.type == "marriage") {
            knots.push_back(layout.transition_start(record.day, record.day - 365.0));
            knots.push_back(layout.transition_end(record.day, record.day + 365.0));
        }
        for (double offset : {-730.0, -365.0, 0.0, 365.0, 730.0}) knots.push_back(record.day + offset);
    }
    for (const Contact& contact : contacts) {
        for (const auto& [member, radius] : contact.radii) {
            // Two radii before and one after, the same measure by which _compute_radii widened the
            // radius.
            knots.push_back(contact.day - 2.0 * radius);
            knots.push_back(contact.day + radius);
        }
    }
    for (const auto& [index, day] : layout.departures) {
        knots.push_back(day);
        knots.push_back(layout.departure_ends.at(index));
    }
    for (const Track& track : _tracks) {
        knots.push_back(track.birth_day);
        if (std::isfinite(track.death_day)) knots.push_back(track.death_day);
    }
    // Written as a negated range test so that NaN is removed as well; it would fail both
    // comparisons, and sorting with it is undefined.
    std::erase_if(knots, [&](double d) { return !(d >= lower && d <= upper); });
    std::sort(knots.begin(), knots.end());
    // Neighbouring knots must differ, because slopes and interpolation divide by the days between
    // them.
    knots.erase(std::unique(knots.begin(), knots.end()), knots.end());
    days = std::move(knots);
}

// Works out every line's position on the knots it needs, batch by batch, then derives the slopes.
// A line holds only the knots around its drawn time, which saves both work and memory.
void EventTrajectoryPlan::_lay_lines(double drawn_from, double end_day, const BuildControl* control) {
    const std::size_t count = days.size();
    const std::size_t lines = _tracks.size();
    _lines.assign(lines, LineKnots{});
    if (count == 0) return;
    const auto below = [&](double day) {  // first knot not before `day`
        return static_cast<std::size_t>(std::lower_bound(days.begin(), days.end(), day) - days.begin());
    };
    const auto above = [&](double day) {  // first knot after `day`
        return static_cast<std::size_t>(std::upper_bound(days.begin(), days.end(), day) - days.begin());
    };
    // Stops at 0, since an unsigned subtraction below it would wrap to a huge index.
    const auto back = [](std::size_t k, std::size_t by) { return k > by ? k - by : 0; };
    const std::size_t last_knot = count - 1;

    std::vector<double> latest_record(lines, -INFINITE_DAY);
    for (const EventRecord& record : records)
        for (int index : record.indices) latest_record[index] = std::max(latest_record[index], record.day);

    // Knots each line holds ([held_lo, held_hi]), the knots its values are worked out on (one more on
    // each side, for the slopes) and the knots on which its position has to be right because
    // others depend on it: while it lives and for a coupling's fade after its death.
    std::vector<std::size_t> held_lo(lines, 1), held_hi(lines, 0);
    std::vector<std::size_t> need_lo(lines, 1), need_hi(lines, 0);
    for (std::size_t i = 0; i < lines; ++i) {
        const Track& track = _tracks[i];
        need_lo[i] = back(below(track.birth_day), 1);
        need_hi[i] = std::isfinite(track.death_day)
                         ? std::min(last_knot,
                                    above(track.death_day + RelationshipLayoutPlanner::SYNC_TRANSITION_DAYS))
                         : last_knot;
        if (!track.enabled) continue;
        // Drawn from its first day on the picture to its last, its pulses and its finale included.
        double from = std::max(track.birth_day, drawn_from);
        if (track.external) from = std::max(from, track.appear_day - 365.0);
        from = std::min(from, track.appear_day);
        // The fade and the death are capped by the last drawn day, but a finite death day and the
        // line's last event then extend the range without that cap.
        double to = std::max(std::min(track.fade_end_day, end_day), std::min(track.death_day, end_day));
        if (std::isfinite(track.death_day)) to = std::max(to, track.death_day);
        to = std::max(to, latest_record[i]);
        // Leaves a margin at both ends: a line drawn exactly from knot 10 to knot 20 holds 8 to
        // 22, and its values are worked out on 7 to 23.
        held_lo[i] = back(below(from), 2);
        held_hi[i] = std::min(last_knot, above(to) + 1);
        if (held_lo[i] > held_hi[i]) continue;
        need_lo[i] = std::min(need_lo[i], back(held_lo[i], 1));
        need_hi[i] = std::max(need_hi[i], std::min(last_knot, held_hi[i] + 1));
    }

    // Lists which lines begin and end at each knot, so the batches below select and deselect each
    // line once without scanning them all.
    std::vector<std::vector<int>> starting(count), ending(count);
    for (std::size_t i = 0; i < lines; ++i) {
        if (need_lo[i] > need_hi[i]) continue;
        starting[need_lo[i]].push_back(static_cast<int>(i));
        ending[need_hi[i]].push_back(static_cast<int>(i));
    }
    std::vector<std::vector<double>> worked(lines);
    for (std::size_t i = 0; i < lines; ++i)
        if (held_lo[i] <= held_hi[i]) worked[i].resize(need_hi[i] - need_lo[i] + 1);

    // Knots are worked out a few at a time, with every line any of them needs selected (a line
    // selected beyond its own knots changes nothing for the others).
    constexpr std::size_t BATCH = 16;
    RelationshipLayoutPlanner::Selection selection = layout.selection();
    std::vector<double> batch_days;
    for (std::size_t k0 = 0; k0 < count; k0 += BATCH) {
        // Cancelling and progress are handled at every 64th knot, that is every fourth batch. With
        // 320 knots the second report is 0.2.
        if (control != nullptr && k0 % 64 == 0) {
            if (control->cancelled && control->cancelled()) throw BuildCancelled();
            if (control->progress) control->progress(static_cast<double>(k0) / static_cast<double>(count));
        }
        const std::size_t k_end = std::min(count, k0 + BATCH);
        // Lines starting anywhere in the batch must be selected before its positions are computed,
        // and those ending in it are released only afterwards.
        for (std::size_t k = k0; k < k_end; ++k)
            for (int index : starting[k]) layout.select(selection, index);
        batch_days.assign(days.begin() + static_cast<std::ptrdiff_t>(k0),
                          days.begin() + static_cast<std::ptrdiff_t>(k_end));
        const std::vector<Positions> positions =
            layout.positions_on(batch_days, _natural_motion_enabled, &selection);
        for (std::size_t k = k0; k < k_end; ++k) {
            const double day = days[k];
            for (int index : selection.lines) {
                // A line is selected for whole batches, so knots outside its own range are skipped
                // here, as are hidden lines, whose array is empty.
                if (worked[index].empty() || k < need_lo[index] || k > need_hi[index]) continue;
                worked[index][k - need_lo[index]] =
                    layout.entry_x(index, day, _constrained(index, day, positions[k - k0][index]));
            }
        }
        for (std::size_t k = k0; k < k_end; ++k)
            for (int index : ending[k]) layout.deselect(selection, index);
    }

    // Slopes that never overshoot: zero where a line turns, the gentler of the two chords elsewhere.
    for (std::size_t i = 0; i < lines; ++i) {
        if (worked[i].empty()) continue;
        LineKnots& line = _lines[i];
        line.first = held_lo[i];
        const auto value = [&](std::size_t k) { return worked[i][k - need_lo[i]]; };
        for (std::size_t k = held_lo[i]; k <= held_hi[i]; ++k) {
            line.values.push_back(value(k));
            double slope = 0.0;
            // The first and last knot have a neighbour on one side only, so their slope stays 0.
            if (k > 0 && k < last_knot) {
                const double a = (value(k) - value(k - 1)) / (days[k] - days[k - 1]);
                const double b = (value(k + 1) - value(k)) / (days[k + 1] - days[k]);
                // A positive product means both chords run the same way: 0.002 and 0.0005 give
                // 0.0005, while 0.002 and -0.001 give 0.
                if (a * b > 0.0) slope = (a > 0.0 ? 1.0 : -1.0) * std::min(std::abs(a), std::abs(b));
            }
            line.slopes.push_back(slope);
        }
        // Swapping with an empty vector gives the memory back at once; clear() would keep the
        // capacity.
        std::vector<double>().swap(worked[i]);
    }
    // A line stands still where it meets others and where it starts to leave.
    const auto zero_at = [&](int index, double day) {
        LineKnots& line = _lines[index];
        const std::size_t k = below(day);
        // Contact and departure days were added to the knots unchanged, so exact comparison finds
        // them. A day outside the line's held range is passed over.
        if (k < count && days[k] == day && k >= line.first && k - line.first < line.slopes.size())
            line.slopes[k - line.first] = 0.0;
    };
    for (const Contact& contact : contacts)
        for (int member : contact.indices) zero_at(member, contact.day);
    for (const auto& [index, day] : layout.departures) zero_at(index, day);
}

// Gives the last knot not after `day`. The day must not lie before the first knot, or the
// subtraction wraps.
std::size_t EventTrajectoryPlan::_knot_below(double day) const {
    return static_cast<std::size_t>(std::upper_bound(days.begin(), days.end(), day) - days.begin()) - 1;
}

// A line that stores nothing answers {1, 0}, so a loop from first to second does not run.
std::pair<std::size_t, std::size_t> EventTrajectoryPlan::held_knots(int index) const {
    const LineKnots& line = _lines[static_cast<std::size_t>(index)];
    if (line.values.empty()) return {1, 0};
    return {line.first, line.first + line.values.size() - 1};
}

// Knots outside the held range get the nearest held value, and a line without values sits in the
// middle.
double EventTrajectoryPlan::knot_value(int index, std::size_t k) const {
    const LineKnots& line = _lines[static_cast<std::size_t>(index)];
    if (line.values.empty()) return 0.5;
    if (k <= line.first) return line.values.front();
    return line.values[std::min(k - line.first, line.values.size() - 1)];
}

// Zero outside the held range, in keeping with the constant position knot_value gives there.
double EventTrajectoryPlan::knot_slope(int index, std::size_t k) const {
    const LineKnots& line = _lines[static_cast<std::size_t>(index)];
    if (k < line.first || k - line.first >= line.slopes.size()) return 0.0;
    return line.slopes[k - line.first];
}

// Interpolates between knots `lo` and `lo + 1`. The curve meets both stored positions and slopes
// and has no second derivative at either knot, so neighbouring pieces join without a kink.
double EventTrajectoryPlan::_x_in(int index, std::size_t lo, double day) const {
    const LineKnots& line = _lines[static_cast<std::size_t>(index)];
    // An interval the line does not hold goes to x_at, which finds the right one or returns an end
    // value.
    if (lo < line.first || lo + 1 - line.first >= line.values.size()) return x_at(index, day);
    const std::size_t a = lo - line.first;
    const std::size_t hi = lo + 1;
    const double length = days[hi] - days[lo];
    const double t = (day - days[lo]) / length;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double t5 = t4 * t;
    // Slopes are per day, so the length converts them to the 0 to 1 scale of t. From 0.4 to 0.6
    // over 100 days with a starting slope of 0.001 and none at the end, the middle is 0.5 + 100 *
    // 0.001 * 0.15625 = 0.515625.
    return lerp(line.values[a], line.values[a + 1], smoother(t)) +
           length * (line.slopes[a] * (t - 6.0 * t3 + 8.0 * t4 - 3.0 * t5) +
                     line.slopes[a + 1] * (-4.0 * t3 + 7.0 * t4 - 3.0 * t5));
}

double EventTrajectoryPlan::x_at(int index, double day) const {
    if (days.empty()) return 0.5;
    const LineKnots& line = _lines[static_cast<std::size_t>(index)];
    if (line.values.empty()) return 0.5;
    // Outside its held knots a line stays at its end value. This also keeps _knot_below within its
    // allowed range.
    if (day <= days[line.first]) return line.values.front();
    if (day >= days[line.first + line.values.size() - 1]) return line.values.back();
    return _x_in(index, _knot_below(day), day);
}

// The derivative by day of the curve in _x_in, so the two formulas must change together. Where
// x_at is constant, outside the held knots, the slope is 0.
double EventTrajectoryPlan::slope_at(int index, double day) const {
    if (days.size() < 2) return 0.0;
    const LineKnots& line = _lines[static_cast<std::size_t>(index)];
    if (line.values.size() < 2) return 0.0;
    if (day <= days[line.first] || day >= days[line.first + line.values.size() - 1]) return 0.0;
    const std::size_t lo = _knot_below(day);
    const std::size_t hi = lo + 1;
    const std::size_t a = lo - line.first;
    const double length = days[hi] - days[lo];
    const double t = (day - days[lo]) / length;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double u = t - 1.0;
    // Only the first term is divided by the length; in the slope terms it cancels out. From 0.4 to
    // 0.6 over 100 days with flat ends, the middle gives 0.2 * 1.875 / 100 = 0.00375 a day.
    return (line.values[a + 1] - line.values[a]) * 30.0 * t2 * (u * u) / length +
           line.slopes[a] * (1.0 - 18.0 * t2 + 32.0 * t3 - 15.0 * t4) +
           line.slopes[a + 1] * (-12.0 * t2 + 28.0 * t3 - 15.0 * t4);
}

}  // namespace zorvik
