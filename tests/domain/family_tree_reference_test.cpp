// Measures the tree's links against two yardsticks on the same cards: the staggered-joint routing the
// layout used before, and Graphviz `dot` on the same parent-child graph (only a yardstick: the app never
// uses it; left out where it is not installed). Counts go to family_tree_crossings.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "domain/genealogy/family_graph.hpp"
#include "domain/genealogy/family_tree_layout.hpp"
#include "family_story_fixture.hpp"
#include "family_tree_fixtures.hpp"
#include "support/family_generator.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using testing::FamilyStory;
using Segment = std::pair<TreePoint, TreePoint>;

bool dot_available() {
    return std::system("dot -V >/dev/null 2>&1") == 0;
}

// Points where two segments cross inside both (meetings at an end do not count).
bool cross_inside(const Segment& s, const Segment& t) {
    const auto cross = [](TreePoint o, TreePoint a, TreePoint b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    const double d1 = cross(t.first, t.second, s.first);
    const double d2 = cross(t.first, t.second, s.second);
    const double d3 = cross(s.first, s.second, t.first);
    const double d4 = cross(s.first, s.second, t.second);
    const double eps = 1e-9;
    return ((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) &&
           ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps));
}

// The drawn pieces of a line, a straight run as one piece (a point where the line only goes straight on
// is no end of a piece).
std::vector<Segment> segments_of(const TreePolyline& line) {
    std::vector<Segment> out;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        if (line[k] == line[k + 1]) continue;
        if (!out.empty() && out.back().second == line[k]) {
            const TreePoint a = out.back().first, b = line[k], c = line[k + 1];
            const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            const double along = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
            if (std::abs(turn) < 1e-9 && along > 0) {
                out.back().second = c;
                continue;
            }
        }
        out.push_back({line[k], line[k + 1]});
    }
    return out;
}

int crossings(const std::vector<std::vector<Segment>>& lines,
              const std::vector<std::set<std::string>>* ends) {
    // Lines whose boxes do not meet cannot cross.
    struct Box {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    };
    std::vector<Box> boxes(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (const auto& [a, b] : lines[i]) {
            boxes[i].x0 = std::min({boxes[i].x0, a.x, b.x});
            boxes[i].y0 = std::min({boxes[i].y0, a.y, b.y});
            boxes[i].x1 = std::max({boxes[i].x1, a.x, b.x});
            boxes[i].y1 = std::max({boxes[i].y1, a.y, b.y});
        }
    }
    int count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const Box& p = boxes[i];
            const Box& q = boxes[j];
            if (p.x0 > q.x1 || q.x0 > p.x1 || p.y0 > q.y1 || q.y0 > p.y1) continue;
            if (ends) {
                bool shared = false;
                for (const auto& id : (*ends)[i]) shared = shared || (*ends)[j].count(id);
                if (shared) continue;  // edges of one person meet at the card
            }
            for (const auto& s : lines[i])
                for (const auto& t : lines[j]) count += cross_inside(s, t) ? 1 : 0;
        }
    }
    return count;
}

// The family of each path of a layout built by the app, or of a reference routing.
using Families = std::vector<std::size_t>;

// Length along which runs of two different families lie closer than the run gap side by side (on top of
// each other included): there a reader cannot tell which family a child belongs to.
double close_runs(const std::vector<TreePolyline>& paths, const Families& family_of) {
    std::vector<std::vector<Segment>> pieces;
    for (const auto& line : paths) pieces.push_back(segments_of(line));
    double total = 0.0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (std::size_t j = i + 1; j < paths.size(); ++j) {
            if (family_of[i] == family_of[j]) continue;
            for (const auto& s : pieces[i]) {
                for (const auto& t : pieces[j]) {
                    const bool sh = s.first.y == s.second.y, th = t.first.y == t.second.y;
                    const bool sv = s.first.x == s.second.x, tv = t.first.x == t.second.x;
                    double across = 1e9, lo = 0, hi = 0;
                    if (sh && th) {
                        across = std::abs(s.first.y - t.first.y);
                        lo = std::max(std::min(s.first.x, s.second.x), std::min(t.first.x, t.second.x));
                        hi = std::min(std::max(s.first.x, s.second.x), std::max(t.first.x, t.second.x));
                    } else if (sv && tv) {
                        across = std::abs(s.first.x - t.first.x);
                        lo = std::max(std::min(s.first.y, s.second.y), std::min(t.first.y, t.second.y));
                        hi = std::min(std::max(s.first.y, s.second.y), std::max(t.first.y, t.second.y));
                    }
                    if (across < FamilyTreeLayout::RUN_GAP - 0.5) total += std::max(0.0, hi - lo);
                }
            }
        }
    }
    return total;
}

