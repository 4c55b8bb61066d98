#include <gtest/gtest.h>

#include <algorithm>

#include "domain/genealogy/family_graph.hpp"
#include "domain/genealogy/family_tree_layout.hpp"
#include "family_story_fixture.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

using testing::FamilyStory;
using Line = TreePolyline;

FamilyTreeLayoutRecord layout_of(const FamilyStory& family) {
    const auto result = FamilyGraph::build(family.story());
    EXPECT_TRUE(result.ok) << result.message;
    return FamilyTreeLayout::build(*result.value_as<FamilyGraphRecord>());
}

TreeRect card(const FamilyTreeLayoutRecord& layout, const std::string& id) {
    const auto* rect = layout.card(id);
    EXPECT_NE(rect, nullptr) << id;
    return rect ? *rect : TreeRect{};
}

TEST(FamilyTreeLayout, CoupleWithOneChild) {
    FamilyStory family;
    family.person("a", "1950-01-01").person("b", "1952-01-01").person("c", "1980-01-01");
    family.birth("c", "a", "b");
    const auto layout = layout_of(family);

    EXPECT_EQ(card(layout, "a"), (TreeRect{80, 80, 240, 110}));
    EXPECT_EQ(card(layout, "b"), (TreeRect{360, 80, 240, 110}));
    EXPECT_EQ(card(layout, "c"), (TreeRect{220, 310, 240, 110}));
    ASSERT_EQ(layout.paths.size(), 3u);
    // Joint 30 below the parents' cards, between their centres; the child hangs straight below it.
    EXPECT_EQ(layout.paths[0], (Line{{200, 190}, {200, 202}, {200, 220}, {340, 220}}));
    EXPECT_EQ(layout.paths[1], (Line{{480, 190}, {480, 202}, {480, 220}, {340, 220}}));
    EXPECT_EQ(layout.paths[2], (Line{{340, 220}, {340, 220}, {340, 298}, {340, 310}}));
    EXPECT_EQ(layout.size.width, 680);
    EXPECT_EQ(layout.size.height, 500);
    EXPECT_EQ(layout.nodes.size(), 3u);
}

TEST(FamilyTreeLayout, TwinsShareAJointAndEachFamilyHasItsOwnHeight) {
    FamilyStory family;
    family.person("a", "1950-01-01").person("b", "1952-01-01").person("e", "1953-01-01");
    family.person("c", "1980-01-01").person("d", "1980-01-01").person("f", "1985-01-01");
    family.birth("c", "a", "b").birth("d", "b", "a").birth("f", "a", "e");
    const auto layout = layout_of(family);

    // Families in key order: a|b (two parents, twins), then a|e.
    ASSERT_EQ(layout.paths.size(), 7u);
    const TreePoint twins_joint = layout.paths[0].back();
    EXPECT_EQ(layout.paths[1].back(), twins_joint);
    EXPECT_EQ(layout.paths[2].front(), twins_joint);
    EXPECT_EQ(layout.paths[3].front(), twins_joint);
    EXPECT_EQ(twins_joint.y, 190 + 30);
    EXPECT_EQ(twins_joint.x, (card(layout, "a").centre_x() + card(layout, "b").centre_x()) / 2);

    const TreePoint second_joint = layout.paths[4].back();
    EXPECT_EQ(layout.paths[5].back(), second_joint);
    EXPECT_EQ(layout.paths[6].front(), second_joint);
    EXPECT_EQ(second_joint.y, 190 + 30 + 12);
    EXPECT_EQ(second_joint.x, (card(layout, "a").centre_x() + card(layout, "e").centre_x()) / 2);
    // Children are reached by a run at their family's own joint height, then straight down.
    for (const int child_path : {2, 3, 6}) {
        const auto& line = layout.paths[child_path];
        ASSERT_EQ(line.size(), 4u);
        EXPECT_EQ(line[1].y, line[0].y) << child_path;
        EXPECT_EQ(line[2].x, line[3].x) << child_path;
    }
    EXPECT_EQ(layout.paths[2].back(), (TreePoint{card(layout, "c").centre_x(), card(layout, "c").y}));
    EXPECT_EQ(layout.paths[3].back(), (TreePoint{card(layout, "d").centre_x(), card(layout, "d").y}));
}

