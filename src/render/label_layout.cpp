/*
 * Gives the names over the moving heads their rows, so that they stay apart and move calmly. Time
 * is cut into ticks; for each one a plan assigns levels from the extents the names cover shortly
 * before and after it. Plans are built strictly in tick order, because each starts from the one
 * before, and checkpoints let a jump back resume without starting over. layout() blends the
 * averaged levels of the two ticks around a moment, then a guard fades out names that would still
 * touch another name, an obstacle or a border. A frame with geometry has to be set before anything
 * is planned.
 */
#include "render/label_layout.hpp"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "domain/support/easing.hpp"

namespace zorvik {

namespace {

constexpr int RING_TICKS = 128;  // more than a checkpoint interval plus the smoothing and one tick
// Planning one tick reads the snapshots from one tick back to LABEL_LOOKAHEAD ahead, that is
// LABEL_LOOKAHEAD + 2 consecutive ticks. The ring has to hold at least that many, or the ticks of
// one window would displace each other.
constexpr int SNAPSHOT_RING = LabelLayout::LABEL_LOOKAHEAD + 4;
constexpr int GUARD_RING = 64;  // more than the ticks of two give-way spans
// The grid's guard widens every admitted name by this much, so that heads moving between two ticks
// rarely bring names together unseen.
constexpr double GRID_MARGIN = 3.0;

}  // namespace

// ---- frame and names ----

void LabelLayout::set_frame(const LabelFrame& frame) {
    // Widths, extents and plans all depend on the frame, so a changed one drops everything,
    // checkpoints included. An equal frame must return early: clearing here would throw away all
    // planned ticks.
    if (frame == _frame) return;
    _frame = frame;
    clear();
}

void LabelLayout::set_obstacles(std::vector<LabelObstacle> obstacles) {
    // Obstacles enter only in _guard, not in the plans. Levels and checkpoints therefore stay
    // valid, and just the guard's cached ticks are marked empty.
    if (obstacles == _obstacles) return;
    _obstacles = std::move(obstacles);
    _guard_ticks.assign(GUARD_RING, -1);
}

// Returns to the state before tick 0 and sizes the per-track vectors for the current geometry; the
// obstacles are kept. With no geometry those vectors are empty and nothing can be planned.
void LabelLayout::clear() {
    _height = -1.0;
    _names.clear();
    _snapshots.assign(SNAPSHOT_RING, Snapshot{});
    _ring.assign(RING_TICKS, Plan{});
    _ring_ticks.assign(RING_TICKS, -1);
    _next = 0;
    _last_regions.clear();
    _last_edges = 0;
    _checkpoints.clear();
    _guards.assign(GUARD_RING, {});
    _guard_ticks.assign(GUARD_RING, -1);
    const std::size_t tracks = _frame.geometry != nullptr ? _frame.geometry->tracks.size() : 0;
    _names.assign(tracks, Name{});
    _last_box.assign(tracks, Box{});
    // A stamp is the last tick at which the track had a label. -2 equals no t - 1, not even that
    // of tick 0, so a track without a label never counts as part of the last tick's conflicts.
    _last_stamp.assign(tracks, -2);
    _main.assign(tracks, 0);
    if (_frame.geometry == nullptr) return;
    // These flags give main characters rank 0 in _crowd_plan and _guard. A person without a track
    // is skipped.
    for (const Person& person : _frame.geometry->timeline.project().persons)
        if (person.is_main)
            if (const Track* track = _frame.geometry->find_track(person.person_id))
                _main[static_cast<std::size_t>(track->index)] = 1;
}

double LabelLayout::_label_height() {
    // Measured at the first call after clear(); a negative value means not measured yet. The
    // font's height is rounded up before 4 is added: 15.2 gives 16 + 4 = 20.
    if (_height < 0.0) _height = std::ceil(QFontMetricsF(_frame.font).height()) + 4.0;
    return _height;
}

// Heads come in track order, so a cursor walking the tracks finds each one at once.
int LabelLayout::_track_of(const std::string& person_id, int& cursor) const {
    // The cursor stays on the track it found, so the next head goes on from there. If the heads
    // break the order, the walk runs off the end, the lookup by id answers and the cursor starts
    // again at the first track: a different order costs time, not correctness. -1 means that the
    // person has no track.
    const std::vector<Track>& tracks = _frame.geometry->tracks;
    while (cursor < static_cast<int>(tracks.size()) &&
           tracks[static_cast<std::size_t>(cursor)].person_id != person_id)
        ++cursor;
    if (cursor < static_cast<int>(tracks.size())) return cursor;
    const Track* track = _frame.geometry->find_track(person_id);
    cursor = 0;
    return track != nullptr ? track->index : -1;
}

// Measures and, if needed, shortens a name at its first use and keeps the result per track until
// clear(). The text is read only that first time; later calls for the same track return the stored
// name.
const LabelLayout::Name& LabelLayout::_name(int track, const std::string& text) {
    Name& name = _names[static_cast<std::size_t>(track)];
    if (!name.known) {
        const QFontMetricsF metrics(_frame.font);
        name.known = true;
        name.text = QString::fromStdString(text);
        name.width = metrics.horizontalAdvance(name.text) + 4.0;
        const double widest = LABEL_MAX_EMS * _frame.font_size;
        if (name.width > widest) {
            // Shortened at its end so that one long name cannot block a whole row.
            const QString ellipsis = QStringLiteral("…");
            QString kept = name.text;
            // The ellipsis and the extra 4 units count toward the limit, so the test measures the
            // text as it will be stored. If nothing fits, the loop ends on an empty string and the
            // name becomes the ellipsis alone.
            while (!kept.isEmpty() && metrics.horizontalAdvance(kept.trimmed() + ellipsis) + 4.0 > widest) {
                // A character outside the basic plane takes two UTF-16 units; both go at once so
                // that no half of a pair is left behind.
                kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
            }
            name.text = kept.trimmed() + ellipsis;
            name.width = metrics.horizontalAdvance(name.text) + 4.0;
        }
    }
    return name;
}

// ---- candidates ----

std::vector<LabelLayout::Region> LabelLayout::_boxes(const Scene& snapshot) {
    std::vector<Region> boxes;
    if (_frame.geometry == nullptr || snapshot.finale.line_opacity <= 0.0) return boxes;
    boxes.reserve(snapshot.heads.size());
    const double inner_left = _frame.left + 6.0;
    const double inner_right = _frame.left + _frame.width - 6.0;
    const double w = _frame.size.width();
    const double h = _frame.size.height();
    const bool scale_left = _frame.scale_x < w / 2.0;
    // The date scale may stand on either side of the frame. Names keep LABEL_SCALE_GAP from it and
    // LABEL_EDGE from the opposite edge; _guard computes the same two limits, so a change here
    // belongs there as well.
    const double lowest = scale_left ? _frame.scale_x + LABEL_SCALE_GAP : LABEL_EDGE;
    const double highest = scale_left ? w - LABEL_EDGE : _frame.scale_x - LABEL_SCALE_GAP;
    int cursor = 0;
    for (const Head& head : snapshot.heads) {
        const double px = _frame.left + (head.position.x + snapshot.center_offset) * _frame.width;
        const double py = _frame.head_y + (snapshot.camera_progress - head.position.y) * _frame.pixels;
        // Written as a negated conjunction so that a NaN position is skipped too: a comparison
        // with NaN is false.
        if (!(px >= 0.0 && px < w && py >= 0.0 && py < h)) continue;
        const int track = _track_of(head.person_id, cursor);
        if (track < 0) continue;
        // A head too close to the timer for even the lowest row has no name.
        const int cap = levels_at(py);
        if (cap <= 0) continue;
        const double width = _name(track, head.name).width;
        double x = px - width / 2.0;
        // A name is centred over its head and may slide by at most LABEL_MAX_SHIFT to stay in the
        // inner area. With inner_left at 6, a name 100 wide over a head at 30 starts at -20 and
        // needs a shift of 26. If the limit allows less, or the name is wider than the area,
        // minimum exceeds maximum; std::clamp must not get such bounds, hence the test.
        const double minimum = std::max(x - LABEL_MAX_SHIFT, inner_left);
        const double maximum = std::min(x + LABEL_MAX_SHIFT, inner_right - width);
        if (minimum <= maximum)
            x = std::clamp(x, minimum, maximum);
        else
            x = std::max(lowest, std::min(x, highest - width));  // kept in the frame, off the scale
        // Out of reach: a name pushed so far that it no longer stands over its head gives way.
        if (px < x || px > x + width) continue;
        // The region points to the track's person_id instead of copying it, and regions live on in
        // snapshots and checkpoints. The geometry's tracks must therefore stay in place while this
        // frame is in use.
        boxes.push_back({track,
                         {x, width},
                         &_frame.geometry->tracks[static_cast<std::size_t>(track)].person_id,
                         width,
                         cap,
                         py,
                         head.opacity});
    }
    return boxes;
}

std::vector<Label> LabelLayout::_labels_of(const Scene& snapshot, const std::vector<Region>& boxes) {
    std::vector<Label> labels;
    if (boxes.empty()) return labels;
    const double height = _label_height();
    labels.reserve(boxes.size());
    // Heads and boxes share their order; boxes skip heads outside the frame.
    std::size_t b = 0;
    // Walks heads and boxes together: a head without a box fails the id comparison and is passed
    // over while b waits. This needs the very scene from which the boxes were made.
    for (const Head& head : snapshot.heads) {
        if (b == boxes.size()) break;
        const Region& box = boxes[b];
        if (*box.id != head.person_id) continue;
        const Name& name = _names[static_cast<std::size_t>(box.track)];
        const double py = _frame.head_y + (snapshot.camera_progress - head.position.y) * _frame.pixels;
        // This is the rectangle of level 0, LABEL_OFFSET above the head. layout() lifts it by the
        // name's level afterwards.
        labels.push_back({head.person_id, name.text,
                          QRectF(box.box.x, py - LABEL_OFFSET - height, box.box.w, height), head.opacity,
                          _frame.font_size, name.width, 0.0});
        ++b;
    }
    return labels;
}

std::vector<Label> LabelLayout::candidates(const Scene& snapshot) {
    return _labels_of(snapshot, _boxes(snapshot));
}

// ---- conflicts and rows ----

bool LabelLayout::_conflict(const Box& a, const Box& b) {
    // Too close counts as a conflict. With a clearance of 4, an extent from 0 to 50 conflicts with
    // one that starts at 53, but not with one that starts at 54. The sweeps in _bottom_row and
    // _plan_next draw the line at the same point and have to change together with this one.
    return a.x < b.x + b.w + LABEL_CLEARANCE && b.x < a.x + a.w + LABEL_CLEARANCE;
}

// The smallest enclosing extent, computed as a rectangle union computes it.
LabelLayout::Box LabelLayout::_unite(const Box& a, const Box& b) {
    const double left = std::min(a.x, b.x);
    const double right = std::max(a.x + a.w, b.x + b.w);
    return {left, right - left};
}

bool LabelLayout::x_conflict(const Label& a, const Label& b) {
    return _conflict({a.rect.x(), a.rect.width()}, {b.rect.x(), b.rect.width()});
}

// The most labels side by side, then the narrowest such row, then the lowest ids: a weighted interval
// selection over the labels ordered by right edge. Each prefix's best row is a chain of nodes, so a
// step costs a binary search and one node, never a copy of the row.
std::vector<int> LabelLayout::_bottom_row(const std::vector<Region>& regions, const std::vector<int>& items) {
    auto region = [&](int k) -> const Region& { return regions[static_cast<std::size_t>(k)]; };
    auto right = [&](int k) { return region(k).box.x + region(k).box.w; };
    std::vector<int> order = items;
    // Width and id break ties between equal right edges, so the row does not depend on the order
    // in which the labels were handed in.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const double ra = right(a);
        const double rb = right(b);
        if (ra != rb) return ra < rb;
        if (region(a).box.w != region(b).box.w) return region(a).box.w < region(b).box.w;
        return *region(a).id < *region(b).id;
    });
    struct Node {
        int item;
        int parent;
    };
    struct Best {
        int count = 0;
        double width = 0.0;
        int node = -1;
    };
    std::vector<Node> nodes;
    nodes.reserve(order.size() + 1);
    // best[i] is the best row among the first i labels of the order. best[0] is the empty row,
    // whose node -1 ends the chains.
    std::vector<Best> best(order.size() + 1);
    std::vector<double> ends(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) ends[i] = right(order[i]) + LABEL_CLEARANCE;
    // The last tie-break: the row's ids, sorted and joined, are compared as text. Building the key
    // walks the whole chain, so it is done only when count and width are equal.
    auto key_of = [&](int node) {
        std::vector<const std::string*> ids;
        for (; node >= 0; node = nodes[static_cast<std::size_t>(node)].parent)
            ids.push_back(region(nodes[static_cast<std::size_t>(node)].item).id);
        std::sort(ids.begin(), ids.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        std::string key;
        for (std::size_t k = 0; k < ids.size(); ++k) key += (k == 0 ? "" : "|") + *ids[k];
        return key;
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        const double left = region(order[i]).box.x;
        // Ends grow with the order: the labels that end early enough before this one are a prefix.
        const auto p = static_cast<std::size_t>(
            std::partition_point(ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(i),
                                 [&](double end) { return !(end > left); }) -
            ends.begin());
        // An example with a clearance of 4: extents 0..40, 30..70 and 80..120 have the ends 44, 74
        // and 124. The second starts at 30, before 44, so p = 0 and its row is itself alone. The
        // third starts at 80, so p = 2 and it extends the best row of the first two to a count of
        // 2.
        Best candidate = best[p];
        candidate.count += 1;
        // The text's own width counts here, not the extent's: in planning, the extent is also
        // widened by the name's movement during the window.
        candidate.width += region(order[i]).text_width;
        nodes.push_back({order[i], candidate.node});
        candidate.node = static_cast<int>(nodes.size()) - 1;
        const Best& current = best[i];
        bool take = false;
        if (candidate.count > current.count) {
            take = true;
        } else if (candidate.count == current.count) {
            // Sums of widths can differ by rounding alone. Within this relative tolerance they
            // count as equal and the ids decide, which keeps the choice stable.
            const double tolerance = 0.00001 * std::max(1.0, std::abs(current.width));
            if (std::abs(candidate.width - current.width) <= tolerance)
                take = key_of(candidate.node) < key_of(current.node);
            else
                take = candidate.width < current.width;
        }
        best[i + 1] = take ? candidate : current;
    }
    // The chain leads from the last label back to the first, so the row comes out from right to
    // left.
    std::vector<int> row;
    for (int node = best.back().node; node >= 0; node = nodes[static_cast<std::size_t>(node)].parent)
        row.push_back(nodes[static_cast<std::size_t>(node)].item);
    return row;
}