// Points where a line of one family ends on, or turns on, a line of another family: drawn, the two read
// as joined (the card ends of every line do not count).
int false_joins(const std::vector<TreePolyline>& paths, const Families& family_of) {
    std::vector<std::vector<Segment>> pieces;
    for (const auto& line : paths) pieces.push_back(segments_of(line));
    const auto on = [](TreePoint p, const Segment& s) {
        const double eps = 0.5;
        return p.x >= std::min(s.first.x, s.second.x) - eps && p.x <= std::max(s.first.x, s.second.x) + eps &&
               p.y >= std::min(s.first.y, s.second.y) - eps && p.y <= std::max(s.first.y, s.second.y) + eps;
    };
    std::set<std::pair<double, double>> points;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (family_of[i] == FamilyTreeLayoutRecord::PARTNER_LINK) continue;
        for (std::size_t k = 1; k < pieces[i].size(); ++k) {
            const TreePoint p = pieces[i][k].first;
            for (std::size_t j = 0; j < paths.size(); ++j) {
                if (family_of[j] == family_of[i] || family_of[j] == FamilyTreeLayoutRecord::PARTNER_LINK)
                    continue;
                for (const auto& t : pieces[j])
                    if (on(p, t)) points.insert({p.x, p.y});
            }
        }
    }
    return static_cast<int>(points.size());
}

// Crossings of drawn pieces of two different links.
int crossings_of(const std::vector<TreePolyline>& paths) {
    std::vector<std::vector<Segment>> lines;
    for (const auto& line : paths) lines.push_back(segments_of(line));
    return crossings(lines, nullptr);
}

struct Routed {
    std::vector<TreePolyline> paths;
    Families family_of;
};

// Links routed over the given cards as the layout first did it: each family's joint 30 pixels below its
// lowest parent plus one of five heights 12 pixels apart, every route priced against all earlier lines.
// `separate` is the variant that came after it: children reached across at the joint's height first,
// and a family's own lines not priced against each other.
Routed staggered_routing(const FamilyGraphRecord& graph, const std::vector<FamilyTreeCard>& cards,
                         bool separate) {
    std::map<std::string, TreeRect> rect;
    for (const auto& c : cards) rect[c.node_id] = c.rect;
    Routed out;
    for (std::size_t i = 0; i < graph.family_keys.size(); ++i) {
        const auto& family = graph.families.at(graph.family_keys[i]);
        const std::vector<TreePolyline> before = out.paths;  // of the earlier families only
        const auto& earlier = [&]() -> const std::vector<TreePolyline>& {
            return separate ? before : out.paths;
        };
        double sum = 0, lowest = -1e300;
        for (const auto& id : family.parents) {
            sum += rect[id].centre_x();
            lowest = std::max(lowest, rect[id].bottom());
        }
        const TreePoint joint{sum / family.parents.size(), lowest + 30 + (i % 5) * 12.0};
        for (const auto& id : family.parents) {
            const TreePoint start{rect[id].centre_x(), rect[id].bottom()};
            TreePolyline line{start};
            const auto way = FamilyTreeLayout::route({start.x, start.y + 12}, joint, cards, earlier(), false);
            line.insert(line.end(), way.begin(), way.end());
            out.paths.push_back(line);
            out.family_of.push_back(i);
        }
        for (const auto& id : family.children) {
            const TreePoint end{rect[id].centre_x(), rect[id].top()};
            TreePolyline line =
                FamilyTreeLayout::route(joint, {end.x, end.y - 12}, cards, earlier(), separate);
            line.push_back(end);
            out.paths.push_back(line);
            out.family_of.push_back(i);
        }
    }
    return out;
}

struct Figures {
    int crossings = 0;
    double width = 0.0;
    double height = 0.0;
};

// Cubic Bézier pieces of a `dot -Tplain` edge, sampled into a polyline (points in inches).
TreePolyline sample(const std::vector<TreePoint>& control) {
    TreePolyline out;
    for (std::size_t k = 0; k + 3 < control.size(); k += 3) {
        for (int s = (k == 0 ? 0 : 1); s <= 16; ++s) {
            const double t = s / 16.0, u = 1 - t;
            const auto& p = control;
            out.push_back({u * u * u * p[k].x + 3 * u * u * t * p[k + 1].x + 3 * u * t * t * p[k + 2].x +
                               t * t * t * p[k + 3].x,
                           u * u * u * p[k].y + 3 * u * u * t * p[k + 1].y + 3 * u * t * t * p[k + 2].y +
                               t * t * t * p[k + 3].y});
        }
    }
    return out;
}

