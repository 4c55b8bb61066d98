#include "domain/genealogy/family_tree_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <numeric>
#include <set>
#include <unordered_map>

namespace zorvik {

namespace {

constexpr double COLUMN = FamilyTreeLayout::CARD_WIDTH + FamilyTreeLayout::H_GAP;  // 280
constexpr double COMPONENT_GAP = 2.0 * FamilyTreeLayout::MARGIN;                   // 160
constexpr int SWEEPS = 6;
constexpr int REFINE_PASSES = 12;
constexpr double JOINT_DROP = 30.0;
constexpr double STUB = 12.0;      // straight piece at each card before routing starts
constexpr double DETOUR = 16.0;    // how far beside a card a detour runs
constexpr double CLEARANCE = 5.0;  // cards are grown by this much for the hit test
constexpr double CROSSING_PRICE = 20.0;
// Prices of the irregular links (parents on different rows, children further down than the next row).
constexpr double REAL_CROSSING_PRICE = 300.0;
constexpr double NEAR_RUN_PRICE = 5000.0;
constexpr double GENERATION_YEARS = 28.0;
constexpr int OUTER_LANES = 24;
constexpr int SIDE_LANES = 2;

bool near(double a, double b) {
    return std::abs(a - b) <= 0.00001 * std::max(1.0, std::abs(a));
}

bool same_point(TreePoint a, TreePoint b) {
    return near(a.x, b.x) && near(a.y, b.y);
}

double segment_length(TreePoint a, TreePoint b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();
    void add(TreePoint p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    bool overlaps(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// A segment of an already drawn polyline, kept with its orientation for the crossing count.
struct PricedSegment {
    TreePoint a;
    TreePoint b;
    bool vertical = false;
};

struct PricedPolyline {
    std::size_t family = 0;
    Box box;
    std::vector<PricedSegment> segments;
};

bool is_vertical(TreePoint a, TreePoint b) {
    return near(a.x, b.x);
}

// The one point where two segments meet, when they meet in exactly one point. Segments are axis-parallel;
// parallel or overlapping pairs never count.
bool single_meeting(const PricedSegment& s, const PricedSegment& t, TreePoint& at) {
    if (s.vertical == t.vertical) return false;
    const PricedSegment& v = s.vertical ? s : t;
    const PricedSegment& h = s.vertical ? t : s;
    const double x = v.a.x;
    const double y = h.a.y;
    if (x < std::min(h.a.x, h.b.x) || x > std::max(h.a.x, h.b.x)) return false;
    if (y < std::min(v.a.y, v.b.y) || y > std::max(v.a.y, v.b.y)) return false;
    at = {x, y};
    return true;
}

class Router {
  public:
    // `real` prices only true crossings (inside both pieces) and runs of other families lying closer
    // than the run gap alongside; otherwise every single meeting point is priced.
    explicit Router(const std::vector<FamilyTreeCard>& cards, bool real = false) : real_(real) {
        grown_.reserve(cards.size());
        for (const auto& card : cards) {
            const auto& r = card.rect;
            grown_.push_back(
                {r.x - CLEARANCE, r.y - CLEARANCE, r.width + 2 * CLEARANCE, r.height + 2 * CLEARANCE});
            detour_x_.push_back(r.left() - DETOUR);
            detour_x_.push_back(r.right() + DETOUR);
        }
        // Cards of one height band together, by their left edges, for the hit test.
        for (const auto& r : grown_) {
            auto band = std::find_if(bands_.begin(), bands_.end(), [&](const Band& b) {
                return b.top == r.top() && b.bottom == r.bottom();
            });
            if (band == bands_.end()) band = bands_.insert(bands_.end(), Band{r.top(), r.bottom(), {}, {}});
            band->lefts.push_back(r.left());
            band->rights.push_back(r.right());
        }
        for (auto& band : bands_) {
            std::vector<std::size_t> by_left(band.lefts.size());
            std::iota(by_left.begin(), by_left.end(), 0);
            std::sort(by_left.begin(), by_left.end(),
                      [&](std::size_t a, std::size_t b) { return band.lefts[a] < band.lefts[b]; });
            std::vector<double> lefts, rights;
            for (const std::size_t k : by_left) {
                lefts.push_back(band.lefts[k]);
                rights.push_back(rights.empty() ? band.rights[k] : std::max(rights.back(), band.rights[k]));
            }
            band.lefts = std::move(lefts);
            band.rights = std::move(rights);  // the furthest right edge of the cards up to each one
        }
        if (real_) {
            // Further lanes beside each card, RUN_GAP apart, so that several lines can pass one way.
            const std::size_t beside = detour_x_.size();
            for (std::size_t i = 0; i < beside; ++i)
                for (int k = 1; k <= SIDE_LANES; ++k)
                    detour_x_.push_back(detour_x_[i] + (i % 2 == 0 ? -1 : 1) * k * FamilyTreeLayout::RUN_GAP);
        }
        if (real_ && !cards.empty()) {
            // Lanes beyond the outermost cards, RUN_GAP apart, for when the ways between cards are taken.
            double left = std::numeric_limits<double>::infinity();
            double right = -left;
            for (const auto& card : cards) {
                left = std::min(left, card.rect.left());
                right = std::max(right, card.rect.right());
            }
            for (int k = 1; k <= OUTER_LANES; ++k) {
                detour_x_.push_back(left - DETOUR - k * FamilyTreeLayout::RUN_GAP);
                detour_x_.push_back(right + DETOUR + k * FamilyTreeLayout::RUN_GAP);
            }
        }
    }

    // Orthogonal route of at most three segments; empty when every candidate runs into a card.
    // `across_first` tries the run at a's height before the one at b's. With a finite `via`, the run
    // towards b lies at that height instead of b's, and the route ends straight down (or up) into b.
    // With a finite `via_first` too, the route first goes straight down from a to that height and runs
    // there instead of at a's.
    TreePolyline route(TreePoint a, TreePoint b, bool across_first = false, std::size_t family = NO_FAMILY,
                       double via = std::numeric_limits<double>::quiet_NaN(),
                       double via_first = std::numeric_limits<double>::quiet_NaN()) const {
        const std::size_t count = 2 + detour_x_.size();
        candidates_.resize(count);
        points_.resize(count);
        const bool lowered = std::isfinite(via);
        const std::size_t first = across_first ? 1 : 0;
        const std::size_t second = across_first ? 0 : 1;
        if (lowered) {
            candidates_[first] = {a, {a.x, via}, {b.x, via}, b, b, b};
            points_[first] = 4;
        } else {
            candidates_[first] = {a, {a.x, b.y}, b, b, b, b};
            points_[first] = 3;
        }
        candidates_[second] = {a, {b.x, a.y}, b, b, b, b};
        points_[second] = 3;
        const bool dropped = lowered && std::isfinite(via_first);
        if (dropped) {
            candidates_[second] = {a, {a.x, via_first}, {b.x, via_first}, b, b, b};
            points_[second] = 4;
        }
        for (std::size_t i = 0; i < detour_x_.size(); ++i) {
            const double x = detour_x_[i];
            if (dropped) {
                candidates_[2 + i] = {a, {a.x, via_first}, {x, via_first}, {x, via}, {b.x, via}, b};
                points_[2 + i] = 6;
            } else if (lowered) {
                candidates_[2 + i] = {a, {x, a.y}, {x, via}, {b.x, via}, b, b};
                points_[2 + i] = 5;
            } else {
                candidates_[2 + i] = {a, {x, a.y}, {x, b.y}, b, b, b};
                points_[2 + i] = 4;
            }
        }

        // Price >= length, so walking the candidates by length (then by their order) lets the search stop
        // as soon as no remaining candidate can beat the best one; the winner is the same as a full scan's.
        ranked_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& c = candidates_[i];
            double length = 0.0;
            for (std::size_t k = 0; k + 1 < points_[i]; ++k) length += segment_length(c[k], c[k + 1]);
            ranked_[i] = {length, i};
        }
        std::sort(ranked_.begin(), ranked_.end());

        double best_price = std::numeric_limits<double>::infinity();
        std::size_t best = count;
        for (const auto& [length, index] : ranked_) {
            if (length > best_price || (length == best_price && index > best)) break;
            const auto& c = candidates_[index];
            const std::size_t points = points_[index];
            if (!clear(c, points)) continue;
            double price = 0.0;
            if (!priced(c, points, length, best_price, best, index, family, price)) continue;
            if (price < best_price || (price == best_price && index < best)) {
                best_price = price;
                best = index;
            }
        }
        if (best == count) return {};
        const auto& c = candidates_[best];
        return TreePolyline(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(points_[best]));
    }

    static constexpr std::size_t NO_FAMILY = static_cast<std::size_t>(-1);

    void add_polyline(const TreePolyline& line, std::size_t family = NO_FAMILY) {
        PricedPolyline priced;
        priced.family = family;
        for (const auto& p : line) priced.box.add(p);
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
            // A zero-length piece adds no meeting point that its neighbours do not already give.
            if (same_point(line[k], line[k + 1])) continue;
            priced.segments.push_back({line[k], line[k + 1], is_vertical(line[k], line[k + 1])});
        }
        if (!priced.segments.empty()) drawn_.push_back(std::move(priced));
    }

  private:
    using Candidate = std::array<TreePoint, 6>;

    // Whether no segment hits a grown card: as segment_hits over every card, band by band.
    bool clear(const Candidate& c, std::size_t points) const {
        for (std::size_t k = 0; k + 1 < points; ++k) {
            const TreePoint a = c[k];
            const TreePoint b = c[k + 1];
            const bool vertical = near(a.x, b.x);
            // A card is hit when its left edge lies before `before` and its right edge after `after`.
            const double before = vertical ? a.x : std::max(a.x, b.x);
            const double after = vertical ? a.x : std::min(a.x, b.x);
            for (const auto& band : bands_) {
                const bool level = vertical
                                       ? std::min(a.y, b.y) < band.bottom && std::max(a.y, b.y) > band.top
                                       : a.y > band.top && a.y < band.bottom;
                if (!level) continue;
                const auto end = std::lower_bound(band.lefts.begin(), band.lefts.end(), before);
                if (end == band.lefts.begin()) continue;
                if (band.rights[static_cast<std::size_t>(end - band.lefts.begin()) - 1] > after) return false;
            }
        }
        return true;
    }

    // Length plus the crossing price; false as soon as the candidate can no longer win.
    bool priced(const Candidate& c, std::size_t points, double length, double best_price, std::size_t best,
                std::size_t index, std::size_t family, double& price) const {
        price = length;
        for (std::size_t k = 0; k + 1 < points; ++k) {
            const TreePoint p = c[k];
            const TreePoint q = c[k + 1];
            if (same_point(p, q)) continue;  // its only point is its own end
            const PricedSegment s{p, q, is_vertical(p, q)};
            Box box;
            box.add(p);
            box.add(q);
            if (real_) {
                box.x0 -= FamilyTreeLayout::RUN_GAP;
                box.y0 -= FamilyTreeLayout::RUN_GAP;
                box.x1 += FamilyTreeLayout::RUN_GAP;
                box.y1 += FamilyTreeLayout::RUN_GAP;
            }
            for (const auto& line : drawn_) {
                // A family's own lines branch from one another; only other families' lines count.
                if (family != NO_FAMILY && line.family == family) continue;
                if (!line.box.overlaps(box)) continue;
                if (real_) {
                    for (const auto& t : line.segments) price += real_price(s, t);
                    continue;
                }
                for (const auto& t : line.segments) {
                    TreePoint at;
                    if (!single_meeting(s, t, at)) continue;
                    if (same_point(at, p) || same_point(at, q)) continue;
                    price += CROSSING_PRICE;
                }
            }
            if (price > best_price || (price == best_price && index > best)) return false;
        }
        return true;
    }

    // Price of one piece of a route against one drawn piece of another family.
    double real_price(const PricedSegment& s, const PricedSegment& t) const {
        if (s.vertical != t.vertical) {
            const PricedSegment& v = s.vertical ? s : t;
            const PricedSegment& h = s.vertical ? t : s;
            const double x = v.a.x;
            const double y = h.a.y;
            const bool inside_h = x > std::min(h.a.x, h.b.x) + 0.5 && x < std::max(h.a.x, h.b.x) - 0.5;
            const bool inside_v = y > std::min(v.a.y, v.b.y) + 0.5 && y < std::max(v.a.y, v.b.y) - 0.5;
            return inside_h && inside_v ? REAL_CROSSING_PRICE : 0.0;
        }
        // Parallel: close alongside over some length.
        const double across = s.vertical ? std::abs(s.a.x - t.a.x) : std::abs(s.a.y - t.a.y);
        if (across >= FamilyTreeLayout::RUN_GAP - 0.5) return 0.0;
        const double s0 = s.vertical ? std::min(s.a.y, s.b.y) : std::min(s.a.x, s.b.x);
        const double s1 = s.vertical ? std::max(s.a.y, s.b.y) : std::max(s.a.x, s.b.x);
        const double t0 = s.vertical ? std::min(t.a.y, t.b.y) : std::min(t.a.x, t.b.x);
        const double t1 = s.vertical ? std::max(t.a.y, t.b.y) : std::max(t.a.x, t.b.x);
        const double along = std::min(s1, t1) - std::max(s0, t0);
        return along > 0.5 ? NEAR_RUN_PRICE + along : 0.0;
    }

    struct Band {
        double top = 0.0;
        double bottom = 0.0;
        std::vector<double> lefts;
        std::vector<double> rights;
    };

    bool real_ = false;
    std::vector<TreeRect> grown_;
    std::vector<Band> bands_;
    std::vector<double> detour_x_;
    std::vector<PricedPolyline> drawn_;
    mutable std::vector<Candidate> candidates_;
    mutable std::vector<std::size_t> points_;
    mutable std::vector<std::pair<double, std::size_t>> ranked_;
};

// Rows: partners share a row and children stand below all their parents, when that can be settled.
std::map<std::string, int> settle_rows(const FamilyGraphRecord& graph) {
    std::map<std::string, int> levels = graph.levels;
    const std::size_t passes = std::max<std::size_t>(1, graph.nodes.size());
    bool changed = false;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        changed = false;
        for (const auto& key : graph.family_keys) {
            const auto& parents = graph.families.at(key).parents;
            int top = 0;
            for (const auto& id : parents) top = std::max(top, levels[id]);
            for (const auto& id : parents) {
                if (levels[id] != top) {
                    levels[id] = top;
                    changed = true;
                }
            }
        }
        for (const auto& id : graph.order) {
            for (const auto& child : graph.children_of(id)) {
                if (levels[child] <= levels[id]) {
                    levels[child] = levels[id] + 1;
                    changed = true;
                }
            }
        }
        if (!changed) break;
    }
    return changed ? graph.levels : levels;
}

std::vector<std::vector<std::string>> components(const FamilyGraphRecord& graph) {
    std::set<std::string> remaining(graph.order.begin(), graph.order.end());
    std::vector<std::vector<std::string>> found;
    for (const auto& start : graph.order) {
        if (!remaining.count(start)) continue;
        std::vector<std::string> members;
        std::deque<std::string> queue{start};
        remaining.erase(start);
        while (!queue.empty()) {
            const std::string id = queue.front();
            queue.pop_front();
            members.push_back(id);
            for (const auto* list : {&graph.parents_of(id), &graph.children_of(id)}) {
                for (const auto& next : *list) {
                    if (remaining.erase(next)) queue.push_back(next);
                }
            }
        }
        found.push_back(std::move(members));
    }
    return found;
}

int birth_year(const Person& person) {
    const std::string& date = person.birth_date;
    if (date.size() < 4) return -1;
    int year = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (date[i] < '0' || date[i] > '9') return -1;
        year = year * 10 + (date[i] - '0');
    }
    return year;
}

// What the links of one family need before they are drawn.
struct FamilyPlan {
    int channel = 0;                   // the row below which its joint lies: its lowest parents' row
    std::vector<double> drop;          // per parent: where its line leaves the card's bottom
    std::vector<bool> parent_regular;  // the parent stands on the channel's row
    std::vector<double> entry;         // per child: where its line reaches the card's top
    std::vector<bool> child_regular;   // the child stands on the row below the channel
    double joint_x = 0.0;
    double lo = 0.0;  // extent of the family's run through the channel
    double hi = 0.0;
    int track = 0;        // the height of its parents' run among the channel's runs, from the top
    int child_track = 0;  // the height of its children's run: lower when the family's run is split
};

// One horizontal run through a channel, with the vertical lines that leave it upward (to the parents'
// cards) and downward (to the children's).
struct Run {
    std::size_t family = 0;
    double lo = 0.0;
    double hi = 0.0;
    std::vector<double> up;
    std::vector<double> down;
    int track = 0;
};

// Runs that would overlap, or meet end to end so closely that they read as one line.
bool conflicting(const Run& f, const Run& g) {
    const double apart = 2.0 * FamilyTreeLayout::RUN_GAP;
    return f.lo - apart < g.hi && g.lo - apart < f.hi;
}

bool within_run(double x, const Run& g) {
    const double half = FamilyTreeLayout::RUN_GAP / 2.0;
    return x > g.lo - half && x < g.hi + half;
}

// Crossings when f lies above g: f's lines going down pass g, g's lines going up pass f.
int cost_above(const Run& f, const Run& g) {
    int count = 0;
    for (const double x : f.down) count += within_run(x, g) ? 1 : 0;
    for (const double x : g.up) count += within_run(x, f) ? 1 : 0;
    return count;
}

struct Stack {
    int tracks = 0;
    int crossings = 0;  // of lines through other families' runs, as far as the runs alone decide them
};

// Orders runs from the top so that few lines pass through other families' runs, then stacks them: each
// run goes just below every earlier run it would otherwise touch.
Stack stack_runs(std::vector<Run>& runs) {
    const std::size_t n = runs.size();
    if (n == 0) return {};
    std::vector<int> cost(n * n, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j && runs[i].family != runs[j].family && conflicting(runs[i], runs[j]))
                cost[i * n + j] = cost_above(runs[i], runs[j]);

    // Local search by moving one run to a better place; the given order stands wherever nothing is won.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    for (int pass = 0; pass < 32; ++pass) {
        bool improved = false;
        for (std::size_t p = 0; p < n; ++p) {
            const std::size_t e = order[p];
            int best_delta = 0;
            std::size_t best_q = p;
            int delta = 0;
            for (std::size_t q = p + 1; q < n; ++q) {  // e moves below order[q]
                const std::size_t x = order[q];
                delta += cost[x * n + e] - cost[e * n + x];
                if (delta < best_delta) {
                    best_delta = delta;
                    best_q = q;
                }
            }
            delta = 0;
            for (std::size_t q = p; q-- > 0;) {  // e moves above order[q]
                const std::size_t x = order[q];
                delta += cost[e * n + x] - cost[x * n + e];
                if (delta < best_delta) {
                    best_delta = delta;
                    best_q = q;
                }
            }
            if (best_q != p) {
                order.erase(order.begin() + static_cast<std::ptrdiff_t>(p));
                order.insert(order.begin() + static_cast<std::ptrdiff_t>(best_q), e);
                improved = true;
            }
        }
        if (!improved) break;
    }