// Level 0 takes the best bottom row, level 1 the best row of the rest, and so on; a label waits for
// every label that must stay below it (`below[k]`: the regions that must stay below region k). Stops
// after `max_levels` levels, leaving the rest at -1.
std::vector<int> LabelLayout::_distribute(const std::vector<Region>& regions,
                                          const std::vector<std::vector<int>>& below, int max_levels) {
    std::vector<int> levels(regions.size(), -1);
    std::vector<int> remaining(regions.size());
    std::iota(remaining.begin(), remaining.end(), 0);
    std::vector<int> eligible;
    std::vector<int> within;
    for (int level = 0; !remaining.empty() && level < max_levels; ++level) {
        eligible.clear();
        within.clear();
        for (int k : remaining) {
            // A head drawn high (the finale's lift) leaves fewer rows below the timer.
            if (regions[static_cast<std::size_t>(k)].cap <= level) continue;
            within.push_back(k);
            // A lower name placed in this same round does not count yet, because levels are
            // written only after the loop. With A locked below B, A may enter level 0 and B level
            // 1 at the earliest.
            bool ready = true;
            for (int b : below[static_cast<std::size_t>(k)])
                if (levels[static_cast<std::size_t>(b)] < 0) ready = false;
            if (ready) eligible.push_back(k);
        }
        // Whatever remains has its cap at or below this level. Higher levels cannot help it, so it
        // keeps -1.
        if (within.empty()) break;
        // Locks come from strictly lower earlier levels and cannot form a cycle; should a caller
        // hand one in anyway (or a lower name found no row), everything left takes part rather than
        // looping forever.
        if (eligible.empty()) eligible = within;
        // A non-empty input gives a row of at least one label, so each round shrinks the remaining
        // list and the loop ends even without a level limit.
        for (int k : _bottom_row(regions, eligible)) levels[static_cast<std::size_t>(k)] = level;
        std::erase_if(remaining, [&](int k) { return levels[static_cast<std::size_t>(k)] >= 0; });
    }
    return levels;
}