TEST(FamilyTreeLayout, AllChildrenOfAFamilyHangFromOneRun) {
    // The outer children's runs pass the corners of the parents' own lines; those are branches of the
    // same family, not crossings, so they do not push the runs elsewhere.
    FamilyStory family;
    family.person("a", "1950-01-01").person("b", "1952-01-01");
    for (const char* child : {"c1", "c2", "c3", "c4"})
        family.person(child, "1980-01-01").birth(child, "a", "b");
    const auto layout = layout_of(family);
    ASSERT_EQ(layout.paths.size(), 6u);
    const TreePoint joint = layout.paths[0].back();
    EXPECT_EQ(joint, (TreePoint{620, 220}));
    for (std::size_t i = 2; i < 6; ++i) {
        const auto& line = layout.paths[i];
        ASSERT_EQ(line.size(), 4u);
        EXPECT_EQ(line[0], joint);
        EXPECT_EQ(line[1].y, joint.y) << i;
    }
}

TEST(FamilyTreeLayout, JointHeightsRepeatAfterFiveFamilies) {
    FamilyStory family;
    family.person("p", "1950-01-01");
    for (int i = 0; i < 6; ++i) {
        const std::string partner = "q" + std::to_string(i);
        const std::string child = "r" + std::to_string(i);
        family.person(partner, "1951-01-01").person(child, "1980-01-01").birth(child, "p", partner);
    }
    const auto layout = layout_of(family);
    ASSERT_EQ(layout.paths.size(), 18u);
    const double expected[] = {220, 232, 244, 256, 268, 220};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(layout.paths[3 * i].back().y, expected[i]) << i;
}

TEST(FamilyTreeLayout, SpouseWithoutParentsIsRaisedToHerHusbandsRow) {
    FamilyStory family;
    family.person("f", "1920-01-01").person("h", "1950-01-01").person("w", "1952-01-01");
    family.person("k", "1980-01-01");
    family.birth("h", "f").birth("k", "h", "w");
    const auto layout = layout_of(family);
    EXPECT_EQ(card(layout, "f").y, 80);
    EXPECT_EQ(card(layout, "h").y, 310);
    EXPECT_EQ(card(layout, "w").y, 310);
    EXPECT_EQ(card(layout, "k").y, 540);
}

TEST(FamilyTreeLayout, UnrelatedFamiliesSideBySide) {
    FamilyStory family;
    family.person("a", "1950-01-01").person("b", "1952-01-01").person("c", "1980-01-01");
    family.person("d", "1960-01-01").person("e", "1961-01-01").person("g", "1990-01-01");
    family.person("h", "1992-01-01").person("i", "1993-01-01");
    family.birth("c", "a", "b").birth("g", "d", "e").birth("h", "d", "e").birth("i", "e", "d");
    const auto layout = layout_of(family);
    // The first family's widest row ends at 600; the second starts 160 further on, its parents centred
    // over its three children.
    EXPECT_EQ(card(layout, "b").right(), 600);
    EXPECT_EQ(card(layout, "g").x, 760);
    EXPECT_EQ(card(layout, "d").x, 760 + 140);
    EXPECT_EQ(card(layout, "i").right(), 760 + 3 * 280 - 40);
    EXPECT_EQ(layout.size.width, 760 + 800 + 80);
}

TEST(FamilyTreeLayout, CrossingReductionPutsChildrenUnderTheirParents) {
    // Born in an order that would cross: the elder couple's child is the younger one.
    FamilyStory family;
    family.person("a", "1950-01-01").person("b", "1951-01-01").person("c", "1952-01-01");
    family.person("d", "1953-01-01").person("x", "1985-01-01").person("y", "1980-01-01");
    family.birth("x", "a", "b").birth("y", "c", "d");
    const auto layout = layout_of(family);
    EXPECT_LT(card(layout, "x").x, card(layout, "y").x);
}