    int tracks = 0;
    for (std::size_t p = 0; p < n; ++p) {
        Run& f = runs[order[p]];
        int track = 0;
        for (std::size_t q = 0; q < p; ++q) {
            const Run& g = runs[order[q]];
            if (conflicting(f, g)) track = std::max(track, g.track + 1);
        }
        f.track = track;
        tracks = std::max(tracks, track + 1);
    }
    int crossings = 0;
    for (std::size_t p = 0; p < n; ++p)
        for (std::size_t q = p + 1; q < n; ++q) crossings += cost[order[p] * n + order[q]];
    return {tracks, crossings};
}

struct Piece {
    TreePoint a;
    TreePoint b;
    std::size_t path = 0;
    std::size_t family = 0;
    bool vertical = false;
};

std::vector<Piece> pieces_of(const FamilyTreeLayoutRecord& layout) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < layout.paths.size(); ++i) {
        const auto& line = layout.paths[i];
        // Straight runs as one piece each, so that a point where a line only goes straight on is no end.
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
            if (same_point(line[k], line[k + 1])) continue;
            const bool vertical = is_vertical(line[k], line[k + 1]);
            if (!pieces.empty() && pieces.back().path == i && pieces.back().vertical == vertical &&
                same_point(pieces.back().b, line[k]) &&
                (vertical ? near(pieces.back().a.x, line[k + 1].x)
                          : near(pieces.back().a.y, line[k + 1].y)) &&
                ((line[k + 1].x - line[k].x) * (line[k].x - pieces.back().a.x) +
                     (line[k + 1].y - line[k].y) * (line[k].y - pieces.back().a.y) >
                 0.0)) {
                pieces.back().b = line[k + 1];
                continue;
            }
            pieces.push_back({line[k], line[k + 1], i, layout.path_family[i], vertical});
        }
    }
    return pieces;
}