namespace {

// Plain labels as regions, for the static forms.
std::vector<int> all_of(std::size_t n) {
    std::vector<int> items(n);
    std::iota(items.begin(), items.end(), 0);
    return items;
}

}  // namespace

// The regions point into the labels for their ids, so the labels have to outlive them. The track
// number is just the position in the list here.
std::vector<LabelLayout::Region> LabelLayout::_regions_of(const std::vector<Label>& labels) {
    std::vector<Region> regions;
    regions.reserve(labels.size());
    for (std::size_t k = 0; k < labels.size(); ++k)
        regions.push_back({static_cast<int>(k),
                           {labels[k].rect.x(), labels[k].rect.width()},
                           &labels[k].person_id,
                           labels[k].text_width});
    return regions;
}

std::vector<Label> LabelLayout::maximum_bottom_row(const std::vector<Label>& labels) {
    std::vector<Label> row;
    for (int k : _bottom_row(_regions_of(labels), all_of(labels.size())))
        row.push_back(labels[static_cast<std::size_t>(k)]);
    return row;
}

// locks maps a person to those who must stay below that person. Ids that are not among the labels
// are ignored on both sides.
std::map<std::string, int> LabelLayout::distribute_levels(
    const std::vector<Label>& labels, const std::map<std::string, std::vector<std::string>>& locks) {
    const std::vector<Region> regions = _regions_of(labels);
    std::map<std::string, int> index;
    for (std::size_t k = 0; k < labels.size(); ++k) index[labels[k].person_id] = static_cast<int>(k);
    std::vector<std::vector<int>> below(labels.size());
    for (const auto& [id, ids] : locks) {
        const auto at = index.find(id);
        if (at == index.end()) continue;
        for (const std::string& other : ids)
            if (const auto b = index.find(other); b != index.end())
                below[static_cast<std::size_t>(at->second)].push_back(b->second);
    }
    const std::vector<int> levels = _distribute(regions, below, std::numeric_limits<int>::max());
    std::map<std::string, int> out;
    for (std::size_t k = 0; k < labels.size(); ++k) out[labels[k].person_id] = levels[k];
    return out;
}

// ---- planning ----

