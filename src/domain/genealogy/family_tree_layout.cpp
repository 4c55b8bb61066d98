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
constexpr double ROW = FamilyTreeLayout::CARD_HEIGHT + FamilyTreeLayout::V_GAP;    // 230
constexpr double COMPONENT_GAP = 2.0 * FamilyTreeLayout::MARGIN;                   // 160
constexpr int SWEEPS = 6;
constexpr double JOINT_DROP = 30.0;
constexpr double JOINT_STAGGER = 12.0;
constexpr int JOINT_HEIGHTS = 5;
constexpr double STUB = 12.0;      // straight piece at each card before routing starts
constexpr double DETOUR = 16.0;    // how far beside a card a detour runs
constexpr double CLEARANCE = 5.0;  // cards are grown by this much for the hit test
constexpr double CROSSING_PRICE = 20.0;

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
    explicit Router(const std::vector<FamilyTreeCard>& cards) {
        grown_.reserve(cards.size());
        for (const auto& card : cards) {
            const auto& r = card.rect;
            grown_.push_back(
                {r.x - CLEARANCE, r.y - CLEARANCE, r.width + 2 * CLEARANCE, r.height + 2 * CLEARANCE});
            detour_x_.push_back(r.left() - DETOUR);
            detour_x_.push_back(r.right() + DETOUR);
        }
    }

    // Orthogonal route of at most three segments; empty when every candidate runs into a card.
    // `across_first` tries the run at a's height before the one at b's.
    TreePolyline route(TreePoint a, TreePoint b, bool across_first = false,
                       std::size_t family = NO_FAMILY) const {
        const std::size_t count = 2 + detour_x_.size();
        candidates_.resize(count);
        candidates_[across_first ? 1 : 0] = {a, {a.x, b.y}, b, b};
        candidates_[across_first ? 0 : 1] = {a, {b.x, a.y}, b, b};
        for (std::size_t i = 0; i < detour_x_.size(); ++i)
            candidates_[2 + i] = {a, {detour_x_[i], a.y}, {detour_x_[i], b.y}, b};

        // Price >= length, so walking the candidates by length (then by their order) lets the search stop
        // as soon as no remaining candidate can beat the best one; the winner is the same as a full scan's.
        ranked_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& c = candidates_[i];
            const std::size_t points = i < 2 ? 3 : 4;
            double length = 0.0;
            for (std::size_t k = 0; k + 1 < points; ++k) length += segment_length(c[k], c[k + 1]);
            ranked_[i] = {length, i};
        }
        std::sort(ranked_.begin(), ranked_.end());

        double best_price = std::numeric_limits<double>::infinity();
        std::size_t best = count;
        for (const auto& [length, index] : ranked_) {
            if (length > best_price || (length == best_price && index > best)) break;
            const auto& c = candidates_[index];
            const std::size_t points = index < 2 ? 3 : 4;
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
        return TreePolyline(c.begin(), c.begin() + (best < 2 ? 3 : 4));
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
    using Candidate = std::array<TreePoint, 4>;

    bool clear(const Candidate& c, std::size_t points) const {
        for (std::size_t k = 0; k + 1 < points; ++k)
            for (const auto& rect : grown_)
                if (FamilyTreeLayout::segment_hits(c[k], c[k + 1], rect)) return false;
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
            for (const auto& line : drawn_) {
                // A family's own lines branch from one another; only other families' lines count.
                if (family != NO_FAMILY && line.family == family) continue;
                if (!line.box.overlaps(box)) continue;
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

    std::vector<TreeRect> grown_;
    std::vector<double> detour_x_;
    std::vector<PricedPolyline> drawn_;
    mutable std::vector<Candidate> candidates_;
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
    if (graph.nodes.empty()) return layout;

    const std::map<std::string, int> levels = settle_rows(graph);
    auto born_before = [&](const std::string& a, const std::string& b) {
        const auto& da = graph.nodes.at(a).birth_date;
        const auto& db = graph.nodes.at(b).birth_date;
        return da != db ? da < db : a < b;
    };

    std::unordered_map<std::string, std::size_t> card_index;
    double x_origin = MARGIN;
    for (const auto& members : components(graph)) {
        std::map<int, std::vector<std::string>> rows;
        for (const auto& id : members) rows[levels.at(id)].push_back(id);
        std::size_t widest = 1;
        std::unordered_map<std::string, double> place;
        for (auto& [level, row] : rows) {
            std::sort(row.begin(), row.end(), born_before);
            widest = std::max(widest, row.size());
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

        const double width = static_cast<double>(widest) * COLUMN - H_GAP;
        for (const auto& [level, row] : rows) {
            const double row_width = static_cast<double>(row.size()) * COLUMN - H_GAP;
            for (std::size_t i = 0; i < row.size(); ++i) {
                const TreeRect rect{x_origin + (width - row_width) / 2.0 + static_cast<double>(i) * COLUMN,
                                    MARGIN + static_cast<double>(level) * ROW, CARD_WIDTH, CARD_HEIGHT};
                card_index[row[i]] = layout.cards.size();
                layout.cards.push_back({row[i], rect});
            }
        }
        x_origin += width + COMPONENT_GAP;
    }

    Router router(layout.cards);
    std::size_t current_family = 0;
    auto finish = [&](TreePolyline line) {
        router.add_polyline(line, current_family);
        layout.paths.push_back(std::move(line));
    };
    for (std::size_t i = 0; i < graph.family_keys.size(); ++i) {
        const auto& family = graph.families.at(graph.family_keys[i]);
        current_family = i;
        double centre_sum = 0.0;
        double lowest = -std::numeric_limits<double>::infinity();
        for (const auto& id : family.parents) {
            const auto& rect = layout.cards[card_index.at(id)].rect;
            centre_sum += rect.centre_x();
            lowest = std::max(lowest, rect.bottom());
        }
        const TreePoint joint{centre_sum / static_cast<double>(family.parents.size()),
                              lowest + JOINT_DROP + static_cast<double>(i % JOINT_HEIGHTS) * JOINT_STAGGER};

        for (const auto& id : family.parents) {
            const auto& rect = layout.cards[card_index.at(id)].rect;
            const TreePoint start{rect.centre_x(), rect.bottom()};
            TreePolyline line{start};
            const TreePolyline way = router.route({start.x, start.y + STUB}, joint, false, i);
            line.insert(line.end(), way.begin(), way.end());
            finish(std::move(line));
        }
        for (const auto& id : family.children) {
            const auto& rect = layout.cards[card_index.at(id)].rect;
            const TreePoint end{rect.centre_x(), rect.top()};
            // Across at the joint's own height first: the staggered heights then keep the runs of
            // neighbouring families apart instead of merging them all just above the children's row.
            TreePolyline line = router.route(joint, {end.x, end.y - STUB}, true, i);
            line.push_back(end);
            finish(std::move(line));
        }
    }

    Box box;
    for (const auto& card : layout.cards) {
        box.add({card.rect.left(), card.rect.top()});
        box.add({card.rect.right(), card.rect.bottom()});
    }
    for (const auto& line : layout.paths)
        for (const auto& p : line) box.add(p);
    const double dx = MARGIN - box.x0;
    const double dy = MARGIN - box.y0;
    for (auto& card : layout.cards) {
        card.rect.x += dx;
        card.rect.y += dy;
    }
    for (auto& line : layout.paths) {
        for (auto& p : line) {
            p.x += dx;
            p.y += dy;
        }
    }
    layout.size = {box.x1 - box.x0 + 2 * MARGIN, box.y1 - box.y0 + 2 * MARGIN};
    return layout;
}

}  // namespace zorvik