bool strictly_between(double v, double p, double q) {
    return v > std::min(p, q) + 0.5 && v < std::max(p, q) - 0.5;
}

// Dots where three or more pieces of one family meet, and gaps where a vertical passes a horizontal run
// of another family.
void mark_joints_and_bridges(FamilyTreeLayoutRecord& layout) {
    const std::vector<Piece> pieces = pieces_of(layout);
    std::map<std::size_t, std::vector<const Piece*>> by_family;
    for (const auto& piece : pieces)
        if (piece.family != FamilyTreeLayoutRecord::PARTNER_LINK) by_family[piece.family].push_back(&piece);
    for (const auto& [family, own] : by_family) {
        std::vector<TreePoint> ends;
        for (const Piece* piece : own) {
            ends.push_back(piece->a);
            ends.push_back(piece->b);
        }
        std::vector<TreePoint> marked;
        for (const TreePoint p : ends) {
            // The directions in which the family's line leaves p: a branch where there are three or more.
            std::set<int> directions;
            for (const Piece* piece : own) {
                const bool on_line = piece->vertical ? near(piece->a.x, p.x) : near(piece->a.y, p.y);
                if (!on_line) continue;
                const bool at_a = same_point(piece->a, p);
                const bool at_b = same_point(piece->b, p);
                if (at_a || at_b) {
                    const TreePoint to = at_a ? piece->b : piece->a;
                    directions.insert(piece->vertical ? (to.y > p.y ? 0 : 1) : (to.x > p.x ? 2 : 3));
                } else if (piece->vertical ? strictly_between(p.y, piece->a.y, piece->b.y)
                                           : strictly_between(p.x, piece->a.x, piece->b.x)) {
                    directions.insert(piece->vertical ? 0 : 2);
                    directions.insert(piece->vertical ? 1 : 3);
                }
            }
            if (directions.size() < 3) continue;
            bool known = false;
            for (const TreePoint m : marked) known = known || same_point(m, p);
            if (!known) marked.push_back(p);
        }
        layout.joints.insert(layout.joints.end(), marked.begin(), marked.end());
    }

    // Horizontal pieces by height, so that each vertical looks only at those within its reach.
    std::vector<std::size_t> across;
    for (std::size_t k = 0; k < pieces.size(); ++k)
        if (!pieces[k].vertical) across.push_back(k);
    std::sort(across.begin(), across.end(), [&](std::size_t a, std::size_t b) {
        return pieces[a].a.y < pieces[b].a.y || (pieces[a].a.y == pieces[b].a.y && a < b);
    });
    std::vector<std::size_t> passed;
    for (const auto& v : pieces) {
        if (!v.vertical) continue;
        const double y0 = std::min(v.a.y, v.b.y) + 0.5;
        const double y1 = std::max(v.a.y, v.b.y) - 0.5;
        passed.clear();
        auto k = std::upper_bound(across.begin(), across.end(), y0,
                                  [&](double y, std::size_t h) { return y < pieces[h].a.y; });
        for (; k != across.end() && pieces[*k].a.y < y1; ++k) {
            const Piece& h = pieces[*k];
            if (h.family == v.family || !strictly_between(v.a.x, h.a.x, h.b.x)) continue;
            passed.push_back(*k);
        }
        std::sort(passed.begin(), passed.end());  // in the order of the pieces, as they were drawn
        for (const std::size_t h : passed) layout.bridges.push_back({v.path, {v.a.x, pieces[h].a.y}});
    }
}

// Which parent of a couple standing in its group's first row reaches the family's run over the top of the
// row: where the two stand further apart than neighbours, the one with more families (on a tie the left
// one), so that the run need not pass the cards between them. -1 for neither.
int over_the_top(double x0, double x1, std::size_t families0, std::size_t families1) {
    if (std::abs(x0 - x1) <= COLUMN + 1.0) return -1;
    if (families0 != families1) return families0 > families1 ? 0 : 1;
    return x0 < x1 ? 0 : 1;
}

// Where such a line comes down: in the middle of the gap beside the partner, on the near side.
double over_the_top_lane(double from_x, double partner_x) {
    return partner_x + (from_x < partner_x ? -1.0 : 1.0) * COLUMN / 2.0;
}

