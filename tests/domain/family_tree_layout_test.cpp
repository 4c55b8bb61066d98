#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <tuple>

#include "domain/genealogy/family_graph.hpp"
#include "domain/genealogy/family_tree_layout.hpp"
#include "family_story_fixture.hpp"
#include "family_tree_fixtures.hpp"
#include "support/family_generator.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

using testing::FamilyStory;
using Line = TreePolyline;

FamilyTreeLayoutRecord layout_of(const FamilyStory& family) {
    const auto result = FamilyGraph::build(family.story());
    EXPECT_TRUE(result.ok()) << result.message();
    return FamilyTreeLayout::build(*result);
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
    EXPECT_EQ(layout.paths[2], (Line{{340, 220}, {340, 298}, {340, 310}}));
    EXPECT_EQ(layout.joints, (std::vector<TreePoint>{{340, 220}}));  // both parents' lines and the child's
    EXPECT_TRUE(layout.bridges.empty());
    EXPECT_EQ(layout.size.width, 680);
    EXPECT_EQ(layout.size.height, 500);
    EXPECT_EQ(layout.nodes.size(), 3u);
}

// The horizontal pieces of the given paths.
std::vector<std::pair<TreePoint, TreePoint>> runs_of(const FamilyTreeLayoutRecord& layout,
                                                     std::size_t family) {
    std::vector<std::pair<TreePoint, TreePoint>> runs;
    for (std::size_t i = 0; i < layout.paths.size(); ++i) {
        if (layout.path_family[i] != family) continue;
        const auto& line = layout.paths[i];
        for (std::size_t k = 0; k + 1 < line.size(); ++k)
            if (line[k].y == line[k + 1].y && line[k].x != line[k + 1].x)
                runs.push_back({{std::min(line[k].x, line[k + 1].x), line[k].y},
                                {std::max(line[k].x, line[k + 1].x), line[k].y}});
    }
    return runs;
}

TEST(FamilyTreeLayout, TwinsShareAJointAndAnotherPartnerHasItsOwnRunBelowOrAbove) {
    FamilyStory family;
    family.person("a", "1950-01-01").person("b", "1952-01-01").person("e", "1953-01-01");
    family.person("c", "1980-01-01").person("d", "1980-01-01").person("f", "1985-01-01");
    family.birth("c", "a", "b").birth("d", "b", "a").birth("f", "a", "e");
    const auto layout = layout_of(family);

    // Families in key order: a|b (two parents, twins), then a|e; a's two lines leave its card apart.
    ASSERT_EQ(layout.paths.size(), 7u);
    EXPECT_EQ(layout.path_family, (std::vector<std::size_t>{0, 0, 0, 0, 1, 1, 1}));
    const TreePoint twins_joint = layout.paths[0].back();
    EXPECT_EQ(layout.paths[1].back(), twins_joint);
    const TreePoint second_joint = layout.paths[4].back();
    EXPECT_EQ(layout.paths[5].back(), second_joint);
    EXPECT_EQ(std::abs(layout.paths[0][0].x - layout.paths[4][0].x), FamilyTreeLayout::RUN_GAP);
    EXPECT_EQ(std::min(twins_joint.y, second_joint.y), card(layout, "a").bottom() + 30);

    // Every child's line starts on its family's run and ends at its card's top.
    for (const auto& [path, joint, child] :
         {std::tuple{2, twins_joint, "c"}, {3, twins_joint, "d"}, {6, second_joint, "f"}}) {
        const auto& line = layout.paths[path];
        EXPECT_EQ(line.front().y, joint.y) << child;
        EXPECT_EQ(line.back().y, card(layout, child).y) << child;
        EXPECT_GE(line.back().x, card(layout, child).x + 20) << child;
        EXPECT_LE(line.back().x, card(layout, child).right() - 20) << child;
    }
    // Dots where the twins' lines leave their parents' run.
    for (const int path : {2, 3})
        EXPECT_NE(std::find(layout.joints.begin(), layout.joints.end(), layout.paths[path].front()),
                  layout.joints.end());
}