TEST(FamilyTreeLayout, UnsettledRowsKeepGenerationsAndNormaliseToTheMargin) {
    // A parent who is also the other parent's parent: partners cannot share a row.
    FamilyStory family;
    family.person("a", "1930-01-01").person("b", "1950-01-01").person("c", "1970-01-01");
    family.birth("b", "a").birth("c", "a", "b");
    const auto layout = layout_of(family);
    EXPECT_EQ(card(layout, "a").y, 80);
    EXPECT_EQ(card(layout, "b").y, 310);
    EXPECT_EQ(card(layout, "c").y, 540);

    // a's link to the joint under b detours left of the column; the picture is moved so that this detour
    // lies on the margin.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const auto& c : layout.cards) {
        left = std::min(left, c.rect.left());
        top = std::min(top, c.rect.top());
        right = std::max(right, c.rect.right());
        bottom = std::max(bottom, c.rect.bottom());
    }
    for (const auto& line : layout.paths) {
        for (const auto& p : line) {
            left = std::min(left, p.x);
            top = std::min(top, p.y);
            right = std::max(right, p.x);
            bottom = std::max(bottom, p.y);
        }
    }
    EXPECT_EQ(left, 80);
    EXPECT_EQ(top, 80);
    EXPECT_EQ(card(layout, "a").x, 96);
    EXPECT_EQ(layout.size.width, right - left + 160);
    EXPECT_EQ(layout.size.height, bottom - top + 160);
    ASSERT_EQ(layout.paths.size(), 5u);
    const Line& around = layout.paths[2];
    ASSERT_EQ(around.size(), 5u);
    EXPECT_EQ(around[2].x, 80);
    for (const auto& c : layout.cards)
        for (std::size_t k = 1; k + 1 < around.size(); ++k)
            EXPECT_FALSE(FamilyTreeLayout::segment_hits(around[k], around[k + 1], c.rect));
}

TEST(FamilyTreeLayout, EmptyGraphGivesEmptyLayout) {
    const auto layout = FamilyTreeLayout::build(FamilyGraphRecord{});
    EXPECT_TRUE(layout.empty());
    EXPECT_TRUE(layout.paths.empty());
    EXPECT_EQ(layout.size.width, 0);
}

TEST(FamilyTreeLayout, RoutePricesCrossingsButNotMeetingsAtItsOwnEnds) {
    const TreePoint a{0, 0}, b{100, 100};
    const TreePoint down_then_across{0, 100}, across_then_down{100, 0};
    struct Case {
        const char* what;
        std::vector<Line> earlier;
        TreePoint corner;
    };
    const Case cases[] = {
        {"nothing drawn: the first of equal candidates", {}, down_then_across},
        {"a line crossing the lower run", {{{50, 50}, {50, 150}}}, across_then_down},
        {"a line ending on the corner", {{{-50, 100}, {0, 100}}, {{0, 100}, {0, 120}}}, down_then_across},
        {"a line along the lower run", {{{-50, 100}, {200, 100}}}, down_then_across},
    };
    for (const auto& c : cases) {
        const auto route = FamilyTreeLayout::route(a, b, {}, c.earlier);
        ASSERT_EQ(route.size(), 3u) << c.what;
        EXPECT_EQ(route[1], c.corner) << c.what;
    }
}

TEST(FamilyTreeLayout, RouteGoesAroundCardsOrGivesUp) {
    const std::vector<FamilyTreeCard> blocking = {{"x", {-50, 40, 200, 20}}};
    const auto around = FamilyTreeLayout::route({0, 0}, {100, 100}, blocking, {});
    EXPECT_EQ(around, (Line{{0, 0}, {-66, 0}, {-66, 100}, {100, 100}}));

    // Starting inside a card, every way runs into it: no route.
    const std::vector<FamilyTreeCard> enclosing = {{"x", {-50, -50, 100, 100}}};
    EXPECT_TRUE(FamilyTreeLayout::route({0, 0}, {100, 100}, enclosing, {}).empty());
}