const LabelLayout::Snapshot& LabelLayout::_snapshot(int tick) {
    // The tick must not be negative; the callers see to that. The returned reference points into
    // the ring and holds only until another tick of the same slot is computed, so it must not be
    // kept across calls that plan.
    Snapshot& slot = _snapshots[static_cast<std::size_t>(tick % SNAPSHOT_RING)];
    if (slot.tick != tick) {
        // Ticks beyond the end repeat the last moment, so looking ahead near the end of the story
        // needs no special case.
        const double second =
            std::clamp(tick * LABEL_SAMPLE_SECONDS, 0.0, _frame.geometry->timeline.total_seconds);
        const Scene scene = _frame.geometry->scene_at(second);
        slot.boxes = _boxes(scene);
        slot.focus.clear();
        for (const std::string& id : scene.focus_ids)
            if (const Track* track = _frame.geometry->find_track(id)) slot.focus.push_back(track->index);
        std::sort(slot.focus.begin(), slot.focus.end());
        // The centre offset is taken out of the extents, so that a sideways shift of the whole
        // picture neither widens the merged extents nor creates conflicts. With an offset of 0.1
        // and a width of 1000 the shift is -100; _turned_away subtracts it again to return to
        // frame coordinates.
        const double shift = -scene.center_offset * _frame.width;
        for (Region& r : slot.boxes) r.box.x += shift;
        slot.shift = shift;
        slot.tick = tick;
    }
    return slot;
}

// The labels of the window of tick t (one tick back, LABEL_LOOKAHEAD ahead), each person's extents
// merged, in the order in which the people first appear.
std::vector<LabelLayout::Region> LabelLayout::_regions_at(int t) {
    std::vector<Region> regions;
    // A scratch table from track to position in regions, kept between calls to spare the
    // allocation. It holds -1 throughout on entry, and the loop at the end restores that for the
    // tracks that were used.
    std::vector<int>& where = _where;
    where.resize(_names.size(), -1);
    for (int offset = -1; offset <= LABEL_LOOKAHEAD; ++offset) {
        // At tick 0 the tick before is replaced by tick 0 itself. Merging the same box twice
        // changes nothing.
        const int source = std::max(0, t + offset);
        for (const Region& r : _snapshot(source).boxes) {
            int& at = where[static_cast<std::size_t>(r.track)];
            if (at < 0) {
                at = static_cast<int>(regions.size());
                regions.push_back(r);
            } else {
                Region& region = regions[static_cast<std::size_t>(at)];
                // The merged extent covers the name throughout the window, so names about to meet
                // conflict already now and can part before they touch. The smallest cap is kept so
                // that a level within it has room at each tick of the window.
                region.box = _unite(region.box, r.box);
                region.cap = std::min(region.cap, r.cap);
            }
        }
    }
    for (const Region& r : regions) where[static_cast<std::size_t>(r.track)] = -1;
    return regions;
}

void LabelLayout::_plan_next() {
    const int t = _next;
    std::vector<Region> regions = _regions_at(t);
    const std::size_t n = regions.size();

    // Conflicting pairs by a sweep over the labels ordered by left edge: every label meets only the
    // labels that start before it ends.
    std::vector<int> by_x(n);
    std::iota(by_x.begin(), by_x.end(), 0);
    std::sort(by_x.begin(), by_x.end(), [&](int a, int b) {
        const double xa = regions[static_cast<std::size_t>(a)].box.x;
        const double xb = regions[static_cast<std::size_t>(b)].box.x;
        return xa != xb ? xa < xb : a < b;
    });
    // More names on top of each other somewhere than there are levels: a crowd (the most labels over
    // one point is what any level distribution needs at least).
    const int levels_there = max_levels();
    std::size_t depth = 0;
    {
        // Counts the extents open at each left edge: those started minus those ended. Left edges
        // 0, 10 and 20 with ends 44, 54 and 64 give 3 at x = 20, which is a crowd if there are two
        // levels. An end equal to x has already closed, in line with _conflict.
        std::vector<double> ends(n);
        for (std::size_t k = 0; k < n; ++k) ends[k] = regions[k].box.x + regions[k].box.w + LABEL_CLEARANCE;
        std::sort(ends.begin(), ends.end());
        std::size_t ended = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = regions[static_cast<std::size_t>(by_x[i])].box.x;
            while (ended < n && ends[ended] <= x) ++ended;
            depth = std::max(depth, i + 1 - ended);
        }
    }
    const std::size_t tracks = _names.size();
    const Plan* previous = t > 0 ? &_ring[static_cast<std::size_t>((t - 1) % RING_TICKS)] : nullptr;
    if (depth > static_cast<std::size_t>(levels_there)) {
        // The conflicting pairs are not collected on this path, so UNKNOWN_EDGES is stored in
        // place of their count.
        Plan plan = _crowd_plan(t, regions, previous, levels_there);
        _store(t, std::move(plan), std::move(regions), UNKNOWN_EDGES);
        return;
    }

    std::vector<std::pair<int, int>> edges;
    for (std::size_t i = 0; i < n; ++i) {
        const Box& a = regions[static_cast<std::size_t>(by_x[i])].box;
        const double end = a.x + a.w + LABEL_CLEARANCE;
        for (std::size_t j = i + 1; j < n && regions[static_cast<std::size_t>(by_x[j])].box.x < end; ++j)
            edges.emplace_back(by_x[i], by_x[j]);
    }

    // A pair of the last tick's conflicts: both had labels then and their extents conflicted.
    auto in_last = [&](int a, int b) {
        const auto ta = static_cast<std::size_t>(regions[static_cast<std::size_t>(a)].track);
        const auto tb = static_cast<std::size_t>(regions[static_cast<std::size_t>(b)].track);
        return _last_stamp[ta] == t - 1 && _last_stamp[tb] == t - 1 &&
               _conflict(_last_box[ta], _last_box[tb]);
    };
    // The same people in the same order, as many pairs as last time, and each pair already among
    // the last ones: with equal counts this inclusion means that the two sets of conflicts are
    // equal. The last plan is then kept, which saves the work and leaves the names where they are.
    bool same = t > 0 && n == _last_regions.size() && edges.size() == _last_edges;
    for (std::size_t k = 0; same && k < n; ++k) same = regions[k].track == _last_regions[k].track;
    for (std::size_t e = 0; same && e < edges.size(); ++e) same = in_last(edges[e].first, edges[e].second);

    Plan plan;
    if (same) {
        plan = *previous;
    } else {
        // A pair that stays in conflict keeps its vertical order: the lower one must stay below.
        std::vector<std::vector<int>> below(n);
        if (previous != nullptr) {
            for (const auto& [a, b] : edges) {
                if (!in_last(a, b)) continue;
                const int la =
                    (*previous)[static_cast<std::size_t>(regions[static_cast<std::size_t>(a)].track)];
                const int lb =
                    (*previous)[static_cast<std::size_t>(regions[static_cast<std::size_t>(b)].track)];
                // A name that was hidden or absent has no vertical order to keep.
                if (la < 0 || lb < 0 || la == lb) continue;
                if (la < lb)
                    below[static_cast<std::size_t>(b)].push_back(a);
                else
                    below[static_cast<std::size_t>(a)].push_back(b);
            }
        }
        const std::vector<int> levels = _distribute(regions, below, levels_there);
        // A depth within the limit does not yet mean that every name finds a level: kept orders
        // and low caps can use up the rows. The plan that may hide names then takes over.
        if (std::find(levels.begin(), levels.end(), -1) != levels.end()) {
            plan = _crowd_plan(t, regions, previous, levels_there);
        } else {
            plan.assign(tracks, NO_LEVEL);
            for (std::size_t k = 0; k < n; ++k)
                plan[static_cast<std::size_t>(regions[k].track)] = static_cast<std::int16_t>(levels[k]);
        }
    }
    _store(t, std::move(plan), std::move(regions), edges.size());
}