TEST(FamilyTreeLayout, AFamilysRunIsDrawnOnceWithDotsWhereChildrenBranchOff) {
    FamilyStory family;
    family.person("a", "1950-01-01").person("b", "1952-01-01");
    for (const char* child : {"c1", "c2", "c3", "c4"})
        family.person(child, "1980-01-01").birth(child, "a", "b");
    const auto layout = layout_of(family);
    ASSERT_EQ(layout.paths.size(), 6u);
    const TreePoint joint = layout.paths[0].back();
    EXPECT_EQ(joint, (TreePoint{620, 220}));
    const auto runs = runs_of(layout, 0);
    for (std::size_t i = 0; i < runs.size(); ++i)
        for (std::size_t j = i + 1; j < runs.size(); ++j)
            EXPECT_FALSE(runs[i].first.x < runs[j].second.x && runs[j].first.x < runs[i].second.x)
                << "runs " << i << " and " << j << " lie on top of each other";
    // Dots where the inner children leave the run (under their parents); the joint between the parents
    // only joins two lines and the outer ends are plain corners.
    std::vector<TreePoint> joints = layout.joints;
    std::sort(joints.begin(), joints.end(), [](TreePoint p, TreePoint q) { return p.x < q.x; });
    EXPECT_EQ(joints, (std::vector<TreePoint>{{480, 220}, {760, 220}}));
}

TEST(FamilyTreeLayout, StackedRunsKeepTheirGap) {
    FamilyStory family;
    family.person("p", "1950-01-01");
    for (int i = 0; i < 6; ++i) {
        const std::string partner = "q" + std::to_string(i);
        const std::string child = "r" + std::to_string(i);
        family.person(partner, "1951-01-01").person(child, "1980-01-01").birth(child, "p", partner);
    }
    const auto layout = layout_of(family);
    ASSERT_EQ(layout.paths.size(), 18u);
    // Runs of different families that overlap sideways lie at least the run gap apart.
    for (std::size_t f = 0; f < 6; ++f)
        for (std::size_t g = f + 1; g < 6; ++g)
            for (const auto& r : runs_of(layout, f))
                for (const auto& t : runs_of(layout, g))
                    if (r.first.x < t.second.x + 20 && t.first.x < r.second.x + 20) {
                        EXPECT_GE(std::abs(r.first.y - t.first.y), 20) << f << " " << g;
                    }
}

TEST(FamilyTreeLayout, AChildIsNotReachedStraightBelowAnotherFamilysParentLine) {
    // c (child of p and q) stands right under b, whose line to its own family comes down there.
    FamilyStory family;
    family.person("p", "1900-01-01").person("q", "1901-01-01").person("c", "1930-01-01");
    family.birth("c", "p", "q");
    family.person("a", "1902-01-01").person("b", "1903-01-01").person("k", "1931-01-01");
    family.birth("k", "a", "b");
    const auto layout = layout_of(family);
    std::vector<double> parent_lines;
    for (std::size_t i = 0; i < layout.paths.size(); ++i)
        if (layout.paths[i].front().y == card(layout, "p").bottom())
            parent_lines.push_back(layout.paths[i][0].x);
    for (const char* child : {"c", "k"}) {
        for (std::size_t i = 0; i < layout.paths.size(); ++i) {
            if (!(layout.paths[i].back().y == card(layout, child).y)) continue;
            if (layout.paths[i].back().x < card(layout, child).x ||
                layout.paths[i].back().x > card(layout, child).right())
                continue;
            const double x = layout.paths[i].back().x;
            const std::size_t own = layout.path_family[i];
            for (std::size_t j = 0; j < layout.paths.size(); ++j) {
                if (layout.path_family[j] == own || layout.paths[j].front().y != card(layout, "p").bottom())
                    continue;
                EXPECT_GE(std::abs(layout.paths[j][0].x - x), 20) << child;
            }
        }
    }
}