// The routing rules written out plainly, without the search shortcuts of the layout.
Line plain_route(TreePoint a, TreePoint b, const std::vector<FamilyTreeCard>& cards,
                 const std::vector<Line>& earlier, bool across_first) {
    std::vector<Line> candidates = {{a, {a.x, b.y}, b}, {a, {b.x, a.y}, b}};
    if (across_first) std::swap(candidates[0], candidates[1]);
    for (const auto& c : cards)
        for (const double x : {c.rect.left() - 16, c.rect.right() + 16})
            candidates.push_back({a, {x, a.y}, {x, b.y}, b});
    const auto vertical = [](TreePoint p, TreePoint q) {
        return std::abs(p.x - q.x) <= 1e-5 * std::max(1.0, std::abs(p.x));
    };
    const auto same = [](TreePoint p, TreePoint q) { return p == q; };
    double best_price = 1e300;
    Line best;
    for (const auto& line : candidates) {
        bool valid = true;
        double price = 0;
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
            const TreePoint p = line[k], q = line[k + 1];
            for (const auto& c : cards) {
                const TreeRect grown{c.rect.x - 5, c.rect.y - 5, c.rect.width + 10, c.rect.height + 10};
                valid = valid && !FamilyTreeLayout::segment_hits(p, q, grown);
            }
            price += std::abs(q.x - p.x) + std::abs(q.y - p.y);
            if (same(p, q)) continue;
            for (const auto& other : earlier) {
                for (std::size_t m = 0; m + 1 < other.size(); ++m) {
                    const TreePoint r = other[m], u = other[m + 1];
                    if (same(r, u) || vertical(p, q) == vertical(r, u)) continue;
                    const TreePoint v1 = vertical(p, q) ? p : r, v2 = vertical(p, q) ? q : u;
                    const TreePoint h1 = vertical(p, q) ? r : p, h2 = vertical(p, q) ? u : q;
                    const TreePoint at{v1.x, h1.y};
                    const bool on = at.x >= std::min(h1.x, h2.x) && at.x <= std::max(h1.x, h2.x) &&
                                    at.y >= std::min(v1.y, v2.y) && at.y <= std::max(v1.y, v2.y);
                    if (on && !same(at, p) && !same(at, q)) price += 20;
                }
            }
        }
        if (valid && price < best_price) {
            best_price = price;
            best = line;
        }
    }
    return best;
}

TEST(FamilyTreeLayout, RoutesMatchThePlainRulesOnAGeneratedFamily) {
    const auto story = generate_story(4242, 60);
    const auto built = FamilyGraph::build(story);
    ASSERT_TRUE(built.ok);
    const auto& graph = *built.value_as<FamilyGraphRecord>();
    const auto layout = FamilyTreeLayout::build(graph);
    std::vector<Line> earlier;  // of the families before this one: a family's own lines are not priced
    std::size_t next = 0;
    int detours = 0;
    for (const auto& key : graph.family_keys) {
        const auto& family = graph.families.at(key);
        std::vector<Line> own;
        for (std::size_t i = 0; i < family.parents.size() + family.children.size(); ++i, ++next) {
            ASSERT_LT(next, layout.paths.size());
            const Line& line = layout.paths[next];
            ASSERT_GE(line.size(), 2u) << key;  // every link of a generated family can be routed
            const bool parent = i < family.parents.size();
            const TreePoint a = parent ? TreePoint{line[0].x, line[0].y + 12} : line.front();
            const TreePoint b = parent ? line.back() : TreePoint{line.back().x, line.back().y - 12};
            const Line expected = plain_route(a, b, layout.cards, earlier, !parent);
            const Line got = parent ? Line(line.begin() + 1, line.end()) : Line(line.begin(), line.end() - 1);
            EXPECT_EQ(got, expected) << key << " link " << i;
            detours += got.size() == 4 ? 1 : 0;
            own.push_back(line);
        }
        earlier.insert(earlier.end(), own.begin(), own.end());
    }
    EXPECT_EQ(next, layout.paths.size());
    RecordProperty("detours", detours);
}

TEST(FamilyTreeLayout, SegmentHits) {
    const TreeRect r{10, 10, 100, 50};  // x 10..110, y 10..60
    struct Case {
        TreePoint a, b;
        bool hits;
    };
    const Case cases[] = {
        {{50, 0}, {50, 100}, true},         // vertical through
        {{50, 0}, {50, 10}, false},         // vertical ending on the top edge
        {{50, 60}, {50, 0}, true},          // upward from the bottom edge
        {{10, 0}, {10, 100}, false},        // along the left edge
        {{50.0000001, 0}, {50, 30}, true},  // vertical within tolerance
        {{0, 30}, {200, 30}, true},         // horizontal through
        {{0, 30}, {10, 30}, false},         // horizontal ending on the left edge
        {{0, 10}, {200, 10}, false},        // along the top edge
        {{50, 30}, {50, 30}, true},         // a point inside
        {{200, 30}, {0, 300}, true},        // slanted: taken as horizontal at a.y
    };
    for (const auto& c : cases)
        EXPECT_EQ(FamilyTreeLayout::segment_hits(c.a, c.b, r), c.hits)
            << "(" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y << ")";
}

}  // namespace
}  // namespace zorvik