// Row order by local search after the averaging sweeps: two neighbours in a row change places wherever
// that lets fewer lines pass through other families' runs, as the runs of each channel decide it.
// Cards keep their columns centred in the group's widest row; a card's loose partners move with it.
class RowRefiner {
  public:
    RowRefiner(const FamilyGraphRecord& graph, std::map<int, std::vector<std::string>>& rows,
               const std::map<std::string, std::vector<std::string>>& left_of,
               const std::map<std::string, std::vector<std::string>>& right_of, bool over_top)
        : rows_(rows), over_top_(over_top) {
        first_level_ = rows.empty() ? 0 : rows.begin()->first;
        std::unordered_map<std::string, int> index;
        for (const auto& [level, row] : rows) {
            std::vector<int> ids;
            for (const auto& id : row) {
                const int n = static_cast<int>(ids_.size());
                index[id] = n;
                ids_.push_back(id);
                ids.push_back(n);
                level_.push_back(level);
                const auto l = left_of.find(id);
                const auto r = right_of.find(id);
                left_.push_back(l == left_of.end() ? 0 : static_cast<int>(l->second.size()));
                width_.push_back(1 + left_.back() +
                                 (r == right_of.end() ? 0 : static_cast<int>(r->second.size())));
            }
            order_.push_back(std::move(ids));
        }
        for (const auto& row : order_) {
            int cards = 0;
            for (const int n : row) cards += width_[n];
            widest_ = std::max(widest_, cards);
        }
        x_.assign(ids_.size(), 0.0);
        as_parent_.resize(ids_.size());
        as_child_.resize(ids_.size());
        for (const auto& key : graph.family_keys) {
            const auto& family = graph.families.at(key);
            if (!index.count(family.parents.front())) continue;
            Family f;
            f.channel = std::numeric_limits<int>::min();
            for (const auto& id : family.parents) {
                f.parents.push_back(index.at(id));
                f.channel = std::max(f.channel, level_[f.parents.back()]);
            }
            for (const auto& id : family.children) f.children.push_back(index.at(id));
            const int fi = static_cast<int>(families_.size());
            for (const int p : f.parents) as_parent_[p].push_back(fi);
            for (const int c : f.children) as_child_[c].push_back(fi);
            channel_[f.channel].push_back(fi);
            families_.push_back(std::move(f));
        }
        runs_.resize(families_.size());
        for (std::size_t r = 0; r < order_.size(); ++r) place_row(r);
        for (std::size_t f = 0; f < families_.size(); ++f) make_run(static_cast<int>(f));
    }

    // Swaps neighbours while any swap pays, for at most `passes` passes over the rows.
    void refine(int passes) {
        if (families_.empty()) return;
        for (int pass = 0; pass < passes; ++pass) {
            bool improved = false;
            for (std::size_t r = 0; r < order_.size(); ++r) {
                for (std::size_t i = 0; i + 1 < order_[r].size(); ++i)
                    improved = try_turn(r, i, 2, 1) || improved;
                // A card past a couple, or a couple past a card, in one step.
                for (std::size_t i = 0; i + 2 < order_[r].size(); ++i) {
                    improved = try_turn(r, i, 3, 1) || improved;
                    improved = try_turn(r, i, 3, 2) || improved;
                }
            }
            if (!improved) break;
        }
        std::size_t r = 0;
        for (auto& [level, row] : rows_) {
            for (std::size_t i = 0; i < row.size(); ++i) row[i] = ids_[order_[r][i]];
            ++r;
        }
    }

  private:
    struct Family {
        std::vector<int> parents;
        std::vector<int> children;
        int channel = 0;
    };

    void place_row(std::size_t r) {
        int column = 0;
        int cards = 0;
        for (const int n : order_[r]) cards += width_[n];
        const double offset =
            static_cast<double>(widest_ - cards) / 2.0 * COLUMN + FamilyTreeLayout::CARD_WIDTH / 2.0;
        for (const int n : order_[r]) {
            x_[n] = offset + static_cast<double>(column + left_[n]) * COLUMN;
            column += width_[n];
        }
    }

    // The parent (0 or 1) whose line reaches family f over the top of the row, or -1.
    int over(int f) const {
        const Family& family = families_[f];
        if (!over_top_ || family.parents.size() != 2 || family.channel != first_level_) return -1;
        const int p = family.parents[0];
        const int q = family.parents[1];
        if (level_[p] != first_level_ || level_[q] != first_level_) return -1;
        return over_the_top(x_[p], x_[q], as_parent_[p].size(), as_parent_[q].size());
    }

    bool goes_over(int f, int p) const {
        const int k = over(f);
        return k >= 0 && families_[f].parents[static_cast<std::size_t>(k)] == p;
    }

    double estimate(int f) const {
        double sum = 0.0;
        for (const int p : families_[f].parents) sum += x_[p];
        return sum / static_cast<double>(families_[f].parents.size());
    }

    // Where the family's line leaves parent p: its families spread RUN_GAP apart in the order of their
    // parents' middle.
    double drop(int f, int p) const {
        if (goes_over(f, p)) {
            const auto& parents = families_[f].parents;
            return over_the_top_lane(x_[p], x_[parents[0] == p ? parents[1] : parents[0]]);
        }
        const auto& own = as_parent_[p];
        if (own.size() == 1) return x_[p];
        const double mine = estimate(f);
        int rank = 0;
        int below = 0;  // of its families whose lines leave the card's bottom
        for (const int g : own) {
            if (g != f && goes_over(g, p)) continue;
            ++below;
            if (g == f) continue;
            const double theirs = estimate(g);
            rank += theirs < mine || (theirs == mine && g < f) ? 1 : 0;
        }
        return x_[p] + (rank - static_cast<double>(below - 1) / 2.0) * FamilyTreeLayout::RUN_GAP;
    }

    void make_run(int f) {
        const Family& family = families_[f];
        Run& run = runs_[f];
        run.family = static_cast<std::size_t>(f);
        run.up.clear();
        run.down.clear();
        double sum = 0.0;
        for (const int p : family.parents) {
            const double x = drop(f, p);
            sum += x;
            if (level_[p] == family.channel) run.up.push_back(x);
        }
        run.lo = run.hi = sum / static_cast<double>(family.parents.size());
        for (const int c : family.children)
            if (level_[c] == family.channel + 1) run.down.push_back(x_[c]);
        for (const auto* list : {&run.up, &run.down})
            for (const double x : *list) {
                run.lo = std::min(run.lo, x);
                run.hi = std::max(run.hi, x);
            }
    }

    int pair_cost(int f, int g) const {
        const Run& a = runs_[f];
        const Run& b = runs_[g];
        if (!conflicting(a, b)) return 0;
        return std::min(cost_above(a, b), cost_above(b, a));
    }

    // Crossings between the changed families and every family of their channel.
    int cost_of(const std::vector<int>& changed) const {
        int cost = 0;
        for (const int f : changed) {
            for (const int g : channel_.at(families_[f].channel)) {
                if (g == f) continue;
                const bool both = std::binary_search(changed.begin(), changed.end(), g);
                if (both && g < f) continue;
                cost += pair_cost(f, g);
            }
        }
        return cost;
    }

    // Turns the `count` cards from place i of row r round by `by` places; kept where that pays.
    bool try_turn(std::size_t r, std::size_t i, std::size_t count, std::size_t by) {
        auto first = order_[r].begin() + static_cast<std::ptrdiff_t>(i);
        changed_.clear();
        for (std::size_t k = 0; k < count; ++k) {
            const int n = order_[r][i + k];
            changed_.insert(changed_.end(), as_child_[n].begin(), as_child_[n].end());
            for (const int f : as_parent_[n])
                for (const int p : families_[f].parents)
                    changed_.insert(changed_.end(), as_parent_[p].begin(), as_parent_[p].end());
        }
        if (changed_.empty()) return false;
        std::sort(changed_.begin(), changed_.end());
        changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
        const int before = cost_of(changed_);
        std::rotate(first, first + static_cast<std::ptrdiff_t>(by),
                    first + static_cast<std::ptrdiff_t>(count));
        place_row(r);
        for (const int f : changed_) make_run(f);
        if (cost_of(changed_) < before) return true;
        std::rotate(first, first + static_cast<std::ptrdiff_t>(count - by),
                    first + static_cast<std::ptrdiff_t>(count));
        place_row(r);
        for (const int f : changed_) make_run(f);
        return false;
    }

    std::map<int, std::vector<std::string>>& rows_;
    bool over_top_ = false;
    int first_level_ = 0;
    std::vector<std::string> ids_;
    std::vector<int> level_, left_, width_;
    std::vector<std::vector<int>> order_;
    int widest_ = 1;
    std::vector<double> x_;
    std::vector<Family> families_;
    std::vector<std::vector<int>> as_parent_, as_child_;
    std::map<int, std::vector<int>> channel_;
    std::vector<Run> runs_;
    std::vector<int> changed_;
};

// Points where pieces of two different lines cross inside both (lines meeting at an end do not count).
int crossings_of(const FamilyTreeLayoutRecord& layout) {
    std::vector<Piece> across;
    std::vector<Piece> upright;
    for (const auto& piece : pieces_of(layout)) (piece.vertical ? upright : across).push_back(piece);
    std::sort(across.begin(), across.end(), [](const Piece& a, const Piece& b) { return a.a.y < b.a.y; });
    int count = 0;
    for (const auto& v : upright) {
        const double y0 = std::min(v.a.y, v.b.y);
        const double y1 = std::max(v.a.y, v.b.y);
        auto h = std::upper_bound(across.begin(), across.end(), y0 + 0.5,
                                  [](double y, const Piece& p) { return y < p.a.y; });
        for (; h != across.end() && h->a.y < y1 - 0.5; ++h)
            if (h->path != v.path && strictly_between(v.a.x, h->a.x, h->b.x)) ++count;
    }
    return count;
}

