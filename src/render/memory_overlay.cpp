/*
 * Works out where the finale's memory stars stand, which name lines go under them and which stars
 * are joined by lines, then paints that picture. rebuild() fills `layouts` and `connections` for
 * the current scene: _place_all gives each group a grid cell, _place_group finds free spots inside
 * it, and _connect_group links neighbours once the positions are known. draw() and text_rect()
 * read those two containers without changing them, so rebuild() has to run after a change of scene
 * or size. Placement is seeded from the scene, so the same input gives the same picture.
 */
#include "render/memory_overlay.hpp"

#include "domain/finale/finale_names.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <set>

#include "domain/support/seeded_random.hpp"
#include "render/life_renderer.hpp"

namespace zorvik {

namespace {

// Overlap of two rectangles; touching edges do not count.
bool overlaps(const QRectF& a, const QRectF& b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// Shared edges count as inside here, unlike in overlaps(): candidates laid flush with the cell's
// border must pass this test.
bool inside(const QRectF& inner, const QRectF& outer) {
    return inner.left() >= outer.left() && inner.top() >= outer.top() && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

// Twice the signed area of the triangle o, a, b: its sign tells which side of the line o-a the
// point b is on, and zero means the three are in line. For o (0,0), a (1,0), b (0,1) it is 1; with
// b at (0,-1) it is -1.
double cross(QPointF o, QPointF a, QPointF b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// A bounding box test alone, so it is right only for a point already known to be in line with a
// and b, which segments_meet checks first with a zero cross product.
bool on_segment(QPointF p, QPointF a, QPointF b) {
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) &&
           std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
}

// True for a proper crossing and also for a mere touch, including segments that lie on one line
// and overlap.
bool segments_meet(QPointF a, QPointF b, QPointF c, QPointF d) {
    const double d1 = cross(c, d, a);
    const double d2 = cross(c, d, b);
    const double d3 = cross(a, b, c);
    const double d4 = cross(a, b, d);
    // A proper crossing needs the ends of each segment strictly on opposite sides of the other. A
    // zero fails this test and falls to the touching cases below.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    if (d1 == 0 && on_segment(a, c, d)) return true;
    if (d2 == 0 && on_segment(b, c, d)) return true;
    if (d3 == 0 && on_segment(c, a, b)) return true;
    if (d4 == 0 && on_segment(d, a, b)) return true;
    return false;
}

bool segment_crosses_rect(QPointF a, QPointF b, const QRectF& r) {
    // The ends are tested first because a segment wholly inside the rectangle meets none of its
    // edges.
    if (r.contains(a) || r.contains(b)) return true;
    const QPointF tl = r.topLeft(), tr = r.topRight(), bl = r.bottomLeft(), br = r.bottomRight();
    return segments_meet(a, b, tl, tr) || segments_meet(a, b, tr, br) || segments_meet(a, b, br, bl) ||
           segments_meet(a, b, bl, tl);
}

double distance_to_segment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // The position of the nearest point along a-b, with 0 at a and 1 at b. A segment without
    // length would divide by zero, so it counts as the point a. For a (0,0), b (10,0) and p
    // (13,4), t is 1.3, clamped to 1, and the distance is 5 from b rather than 4 from the endless
    // line.
    double t = length2 > 0.0 ? QPointF::dotProduct(p - a, ab) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF nearest = a + ab * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

}  // namespace

QFont MemoryOverlay::_font(int pixel_size) const {
    QFont font = QGuiApplication::font();
    // Qt accepts only pixel sizes above zero.
    font.setPixelSize(std::max(1, pixel_size));
    return font;
}

// Breaks a name into at most `limit` lines, measured with the font it is drawn in so that the
// widths agree with those _place_group uses for the block. `shorten` chooses between a composed,
// possibly shorter form and the whole name. An empty result for a name that is not blank is taken
// by the caller as "does not fit".
QStringList MemoryOverlay::_wrap(const QString& text, const QFont& base, int font_size, double width,
                                 int limit, bool shorten) {
    QFont font = base;
    font.setPixelSize(std::max(1, font_size));
    const QFontMetricsF metrics(font);
    const FinaleNames::Measure measure = [&](const std::string& t) {
        return metrics.horizontalAdvance(QString::fromStdString(t));
    };
    const std::string name = text.toStdString();
    const std::vector<std::string> lines = shorten ? FinaleNames::compose(name, measure, width, limit)
                                                   : FinaleNames::wrap_whole(name, measure, width, limit);
    QStringList out;
    for (const std::string& line : lines) out << QString::fromStdString(line);
    return out;
}

void MemoryOverlay::rebuild() {
    layouts.clear();
    connections.clear();
    if (_scene == nullptr) return;
    // Kept from the scene for placement and linking, so both reckon with the same rows of text;
    // text_rect() and draw() ask the scene's finale values instead.
    _show_names = _scene->settings.show_names;
    _show_life_years = _scene->settings.show_life_years;
    if (_scene->groups.empty()) return;
    // The usual case ends here: every group found room, and only the links remain to be made.
    if (!_place_all(_scene->groups)) {
        // Not every name fits at a readable size: the most important ones keep theirs.
        std::vector<std::string> ranked;
        // Ids without a star slot are left out, as _place_group skips them too; counting them
        // would make the search below spend places on names that are not shown.
        for (const auto& group : _scene->groups)
            for (const std::string& id : group)
                if (_scene->star_slots.count(id) > 0) ranked.push_back(id);
        const LifeTrajectoryEngine* geometry = _renderer.geometry;
        auto track_of = [&](const std::string& id) {
            return geometry != nullptr ? geometry->find_track(id) : nullptr;
        };
        std::set<std::string> main_characters;
        if (geometry != nullptr)
            for (const Person& person : geometry->timeline.project().persons)
                if (person.is_main) main_characters.insert(person.person_id);
        // Main characters come first, then the later death day, then the id, which settles ties so
        // that the order does not depend on the grouping. A person without a track counts as day
        // 0.
        std::sort(ranked.begin(), ranked.end(), [&](const std::string& a, const std::string& b) {
            const Track* ta = track_of(a);
            const Track* tb = track_of(b);
            const bool ma = main_characters.count(a) > 0;
            const bool mb = main_characters.count(b) > 0;
            if (ma != mb) return ma;
            const double da = ta != nullptr ? ta->death_day : 0.0;
            const double db = tb != nullptr ? tb->death_day : 0.0;
            if (da != db) return da > db;
            return a < b;
        });
        std::map<std::string, std::size_t> rank;
        for (std::size_t k = 0; k < ranked.size(); ++k) rank[ranked[k]] = k;
        // The groups cut down to the `count` best ranked ids, each group keeping its own order. A
        // group left empty is dropped, so the remaining ones share the area in fewer, larger
        // cells.
        auto named_groups = [&](std::size_t count) {
            std::vector<std::vector<std::string>> groups;
            for (const auto& group : _scene->groups) {
                std::vector<std::string> kept;
                for (const std::string& id : group)
                    if (const auto it = rank.find(id); it != rank.end() && it->second < count)
                        kept.push_back(id);
                if (!kept.empty()) groups.push_back(std::move(kept));
            }
            return groups;
        };
        // The most names that fit (fitting grows, give or take, with fewer names).
        if (ranked.empty()) return;
        // A binary search over the number of names. The full number has just failed, so hi starts
        // one below it. With 10 names the first try is 5; if that fits, lo becomes 6 and the next
        // try is 7; if 7 fails, hi becomes 6 and 6 is tried last. With a single name hi is 0, the
        // loop is skipped and nobody is named.
        std::size_t fits = 0;
        std::size_t lo = 1;
        std::size_t hi = ranked.size() - 1;
        while (lo <= hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (_place_all(named_groups(mid))) {
                fits = mid;
                lo = mid + 1;
            } else {
                // mid is at least 1 because lo starts there, so this unsigned value cannot wrap
                // below zero.
                hi = mid - 1;
            }
        }
        // The last try may have been a failed one that left some groups placed, so the best count
        // is laid out again. The same groups and seeds give the same result as when it was tried.
        layouts.clear();
        connections.clear();
        if (fits > 0) _place_all(named_groups(fits));
        const QRectF memory = _renderer.memory_rect();
        // Stars left without a name still get a layout at the slot the scene gave them: a small
        // square block around the point, six radii wide. `named` is false, which keeps them out of
        // the text and the links.
        for (const auto& [id, slot] : _scene->star_slots) {
            if (layouts.count(id) > 0) continue;
            OverlayLayout layout;
            layout.font = MIN_FONT;
            layout.radius = UNNAMED_RADIUS * slot.size_scale;
            layout.text_offset = 3.0 * layout.radius + 5.0;
            layout.width = 6.0 * layout.radius;
            layout.slot = QPointF(slot.slot.x, slot.slot.y);
            layout.point = QPointF(memory.x() + slot.slot.x * memory.width(),
                                   memory.y() + slot.slot.y * memory.height());
            layout.block = QRectF(layout.point - QPointF(layout.width / 2.0, layout.width / 2.0),
                                  QSizeF(layout.width, layout.width));
            layout.named = false;
            layouts[id] = std::move(layout);
        }
    }
    // Runs after all groups are placed, since a link must avoid the stars and texts of other
    // groups too. Earlier groups choose their links first.
    for (const auto& group : _scene->groups) _connect_group(group);
}

// Divides the memory area into a grid with one cell per group and fills each at the largest size
// that works. Returns false when any group found no room; the others are still in `layouts` then,
// so the caller must not take a failed result as complete.
bool MemoryOverlay::_place_all(const std::vector<std::vector<std::string>>& groups) {
    layouts.clear();
    const QRectF area = _renderer.memory_rect().adjusted(10, 10, -10, -10);
    const auto count = static_cast<int>(groups.size());
    if (count == 0) return true;
    // Picks the columns so that cells come out roughly square. For 6 groups in an area of 300 by
    // 400, the root of 4.5 is 2.12, which rounds to 2 columns, and the rows round up to 3.
    const int columns =
        std::max(1, static_cast<int>(std::floor(std::sqrt(count * area.width() / area.height()) + 0.5)));
    const int rows = std::max(1, (count + columns - 1) / columns);
    const double cell_w = area.width() / columns;
    const double cell_h = area.height() / rows;
    bool all = true;
    for (int i = 0; i < count; ++i) {
        const QRectF cell =
            QRectF(area.x() + (i % columns) * cell_w, area.y() + (i / columns) * cell_h, cell_w, cell_h)
                .adjusted(6, 6, -6, -6);
        const std::vector<std::string>& group = groups[static_cast<std::size_t>(i)];
        // Each group gets its own random sequence from its index, so groups of equal size do not
        // repeat one pattern. The index is that in the list passed in: dropping a group shifts the
        // seeds of those after it.
        const std::int64_t seed = _scene->constellation_seed + static_cast<std::int64_t>(i) * 997;
        // Whole names at any size first; only then names shortened to keep their surnames.
        bool placed = false;
        for (int shorten = 0; shorten < 2 && !placed; ++shorten)
            for (int size = 22; size >= MIN_FONT && !placed; --size)
                placed = _place_group(group, cell, size, 3, seed, false, shorten == 1);
        // The last resort gives each star its own box in the cell, at the smallest size and with a
        // single line for the name.
        if (!placed) placed = _place_group(group, cell, MIN_FONT, 1, seed, true, true);
        all = all && placed;
    }
    return all;
}

// Places one group at one font size, or returns false as soon as a star does not fit. Finished
// layouts are collected in `placed` and moved to `layouts` only at the end, so a failed attempt
// leaves nothing behind for the next, smaller one.
bool MemoryOverlay::_place_group(const std::vector<std::string>& group, const QRectF& cell, int font_size,
                                 int max_lines, std::int64_t seed, bool dense, bool shorten) {
    // Starts afresh on every attempt, so the jitter does not depend on how many sizes were tried
    // before.
    SeededRandom random(seed);
    const QFont font = _font(font_size);
    const QFontMetricsF metrics(font);
    const double line_height = std::ceil(metrics.height()) + 3.0;
    static constexpr double SPOTS[5][2] = {{0.17, 0.2}, {0.8, 0.25}, {0.3, 0.68}, {0.75, 0.72}, {0.48, 0.46}};
    const QRectF memory = _renderer.memory_rect();
    const auto n = static_cast<int>(group.size());
    std::vector<QRectF> reserved;
    std::map<std::string, OverlayLayout> placed;
    for (int k = 0; k < n; ++k) {
        const std::string& id = group[static_cast<std::size_t>(k)];
        const auto slot = _scene->star_slots.find(id);
        if (slot == _scene->star_slots.end()) continue;
        QRectF placement = cell;
        // Dense placement splits the cell into up to two columns: 5 stars give 2 columns and 3
        // rows, and star 3 goes to the second box of the second row. The inset of 2 on each side
        // leaves neighbouring boxes the gap of 4 that the clearance test below asks for.
        if (dense) {
            const int cols = std::min(2, n);
            const int rows = (n + cols - 1) / cols;
            const double w = cell.width() / cols;
            const double h = cell.height() / rows;
            placement =
                QRectF(cell.x() + (k % cols) * w, cell.y() + (k / cols) * h, w, h).adjusted(2, 2, -2, -2);
        }
        // Small cells get smaller stars: a cell 170 high gives a radius of 5, and from 204 on it
        // stays at 6, before the star's own scale is applied.
        const double radius = std::min(6.0, cell.height() / 34.0) * slot->second.size_scale;
        const double extent = 3.0 * radius;
        // Two stars should be able to stand side by side in a cell: 240 wide with three stars
        // allows 108 per name, while a star on its own is held to 180.
        const double max_width = dense ? std::min(180.0, placement.width() - 8.0)
                                       : std::min(180.0, cell.width() / std::min(2, n) - 12.0);
        const QStringList lines = _wrap(QString::fromStdString(slot->second.name), font, font_size,
                                        std::max(10.0, max_width), max_lines, shorten);
        // A name that could not be wrapped fails this size, so that the caller tries another; a
        // blank name is let through without lines.
        if (_show_names && lines.isEmpty() && !QString::fromStdString(slot->second.name).trimmed().isEmpty())
            return false;
        double width = 2.0 * extent;
        int line_count = 0;
        if (_show_names) {
            line_count += static_cast<int>(lines.size());
            for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
        }
        if (_show_life_years) {
            line_count += 1;
            width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(slot->second.years)));
        }
        const double text_offset = extent + 5.0;
        // The block holds the star and its text: `extent` above the star's centre, `text_offset`
        // from the centre down to the text, then the rows. A radius of 6 with two rows of 20 gives
        // 18 + 23 + 40 = 81 in height.
        const QSizeF block(width + 8.0, extent + text_offset + line_count * line_height);
        if (block.width() > placement.width() || block.height() > placement.height()) return false;

        double dx = 0.5;
        double dy = 0.42;
        // A single star aims near the middle, several at five scattered spots that repeat from the
        // sixth star on. With the jitter the shares stay between 0.10 and 0.87, so the target
        // block lies within the placement.
        if (n != 1) {
            dx = SPOTS[k % 5][0];
            dy = SPOTS[k % 5][1];
        }
        dx += random.uniform_real(-0.07, 0.07);
        dy += random.uniform_real(-0.07, 0.07);
        const double room_w = placement.width() - block.width();
        const double room_h = placement.height() - block.height();
        const QPointF target(placement.x() + room_w * dx, placement.y() + room_h * dy);

        std::vector<QPointF> candidates{target};
        for (int c = 0; c < 96; ++c) {
            const double u = random.uniform_real(0.0, 1.0);
            const double v = random.uniform_real(0.0, 1.0);
            candidates.emplace_back(placement.x() + room_w * u, placement.y() + room_h * v);
        }
        // Besides the random points, every pairing of these edges is tried: the cell's borders and
        // places 8 units beside blocks already set. They find the tight gaps that random points
        // would miss, and 8 is wide enough for the clearance of 4 required below.
        std::vector<double> xs{cell.left(), cell.right() - block.width()};
        std::vector<double> ys{cell.top(), cell.bottom() - block.height()};
        for (const QRectF& r : reserved) {
            xs.push_back(r.right() + 8.0);
            xs.push_back(r.left() - block.width() - 8.0);
            ys.push_back(r.bottom() + 8.0);
            ys.push_back(r.top() - block.height() - 8.0);
        }
        for (double x : xs)
            for (double y : ys) candidates.emplace_back(x, y);

        // Serves as the "found one" flag: it stays null until the first candidate passes.
        const QRectF* chosen_rect = nullptr;
        QRectF chosen;
        double best = 0.0;
        for (const QPointF& c : candidates) {
            const QRectF rect(c, block);
            if (!inside(rect, placement)) continue;
            bool clear = true;
            for (const QRectF& r : reserved)
                if (overlaps(rect, r.adjusted(-4, -4, 4, 4))) clear = false;
            if (!clear) continue;
            const double d =
                (c.x() - target.x()) * (c.x() - target.x()) + (c.y() - target.y()) * (c.y() - target.y());
            // The free candidate nearest to the target wins, by squared distance. The target
            // itself is first in the list with distance 0, so it is taken whenever it is free.
            if (chosen_rect == nullptr || d < best) {
                chosen = rect;
                chosen_rect = &chosen;
                best = d;
            }
        }
        if (chosen_rect == nullptr) return false;
        reserved.push_back(chosen);
        OverlayLayout layout;
        layout.font = font_size;
        layout.line_height = line_height;
        layout.width = width;
        layout.radius = radius;
        layout.text_offset = text_offset;
        layout.lines = lines;
        layout.block = chosen;
        layout.point = QPointF(chosen.left() + chosen.width() / 2.0, chosen.top() + extent);
        // The star's place as shares of the memory area, the inverse of the mapping rebuild() uses
        // for unnamed stars.
        layout.slot = QPointF((layout.point.x() - memory.x()) / memory.width(),
                              (layout.point.y() - memory.y()) / memory.height());
        placed[id] = std::move(layout);
    }
    for (auto& [id, layout] : placed) layouts[id] = std::move(layout);
    return true;
}

// The area of a star's text that links must keep out of, with a margin of 4. It is a null
// rectangle when neither names nor years are shown, which the caller checks for.
QRectF MemoryOverlay::_link_text_rect(const OverlayLayout& layout) const {
    const int rows = (_show_names ? static_cast<int>(layout.lines.size()) : 0) + (_show_life_years ? 1 : 0);
    if (rows == 0) return {};
    return QRectF(layout.point.x() - layout.width / 2.0, layout.point.y() + layout.text_offset, layout.width,
                  rows * layout.line_height)
        .adjusted(-4, -4, 4, 4);
}

// Joins a group's named stars into chains, shortest pairs first. A pair is refused when it would
// close a loop, give a star a third link, be too long, or run over a text, another star or an
// existing link. A group may therefore end up in several separate chains.
void MemoryOverlay::_connect_group(const std::vector<std::string>& group) {
    struct Pair {
        std::string a, b;
        double length;
    };
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < group.size(); ++i)
        for (std::size_t j = i + 1; j < group.size(); ++j) {
            const auto a = layouts.find(group[i]);
            const auto b = layouts.find(group[j]);
            if (a == layouts.end() || b == layouts.end() || !a->second.named || !b->second.named) continue;
            const QPointF d = a->second.point - b->second.point;
            pairs.push_back({group[i], group[j], std::hypot(d.x(), d.y())});
        }
    // Stable, so pairs of equal length keep the group's order and the links come out the same each
    // time.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& x, const Pair& y) { return x.length < y.length; });
    // Each star starts as its own component, named by its id; two stars with the same component
    // are already joined by some path.
    std::map<std::string, std::string> component;
    std::map<std::string, int> degree;
    for (const std::string& id : group) component[id] = id;
    const QRectF memory = _renderer.memory_rect();
    // In an area of 300 by 400 half the diagonal is 250, so 220 applies; smaller areas lower the
    // limit.
    const double limit = std::min(220.0, std::hypot(memory.width(), memory.height()) / 2.0);
    for (const Pair& pair : pairs) {
        if (component[pair.a] == component[pair.b]) continue;
        if (degree[pair.a] >= 2 || degree[pair.b] >= 2) continue;
        if (pair.length > limit) continue;
        const QPointF a = layouts.at(pair.a).point;
        const QPointF b = layouts.at(pair.b).point;
        bool blocked = false;
        for (const auto& [id, layout] : layouts) {
            if (!layout.named) continue;
            const QRectF text = _link_text_rect(layout);
            // The two stars' own texts count as well, so a link cannot leave a star straight down
            // through its name.
            if (!text.isNull() && segment_crosses_rect(a, b, text)) blocked = true;
            if (id != pair.a && id != pair.b &&
                distance_to_segment(layout.point, a, b) < 3.0 * layout.radius + 4.0)
                blocked = true;
            if (blocked) break;
        }
        for (const auto& [p, q] : connections) {
            if (blocked) break;
            // Links sharing a star always touch there, which must not count as a crossing.
            if (p == pair.a || p == pair.b || q == pair.a || q == pair.b) continue;
            if (segments_meet(a, b, layouts.at(p).point, layouts.at(q).point)) blocked = true;
        }
        if (blocked) continue;
        connections.emplace_back(pair.a, pair.b);
        ++degree[pair.a];
        ++degree[pair.b];
        // Copies, not references: the loop below overwrites the very map entries these values come
        // from.
        const std::string from = component[pair.b];
        const std::string to = component[pair.a];
        for (auto& [id, c] : component)
            if (c == from) c = to;
    }
}