// Used when some names may have to stay out. People are taken by importance, and each gets a level
// free over the whole extent or is hidden. In a plan, values from 0 up are levels, NO_LEVEL stands
// for no label, and values below NO_LEVEL mark a hidden name together with the level it held.
LabelLayout::Plan LabelLayout::_crowd_plan(int t, const std::vector<Region>& regions, const Plan* previous,
                                           int levels) {
    const std::vector<Track>& tracks = _frame.geometry->tracks;
    const std::vector<int>& focus = _snapshot(t).focus;
    struct Entry {
        int region;
        int rank;
        bool shown;
        double birth;
        int track;
    };
    std::vector<Entry> order;
    order.reserve(regions.size());
    for (std::size_t k = 0; k < regions.size(); ++k) {
        const int track = regions[k].track;
        const Track& info = tracks[static_cast<std::size_t>(track)];
        const int before = previous != nullptr ? (*previous)[static_cast<std::size_t>(track)] : NO_LEVEL;
        const int rank = _main[static_cast<std::size_t>(track)] != 0             ? 0
                         : std::binary_search(focus.begin(), focus.end(), track) ? 1
                                                                                 : 2;
        order.push_back({static_cast<int>(k), rank, before >= 0, info.birth_day, track});
    }
    // Main characters come before the people in focus, and these before the rest; within a rank,
    // names already shown go first, then the earlier birth. The track index makes the order
    // complete, so the same input gives the same plan.
    std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.shown != b.shown) return a.shown;
        if (a.birth != b.birth) return a.birth < b.birth;
        return a.track < b.track;
    });
    // Each level's labels, ordered by x; labels of one level never conflict, so a new one can only
    // conflict with its neighbours there.
    std::vector<std::vector<Box>> rows(static_cast<std::size_t>(levels));
    auto fits = [&](int level, const Box& box) {
        const std::vector<Box>& row = rows[static_cast<std::size_t>(level)];
        const auto at =
            std::lower_bound(row.begin(), row.end(), box.x, [](const Box& b, double x) { return b.x < x; });
        if (at != row.end() && _conflict(*at, box)) return false;
        return at == row.begin() || !_conflict(*(at - 1), box);
    };
    // Meant for a box that fits() has just accepted on this level. Inserting at the lower bound
    // keeps the row sorted, which the binary search in fits() depends on.
    auto take = [&](int level, const Box& box) {
        std::vector<Box>& row = rows[static_cast<std::size_t>(level)];
        row.insert(
            std::lower_bound(row.begin(), row.end(), box.x, [](const Box& b, double x) { return b.x < x; }),
            box);
    };
    Plan plan(tracks.size(), NO_LEVEL);
    // A name still fading out keeps its place until it is gone: no new name fades in over it.
    auto fading = [&](int track) {
        // Only a name hidden at the last tick can be fading; NO_LEVEL and above mean absent or
        // shown. It fades as long as one of the last LABEL_SMOOTH_SAMPLES ticks still had it
        // shown, because _smooth averages over those. The stored tick number tells whether a slot
        // really belongs to the tick asked for.
        if (previous == nullptr || (*previous)[static_cast<std::size_t>(track)] >= NO_LEVEL) return false;
        for (int tick = std::max(0, t - LABEL_SMOOTH_SAMPLES); tick < t; ++tick) {
            const auto slot = static_cast<std::size_t>(tick % RING_TICKS);
            if (_ring_ticks[slot] == tick && _ring[slot][static_cast<std::size_t>(track)] >= 0) return true;
        }
        return false;
    };
    auto place = [&](const Entry& e) {
        const Box& box = regions[static_cast<std::size_t>(e.region)].box;
        const int before = previous != nullptr ? (*previous)[static_cast<std::size_t>(e.track)] : NO_LEVEL;
        int level = -1;
        const int reach = std::min(levels, regions[static_cast<std::size_t>(e.region)].cap);
        if (before >= 0 && reach > 0) {
            // A shown name moves as little as it can: its level, else the nearest free one.
            const int from = std::min(before, reach - 1);
            for (int d = 0; level < 0 && d < reach; ++d) {
                if (from - d >= 0 && fits(from - d, box))
                    level = from - d;
                else if (d > 0 && from + d < reach && fits(from + d, box))
                    level = from + d;
            }
        } else {
            for (int l = 0; level < 0 && l < reach; ++l)
                if (fits(l, box)) level = l;
        }
        if (level >= 0) {
            take(level, box);
            plan[static_cast<std::size_t>(e.track)] = static_cast<std::int16_t>(level);
        } else {
            // Hidden, with the held level kept in the value: a held level of 3 gives -2 - 3 = -5.
            // _smooth reads it back through _held, so the name fades out where it stood instead of
            // sinking.
            plan[static_cast<std::size_t>(e.track)] = static_cast<std::int16_t>(-2 - _held(before));
        }
    };
    // Main characters and shown names first, then the places of fading names are kept, then new names.
    for (const Entry& e : order)
        if (e.rank == 0 || e.shown) place(e);
    for (const Entry& e : order) {
        if (e.rank == 0 || e.shown || !fading(e.track)) continue;
        const Box& box = regions[static_cast<std::size_t>(e.region)].box;
        // The previous plan exists here, since fading() returns false without one.
        const int held = _held((*previous)[static_cast<std::size_t>(e.track)]);
        // Only the space is taken; the plan's entry is left to the last pass. Where a main or
        // shown name already stands in the way, nothing is reserved.
        if (held < levels && fits(held, box)) take(held, box);
    }
    for (const Entry& e : order)
        if (e.rank != 0 && !e.shown) place(e);
    return plan;
}

