// Measures our tree layout against Graphviz `dot` on the same parent-child graph: link crossings and
// picture area. `dot` is only a yardstick here; the app never uses it. Skipped where it is not installed.
#include <gtest/gtest.h>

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
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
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

std::vector<Segment> segments_of(const TreePolyline& line) {
    std::vector<Segment> out;
    for (std::size_t k = 0; k + 1 < line.size(); ++k)
        if (!(line[k] == line[k + 1])) out.push_back({line[k], line[k + 1]});
    return out;
}

int crossings(const std::vector<std::vector<Segment>>& lines,
              const std::vector<std::set<std::string>>* ends) {
    int count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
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

// Length along which links of two different families run on top of each other: there a reader cannot
// tell which family a child belongs to.
double shared_runs(const FamilyTreeLayoutRecord& layout, const FamilyGraphRecord& graph) {
    std::vector<std::size_t> family_of;
    for (const auto& key : graph.family_keys) {
        const auto& f = graph.families.at(key);
        family_of.insert(family_of.end(), f.parents.size() + f.children.size(),
                         family_of.empty() ? 0 : family_of.back() + 1);
    }
    double total = 0.0;
    for (std::size_t i = 0; i < layout.paths.size(); ++i) {
        for (std::size_t j = i + 1; j < layout.paths.size(); ++j) {
            if (family_of[i] == family_of[j]) continue;
            for (const auto& s : segments_of(layout.paths[i])) {
                for (const auto& t : segments_of(layout.paths[j])) {
                    if (s.first.y == s.second.y && t.first.y == t.second.y && s.first.y == t.first.y) {
                        const double lo =
                            std::max(std::min(s.first.x, s.second.x), std::min(t.first.x, t.second.x));
                        const double hi =
                            std::min(std::max(s.first.x, s.second.x), std::max(t.first.x, t.second.x));
                        total += std::max(0.0, hi - lo);
                    } else if (s.first.x == s.second.x && t.first.x == t.second.x && s.first.x == t.first.x) {
                        const double lo =
                            std::max(std::min(s.first.y, s.second.y), std::min(t.first.y, t.second.y));
                        const double hi =
                            std::min(std::max(s.first.y, s.second.y), std::max(t.first.y, t.second.y));
                        total += std::max(0.0, hi - lo);
                    }
                }
            }
        }
    }
    return total;
}

struct Figures {
    int crossings = 0;
    double width = 0.0;
    double height = 0.0;
};

Figures ours(const FamilyTreeLayoutRecord& layout) {
    std::vector<std::vector<Segment>> lines;
    for (const auto& line : layout.paths) lines.push_back(segments_of(line));
    const double margin = 2 * FamilyTreeLayout::MARGIN;
    return {crossings(lines, nullptr), layout.size.width - margin, layout.size.height - margin};
}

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

Figures graphviz(const FamilyGraphRecord& graph, const fs::path& folder, int people) {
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
    const fs::path in = folder / ("tree_" + std::to_string(people) + ".dot");
    const fs::path out = folder / ("tree_" + std::to_string(people) + ".plain");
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

TEST(FamilyTreeReference, CrossingsAndAreaBesideGraphviz) {
    if (!dot_available()) GTEST_SKIP() << "Graphviz dot is not installed";
    const char* artifacts = std::getenv("ZORVIK_ARTIFACTS");
    const fs::path folder = artifacts && *artifacts ? fs::path(artifacts) : fs::temp_directory_path();
    fs::create_directories(folder);

    std::ostringstream table;
    table << "people  nodes  links | ours: crossings  width x height  shared run | dot: crossings  width x "
             "height\n";
    for (const int people : {20, 60, 150}) {
        const auto story = generate_story(7000 + people, people);
        const auto built = FamilyGraph::build(story);
        ASSERT_TRUE(built.ok) << built.message;
        const auto& graph = *built.value_as<FamilyGraphRecord>();
        const auto layout = FamilyTreeLayout::build(graph);

        // Our own picture must be clean whatever dot does: no card over another, no link through a card.
        for (std::size_t i = 0; i < layout.cards.size(); ++i) {
            const auto& a = layout.cards[i].rect;
            for (std::size_t j = i + 1; j < layout.cards.size(); ++j) {
                const auto& b = layout.cards[j].rect;
                EXPECT_FALSE(a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
                             b.top() < a.bottom());
            }
            for (const auto& path : layout.paths)
                for (std::size_t k = 1; k + 2 < path.size(); ++k)
                    EXPECT_FALSE(FamilyTreeLayout::segment_hits(path[k], path[k + 1], a));
        }

        const Figures mine = ours(layout);
        const Figures theirs = graphviz(graph, folder, people);
        std::size_t links = 0;
        for (const auto& [child, parents] : graph.parents) links += parents.size();
        char row[200];
        std::snprintf(row, sizeof row, "%6d %6zu %6zu | %15d %7.0f x %-6.0f %10.0f | %14d %7.0f x %-6.0f\n",
                      people, graph.nodes.size(), links, mine.crossings, mine.width, mine.height,
                      shared_runs(layout, graph), theirs.crossings, theirs.width, theirs.height);
        table << row;
    }
    std::cout << table.str();
    std::ofstream(folder / "family_tree_vs_dot.txt") << table.str();
}

}  // namespace
}  // namespace zorvik
