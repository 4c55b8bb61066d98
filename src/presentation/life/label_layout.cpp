/*
 * Turns the heads of a scene into name labels and lifts each one high enough to clear its
 * neighbours. layout() takes the unlifted labels from candidates(), then blends the smoothed
 * levels of the two grid ticks around the requested second. Those come from planned_levels(),
 * which builds plans strictly in tick order from zero, because each plan uses the regions,
 * conflict pairs and levels of the one before. Asking for a late second first therefore computes
 * the ticks before it too, and later calls reuse them. set_frame() has to supply a geometry before
 * anything is planned.
 */
#include "presentation/life/label_layout.hpp"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "domain/support/easing.hpp"

namespace zorvik {

// An equal frame keeps the plans, so repainting does not replan. The geometry is compared by
// address, not by content.
void LabelLayout::set_frame(const LabelFrame& frame) {
    if (frame == _frame) return;
    _frame = frame;
    _reset();
}

void LabelLayout::_reset() {
    _plans.clear();
    _sources.clear();
    _last_regions.clear();
    _last_graph.clear();
    _track_indices.clear();
    if (_frame.geometry == nullptr) return;
    // These indices build the pair keys in planned_levels(), so they are refilled together with
    // the plans they belong to.
    for (const Track& track : _frame.geometry->tracks) _track_indices[track.person_id] = track.index;
}

std::vector<Label> LabelLayout::candidates(const Scene& snapshot) const {
    std::vector<Label> labels;
    if (_frame.geometry == nullptr || snapshot.finale.line_opacity <= 0.0) return labels;
    const QFontMetricsF metrics(_frame.font);
    // The height depends only on the font, so all labels of a frame share it and equal levels line
    // up as rows.
    const double height = std::ceil(metrics.height()) + 4.0;
    const double inner_left = _frame.left + 6.0;
    const double inner_right = _frame.left + _frame.width - 6.0;
    const double w = _frame.size.width();
    const double h = _frame.size.height();
    for (const Head& head : snapshot.heads) {
        const double px = _frame.left + (head.position.x + snapshot.center_offset) * _frame.width;
        // A head at the camera's progress sits on head_y, and one further on sits higher. With
        // head_y 600, 1000 pixels per progress, camera 0.50 and head 0.52, py is 580.
        const double py = _frame.head_y + (snapshot.camera_progress - head.position.y) * _frame.pixels;
        // This tests the head's point, not the label's rectangle. The negated form also drops NaN
        // positions, since comparisons with NaN are false.
        if (!(px >= 0.0 && px < w && py >= 0.0 && py < h)) continue;
        const QString text = QString::fromStdString(head.name);
        const double width = metrics.horizontalAdvance(text) + 4.0;
        double x = px - width / 2.0;
        // The name may slide sideways to stay within the 6 pixel margins, but no further than
        // LABEL_MAX_SHIFT. With left 0, frame width 400 and label width 60, a head at 30 gives x =
        // 0 and a range of 6 to 15, so x becomes 6. A head at 10 gives 6 to -5, an empty range,
        // and the name stays centred at -20; std::clamp must not be called with such bounds.
        const double minimum = std::max(x - LABEL_MAX_SHIFT, inner_left);
        const double maximum = std::min(x + LABEL_MAX_SHIFT, inner_right - width);
        if (minimum <= maximum) x = std::clamp(x, minimum, maximum);
        labels.push_back({head.person_id, text, QRectF(x, py - LABEL_OFFSET - height, width, height),
                          head.opacity, _frame.font_size, width, 0.0});
    }
    return labels;
}

// Only the horizontal gap counts. A label ending at 40 conflicts with one starting at 44 but not
// with one starting at 45, as a gap of exactly the clearance is enough.
bool LabelLayout::x_conflict(const Label& a, const Label& b) {
    return a.rect.x() < b.rect.x() + b.rect.width() + LABEL_CLEARANCE &&
           b.rect.x() < a.rect.x() + a.rect.width() + LABEL_CLEARANCE;
}

// Picks the largest set of labels that fit side by side in one row, by dynamic programming over
// labels sorted by right edge. Ties go to the smaller total text width, then to the ids. For
// equally wide A 0..40, B 30..70 and C 80..120, A and B exclude each other, C fits after either,
// and the row is A and C.
std::vector<Label> LabelLayout::maximum_bottom_row(const std::vector<Label>& labels) {
    std::vector<const Label*> order;
    for (const Label& label : labels) order.push_back(&label);
    std::sort(order.begin(), order.end(), [](const Label* a, const Label* b) {
        const double ra = a->rect.x() + a->rect.width();
        const double rb = b->rect.x() + b->rect.width();
        if (ra != rb) return ra < rb;
        if (a->rect.width() != b->rect.width()) return a->rect.width() < b->rect.width();
        return a->person_id < b->person_id;
    });
    struct Best {
        int count = 0;
        double width = 0.0;
        std::vector<std::size_t> members;
    };
    // The ids are sorted before joining, so the key depends on who is in the row and not on where
    // they stand.
    auto key_of = [&](const Best& best) {
        std::vector<std::string> ids;
        for (std::size_t m : best.members) ids.push_back(order[m]->person_id);
        std::sort(ids.begin(), ids.end());
        std::string key;
        for (std::size_t k = 0; k < ids.size(); ++k) key += (k == 0 ? "" : "|") + ids[k];
        return key;
    };
    // best[i] is the best row among the first i labels. The vector has its full size from the
    // start, so the reference to best[i] stays valid while best[i + 1] is written.
    std::vector<Best> best(order.size() + 1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const double left = order[i]->rect.x();
        std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) - 1;
        while (j >= 0 && order[j]->rect.x() + order[j]->rect.width() + LABEL_CLEARANCE > left) --j;
        // The scan stops at the nearest label that leaves enough room. Those before it end no
        // further right, so they fit as well, and best[p] can be extended. If label 3 conflicts
        // with 2 and 1 but not 0, p is 1.
        const auto p = static_cast<std::size_t>(j + 1);
        Best candidate = best[p];
        candidate.count += 1;
        candidate.width += order[i]->text_width;
        candidate.members.push_back(i);
        const Best& current = best[i];
        bool take = false;
        if (candidate.count > current.count) {
            take = true;
        } else if (candidate.count == current.count) {
            // Widths this close count as equal, so rounding in the sums does not decide between
            // two rows; the ids do.
            const double tolerance = 0.00001 * std::max(1.0, std::abs(current.width));
            if (std::abs(candidate.width - current.width) <= tolerance)
                take = key_of(candidate) < key_of(current);
            else
                take = candidate.width < current.width;
        }
        best[i + 1] = take ? std::move(candidate) : current;
    }
    std::vector<Label> row;
    for (std::size_t m : best.back().members) row.push_back(*order[m]);
    return row;
}