// Plans have to arrive in tick order: the next one takes the _last_ members written here as the
// state of the tick just before it.
void LabelLayout::_store(int t, Plan plan, std::vector<Region> regions, std::size_t edges) {
    const auto slot = static_cast<std::size_t>(t % RING_TICKS);
    _ring[slot] = std::move(plan);
    _ring_ticks[slot] = t;
    for (const Region& r : regions) {
        _last_box[static_cast<std::size_t>(r.track)] = r.box;
        _last_stamp[static_cast<std::size_t>(r.track)] = t;
    }
    _last_regions = std::move(regions);
    _last_edges = edges;
    _next = t + 1;
    // A checkpoint keeps the plans that the next tick looks back on. With 10 smoothing samples and
    // t = 40 these are ticks 31 to 40, exactly what the fading test of tick 41 reads, so planning
    // on from a checkpoint gives the same plans as running through. A checkpoint met again after a
    // jump back is not stored twice.
    if (t % PLAN_CHECKPOINT_TICKS == 0 && _checkpoints.count(t) == 0) {
        State state;
        state.tick = t;
        for (int tick = std::max(0, t - LABEL_SMOOTH_SAMPLES + 1); tick <= t; ++tick)
            state.plans.push_back(_ring[static_cast<std::size_t>(tick % RING_TICKS)]);
        state.regions = _last_regions;
        state.edges = _last_edges;
        _checkpoints.emplace(t, std::move(state));
    }
}

// Back to the latest checkpoint at or before tick s; planning goes on from there.
void LabelLayout::_restore(int s) {
    // upper_bound finds the first checkpoint after s, and the one before it is wanted. If there is
    // none, planning starts again from tick 0.
    auto it = _checkpoints.upper_bound(s);
    if (it == _checkpoints.begin()) {
        clear();
        return;
    }
    --it;
    const State& state = it->second;
    std::fill(_ring_ticks.begin(), _ring_ticks.end(), -1);
    // The stored plans end at state.tick: 10 plans up to tick 40 begin at 31. Near the start of
    // the story there are fewer.
    const int first = state.tick - static_cast<int>(state.plans.size()) + 1;
    for (std::size_t k = 0; k < state.plans.size(); ++k) {
        const int tick = first + static_cast<int>(k);
        _ring[static_cast<std::size_t>(tick % RING_TICKS)] = state.plans[k];
        _ring_ticks[static_cast<std::size_t>(tick % RING_TICKS)] = tick;
    }
    // Stamps from the position left behind have to go, because a replanned tick could otherwise
    // match one and take a box of another moment for that of the last tick.
    std::fill(_last_stamp.begin(), _last_stamp.end(), -2);
    for (const Region& r : state.regions) {
        _last_box[static_cast<std::size_t>(r.track)] = r.box;
        _last_stamp[static_cast<std::size_t>(r.track)] = state.tick;
    }
    _last_regions = state.regions;
    _last_edges = state.edges;
    _next = state.tick + 1;
}

// Makes the plans of the ticks that the smoothing of tick s reads available.
void LabelLayout::_window(int s) {
    const int first = std::max(0, s - LABEL_SMOOTH_SAMPLES + 1);
    // Checks only ticks that are already planned; those from _next on follow below. A missing one
    // means that its slot was reused or emptied, as after a jump back, and planning resumes at a
    // checkpoint. A jump forward plans all the ticks between, because each plan builds on the one
    // before.
    bool held = true;
    for (int tick = first; held && tick <= std::min(s, _next - 1); ++tick)
        held = _ring_ticks[static_cast<std::size_t>(tick % RING_TICKS)] == tick;
    if (!held) _restore(s);
    while (_next <= s) _plan_next();
}

// Each labelled person's level averaged over the last LABEL_SMOOTH_SAMPLES ticks, counting its level
// at s where it had none (or was hidden); NaN for people without a label at s. The visibility is the
// share of those ticks at which the label was shown, counting its state at s where it had none.
std::pair<std::vector<double>, std::vector<double>> LabelLayout::_smooth(int s) {
    _window(s);
    const Plan& current = _ring[static_cast<std::size_t>(s % RING_TICKS)];
    const int first = std::max(0, s - LABEL_SMOOTH_SAMPLES + 1);
    std::vector<double> levels(current.size(), std::numeric_limits<double>::quiet_NaN());
    std::vector<double> shown(current.size(), 0.0);
    for (std::size_t track = 0; track < current.size(); ++track) {
        if (current[track] == NO_LEVEL) continue;
        const int level = _held(current[track]);
        const double now = current[track] >= 0 ? 1.0 : 0.0;
        // With four samples and the levels absent, 1, 1, 2 the sum is 2 + 1 + 1 + 2 = 6 and the
        // level 1.5; the absent tick counts as shown because the name is shown at s, so the
        // visibility is 1. Shown, shown, hidden, hidden gives a visibility of 2 / 4 = 0.5.
        double sum = 0.0;
        double seen = 0.0;
        for (int tick = first; tick <= s; ++tick) {
            const int v = _ring[static_cast<std::size_t>(tick % RING_TICKS)][track];
            sum += v >= 0 ? v : level;
            seen += v >= 0 ? 1.0 : v == NO_LEVEL ? now : 0.0;
        }
        // Divides by the number of ticks really read, which is smaller than LABEL_SMOOTH_SAMPLES
        // at the start of the story.
        levels[track] = sum / (s - first + 1);
        shown[track] = seen / (s - first + 1);
    }
    return {std::move(levels), std::move(shown)};
}

std::map<std::string, int> LabelLayout::planned_levels(int s) {
    _window(s);
    const Plan& plan = _ring[static_cast<std::size_t>(s % RING_TICKS)];
    std::map<std::string, int> out;
    for (std::size_t track = 0; track < plan.size(); ++track)
        if (plan[track] >= 0) out[_frame.geometry->tracks[track].person_id] = plan[track];
    return out;
}

// At least 1, so that planning has a row to work with even when levels_at() finds no room at the
// head line. A single head's cap can still be lower.
int LabelLayout::max_levels() {
    return std::max(1, levels_at(_frame.head_y));
}