// Cards, runs and lines of one row order, in stages: the cards' columns, where each family's lines
// leave its parents (over the top of the row for couples standing apart), the runs of every channel
// stacked to cross least, the rows' heights, the straight lines and the routed ones, and the margins.
// Each stage reads what the ones before it settled and writes its own members.
class TreePlacement {
  public:
    TreePlacement(const FamilyGraphRecord& graph, const std::map<std::string, Person>& nodes,
                  const std::vector<std::pair<std::string, std::string>>& partner_links,
                  const std::vector<std::map<int, std::vector<std::string>>>& groups, bool over_top)
        : graph(graph),
          partner_links(partner_links),
          groups(groups),
          over_top(over_top),
          family_count(graph.family_keys.size()),
          plans(family_count),
          over(family_count, -1),
          over_lane(family_count, 0.0),
          over_x(family_count, 0.0),
          over_rise(family_count, STUB),
          lines(family_count) {
        out.nodes = nodes;
    }

    FamilyTreeLayoutRecord run() && {
        place_cards();
        order_drops();
        plan_over_the_top();
        group_channels();
        stack_channels();
        plan_far_children();
        set_row_heights();
        draw_straight_lines();
        route_other_lines();
        collect_paths();
        fit_margins();
        return std::move(out);
    }

  private:
    static constexpr double CARD_WIDTH = FamilyTreeLayout::CARD_WIDTH;
    static constexpr double CARD_HEIGHT = FamilyTreeLayout::CARD_HEIGHT;
    static constexpr double H_GAP = FamilyTreeLayout::H_GAP;
    static constexpr double V_GAP = FamilyTreeLayout::V_GAP;
    static constexpr double MARGIN = FamilyTreeLayout::MARGIN;
    static constexpr double RUN_GAP = FamilyTreeLayout::RUN_GAP;

    // A child further down than the row below its parents: the channel and track of its own run there,
    // and the track of the run that leaves its family's joint.
    struct FarChild {
        int channel = 0;
        int track = 0;
        int first_track = 0;
    };
    // A line left for the router: the family, its place among the family's lines, and whose it is.
    struct Pending {
        std::size_t family;
        std::size_t slot;
        bool parent;
        std::size_t member;
    };

    TreeRect& rect_of(const std::string& id) { return out.cards[card_index.at(id)].rect; }
    const TreeRect& rect_of(const std::string& id) const { return out.cards[card_index.at(id)].rect; }
    int level_of(const std::string& id) const { return card_level[card_index.at(id)]; }

    // Columns: each group's rows centred in its widest row, groups side by side. Writes out.cards (their
    // y still 0), card_index, card_level and card_first_level.
    void place_cards() {
        double x_origin = MARGIN;
        for (const auto& rows : groups) {
            std::size_t widest = 1;
            for (const auto& [level, row] : rows) widest = std::max(widest, row.size());
            const double width = static_cast<double>(widest) * COLUMN - H_GAP;
            for (const auto& [level, row] : rows) {
                const double row_width = static_cast<double>(row.size()) * COLUMN - H_GAP;
                for (std::size_t i = 0; i < row.size(); ++i) {
                    const TreeRect rect{
                        x_origin + (width - row_width) / 2.0 + static_cast<double>(i) * COLUMN, 0.0,
                        CARD_WIDTH, CARD_HEIGHT};
                    card_index[row[i]] = out.cards.size();
                    out.cards.push_back({row[i], rect});
                    card_level.push_back(level);
                    card_first_level.push_back(rows.begin()->first);
                }
            }
            x_origin += width + COMPONENT_GAP;
        }
    }

    // drop_order: where each family's lines leave its parents. A parent of several families gets one
    // point per family, RUN_GAP apart along its card's bottom, first in the order of where the families'
    // joints lie.
    void order_drops() {
        std::map<std::string, std::vector<std::pair<double, std::size_t>>> by_estimate;
        for (std::size_t i = 0; i < family_count; ++i) {
            const auto& family = graph.families.at(graph.family_keys[i]);
            double centre_sum = 0.0;
            for (const auto& id : family.parents) centre_sum += rect_of(id).centre_x();
            const double estimate = centre_sum / static_cast<double>(family.parents.size());
            for (const auto& id : family.parents) by_estimate[id].emplace_back(estimate, i);
        }
        for (auto& [id, list] : by_estimate) {
            std::sort(list.begin(), list.end());
            for (const auto& [estimate, i] : list) drop_order[id].push_back(i);
        }
    }

    // over, over_lane, over_x, over_rise; takes the families that go over the top out of drop_order.
    void plan_over_the_top() {
        // Couples in their group's first row standing apart: one line goes over the top of the row, up
        // from the card, along above it and down the gap beside the partner. It is no longer one of the
        // lines along the card's bottom; where several leave one card, they leave its top RUN_GAP apart.
        if (over_top) {
            std::map<std::string, std::vector<std::pair<double, std::size_t>>> leaving;  // by lane
            for (std::size_t i = 0; i < family_count; ++i) {
                const auto& parents = graph.families.at(graph.family_keys[i]).parents;
                if (parents.size() != 2) continue;
                const std::size_t a = card_index.at(parents[0]);
                const std::size_t b = card_index.at(parents[1]);
                if (card_level[a] != card_first_level[a] || card_level[b] != card_first_level[b]) continue;
                const double xa = out.cards[a].rect.centre_x();
                const double xb = out.cards[b].rect.centre_x();
                over[i] =
                    over_the_top(xa, xb, drop_order.at(parents[0]).size(), drop_order.at(parents[1]).size());
                if (over[i] < 0) continue;
                over_lane[i] = over[i] == 0 ? over_the_top_lane(xa, xb) : over_the_top_lane(xb, xa);
                leaving[parents[static_cast<std::size_t>(over[i])]].emplace_back(over_lane[i], i);
            }
            for (auto& [id, list] : leaving) {
                auto& order = drop_order.at(id);
                std::sort(list.begin(), list.end());
                for (std::size_t k = 0; k < list.size(); ++k) {
                    const std::size_t i = list[k].second;
                    order.erase(std::find(order.begin(), order.end(), i));
                    over_x[i] =
                        rect_of(id).centre_x() +
                        (static_cast<double>(k) - static_cast<double>(list.size() - 1) / 2.0) * RUN_GAP;
                }
            }
            // Lines above one row that would lie along one another go one above the other, the wider
            // ones higher, so that a narrower one's ends do not cross them.
            std::vector<std::size_t> by_width;
            for (std::size_t i = 0; i < family_count; ++i)
                if (over[i] >= 0) by_width.push_back(i);
            const auto span = [&](std::size_t i) { return std::abs(over_lane[i] - over_x[i]); };
            std::stable_sort(by_width.begin(), by_width.end(),
                             [&](std::size_t a, std::size_t b) { return span(a) < span(b); });
            std::vector<std::pair<std::size_t, int>> tiers;
            for (const std::size_t i : by_width) {
                const double lo = std::min(over_lane[i], over_x[i]);
                const double hi = std::max(over_lane[i], over_x[i]);
                const int row = card_level[card_index.at(graph.families.at(graph.family_keys[i]).parents[0])];
                int tier = 0;
                for (const auto& [j, t] : tiers) {
                    const int other =
                        card_level[card_index.at(graph.families.at(graph.family_keys[j]).parents[0])];
                    const double jlo = std::min(over_lane[j], over_x[j]);
                    const double jhi = std::max(over_lane[j], over_x[j]);
                    if (other == row && lo - 2.0 * RUN_GAP < jhi && jlo - 2.0 * RUN_GAP < hi)
                        tier = std::max(tier, t + 1);
                }
                tiers.emplace_back(i, tier);
                over_rise[i] = STUB + tier * RUN_GAP;
            }
        }
    }

    // Where the line of `family` leaves parent `id`.
    double drop_of(const std::string& id, std::size_t family) const {
        const auto& parents = graph.families.at(graph.family_keys[family]).parents;
        if (over[family] >= 0 && parents[static_cast<std::size_t>(over[family])] == id)
            return over_lane[family];
        const auto& order = drop_order.at(id);
        const std::size_t k =
            static_cast<std::size_t>(std::find(order.begin(), order.end(), family) - order.begin());
        return rect_of(id).centre_x() +
               (static_cast<double>(k) - static_cast<double>(order.size() - 1) / 2.0) * RUN_GAP;
    }

    // Each family's channel (plans[].channel) and channel_members.
    void group_channels() {
        for (std::size_t i = 0; i < family_count; ++i) {
            const auto& family = graph.families.at(graph.family_keys[i]);
            plans[i].channel = std::numeric_limits<int>::min();
            for (const auto& id : family.parents) plans[i].channel = std::max(plans[i].channel, level_of(id));
            channel_members[plans[i].channel].push_back(i);
        }
    }