// Fills rows from level 0 upwards, giving each row as many labels as fit. `locks` maps a person to
// those who must already have a lower level.
std::map<std::string, int> LabelLayout::distribute_levels(
    const std::vector<Label>& labels, const std::map<std::string, std::set<std::string>>& locks) {
    std::map<std::string, int> levels;
    std::set<std::string> present;
    // A lock on someone who is not among these labels is ignored, otherwise it could never be met.
    for (const Label& label : labels) present.insert(label.person_id);
    std::vector<Label> remaining = labels;
    int level = 0;
    while (!remaining.empty()) {
        std::vector<Label> eligible;
        for (const Label& label : remaining) {
            bool ready = true;
            if (const auto it = locks.find(label.person_id); it != locks.end())
                for (const std::string& below : it->second)
                    if (present.count(below) > 0 && levels.count(below) == 0) ready = false;
            if (ready) eligible.push_back(label);
        }
        // Locks come from strictly lower earlier levels and cannot form a cycle; should a caller
        // hand one in anyway, everything left takes part rather than looping forever.
        if (eligible.empty()) eligible = remaining;
        // A non-empty input yields a non-empty row, so each round removes at least one label and
        // the loop ends. Levels are written after the row is chosen, which keeps a label out of
        // the row of anyone it is locked above.
        std::set<std::string> placed;
        for (const Label& label : maximum_bottom_row(eligible)) placed.insert(label.person_id);
        for (const std::string& id : placed) levels[id] = level;
        std::erase_if(remaining, [&](const Label& label) { return placed.count(label.person_id) > 0; });
        ++level;
    }
    return levels;
}

// Merges each person's label rectangles from one sample before t to LABEL_LOOKAHEAD samples after
// it. The result keeps the order of first appearance, which planned_levels() compares between
// ticks.
std::vector<Label> LabelLayout::_regions_at(int t) {
    std::vector<Label> regions;
    std::map<std::string, std::size_t> where;
    for (int offset = -1; offset <= LABEL_LOOKAHEAD; ++offset) {
        const int source = std::max(0, t + offset);
        auto cached = _sources.find(source);
        if (cached == _sources.end()) {
            const double second =
                std::clamp(source * LABEL_SAMPLE_SECONDS, 0.0, _frame.geometry->timeline.total_seconds);
            const Scene snapshot = _frame.geometry->scene_at(second);
            std::vector<Label> labels = candidates(snapshot);
            // The centre offset shifts all names of a scene alike. Taking it out keeps its changes
            // from widening the merged regions.
            for (Label& label : labels) label.rect.translate(-snapshot.center_offset * _frame.width, 0.0);
            cached = _sources.emplace(source, std::move(labels)).first;
        }
        for (const Label& label : cached->second) {
            const auto found = where.find(label.person_id);
            if (found == where.end()) {
                where.emplace(label.person_id, regions.size());
                regions.push_back(label);
            } else {
                Label& region = regions[found->second];
                // Only the rectangle grows; text_width stays that of the first sample, so ties in
                // maximum_bottom_row() compare names and not distances travelled.
                region.rect = region.rect.united(label.rect);
            }
        }
    }
    return regions;
}