int LabelLayout::levels_at(double head_y) {
    const double height = _label_height();
    const double step = height + LABEL_CLEARANCE;
    const double bottom = head_y - LABEL_OFFSET - height;  // the top of a level-0 label
    if (bottom < LABEL_TOP) return 0;
    // Level 0 plus as many whole steps as fit above it: with a height of 20 and a clearance of 4 a
    // step is 24, and 50 units of room give floor(50 / 24) + 1 = 3 rows.
    const int room = static_cast<int>(std::floor((bottom - LABEL_TOP) / step)) + 1;
    // LABEL_REACH limits how far a name may stand from its head, however much room there is. One
    // row stays allowed even when the reach is shorter than a label.
    const int reach =
        std::max(1, static_cast<int>(std::floor((LABEL_REACH - LABEL_OFFSET - height) / step)) + 1);
    return std::min(room, reach);
}

// Hidden names are included here with the level they hold, unlike in planned_levels, which lists
// only the shown ones.
std::map<std::string, double> LabelLayout::smoothed_levels(int s) {
    const std::vector<double> levels = _smooth(s).first;
    std::map<std::string, double> out;
    for (std::size_t track = 0; track < levels.size(); ++track)
        if (!std::isnan(levels[track])) out[_frame.geometry->tracks[track].person_id] = levels[track];
    return out;
}

// ---- the guard ----

std::vector<int> LabelLayout::_guard(std::vector<Drawn> names, const std::vector<int>& focus, double margin,
                                     double seconds) const {
    const std::vector<Track>& tracks = _frame.geometry->tracks;
    auto rank = [&](int track) {
        if (_main[static_cast<std::size_t>(track)] != 0) return 0;
        return std::binary_search(focus.begin(), focus.end(), track) ? 1 : 2;
    };
    std::vector<std::pair<int, std::size_t>> order;  // (rank, index)
    order.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) order.emplace_back(rank(names[k].track), k);
    // The order decides who stays, as names are admitted one by one: by rank, then names at rest
    // before names changing rows or fading, then lower levels, then the earlier birth. A name
    // turned away takes no space and so does not block those after it.
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        const Drawn& x = names[a.second];
        const Drawn& y = names[b.second];
        if (x.settled != y.settled) return x.settled;
        if (x.level != y.level) return x.level < y.level;
        const double bx = tracks[static_cast<std::size_t>(x.track)].birth_day;
        const double by = tracks[static_cast<std::size_t>(y.track)].birth_day;
        if (bx != by) return bx < by;
        return x.track < y.track;
    });
    const double w = _frame.size.width();
    const double h = _frame.size.height();
    const bool scale_left = _frame.scale_x < w / 2.0;
    const double lowest = scale_left ? _frame.scale_x + LABEL_SCALE_GAP : LABEL_EDGE;
    const double highest = scale_left ? w - LABEL_EDGE : _frame.scale_x - LABEL_SCALE_GAP;
    const double eps = 1e-6;
    // Admitted boxes by left edge; a box meets only those that start before it ends, so a sweep
    // from the widest admitted box's reach back suffices.
    std::vector<QRectF> admitted;
    double widest = 0.0;
    // Obstacles are admitted first and without a test, so even a main character's name gives way
    // to them. Both ends of an obstacle's time are included.
    for (const LabelObstacle& obstacle : _obstacles) {
        if (seconds < obstacle.from || seconds > obstacle.to) continue;
        widest = std::max(widest, obstacle.rect.width());
        admitted.insert(std::lower_bound(admitted.begin(), admitted.end(), obstacle.rect.left(),
                                         [](const QRectF& a, double x) { return a.left() < x; }),
                        obstacle.rect);
    }
    std::vector<int> away;
    for (const auto& [r, k] : order) {
        const Drawn& name = names[k];
        // A name too faint to be seen neither blocks others nor is turned away itself.
        if (name.opacity < LABEL_VISIBLE) continue;
        const QRectF& box = name.rect;
        bool free = box.top() >= LABEL_TOP - eps && box.bottom() <= h + eps && box.left() >= lowest - eps &&
                    box.right() <= highest + eps;
        // Only the tested box grows while the admitted ones keep their size, so the margin counts
        // once between two names. The border test above uses the box as it is.
        const QRectF grown = box.adjusted(-margin, -margin, margin, margin);
        if (free) {
            // No admitted box is wider than widest, so one that starts before grown.left() -
            // widest also ends before the grown box begins. An insertion that did not raise widest
            // first would let this search pass over wide boxes.
            auto it = std::lower_bound(admitted.begin(), admitted.end(), grown.left() - widest,
                                       [](const QRectF& a, double x) { return a.left() < x; });
            for (; free && it != admitted.end() && it->left() < grown.right(); ++it)
                free = !it->intersects(grown);
        }
        if (!free) {
            away.push_back(name.track);
            continue;
        }
        widest = std::max(widest, box.width());
        admitted.insert(std::lower_bound(admitted.begin(), admitted.end(), box.left(),
                                         [](const QRectF& a, double x) { return a.left() < x; }),
                        box);
    }
    std::sort(away.begin(), away.end());
    return away;
}

const std::vector<int>& LabelLayout::_turned_away(int t) {
    const auto slot = static_cast<std::size_t>(t % GUARD_RING);
    if (_guard_ticks[slot] == t) return _guards[slot];
    // _smooth has to run before the snapshot is fetched: it may plan ticks, which refills the
    // snapshot ring and could replace the slot that snap refers to.
    const auto [levels, shown] = _smooth(t);
    const Snapshot& snap = _snapshot(t);
    const double height = _label_height();
    std::vector<Drawn> names;
    names.reserve(snap.boxes.size());
    for (const Region& r : snap.boxes) {
        const auto track = static_cast<std::size_t>(r.track);
        // A person without a planned level counts as standing on level 0 and fully shown, the same
        // fallback as in layout().
        const double level = std::isnan(levels[track]) ? 0.0 : levels[track];
        const double seen = std::isnan(levels[track]) ? 1.0 : shown[track];
        const QRectF rect(r.box.x - snap.shift,
                          r.py - LABEL_OFFSET - height - level * (height + LABEL_CLEARANCE), r.box.w, height);
        names.push_back({r.track, rect, r.opacity * std::min(1.0, seen), level,
                         seen >= 1.0 && level == std::floor(level)});
    }
    // The result is cached by tick alone, though it also depends on the frame and the obstacles.
    // That is why set_obstacles and clear() both empty the tick list.
    _guards[slot] = _guard(std::move(names), snap.focus, GRID_MARGIN, t * LABEL_SAMPLE_SECONDS);
    _guard_ticks[slot] = t;
    return _guards[slot];
}