    // Everything about the families of one channel that follows from where their parents' lines leave
    // (plans[] of its members); gives the crossings of its runs once stacked.
    Stack plan_channel(int channel) {
        const double max_shift = CARD_WIDTH / 2.0 - 2.0 * RUN_GAP;
        const auto& members = channel_members.at(channel);
        std::vector<std::pair<double, std::size_t>> drops;
        for (const std::size_t i : members) {
            const auto& family = graph.families.at(graph.family_keys[i]);
            FamilyPlan& plan = plans[i];
            plan.drop.clear();
            plan.parent_regular.clear();
            double sum = 0.0;
            for (const auto& id : family.parents) {
                const double x = drop_of(id, i);
                plan.drop.push_back(x);
                plan.parent_regular.push_back(level_of(id) == plan.channel);
                sum += x;
                if (plan.parent_regular.back()) drops.emplace_back(x, i);
            }
            plan.joint_x = sum / static_cast<double>(family.parents.size());
        }
        // A line may also come down from a joint, where a family's run is split or a child stands
        // further down: a joint keeps RUN_GAP from other families' parent lines and joints, moving
        // along its family's run where it would come closer.
        for (const std::size_t i : members) {
            FamilyPlan& plan = plans[i];
            auto clear = [&](double x) {
                for (const auto& [drop, owner] : drops)
                    if (owner != i && std::abs(drop - x) < RUN_GAP - 0.5) return false;
                return true;
            };
            if (!clear(plan.joint_x)) {
                double lo = std::numeric_limits<double>::infinity();
                double hi = -lo;
                for (std::size_t k = 0; k < plan.drop.size(); ++k) {
                    if (!plan.parent_regular[k]) continue;
                    lo = std::min(lo, plan.drop[k]);
                    hi = std::max(hi, plan.drop[k]);
                }
                bool moved = false;
                for (int step = 1; !moved && step * RUN_GAP / 2.0 <= hi - lo; ++step) {
                    for (const int sign : {1, -1}) {
                        const double x = plan.joint_x + sign * step * RUN_GAP / 2.0;
                        if (x < lo || x > hi || !clear(x)) continue;
                        plan.joint_x = x;
                        moved = true;
                        break;
                    }
                }
            }
            drops.emplace_back(plan.joint_x, i);
        }
        // Where each child's line reaches its card: the top centre, unless another family's parent line
        // comes down just there, which would read as one line running on into this child.
        for (const std::size_t i : members) {
            const auto& family = graph.families.at(graph.family_keys[i]);
            FamilyPlan& plan = plans[i];
            plan.entry.clear();
            plan.child_regular.clear();
            plan.lo = plan.hi = plan.joint_x;
            for (std::size_t k = 0; k < plan.drop.size(); ++k) {
                if (!plan.parent_regular[k]) continue;
                plan.lo = std::min(plan.lo, plan.drop[k]);
                plan.hi = std::max(plan.hi, plan.drop[k]);
            }
            auto clear_of_others = [&](double candidate) {
                for (const auto& [drop, owner] : drops)
                    if (owner != i && std::abs(drop - candidate) < RUN_GAP - 0.5) return false;
                return true;
            };
            for (const auto& id : family.children) {
                const bool regular = level_of(id) == plan.channel + 1;
                const double centre = rect_of(id).centre_x();
                double x = centre;
                if (regular) {
                    // Straight on from one of its own parents' lines where one comes down over the card.
                    bool placed_x = false;
                    for (std::size_t k = 0; k < plan.drop.size() && !placed_x; ++k) {
                        if (!plan.parent_regular[k] || std::abs(plan.drop[k] - centre) > max_shift) continue;
                        if (std::abs(plan.drop[k] - centre) >= RUN_GAP / 2.0 && clear_of_others(centre))
                            continue;
                        if (!clear_of_others(plan.drop[k])) continue;
                        x = plan.drop[k];
                        placed_x = true;
                    }
                    for (int step = 0; !placed_x && step * RUN_GAP <= max_shift; ++step) {
                        for (const int sign : {1, -1}) {
                            if (step == 0 && sign < 0) continue;
                            const double candidate = centre + sign * step * RUN_GAP;
                            if (!clear_of_others(candidate)) continue;
                            x = candidate;
                            placed_x = true;
                            break;
                        }
                    }
                    plan.lo = std::min(plan.lo, x);
                    plan.hi = std::max(plan.hi, x);
                }
                plan.entry.push_back(x);
                plan.child_regular.push_back(regular);
            }
        }
        // One run per family; or, where that crosses more, the parents' runs above and the children's
        // below, joined by a line down from each joint.
        std::vector<Run> whole, upper, lower;
        for (const std::size_t i : members) {
            const FamilyPlan& plan = plans[i];
            Run run{i, plan.lo, plan.hi, {}, {}, 0};
            Run parents{i, plan.joint_x, plan.joint_x, {}, {plan.joint_x}, 0};
            Run children{i, plan.joint_x, plan.joint_x, {plan.joint_x}, {}, 0};
            for (std::size_t k = 0; k < plan.drop.size(); ++k) {
                if (!plan.parent_regular[k]) continue;
                run.up.push_back(plan.drop[k]);
                parents.up.push_back(plan.drop[k]);
                parents.lo = std::min(parents.lo, plan.drop[k]);
                parents.hi = std::max(parents.hi, plan.drop[k]);
            }
            for (std::size_t k = 0; k < plan.entry.size(); ++k) {
                if (!plan.child_regular[k]) continue;
                run.down.push_back(plan.entry[k]);
                children.down.push_back(plan.entry[k]);
                children.lo = std::min(children.lo, plan.entry[k]);
                children.hi = std::max(children.hi, plan.entry[k]);
            }
            if (children.down.empty()) parents.down.clear();  // no line goes on down from the joint
            whole.push_back(std::move(run));
            upper.push_back(std::move(parents));
            if (!children.down.empty()) lower.push_back(std::move(children));
        }
        const Stack single = stack_runs(whole);
        const Stack top = stack_runs(upper);
        const Stack bottom = stack_runs(lower);
        const bool split = top.crossings + bottom.crossings < single.crossings;
        for (const auto& run : split ? upper : whole)
            plans[run.family].track = plans[run.family].child_track = run.track;
        if (split)
            for (const auto& run : lower) plans[run.family].child_track = top.tracks + run.track;
        if (!split) return single;
        return Stack{top.tracks + bottom.tracks, top.crossings + bottom.crossings};
    }