Figures graphviz(const FamilyGraphRecord& graph, const fs::path& folder, std::string name) {
    for (char& ch : name)
        if (ch == ' ') ch = '_';
    // Same card size and gaps as ours, in inches.
    std::ostringstream dot;
    dot << "digraph tree {\n  nodesep=" << FamilyTreeLayout::H_GAP / 72
        << "; ranksep=" << FamilyTreeLayout::V_GAP / 72
        << ";\n  node [shape=box, fixedsize=true, width=" << FamilyTreeLayout::CARD_WIDTH / 72
        << ", height=" << FamilyTreeLayout::CARD_HEIGHT / 72 << ", label=\"\"];\n";
    std::map<std::string, std::string> short_id;
    for (const auto& [id, person] : graph.nodes) short_id[id] = "n" + std::to_string(short_id.size());
    for (const auto& id : graph.order) dot << "  " << short_id[id] << ";\n";
    for (const auto& [child, parents] : graph.parents)
        for (const auto& parent : parents)
            dot << "  " << short_id[parent] << " -> " << short_id[child] << ";\n";
    dot << "}\n";
    const fs::path in = folder / ("tree_" + name + ".dot");
    const fs::path out = folder / ("tree_" + name + ".plain");
    std::ofstream(in) << dot.str();
    const std::string command = "dot -Tplain -o '" + out.string() + "' '" + in.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);

    Figures figures;
    std::vector<std::vector<Segment>> lines;
    std::vector<std::set<std::string>> ends;
    std::ifstream plain(out);
    std::string line;
    while (std::getline(plain, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "graph") {
            double scale;
            words >> scale >> figures.width >> figures.height;
            figures.width *= 72;
            figures.height *= 72;
        } else if (kind == "edge") {
            std::string tail, head;
            int n = 0;
            words >> tail >> head >> n;
            std::vector<TreePoint> control(n);
            for (auto& p : control) {
                words >> p.x >> p.y;
                p.x *= 72;
                p.y *= 72;
            }
            lines.push_back(segments_of(sample(control)));
            ends.push_back({tail, head});
        }
    }
    figures.crossings = crossings(lines, &ends);
    return figures;
}

TEST(FamilyTreeReference, FewerCrossingsThanTheReferencesAndNoRunsTogether) {
    const bool with_dot = dot_available();
    const char* artifacts = std::getenv("ZORVIK_ARTIFACTS");
    const fs::path folder = artifacts && *artifacts ? fs::path(artifacts) : fs::temp_directory_path();
    fs::create_directories(folder);

    struct Case {
        std::string name;
        StoryProject story;
    };
    std::vector<Case> cases = {
        {"remarriages", testing::remarriages().story()},
        {"cousins", testing::cousins_and_generations().story()},
        {"two clans", testing::two_clans().story()},
    };
    for (const int people : {50, 150, 400})
        cases.push_back({"deep " + std::to_string(people), generate_family(9100 + people, people)});
    for (const int people : {60, 150})
        cases.push_back({"wide " + std::to_string(people), generate_story(7000 + people, people)});

    std::ostringstream table;
    table
        << "family        cards links | crossings: ours staggered separate  dot | close runs: ours staggered "
           "separate | false joins: ours staggered separate\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto built = FamilyGraph::build(c.story);
        ASSERT_TRUE(built.ok()) << built.message();
        const auto& graph = *built;
        const auto layout = FamilyTreeLayout::build(graph);

        // Everyone has a card; no card lies over another; no link runs through a card.
        EXPECT_EQ(layout.cards.size(), c.story.persons.size());
        for (std::size_t i = 0; i < layout.cards.size(); ++i) {
            const auto& a = layout.cards[i].rect;
            for (std::size_t j = i + 1; j < layout.cards.size(); ++j) {
                const auto& b = layout.cards[j].rect;
                EXPECT_FALSE(a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
                             b.top() < a.bottom());
            }
            for (const auto& path : layout.paths) {
                for (std::size_t k = 1; k + 2 < path.size(); ++k)
                    EXPECT_FALSE(FamilyTreeLayout::segment_hits(path[k], path[k + 1], a));
                EXPECT_GE(path.size(), 2u);  // every link could be routed
            }
        }

        const int mine = crossings_of(layout.paths);
        const Routed staggered = staggered_routing(graph, layout.cards, false);
        const Routed separate = staggered_routing(graph, layout.cards, true);
        const int theirs = crossings_of(staggered.paths);
        const int before = crossings_of(separate.paths);
        const double close = close_runs(layout.paths, layout.path_family);
        EXPECT_EQ(close, 0.0);
        const int joins = false_joins(layout.paths, layout.path_family);
        EXPECT_EQ(joins, 0);
        // Even where a reference hides crossings by running different families' lines together, ours
        // keep the families apart and still cross no more.
        EXPECT_LE(mine, theirs);
        EXPECT_LE(mine, before);
        int dot = -1;
        if (with_dot) {
            dot = graphviz(graph, folder, c.name).crossings;
            EXPECT_LE(mine, dot);
        }
        std::size_t links = 0;
        for (const auto& [child, parents] : graph.parents) links += parents.size();
        char row[320];
        std::snprintf(
            row, sizeof row, "%-12s %6zu %5zu | %15d %9d %8d %4d | %16.0f %9.0f %8.0f | %17d %9d %8d\n",
            c.name.c_str(), layout.cards.size(), links, mine, theirs, before, dot, close,
            close_runs(staggered.paths, staggered.family_of), close_runs(separate.paths, separate.family_of),
            joins, false_joins(staggered.paths, staggered.family_of),
            false_joins(separate.paths, separate.family_of));
        table << row;
    }
    std::cout << table.str();
    std::ofstream(folder / "family_tree_crossings.txt") << table.str();
}

}  // namespace
}  // namespace zorvik