TEST(FamilyTreeLayout, ALineThroughAnotherFamilysRunGetsABridge) {
    // Two clans whose children marry across: some lines must pass other families' runs.
    const auto layout = layout_of(testing::two_clans());
    // Wherever a vertical piece passes a horizontal piece of another family, there is a bridge.
    std::size_t expected = 0;
    for (std::size_t i = 0; i < layout.paths.size(); ++i) {
        for (std::size_t j = 0; j < layout.paths.size(); ++j) {
            if (layout.path_family[i] == layout.path_family[j]) continue;
            const auto& v = layout.paths[i];
            const auto& h = layout.paths[j];
            for (std::size_t k = 0; k + 1 < v.size(); ++k) {
                if (v[k].x != v[k + 1].x || v[k].y == v[k + 1].y) continue;
                for (std::size_t m = 0; m + 1 < h.size(); ++m) {
                    if (h[m].y != h[m + 1].y) continue;
                    const double x = v[k].x, y = h[m].y;
                    if (x > std::min(h[m].x, h[m + 1].x) && x < std::max(h[m].x, h[m + 1].x) &&
                        y > std::min(v[k].y, v[k + 1].y) && y < std::max(v[k].y, v[k + 1].y)) {
                        ++expected;
                        EXPECT_NE(
                            std::find(layout.bridges.begin(), layout.bridges.end(), TreeBridge{i, {x, y}}),
                            layout.bridges.end());
                    }
                }
            }
        }
    }
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(layout.bridges.size(), expected);
}

TEST(FamilyTreeLayout, AWifeBeyondTheNextCardIsReachedOverTheTopOfTheRow) {
    // A man with three wives cannot stand beside all of them: one family's run would pass another's line.
    FamilyStory family;
    family.person("m", "1900-01-01")
        .person("w1", "1901-01-01")
        .person("w2", "1905-01-01")
        .person("w3", "1910-01-01");
    family.person("c1", "1930-01-01").person("c2", "1931-01-01").person("c3", "1932-01-01");
    family.birth("c1", "m", "w1").birth("c2", "m", "w2").birth("c3", "m", "w3");
    const auto layout = layout_of(family);

    EXPECT_TRUE(layout.bridges.empty());  // no line passes another family's run
    const TreeRect man = card(layout, "m");
    std::size_t over = 0;
    for (std::size_t i = 0; i < layout.paths.size(); ++i) {
        const auto& line = layout.paths[i];
        if (line.front().y != man.top()) continue;
        ++over;
        // Up from his card, along above the row, down in a gap between two cards beside the wife.
        ASSERT_EQ(line.size(), 5u);
        EXPECT_LT(line[1].y, man.top());
        const double lane = line[2].x;
        for (const auto& c : layout.cards)
            EXPECT_FALSE(FamilyTreeLayout::segment_hits(line[2], line[3], c.rect)) << c.node_id;
        const std::string wife =
            std::string("w") + std::to_string(layout.path_family[i] + 1);  // keys m|w1, m|w2, m|w3
        const TreeRect partner = card(layout, wife);
        EXPECT_NEAR(std::abs(lane - partner.centre_x()),
                    FamilyTreeLayout::CARD_WIDTH / 2 + FamilyTreeLayout::H_GAP / 2, 0.001);
        EXPECT_GT(std::abs(partner.centre_x() - man.centre_x()),
                  FamilyTreeLayout::CARD_WIDTH + FamilyTreeLayout::H_GAP);
    }
    EXPECT_EQ(over, 1u);
}