// Needs a geometry and s >= 0. The reference points into _plans, so a later call that adds plans
// may invalidate it.
const std::map<std::string, int>& LabelLayout::planned_levels(int s) {
    const auto tracks = static_cast<long long>(_frame.geometry->tracks.size());
    while (static_cast<int>(_plans.size()) < s + 1) {
        const int t = static_cast<int>(_plans.size());
        const std::vector<Label> regions = _regions_at(t);
        std::set<long long> graph;
        struct Edge {
            const Label* a;
            const Label* b;
            long long key;
        };
        std::vector<Edge> edges;
        for (std::size_t i = 0; i < regions.size(); ++i)
            for (std::size_t j = i + 1; j < regions.size(); ++j) {
                if (!x_conflict(regions[i], regions[j])) continue;
                const long long a = _track_indices[regions[i].person_id];
                const long long b = _track_indices[regions[j].person_id];
                // One number for an unordered pair: with 10 tracks, indices 7 and 3 give 37 either
                // way round. Keys stay unique as long as indices are below the track count.
                const long long key = std::min(a, b) * tracks + std::max(a, b);
                graph.insert(key);
                edges.push_back({&regions[i], &regions[j], key});
            }
        bool same_ids = regions.size() == _last_regions.size();
        for (std::size_t i = 0; same_ids && i < regions.size(); ++i)
            same_ids = regions[i].person_id == _last_regions[i].person_id;
        // With the same people and the same conflicting pairs, the old levels still separate
        // everyone, so they are kept even though the regions moved.
        const bool unchanged = t > 0 && graph == _last_graph && same_ids;
        std::map<std::string, std::set<std::string>> locks;
        if (t > 0 && !unchanged) {
            const std::map<std::string, int>& previous = _plans.back();
            for (const Edge& edge : edges) {
                // Only pairs that already conflicted at the last tick keep their order. If A was
                // on 0 and B on 1, B is locked above A and the two names cannot swap rows while
                // they stay close. Newly met pairs are free.
                if (_last_graph.count(edge.key) == 0) continue;
                const auto pa = previous.find(edge.a->person_id);
                const auto pb = previous.find(edge.b->person_id);
                if (pa == previous.end() || pb == previous.end() || pa->second == pb->second) continue;
                if (pa->second < pb->second)
                    locks[edge.b->person_id].insert(edge.a->person_id);
                else
                    locks[edge.a->person_id].insert(edge.b->person_id);
            }
        }
        if (unchanged)
            _plans.push_back(_plans.back());
        else
            _plans.push_back(distribute_levels(regions, locks));
        _last_regions = regions;
        _last_graph = std::move(graph);
        // The next tick reads from sample t onwards, so this one is finished with. At most
        // fourteen samples stay cached.
        _sources.erase(t - 2);
    }
    return _plans[static_cast<std::size_t>(s)];
}

std::map<std::string, double> LabelLayout::smoothed_levels(int s) {
    // This call must come first: it fills _plans up to s, and the loop below reads those entries
    // directly.
    const std::map<std::string, int> current = planned_levels(s);
    const int first = std::max(0, s - LABEL_SMOOTH_SAMPLES + 1);
    std::map<std::string, double> smoothed;
    for (const auto& [id, level] : current) {
        double sum = 0.0;
        for (int tick = first; tick <= s; ++tick) {
            const auto& plan = _plans[static_cast<std::size_t>(tick)];
            const auto it = plan.find(id);
            // A tick without this person counts as the current level, so a new name appears on its
            // row instead of sliding up from zero.
            sum += it != plan.end() ? it->second : level;
        }
        // Seven ticks on level 0 and three on level 1 give 0.3. Near the start the window is
        // shorter, and the divisor shrinks with it.
        smoothed[id] = sum / (s - first + 1);
    }
    return smoothed;
}

std::vector<Label> LabelLayout::layout(const Scene& scene, double seconds) {
    std::vector<Label> labels = candidates(scene);
    if (labels.empty()) return labels;
    const double ticks = std::max(0.0, seconds) / LABEL_SAMPLE_SECONDS;
    // 2.34 seconds is 23.4 ticks: sample 23, with 0.4 of the way to tick 24 passed to the easing.
    const int sample = static_cast<int>(std::floor(ticks));
    const std::map<std::string, double> before = smoothed_levels(sample);
    const std::map<std::string, double> after = smoothed_levels(sample + 1);
    const double blend = smootherstep(clamp01(ticks - sample));
    for (Label& label : labels) {
        // A name found in only one of the two plans uses that level for both ends, so it does not
        // drift. A name in neither stays on level 0.
        double first = 0.0;
        if (const auto it = before.find(label.person_id); it != before.end())
            first = it->second;
        else if (const auto later = after.find(label.person_id); later != after.end())
            first = later->second;
        double last = first;
        if (const auto it = after.find(label.person_id); it != after.end()) last = it->second;
        label.level = first + (last - first) * blend;
        // Screen y grows downwards, hence the minus. With height 20 and clearance 5, level 1.5
        // lifts the label by 37.5 pixels.
        label.rect.translate(0.0, -label.level * (label.rect.height() + LABEL_CLEARANCE));
    }
    std::sort(labels.begin(), labels.end(),
              [](const Label& a, const Label& b) { return a.person_id < b.person_id; });
    return labels;
}

}  // namespace zorvik