std::vector<Label> LabelLayout::layout(const Scene& scene, double seconds) {
    const std::vector<Region> boxes = _boxes(scene);
    std::vector<Label> labels = _labels_of(scene, boxes);
    if (labels.empty()) return labels;
    const double ticks = std::max(0.0, seconds) / LABEL_SAMPLE_SECONDS;
    const int sample = static_cast<int>(std::floor(ticks));
    // Levels are known only on the grid, and the moment lies between the ticks sample and sample +
    // 1. Both results are copies, so planning for the second cannot disturb the first.
    const auto [before, shown_before] = _smooth(sample);
    const auto [after, shown_after] = _smooth(sample + 1);
    const double blend = smootherstep(clamp01(ticks - sample));
    std::vector<bool> gone(labels.size(), false);
    std::vector<Drawn> drawn(labels.size());
    for (std::size_t k = 0; k < labels.size(); ++k) {
        Label& label = labels[k];
        const auto track = static_cast<std::size_t>(boxes[k].track);
        // A name present at only one of the two ticks uses that tick's level for both ends. It
        // then appears or leaves in its own row instead of sliding in from level 0.
        double first = 0.0;
        double seen_first = 1.0;
        if (!std::isnan(before[track])) {
            first = before[track];
            seen_first = shown_before[track];
        } else if (!std::isnan(after[track])) {
            first = after[track];
            seen_first = shown_after[track];
        }
        double last = first;
        double seen_last = seen_first;
        if (!std::isnan(after[track])) {
            last = after[track];
            seen_last = shown_after[track];
        }
        label.level = first + (last - first) * blend;
        // With a height of 20 and a clearance of 4, level 1.5 lifts the name by 1.5 * 24 = 36. y
        // grows downward, hence the minus sign.
        label.rect.translate(0.0, -label.level * (label.rect.height() + LABEL_CLEARANCE));
        // A name losing or finding its level fades over the smoothing second.
        const double seen = seen_first + (seen_last - seen_first) * blend;
        if (seen < 1.0) label.opacity *= seen;
        gone[k] = seen <= 0.0;
        drawn[k] = {boxes[k].track, label.rect, label.opacity, label.level,
                    seen >= 1.0 && label.level == std::floor(label.level)};
    }
    // Names turned away on the grid fade out before the moment and in after it; a name that would
    // still touch another in this very frame gives way at once.
    std::vector<int> focus;
    for (const std::string& id : scene.focus_ids)
        if (const Track* track = _frame.geometry->find_track(id)) focus.push_back(track->index);
    std::sort(focus.begin(), focus.end());
    const std::vector<int> now = _guard(drawn, focus, 0.0, seconds);
    std::vector<double> keep(_names.size(), 1.0);
    for (int track : now) keep[static_cast<std::size_t>(track)] = 0.0;
    const double span = LABEL_GIVE_WAY_SECONDS;
    // Takes in the ticks up to span before and after the moment. Looking ahead is what lets a name
    // begin to fade before the tick that turns it away.
    const int from = std::max(0, static_cast<int>(std::ceil((seconds - span) / LABEL_SAMPLE_SECONDS)));
    const int to = static_cast<int>(std::floor((seconds + span) / LABEL_SAMPLE_SECONDS));
    for (int t = from; t <= to; ++t) {
        const std::vector<int>& away = _turned_away(t);
        if (away.empty()) continue;
        const double d = std::abs(t * LABEL_SAMPLE_SECONDS - seconds);
        // 0 up to one sample away and 1 at the full span: with samples of 0.1 s and a span of 0.5
        // s, a distance of 0.3 s gives (0.3 - 0.1) / 0.4 = 0.5 before easing. Staying at 0 for a
        // whole sample also covers the time between two ticks, which the grid does not test.
        const double f = smootherstep(clamp01((d - LABEL_SAMPLE_SECONDS) / (span - LABEL_SAMPLE_SECONDS)));
        for (int track : away) {
            double& k = keep[static_cast<std::size_t>(track)];
            // The minimum rather than the product: neighbouring ticks that turn the same name away
            // belong to one passage and must not dim it several times over.
            k = std::min(k, f);
        }
    }
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const double f = keep[static_cast<std::size_t>(boxes[k].track)];
        if (f >= 1.0) continue;
        labels[k].opacity *= f;
        gone[k] = gone[k] || labels[k].opacity <= 0.0;
    }
    // Up to here labels, boxes and gone share their indexes. Erasing and sorting break that, so
    // any step that pairs them has to come earlier.
    std::size_t k = 0;
    std::erase_if(labels, [&](const Label&) { return gone[k++]; });
    auto by_id = [](const Label& a, const Label& b) { return a.person_id < b.person_id; };
    // The names are returned in the order of their ids; the check spares the sort when the heads
    // already came that way.
    if (!std::is_sorted(labels.begin(), labels.end(), by_id)) std::sort(labels.begin(), labels.end(), by_id);
    return labels;
}

std::size_t LabelLayout::cache_bytes() const {
    // Works with capacities, not sizes, because that is the memory the vectors hold whatever they
    // contain at the moment. The total is an estimate.
    auto plan_bytes = [](const std::vector<Plan>& plans) {
        std::size_t bytes = plans.capacity() * sizeof(Plan);
        for (const Plan& p : plans) bytes += p.capacity() * sizeof(std::int16_t);
        return bytes;
    };
    std::size_t bytes = plan_bytes(_ring) + _ring_ticks.capacity() * sizeof(int);
    for (const Snapshot& s : _snapshots) bytes += sizeof(Snapshot) + s.boxes.capacity() * sizeof(Region);
    bytes += _names.capacity() * sizeof(Name);
    for (const Name& name : _names) bytes += static_cast<std::size_t>(name.text.capacity()) * sizeof(QChar);
    bytes += _last_regions.capacity() * sizeof(Region) + _last_box.capacity() * sizeof(Box) +
             _last_stamp.capacity() * sizeof(int) + _where.capacity() * sizeof(int);
    for (const auto& [tick, state] : _checkpoints)
        bytes += sizeof(State) + 48 + plan_bytes(state.plans) + state.regions.capacity() * sizeof(Region);
    return bytes;
}

}  // namespace zorvik