TEST(FamilyTreeLayout, PeopleWithoutChildbirthsStandBesideTheirPartnerOrInTheirGenerationsRow) {
    FamilyStory family;
    family.person("a", "1900-01-01").person("b", "1902-01-01").person("c", "1930-01-01");
    family.birth("c", "a", "b");
    family.person("w", "1931-01-01");                            // c's childless wife
    family.person("s", "1928-01-01");                            // single, of c's generation
    family.person("m", "1899-01-01").person("n", "1901-06-01");  // a childless couple of a's
    family.person("o", "1960-01-01");                            // single, born later than anyone
    family.partners("c", "w", "marriage").partners("n", "m", "acquaintance", "romantic");
    family.partners("s", "o", "acquaintance", "friendship");  // friends are no couple
    const auto layout = layout_of(family);
    ASSERT_EQ(layout.cards.size(), 8u);
    EXPECT_EQ(layout.nodes.size(), 8u);
    // Beside the partner, on the same row.
    EXPECT_EQ(card(layout, "w").y, card(layout, "c").y);
    EXPECT_EQ(card(layout, "w").x, card(layout, "c").right() + 40);
    // The rest in the rows of their generation, couples side by side, apart from the families.
    EXPECT_EQ(card(layout, "s").y, card(layout, "c").y);
    EXPECT_EQ(card(layout, "m").y, card(layout, "a").y);
    EXPECT_EQ(card(layout, "n").y, card(layout, "a").y);
    EXPECT_EQ(std::abs(card(layout, "n").x - card(layout, "m").x), 280);
    EXPECT_EQ(card(layout, "o").y, card(layout, "c").y);  // the nearest row there is
    EXPECT_GE(card(layout, "s").x, card(layout, "w").right() + 160);
    // A short line joins each couple without children.
    std::size_t partner_lines = 0;
    for (std::size_t i = 0; i < layout.paths.size(); ++i) {
        if (layout.path_family[i] != FamilyTreeLayoutRecord::PARTNER_LINK) continue;
        ++partner_lines;
        ASSERT_EQ(layout.paths[i].size(), 2u);
        EXPECT_EQ(layout.paths[i][1].x - layout.paths[i][0].x, 40);
    }
    EXPECT_EQ(partner_lines, 2u);

    // A childless couple alone still makes a tree; one person alone does not.
    FamilyStory couple;
    couple.person("x", "1950-01-01").person("y", "1951-01-01").partners("x", "y", "marriage");
    EXPECT_EQ(layout_of(couple).cards.size(), 2u);
    FamilyStory single;
    single.person("x", "1950-01-01");
    EXPECT_TRUE(layout_of(single).empty());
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

    // a's link to the joint under b detours beside the column; the picture is moved so that everything
    // starts on the margin.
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
    EXPECT_EQ(layout.size.width, right - left + 160);
    EXPECT_EQ(layout.size.height, bottom - top + 160);
    ASSERT_EQ(layout.paths.size(), 5u);
    const Line& around = layout.paths[2];
    ASSERT_EQ(around.size(), 5u);
    EXPECT_GT(around[2].x, card(layout, "b").right());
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

// Pins every card, line point, dot and bridge of larger trees in full precision: speed-ups of the layout
// must keep these digests; a deliberate change of the layout updates them with what the failure prints.
TEST(FamilyTreeLayout, DigestOfLargerTrees) {
    const auto digest = [](const FamilyTreeLayoutRecord& layout) {
        std::uint64_t hash = 14695981039346656037ull;
        const auto add = [&](double value) {
            char buffer[40];
            const int length = std::snprintf(buffer, sizeof buffer, "%.17g;", value);
            for (int i = 0; i < length; ++i) {
                hash ^= static_cast<unsigned char>(buffer[i]);
                hash *= 1099511628211ull;
            }
        };
        for (const auto& c : layout.cards) {
            for (const char ch : c.node_id) add(ch);
            add(c.rect.x);
            add(c.rect.y);
        }
        for (std::size_t i = 0; i < layout.paths.size(); ++i) {
            add(static_cast<double>(layout.path_family[i]));
            for (const auto& p : layout.paths[i]) {
                add(p.x);
                add(p.y);
            }
        }
        for (const auto& p : layout.joints) add(p.x + 0.5 * p.y);
        for (const auto& b : layout.bridges) add(static_cast<double>(b.path) + b.at.x + 0.5 * b.at.y);
        add(layout.size.width);
        add(layout.size.height);
        char text[24];
        std::snprintf(text, sizeof text, "%016" PRIx64, hash);
        return std::string(text);
    };
    const auto of = [&](const StoryProject& story) {
        const auto graph = FamilyGraph::build(story);
        return digest(FamilyTreeLayout::build(*graph));
    };
    EXPECT_EQ(of(generate_family(9500, 400)), "c992fed58db9adaf");
    EXPECT_EQ(of(generate_family(9250, 150)), "23993eb7524f80db");
    EXPECT_EQ(of(generate_story(7150, 150)), "ab62b671968e848a");
    EXPECT_EQ(of(testing::remarriages().story()), "e724ad75d6f532e1");
}

}  // namespace
}  // namespace zorvik
