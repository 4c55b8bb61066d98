/*
 * Checks how FamilyGraph::build turns the childbirth events of a story into a graph of parents,
 * children, families, order and levels. Each test fills a FamilyStory, builds the graph from it
 * and reads the graph through graph_of, or, for the cycle, reads the failed result directly. A
 * faulty childbirth costs one warning and leaves the build successful, while a cycle fails it.
 */
#include <gtest/gtest.h>

#include "domain/genealogy/family_graph.hpp"
#include "family_story_fixture.hpp"

namespace zorvik {
namespace {

using testing::FamilyStory;
using Ids = std::vector<std::string>;

// Hands out a reference through the pointer from get_if, so callers keep the result in a local for
// as long as they read the graph.
const FamilyGraphRecord& graph_of(const Result<FamilyGraphRecord>& result) {
    EXPECT_TRUE(result.ok()) << result.message();
    const auto* graph = result.get_if();
    EXPECT_NE(graph, nullptr);
    return *graph;
}

TEST(FamilyGraph, StoryWithoutChildbirthsHasNoNodes) {
    FamilyStory family;
    family.person("a", "1950-01-01").person("b", "1952-01-01");
    auto story = family.story();
    // Both persons exist in the story, yet an event that is no childbirth gives them no node and
    // raises no warning.
    StoryEvent marriage;
    marriage.event_type = "marriage";
    marriage.participants = {"a", "b"};
    story.events = {marriage};
    const auto result = FamilyGraph::build(story);
    const auto& graph = graph_of(result);
    EXPECT_TRUE(graph.nodes.empty());
    EXPECT_TRUE(graph.families.empty());
    EXPECT_TRUE(graph.order.empty());
    EXPECT_TRUE(result.warnings.empty());
}

TEST(FamilyGraph, BadChildbirthsAreSkippedWithOneWarningEach) {
    struct Case {
        const char* what;
        std::string child, parent_1, parent_2;
    };
    // An empty string makes birth() leave the role out, so these rows test a missing role, not an
    // empty id.
    const Case cases[] = {
        {"child also a parent", "c", "a", "c"},
        {"child also the first parent", "c", "c", ""},
        {"unknown child", "x", "a", "b"},
        {"no child", "", "a", "b"},
        {"no parent", "c", "", ""},
        {"unknown second parent", "c", "a", "x"},
    };
    for (const auto& c : cases) {
        FamilyStory family;
        family.person("a", "1950-01-01").person("b", "1952-01-01").person("c", "1980-01-01");
        // The same bad event goes in twice: warnings are counted per event, so two are expected.
        family.birth(c.child, c.parent_1, c.parent_2).birth(c.child, c.parent_1, c.parent_2);
        const auto result = FamilyGraph::build(family.story());
        const auto& graph = graph_of(result);
        // One bad role drops the whole event: with parents a and x, the known a gets no node
        // either.
        EXPECT_TRUE(graph.nodes.empty()) << c.what;
        // ASSERT stops here on a wrong count, so warnings[0] is not read from an empty list.
        ASSERT_EQ(result.warnings.size(), 2u) << c.what;
        EXPECT_EQ(result.warnings[0], "Пропущена некорректная родственная связь.");
    }
}

TEST(FamilyGraph, FamiliesListsOrderAndLevels) {
    // Grandparents g1+g2 have twins t1, t2 (two events); t1 has a child with p and another with q;
    // the same parent named twice counts once.
    FamilyStory family;
    // Added with g2 before g1 and t2 before t1, so the expected order can't come from insertion.
    family.person("g2", "1930-01-01").person("g1", "1930-01-01").person("t2", "1955-05-05");
    family.person("t1", "1955-05-05").person("p", "1956-01-01").person("q", "1954-01-01");
    family.person("k1", "1980-01-01").person("k2", "1982-01-01").person("k3", "1990-01-01");
    // t1 is born twice with the parents swapped; both events fall under the key g1|g2, and t1 is
    // listed once.
    family.birth("t2", "g2", "g1").birth("t1", "g1", "g2").birth("t1", "g2", "g1");
    family.birth("k1", "t1", "p").birth("k2", "p", "t1").birth("k3", "q", "q");
    // A second birth of k3 puts it in two families, q and q|t1, and its parents are merged to q
    // and t1.
    family.birth("k3", "t1", "q");
    const auto result = FamilyGraph::build(family.story());
    const auto& graph = graph_of(result);
    EXPECT_TRUE(result.warnings.empty());

    EXPECT_EQ(graph.family_keys, (Ids{"g1|g2", "p|t1", "q", "q|t1"}));
    EXPECT_EQ(graph.families.at("g1|g2").parents, (Ids{"g1", "g2"}));
    EXPECT_EQ(graph.families.at("g1|g2").children, (Ids{"t1", "t2"}));
    EXPECT_EQ(graph.families.at("p|t1").children, (Ids{"k1", "k2"}));
    EXPECT_EQ(graph.families.at("q").parents, (Ids{"q"}));
    EXPECT_EQ(graph.parents.at("k3"), (Ids{"q", "t1"}));
    EXPECT_EQ(graph.children.at("t1"), (Ids{"k1", "k2", "k3"}));
    EXPECT_EQ(graph.nodes.size(), 9u);
    EXPECT_EQ(graph.nodes.at("k1").birth_date, "1980-01-01");

    // Parentless people by birth date, then id; children join the queue as their last parent is taken.
    EXPECT_EQ(graph.order, (Ids{"g1", "g2", "q", "p", "t1", "t2", "k1", "k2", "k3"}));
    // A level is one more than that of the deepest parent: k3 has q at 0 and t1 at 1, so it gets
    // 2. Partners may differ, as p at 0 and t1 at 1 do.
    const std::map<std::string, int> levels = {{"g1", 0}, {"g2", 0}, {"q", 0},  {"p", 0}, {"t1", 1},
                                               {"t2", 1}, {"k1", 2}, {"k2", 2}, {"k3", 2}};
    EXPECT_EQ(graph.levels, levels);
}

TEST(FamilyGraph, CycleFailsTheWholeGraph) {
    FamilyStory family;
    family.person("a", "1950-01-01").person("b", "1970-01-01").person("c", "1990-01-01");
    family.person("d", "1990-01-01");
    // The cycle runs a to b to c and back to a. d hangs below it, and its birth also names an
    // unknown parent, yet the outcome is still the cycle error.
    family.birth("b", "a").birth("c", "b").birth("a", "c").birth("d", "c", "x");
    const auto result = FamilyGraph::build(family.story());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), "ancestry_cycle");
    EXPECT_EQ(result.message(), "В родственных связях обнаружен цикл. Проверь события рождения детей.");
    // A failed build exposes no partial graph.
    EXPECT_EQ(result.get_if(), nullptr);
}

}  // namespace
}  // namespace zorvik