// Follows the star's current place on the screen rather than the stored point, so the text moves
// along with the star. Empty for a star without a layout or without a name.
QRectF MemoryOverlay::text_rect(const StarView& star) const {
    const auto it = layouts.find(star.person_id);
    if (it == layouts.end() || !it->second.named) return {};
    const FinaleView finale = LifeRenderer::finale_of(_renderer.scene);
    const OverlayLayout& layout = it->second;
    const QPointF point = _renderer.star_on_screen(star);
    const int rows =
        (finale.show_names ? static_cast<int>(layout.lines.size()) : 0) + (finale.show_life_years ? 1 : 0);
    return QRectF(point.x() - layout.width / 2.0, point.y() + layout.text_offset, layout.width,
                  rows * layout.line_height);
}

// Paints links, then title and texts, then the closing fade. The order matters because the fade
// has to cover everything before it.
void MemoryOverlay::draw(QPainter& painter) const {
    const Scene& scene = _renderer.scene;
    const FinaleView finale = LifeRenderer::finale_of(scene);
    const bool light = _renderer.light_theme();
    const QColor foreground = light ? QColor(0x26, 0x34, 0x4b) : QColor(0xe4, 0xed, 0xff);
    const QColor tint = light ? QColor(0x59, 0x6b, 0x7c) : QColor(0xae, 0xc6, 0xdd);
    const double label_alpha = finale.label_opacity;
    const double link_alpha = label_alpha * MemoryScene::ramp(0.55, 0.72, finale.progress);
    const std::vector<StarView> stars = LifeRenderer::stars_of(scene);
    std::map<std::string, const StarView*> by_id;
    // These pointers lead into `stars`, which must stay unchanged while the map is in use.
    for (const StarView& star : stars) by_id[star.person_id] = &star;
    const QSizeF size = _renderer.size();
    painter.setRenderHint(QPainter::Antialiasing);

    if (link_alpha > 0.0) {
        std::vector<gl::Stroke> links;
        for (const auto& [p, q] : connections) {
            const auto sa = by_id.find(p);
            const auto sb = by_id.find(q);
            if (sa == by_id.end() || sb == by_id.end()) continue;
            const QPointF a = _renderer.star_on_screen(*sa->second);
            const QPointF b = _renderer.star_on_screen(*sb->second);
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            // Stars at the same point give no direction, and the division below would be by zero.
            if (length <= 0.0) continue;
            const QPointF d = (b - a) / length;
            QColor c = tint;
            c.setAlphaF(static_cast<float>(std::clamp(
                link_alpha * (light ? 0.24 : 0.2) * std::min(sa->second->opacity, sb->second->opacity), 0.0,
                1.0)));
            // The line stops two radii short of each centre, 12 units for a radius of 6, to leave
            // the stars free.
            links.push_back({a + d * 2.0 * layouts.at(p).radius, b - d * 2.0 * layouts.at(q).radius, 0.8, c});
        }
        _renderer.draw_strokes(painter, links);
    }

    if (label_alpha > 0.0) {
        // One nineteenth of the width, between 18 and 28: a width of 540 gives 28.
        const int title_size = std::clamp(static_cast<int>(size.width() / 19.0), 18, 28);
        const QFont title_font = _font(title_size);
        painter.setFont(title_font);
        QColor c = foreground;
        c.setAlphaF(static_cast<float>(std::clamp(label_alpha, 0.0, 1.0)));
        painter.setPen(c);
        const QString title =
            stars.empty() ? QStringLiteral("Жизнь продолжается") : QStringLiteral("Звёзды памяти");
        const double title_width = QFontMetricsF(title_font).horizontalAdvance(title);
        painter.drawText(QPointF(12.0 + (size.width() - 24.0 - title_width) / 2.0, 0.09 * size.height()),
                         title);

        for (const StarView& star : stars) {
            const auto it = layouts.find(star.person_id);
            if (it == layouts.end() || !it->second.named) continue;
            const OverlayLayout& layout = it->second;
            const QRectF rect = text_rect(star);
            const QFont font = _font(layout.font);
            const QFontMetricsF metrics(font);
            painter.setFont(font);
            // drawText with a point takes the baseline, so the first line starts one ascent below
            // the top of the rectangle.
            double y = rect.top() + metrics.ascent();
            const double alpha = std::clamp(label_alpha * star.opacity, 0.0, 1.0);
            QColor text = foreground;
            text.setAlphaF(static_cast<float>(alpha));
            painter.setPen(text);
            if (finale.show_names) {
                for (const QString& line : layout.lines) {
                    painter.drawText(
                        QPointF(rect.x() + (rect.width() - metrics.horizontalAdvance(line)) / 2.0, y), line);
                    y += layout.line_height;
                }
            }
            if (finale.show_life_years) {
                const QString years = QString::fromStdString(star.years);
                // The years are drawn at four fifths of the name's opacity and use the y left by
                // the last name line, so they move up when names are hidden.
                text.setAlphaF(static_cast<float>(alpha * 0.8));
                painter.setPen(text);
                painter.drawText(
                    QPointF(rect.x() + (rect.width() - metrics.horizontalAdvance(years)) / 2.0, y), years);
            }
        }
    }

    if (finale.blackout > 0.0 && light) {
        // Paper fades to paper: black over a light picture would pass through grey, like a flash.
        _renderer.paint_paper(painter, finale.blackout);
    } else if (finale.blackout > 0.0) {
        QColor black = Qt::black;
        black.setAlphaF(static_cast<float>(std::clamp(finale.blackout, 0.0, 1.0)));
        painter.fillRect(QRectF(QPointF(0, 0), size), black);
    }
}

}  // namespace zorvik
