#pragma once

#include <map>
#include <string>
#include <vector>

#include "domain/genealogy/family_graph.hpp"
#include "domain/models/person.hpp"

namespace zorvik {

// Pixels of the tree picture: x to the right, y downward.
struct TreePoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const TreePoint&, const TreePoint&) = default;
};

// Top-left corner and size.
struct TreeRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double left() const { return x; }
    double right() const { return x + width; }
    double top() const { return y; }
    double bottom() const { return y + height; }
    double centre_x() const { return x + width / 2.0; }
    friend bool operator==(const TreeRect&, const TreeRect&) = default;
};

struct TreeSize {
    double width = 0.0;
    double height = 0.0;
};

struct FamilyTreeCard {
    std::string node_id;
    TreeRect rect;
};

using TreePolyline = std::vector<TreePoint>;

// Where a vertical piece of `path` passes a horizontal run of another family: drawn with a gap.
struct TreeBridge {
    std::size_t path = 0;
    TreePoint at;
    friend bool operator==(const TreeBridge&, const TreeBridge&) = default;
};

struct FamilyTreeLayoutRecord {
    // The family of a line that joins a childless partner to the card beside it.
    static constexpr std::size_t PARTNER_LINK = static_cast<std::size_t>(-1);

    std::vector<FamilyTreeCard> cards;  // in the order they were placed, which is also the drawing order
    // The links of every family in key order (its parents' lines, then its children's), then the lines
    // between partners standing side by side. A polyline of fewer than two points could not be routed.
    std::vector<TreePolyline> paths;
    std::vector<std::size_t> path_family;  // per path: the family's place in key order, or PARTNER_LINK
    std::vector<TreePoint> joints;         // where a family's line branches: drawn as a dot
    std::vector<TreeBridge> bridges;
    std::map<std::string, Person> nodes;  // everyone with a card
    TreeSize size;                        // margins included

    const TreeRect* card(const std::string& node_id) const;
    bool empty() const { return cards.empty(); }
};

struct FamilyTreeLayout {
    static constexpr double CARD_WIDTH = 240.0;
    static constexpr double CARD_HEIGHT = 110.0;
    static constexpr double H_GAP = 40.0;
    static constexpr double V_GAP = 120.0;  // the least; rows move apart where more runs must pass between
    static constexpr double MARGIN = 80.0;
    // The least distance between parallel runs of different families, and between the joints of one
    // channel's families stacked one above another.
    static constexpr double RUN_GAP = 20.0;

    // Cards in rows by generation (everyone of the story: people in no childbirth beside their partner
    // or in the row of their generation), ordered by averaging sweeps and then by swapping neighbours
    // where fewer lines pass other families' runs; of the orders tried, the one whose lines cross least
    // is kept. Links: each family's lines come straight down from its parents to a run of its own in
    // the channel below them and from there straight down to its children. The runs of one channel are
    // stacked RUN_GAP apart in the order that lets the fewest lines pass through other families' runs;
    // a couple standing apart in their group's first row may be joined over the top of the row instead.
    // Links that cannot run so (parents on different rows, children further down) are routed around
    // the cards, priced by the lines they would cross.
    static FamilyTreeLayoutRecord build(const FamilyGraphRecord& graph);

    // Whether an axis-parallel segment enters the open rectangle.
    static bool segment_hits(TreePoint a, TreePoint b, const TreeRect& rect);

    // The orthogonal route from a to b that avoids the cards and crosses the earlier polylines least
    // (at most three segments); empty when every way runs into a card. On a tie the run at b's height
    // wins, or the one at a's height with `across_first` (links from a joint down to children).
    static TreePolyline route(TreePoint a, TreePoint b, const std::vector<FamilyTreeCard>& cards,
                              const std::vector<TreePolyline>& earlier, bool across_first = false);
};

}  // namespace zorvik