    // tracks: the runs each channel needs; may reorder drop_order where that crosses less.
    void stack_channels() {
        for (const auto& [channel, members] : channel_members) {
            Stack best = plan_channel(channel);
            std::set<std::string> parents_here;
            for (const std::size_t i : members)
                for (const auto& id : graph.families.at(graph.family_keys[i]).parents)
                    if (drop_order.at(id).size() > 1) parents_here.insert(id);
            for (const auto& id : parents_here) {
                auto& order = drop_order.at(id);
                bool all_here = true;
                for (const std::size_t i : order) all_here = all_here && plans[i].channel == channel;
                if (!all_here || best.crossings == 0) continue;
                std::vector<std::size_t> kept = order;
                std::vector<std::vector<std::size_t>> tries;
                if (order.size() <= 4) {
                    std::vector<std::size_t> p = order;
                    std::sort(p.begin(), p.end());
                    do {
                        if (p != kept) tries.push_back(p);
                    } while (std::next_permutation(p.begin(), p.end()));
                } else {
                    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
                        std::vector<std::size_t> p = kept;
                        std::swap(p[k], p[k + 1]);
                        tries.push_back(p);
                    }
                }
                for (const auto& attempt : tries) {
                    order = attempt;
                    const Stack tried = plan_channel(channel);
                    if (tried.crossings < best.crossings) {
                        best = tried;
                        kept = attempt;
                    }
                }
                order = kept;
            }
            tracks[channel] = plan_channel(channel).tracks;
        }
    }

    // far_children, each with tracks of its own.
    void plan_far_children() {
        // A child further down than the row below its parents is reached by a run of its own in the channel
        // just above its row, below that channel's family runs.
        // It leaves its family's joint by a run of its own too, below the runs of the joint's channel, so it
        // never runs along another family's run there.
        for (std::size_t i = 0; i < family_count; ++i) {
            const auto& family = graph.families.at(graph.family_keys[i]);
            for (std::size_t k = 0; k < family.children.size(); ++k) {
                if (plans[i].child_regular[k]) continue;
                const int channel = level_of(family.children[k]) - 1;
                if (channel <= plans[i].channel) continue;
                const int first = tracks[plans[i].channel]++;
                far_children[{i, k}] = {channel, tracks[channel]++, first};
            }
        }
    }

    // row_top, and the cards' y.
    void set_row_heights() {
        int deepest = 0;
        for (const int level : card_level) deepest = std::max(deepest, level);
        double y = MARGIN;
        for (int level = 0; level <= deepest; ++level) {
            row_top[level] = y;
            const int used = tracks.count(level) ? tracks.at(level) : 0;
            const double needed = used > 0 ? 2.0 * JOINT_DROP + (used - 1) * RUN_GAP : 0.0;
            y += CARD_HEIGHT + std::max(V_GAP, needed);
        }
        for (std::size_t c = 0; c < out.cards.size(); ++c) out.cards[c].rect.y = row_top.at(card_level[c]);
    }

    // lines: the regular ones straight down to the family's run and along it; pending: the others.
    void draw_straight_lines() {
        for (std::size_t i = 0; i < family_count; ++i) {
            const auto& family = graph.families.at(graph.family_keys[i]);
            FamilyPlan& plan = plans[i];
            const double run_y = row_top.at(plan.channel) + CARD_HEIGHT + JOINT_DROP + plan.track * RUN_GAP;
            const double child_y =
                row_top.at(plan.channel) + CARD_HEIGHT + JOINT_DROP + plan.child_track * RUN_GAP;
            const TreePoint joint{plan.joint_x, run_y};
            const bool split = child_y != run_y;
            lines[i].resize(family.parents.size() + family.children.size());
            for (std::size_t k = 0; k < family.parents.size(); ++k) {
                const auto& rect = rect_of(family.parents[k]);
                const double x = plan.drop[k];
                if (static_cast<int>(k) == over[i]) {
                    const double top = rect.top() - over_rise[i];
                    lines[i][k] = {{over_x[i], rect.top()}, {over_x[i], top}, {x, top}, {x, run_y}, joint};
                } else if (plan.parent_regular[k])
                    lines[i][k] = {{x, rect.bottom()}, {x, rect.bottom() + STUB}, {x, run_y}, joint};
                else
                    pending.push_back({i, k, true, k});
            }
            // Children nearest the joint first; each line starts where the family's run already reaches, so
            // the run is drawn once and not as several lines on top of one another.
            double reach_lo = joint.x;
            double reach_hi = joint.x;
            bool joined = !split;  // whether the line down from the joint to the children's run is drawn
            for (std::size_t k = 0; k < family.parents.size() && !split; ++k) {
                if (!plan.parent_regular[k]) continue;
                reach_lo = std::min(reach_lo, plan.drop[k]);
                reach_hi = std::max(reach_hi, plan.drop[k]);
            }
            std::vector<std::size_t> nearest(family.children.size());
            std::iota(nearest.begin(), nearest.end(), 0);
            std::stable_sort(nearest.begin(), nearest.end(), [&](std::size_t a, std::size_t b) {
                return std::abs(plan.entry[a] - joint.x) < std::abs(plan.entry[b] - joint.x);
            });
            for (const std::size_t k : nearest) {
                const auto& rect = rect_of(family.children[k]);
                const double x = plan.entry[k];
                const std::size_t slot = family.parents.size() + k;
                if (!plan.child_regular[k]) {
                    pending.push_back({i, slot, false, k});
                    continue;
                }
                const TreePoint below{x, rect.top() - STUB};
                const TreePoint top{x, rect.top()};
                TreePolyline line;
                if (!joined) {
                    line = {joint, {joint.x, child_y}};
                    joined = true;
                }
                if (x >= reach_lo && x <= reach_hi) {
                    if (line.empty())
                        line = {{x, child_y}};
                    else if (x != joint.x)
                        line.push_back({x, child_y});
                } else if (x > reach_hi) {
                    if (line.empty()) line = {{reach_hi, child_y}};
                    line.push_back({x, child_y});
                    reach_hi = x;
                } else {
                    if (line.empty()) line = {{reach_lo, child_y}};
                    line.push_back({x, child_y});
                    reach_lo = x;
                }
                line.push_back(below);
                line.push_back(top);
                lines[i][slot] = std::move(line);
            }
        }
    }

    // The pending lines routed around the cards, priced against everything drawn before them.
    void route_other_lines() {
        Router router(out.cards, true);
        for (std::size_t i = 0; i < family_count; ++i)
            for (const auto& line : lines[i])
                if (!line.empty()) router.add_polyline(line, i);
        for (const auto& p : pending) {
            const auto& family = graph.families.at(graph.family_keys[p.family]);
            const FamilyPlan& plan = plans[p.family];
            const double run_y = row_top.at(plan.channel) + CARD_HEIGHT + JOINT_DROP + plan.track * RUN_GAP;
            const TreePoint joint{plan.joint_x, run_y};
            TreePolyline line;
            if (p.parent) {
                const auto& rect = rect_of(family.parents[p.member]);
                const TreePoint start{plan.drop[p.member], rect.bottom()};
                line = {start};
                const TreePolyline way = router.route({start.x, start.y + STUB}, joint, false, p.family);
                line.insert(line.end(), way.begin(), way.end());
            } else {
                const auto& rect = rect_of(family.children[p.member]);
                const TreePoint end{plan.entry[p.member], rect.top()};
                double via = std::numeric_limits<double>::quiet_NaN();
                double via_first = via;
                if (const auto far = far_children.find({p.family, p.member}); far != far_children.end()) {
                    const auto height = [&](int channel, int track) {
                        return row_top.at(channel) + CARD_HEIGHT + JOINT_DROP + track * RUN_GAP;
                    };
                    via = height(far->second.channel, far->second.track);
                    via_first = height(plan.channel, far->second.first_track);
                }
                line = router.route(joint, {end.x, end.y - STUB}, true, p.family, via, via_first);
                line.push_back(end);
            }
            router.add_polyline(line, p.family);
            lines[p.family][p.slot] = std::move(line);
        }
    }

    // out.paths and out.path_family: every family's lines in key order, then the partners' lines; joints
    // and bridges.
    void collect_paths() {
        for (std::size_t i = 0; i < family_count; ++i) {
            for (auto& line : lines[i]) {
                out.paths.push_back(std::move(line));
                out.path_family.push_back(i);
            }
        }
        for (const auto& [left, right] : partner_links) {
            const auto& a = rect_of(left);
            const auto& b = rect_of(right);
            const double mid = a.y + a.height / 2.0;
            out.paths.push_back({{a.right(), mid}, {b.left(), mid}});
            out.path_family.push_back(FamilyTreeLayoutRecord::PARTNER_LINK);
        }
        mark_joints_and_bridges(out);
    }

    // Everything moved to leave MARGIN on every side; out.size.
    void fit_margins() {
        Box box;
        for (const auto& card : out.cards) {
            box.add({card.rect.left(), card.rect.top()});
            box.add({card.rect.right(), card.rect.bottom()});
        }
        for (const auto& line : out.paths)
            for (const auto& p : line) box.add(p);
        const double dx = MARGIN - box.x0;
        const double dy = MARGIN - box.y0;
        auto shift = [&](TreePoint& p) {
            p.x += dx;
            p.y += dy;
        };
        for (auto& card : out.cards) {
            card.rect.x += dx;
            card.rect.y += dy;
        }
        for (auto& line : out.paths)
            for (auto& p : line) shift(p);
        for (auto& p : out.joints) shift(p);
        for (auto& b : out.bridges) shift(b.at);
        out.size = {box.x1 - box.x0 + 2 * MARGIN, box.y1 - box.y0 + 2 * MARGIN};
    }

    const FamilyGraphRecord& graph;
    const std::vector<std::pair<std::string, std::string>>& partner_links;
    const std::vector<std::map<int, std::vector<std::string>>>& groups;
    const bool over_top;
    const std::size_t family_count;
    FamilyTreeLayoutRecord out;

    std::unordered_map<std::string, std::size_t> card_index;
    std::vector<int> card_level;
    std::vector<int> card_first_level;  // of the card's group
    std::vector<FamilyPlan> plans;
    std::map<std::string, std::vector<std::size_t>> drop_order;  // parent -> its families, left to right
    std::vector<int> over;                                       // the parent's place in the family, or -1
    std::vector<double> over_lane;
    std::vector<double> over_x;
    std::vector<double> over_rise;
    std::map<int, std::vector<std::size_t>> channel_members;
    std::map<int, int> tracks;
    std::map<std::pair<std::size_t, std::size_t>, FarChild> far_children;
    std::map<int, double> row_top;
    std::vector<std::vector<TreePolyline>> lines;
    std::vector<Pending> pending;
};

// Cards go by birth date, then by id.
struct BornBefore {
    const std::map<std::string, Person>& nodes;
    bool operator()(const std::string& a, const std::string& b) const {
        const auto& da = nodes.at(a).birth_date;
        const auto& db = nodes.at(b).birth_date;
        return da != db ? da < db : a < b;
    }
};

using Rows = std::map<int, std::vector<std::string>>;  // generation -> ids, left to right

// Every card's row, and where the people in no childbirth stand.
struct Generations {
    std::map<std::string, int> levels;
    std::map<std::string, std::vector<std::string>> right_of, left_of;  // node -> loose partners beside it
    std::vector<std::pair<std::string, std::string>> partner_links;     // left card, right card
    Rows loose_rows;  // people beside no partner with a card, in a group of their own
};

// The rows of the graph's people; people in no childbirth beside a partner who has a card (right of
// them, then left), otherwise in the row of their generation, couples side by side.
Generations settle_generations(const FamilyGraphRecord& graph, const std::map<std::string, Person>& nodes) {
    Generations out;
    out.levels = settle_rows(graph);
    auto& levels = out.levels;
    const BornBefore born_before{nodes};

    std::map<std::string, std::vector<std::string>> partners_of;
    for (const auto& [a, b] : graph.partners) {
        partners_of[a].push_back(b);
        partners_of[b].push_back(a);
    }
    std::vector<std::string> loose_ids;
    for (const auto& [id, person] : graph.loose) loose_ids.push_back(id);
    std::sort(loose_ids.begin(), loose_ids.end(), born_before);
    auto& right_of = out.right_of;
    auto& left_of = out.left_of;
    auto& partner_links = out.partner_links;
    std::set<std::string> placed;
    for (const auto& id : loose_ids) {
        for (const auto& partner : partners_of[id]) {
            if (!graph.nodes.count(partner)) continue;
            if (right_of[partner].empty()) {
                partner_links.emplace_back(partner, id);
                right_of[partner].push_back(id);
            } else if (left_of[partner].empty()) {
                partner_links.emplace_back(id, partner);
                left_of[partner].push_back(id);
            } else {
                right_of[partner].push_back(id);  // beside the first one, without a line of its own
            }
            levels[id] = levels.at(partner);
            placed.insert(id);
            break;
        }
    }
    // The generation of the rest: the row whose people were born nearest their year.
    std::map<int, std::pair<double, int>> years_of_row;
    int earliest = std::numeric_limits<int>::max();
    for (const auto& [id, person] : nodes) {
        const int year = birth_year(person);
        if (year < 0) continue;
        earliest = std::min(earliest, year);
        if (!graph.nodes.count(id)) continue;
        auto& [sum, count] = years_of_row[levels.at(id)];
        sum += year;
        ++count;
    }
    auto generation_of = [&](const Person& person) {
        const int year = birth_year(person);
        if (year < 0) return 0;
        if (years_of_row.empty())
            return static_cast<int>(std::floor((year - earliest) / GENERATION_YEARS + 0.5));
        int best = 0;
        double gap = std::numeric_limits<double>::infinity();
        for (const auto& [level, sum_count] : years_of_row) {
            const double distance = std::abs(sum_count.first / sum_count.second - year);
            if (distance < gap) {
                gap = distance;
                best = level;
            }
        }
        return best;
    };
    auto& loose_rows = out.loose_rows;
    for (const auto& id : loose_ids) {
        if (placed.count(id)) continue;
        const int level = generation_of(nodes.at(id));
        levels[id] = level;
        loose_rows[level].push_back(id);
        placed.insert(id);
        for (const auto& partner : partners_of[id]) {
            if (placed.count(partner) || graph.nodes.count(partner)) continue;
            levels[partner] = level;
            loose_rows[level].push_back(partner);
            partner_links.emplace_back(id, partner);
            placed.insert(partner);
            break;
        }
    }
    return out;
}

// Averaging sweeps over the rows of one component, down and up in turn: each card goes to the mean
// place of its parents (going down) or of its children (going up).
void sweep_rows(const FamilyGraphRecord& graph, Rows& rows, const BornBefore& born_before) {
    std::unordered_map<std::string, double> place;
    for (auto& [level, row] : rows) {
        std::sort(row.begin(), row.end(), born_before);
        for (std::size_t i = 0; i < row.size(); ++i) place[row[i]] = static_cast<double>(i);
    }

    std::vector<int> row_levels;
    for (const auto& [level, row] : rows) row_levels.push_back(level);
    for (int sweep = 0; sweep < SWEEPS; ++sweep) {
        const bool down = sweep % 2 == 0;
        std::vector<int> walk = row_levels;
        if (!down) std::reverse(walk.begin(), walk.end());
        for (const int level : walk) {
            auto& row = rows[level];
            std::unordered_map<std::string, double> score;
            for (const auto& id : row) {
                const auto& neighbours = down ? graph.parents_of(id) : graph.children_of(id);
                if (neighbours.empty()) {
                    score[id] = place[id];
                    continue;
                }
                double sum = 0.0;
                for (const auto& n : neighbours) sum += place[n];
                score[id] = sum / static_cast<double>(neighbours.size());
            }
            std::stable_sort(row.begin(), row.end(), [&](const std::string& a, const std::string& b) {
                const double sa = score[a];
                const double sb = score[b];
                if (std::abs(sa - sb) < 0.00001 * std::max(1.0, std::abs(sa))) return born_before(a, b);
                return sa < sb;
            });
            for (std::size_t i = 0; i < row.size(); ++i) place[row[i]] = static_cast<double>(i);
        }
    }
}

// The rows with each card's loose partners put beside it.
Rows with_partners(Rows group, const Generations& generations) {
    const auto beside = [](const std::map<std::string, std::vector<std::string>>& side,
                           const std::string& id) -> const std::vector<std::string>& {
        static const std::vector<std::string> none;
        const auto found = side.find(id);
        return found == side.end() ? none : found->second;
    };
    for (auto& [level, row] : group) {
        std::vector<std::string> wide;
        for (const auto& id : row) {
            for (const auto& l : beside(generations.left_of, id)) wide.push_back(l);
            wide.push_back(id);
            for (const auto& r : beside(generations.right_of, id)) wide.push_back(r);
        }
        row = std::move(wide);
    }
    return group;
}

// The row orders to try: every component's rows as the sweeps leave them, and refined by swapping
// neighbours; the loose rows last in both.
struct RowOrders {
    std::vector<Rows> swept, refined;
};

RowOrders order_rows(const FamilyGraphRecord& graph, const Generations& generations,
                     const BornBefore& born_before) {
    RowOrders out;
    for (const auto& members : components(graph)) {
        Rows rows;
        for (const auto& id : members) rows[generations.levels.at(id)].push_back(id);
        sweep_rows(graph, rows, born_before);
        out.swept.push_back(with_partners(rows, generations));
        RowRefiner(graph, rows, generations.left_of, generations.right_of, true).refine(REFINE_PASSES);
        out.refined.push_back(with_partners(std::move(rows), generations));
    }
    if (!generations.loose_rows.empty()) {
        out.swept.push_back(generations.loose_rows);
        out.refined.push_back(generations.loose_rows);
    }
    return out;
}

}  // namespace

const TreeRect* FamilyTreeLayoutRecord::card(const std::string& node_id) const {
    for (const auto& c : cards)
        if (c.node_id == node_id) return &c.rect;
    return nullptr;
}

bool FamilyTreeLayout::segment_hits(TreePoint a, TreePoint b, const TreeRect& rect) {
    if (near(a.x, b.x)) {
        if (!(a.x > rect.left() && a.x < rect.right())) return false;
        return std::min(a.y, b.y) < rect.bottom() && std::max(a.y, b.y) > rect.top();
    }
    if (!(a.y > rect.top() && a.y < rect.bottom())) return false;
    return std::min(a.x, b.x) < rect.right() && std::max(a.x, b.x) > rect.left();
}

TreePolyline FamilyTreeLayout::route(TreePoint a, TreePoint b, const std::vector<FamilyTreeCard>& cards,
                                     const std::vector<TreePolyline>& earlier, bool across_first) {
    Router router(cards);
    for (const auto& line : earlier) router.add_polyline(line);
    return router.route(a, b, across_first);
}

FamilyTreeLayoutRecord FamilyTreeLayout::build(const FamilyGraphRecord& graph) {
    FamilyTreeLayoutRecord layout;
    layout.nodes = graph.nodes;
    if (graph.nodes.empty() && graph.partners.empty()) return layout;
    for (const auto& [id, person] : graph.loose) layout.nodes.try_emplace(id, person);

    const Generations generations = settle_generations(graph, layout.nodes);
    const RowOrders orders = order_rows(graph, generations, BornBefore{layout.nodes});

    // The refined order is kept where its lines really cross less.
    FamilyTreeLayoutRecord best =
        TreePlacement(graph, layout.nodes, generations.partner_links, orders.swept, false).run();
    int fewest = crossings_of(best);
    for (const bool over_top : {false, true}) {
        if (fewest == 0) break;
        FamilyTreeLayoutRecord other =
            TreePlacement(graph, layout.nodes, generations.partner_links, orders.refined, over_top).run();
        const int count = crossings_of(other);
        if (count < fewest) {
            best = std::move(other);
            fewest = count;
        }
    }
    return best;
}

}  // namespace zorvik
