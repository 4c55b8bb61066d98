#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "domain/trajectories/life_trajectory_engine.hpp"
#include "domain/trajectories/relationship_layout_planner.hpp"
#include "timeline_story_fixture.hpp"
#include "trajectory_test_support.hpp"

namespace zorvik {
namespace {

using testing::PlannerFixture;
using Planner = RelationshipLayoutPlanner;

Planner plan(const PlannerFixture& f) {
    return Planner(f.tracks, f.records, f.last());
}

constexpr double D0 = 700000.0;  // an arbitrary day ordinal
constexpr double YEAR = 365.0;

TEST(LayoutPlanner, PackingSpacingAndPlace) {
    struct Case {
        int lines;
        double gap;
    };
    for (const Case c : {Case{1, 0.0}, Case{2, 0.18}, Case{5, 0.18}, Case{6, 0.16}, Case{9, 0.1}}) {
        PlannerFixture f;
        for (int i = 0; i < c.lines; ++i) f.line("p" + std::to_string(i), D0 + i * YEAR);
        const Planner planner = plan(f);
        ASSERT_EQ(planner.layout_steps.size(), static_cast<std::size_t>(c.lines));
        const auto base = planner._base_at(D0 + 100 * YEAR);
        // The first line never moves: the group keeps its place while lines are appended at the right.
        if (c.lines <= 3) {
            EXPECT_NEAR(base[0], 0.5, 1e-12) << c.lines;
        }
        for (int i = 1; i < c.lines; ++i) EXPECT_NEAR(base[i] - base[i - 1], c.gap, 1e-12) << c.lines;
        EXPECT_GE(base.front(), 0.1 - 1e-12);
        EXPECT_LE(base.back(), 0.9 + 1e-12);
        // Before anybody appears every line rests on its lane.
        EXPECT_EQ(planner._base_at(D0 - 10 * YEAR), std::vector<double>(c.lines, 0.5));
    }
}

TEST(LayoutPlanner, SecondBirthAppendsAt068AndFirstStaysPut) {
    PlannerFixture f;
    f.line("a", D0);
    f.line("b", D0 + 3 * YEAR);
    const Planner planner = plan(f);
    for (double day : {D0, D0 + YEAR, D0 + 3 * YEAR, D0 + 40 * YEAR})
        EXPECT_DOUBLE_EQ(planner._base_at(day)[0], 0.5);
    // A new line stands at its place from the start of its step.
    EXPECT_DOUBLE_EQ(planner._base_at(D0 + 3 * YEAR)[1], 0.68);
    EXPECT_DOUBLE_EQ(planner._base_at(planner.layout_steps[1].start)[1], 0.68);
}

TEST(LayoutPlanner, ChildPlacementBesideParents) {
    {  // one parent, no links: the child goes to the parent's left
        PlannerFixture f;
        const int other = f.line("a", D0);
        const int parent = f.line("b", D0 + YEAR);
        const int child = f.line("c", D0 + 25 * YEAR);
        f.birth("e1", D0 + 25 * YEAR, child, parent);
        const auto base = plan(f)._base_at(D0 + 60 * YEAR);
        EXPECT_LT(base[other], base[child]);
        EXPECT_LT(base[child], base[parent]);
    }
    {  // two neighbouring parents, no links: to the right of the rightmost one
        PlannerFixture f;
        const int p1 = f.line("a", D0);
        const int p2 = f.line("b", D0 + YEAR);
        const int child = f.line("c", D0 + 25 * YEAR);
        f.birth("e1", D0 + 25 * YEAR, child, p1, p2);
        const auto base = plan(f)._base_at(D0 + 60 * YEAR);
        EXPECT_GT(base[child], base[p2]);
        EXPECT_GT(base[p2], base[p1]);
    }
    {  // a married parent's partner stands right of the couple: the child goes left, to keep
       // the active marriage from stretching
        PlannerFixture f;
        const int p1 = f.line("a", D0);
        const int p2 = f.line("b", D0 + YEAR);
        const int partner = f.line("d", D0 + 2 * YEAR);
        f.pair("m1", "marriage", D0 + 22 * YEAR, p2, partner, "L1", "marital");
        const int child = f.line("c", D0 + 25 * YEAR);
        f.birth("e1", D0 + 25 * YEAR, child, p1, p2);
        const auto base = plan(f)._base_at(D0 + 60 * YEAR);
        EXPECT_LT(base[child], base[p1]);
        EXPECT_LT(base[p2], base[partner]);
    }
}

TEST(LayoutPlanner, AcquaintanceBringsPartnersTogether) {
    // a b c d in a row; an acquaintance of a and d brings one of them next to the other. Moving
    // costs 0.1 per place, far less than the stretched friendship.
    PlannerFixture f;
    const int a = f.line("a", D0);
    f.line("b", D0 + YEAR);
    f.line("c", D0 + 2 * YEAR);
    const int d = f.line("d", D0 + 3 * YEAR);
    f.pair("x1", "acquaintance", D0 + 20 * YEAR, a, d, "L1", "friendship");
    // The first candidate that beats the stretched link: a moves to just left of d.
    const auto moved = plan(f)._base_at(D0 + 40 * YEAR);
    EXPECT_NEAR(moved[d] - moved[a], 0.18, 1e-12);
    EXPECT_LT(moved[1], moved[2]);
    EXPECT_LT(moved[2], moved[a]);
}

TEST(LayoutPlanner, DeadLineLeavesAtNextStepAndOthersCloseUp) {
    PlannerFixture f;
    const int a = f.line("a", D0);
    const int b = f.line("b", D0 + YEAR, D0 + 30 * YEAR);
    const int c = f.line("c", D0 + 2 * YEAR);
    const int d = f.line("d", D0 + 40 * YEAR);
    const Planner planner = plan(f);
    const auto settled = planner._base_at(D0 + 60 * YEAR);
    // b is gone from the order: a, c, d stand 0.18 apart, the group keeping its place.
    EXPECT_NEAR(settled[c] - settled[a], 0.18, 1e-12);
    EXPECT_NEAR(settled[d] - settled[c], 0.18, 1e-12);
    // The dead line keeps its last position.
    EXPECT_NEAR(settled[b], planner._base_at(D0 + 30 * YEAR)[b], 1e-12);
}

TEST(LayoutPlanner, DepartureChoice) {
    {  // the partner with fewer and shorter bonds leaves; the exit lasts a year without a clock
        PlannerFixture f;
        const int a = f.line("a", D0);
        const int b = f.line("b", D0 + YEAR);
        const int c = f.line("c", D0 + 2 * YEAR);
        f.pair("f1", "acquaintance", D0 + 18 * YEAR, a, c, "L2", "friendship");
        f.pair("r1", "acquaintance", D0 + 20 * YEAR, a, b, "L1");
        f.pair("r2", "separation", D0 + 22 * YEAR, a, b, "L1");
        const Planner planner = plan(f);
        ASSERT_EQ(planner.departures.size(), 1u);
        EXPECT_EQ(planner.departures.begin()->first, b);
        EXPECT_DOUBLE_EQ(planner.departures.at(b), D0 + 22 * YEAR);
        EXPECT_DOUBLE_EQ(planner.departure_ends.at(b), D0 + 23 * YEAR);
        const double destination = planner.departure_destinations.at(b);
        EXPECT_TRUE(destination == -0.16 || destination == 1.16);
        EXPECT_NEAR(planner.positions_at(D0 + 23 * YEAR, false)[b], destination, 1e-12);
    }
    {  // equal importance: the larger index leaves
        PlannerFixture f;
        const int a = f.line("a", D0);
        const int b = f.line("b", D0);
        f.pair("r1", "acquaintance", D0 + 20 * YEAR, a, b, "L1");
        f.pair("r2", "separation", D0 + 22 * YEAR, a, b, "L1");
        const Planner planner = plan(f);
        ASSERT_EQ(planner.departures.size(), 1u);
        EXPECT_EQ(planner.departures.begin()->first, b);
    }
    struct Story {
        const char* name;
        bool later_event;
        bool child;
        bool other_bond;
    };
    for (const Story s :
         {Story{"child together", false, true, false}, Story{"later event", true, false, false},
          Story{"living bond", false, false, true}}) {
        PlannerFixture f;
        const int a = f.line("a", D0);
        const int b = f.line("b", D0 + YEAR);
        const int c = f.line("c", D0 + 2 * YEAR);
        f.pair("r1", "marriage", D0 + 20 * YEAR, a, b, "L1", "marital");
        if (s.child) {
            const int kid = f.line("k", D0 + 21 * YEAR);
            f.birth("k1", D0 + 21 * YEAR, kid, a, b);
        }
        if (s.other_bond) {
            f.pair("o1", "acquaintance", D0 + 19 * YEAR, a, c, "L2", "friendship");
            f.pair("o2", "acquaintance", D0 + 19 * YEAR, b, c, "L3", "friendship");
        }
        f.pair("r2", "separation", D0 + 22 * YEAR, a, b, "L1", "marital");
        if (s.later_event) {
            f.pair("l1", "acquaintance", D0 + 30 * YEAR, a, c, "L4", "friendship");
            f.pair("l2", "acquaintance", D0 + 31 * YEAR, b, c, "L5", "friendship");
        }
        EXPECT_TRUE(plan(f).departures.empty()) << s.name;
    }
}

TEST(LayoutPlanner, StepWindowsWithoutClock) {
    PlannerFixture f;
    const int a = f.line("a", D0);
    const int b = f.line("b", D0 + 5 * YEAR);
    f.pair("m1", "marriage", D0 + 30 * YEAR, a, b, "L1", "marital");
    f.pair("s1", "separation", D0 + 40 * YEAR, a, b, "L1", "marital");
    f.pair("c1", "reconciliation", D0 + 45 * YEAR, a, b, "L1", "marital");
    const Planner planner = plan(f);
    const auto window = [&](int r) { return planner._record_window(f.records[r]); };
    EXPECT_DOUBLE_EQ(window(0).start, D0 + 30 * YEAR - 1460.0);
    EXPECT_DOUBLE_EQ(window(0).end, D0 + 30 * YEAR);
    EXPECT_DOUBLE_EQ(window(1).start, D0 + 40 * YEAR);
    EXPECT_DOUBLE_EQ(window(1).end, D0 + 40 * YEAR + 730.0);
    EXPECT_DOUBLE_EQ(window(2).end, D0 + 45 * YEAR + 730.0);
    // Appearance steps start at most four years before their day, never before the first step.
    ASSERT_EQ(planner.layout_steps.size(), 5u);
    EXPECT_DOUBLE_EQ(planner.layout_steps[0].start, D0);
    EXPECT_DOUBLE_EQ(planner.layout_steps[1].start, D0 + 5 * YEAR - 1460.0);
    EXPECT_EQ(planner.layout_steps[1].new_line, b);
    EXPECT_EQ(planner.layout_steps[2].new_line, -1);
}

TEST(LayoutPlanner, ChildOfTwoParentsIsNeverBetweenThem) {
    // Many families in one story: check every appearance step of a child whose parents are both shown.
    PlannerFixture f;
    std::vector<int> generation = {f.line("r0", D0), f.line("r1", D0 + 100), f.line("r2", D0 + 200),
                                   f.line("r3", D0 + 300)};
    f.pair("m0", "marriage", D0 + 20 * YEAR, generation[0], generation[2], "L0", "marital");
    f.pair("m1", "marriage", D0 + 21 * YEAR, generation[1], generation[3], "L1", "marital");
    f.pair("m2", "acquaintance", D0 + 22 * YEAR, generation[0], generation[3], "L2", "friendship");
    int n = 0;
    for (int family = 0; family < 2; ++family) {
        for (int k = 0; k < 3; ++k) {
            const double day = D0 + (24 + 2 * k + family) * YEAR;
            const int child = f.line("c" + std::to_string(n), day);
            f.birth("b" + std::to_string(n++), day, child, generation[family], generation[family + 2]);
        }
    }
    const Planner planner = plan(f);
    int checked = 0;
    for (const LayoutStep& step : planner.layout_steps) {
        if (step.new_line < 0) continue;
        for (const EventRecord& record : f.records) {
            if (record.type != "childbirth" || record.indices.back() != step.new_line) continue;
            const double p1 = step.to[record.indices[0]];
            const double p2 = step.to[record.indices[1]];
            const double c = step.to[step.new_line];
            EXPECT_FALSE(c > std::min(p1, p2) && c < std::max(p1, p2)) << record.id;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 6);
}

TEST(LayoutPlanner, EveryMovementLastsAtLeastOneAndAHalfSeconds) {
    // Eight centuries in thirty seconds: a year of quiet time plays in a few hundredths of a second.
    testing::StoryFixture f;
    f.person("a", "1300-01-01")
        .person("b", "1302-01-01")
        .person("c", "1305-01-01")
        .person("k", "1330-01-01")
        .person("d", "1940-01-01")
        .pair("e1", "acquaintance", "1320-01-01", "a", "b", "r1", "romantic")
        .pair("e2", "marriage", "1325-01-01", "a", "b", "r1", "marital")
        .birth("e3", "1330-01-01", "k", "a", "b")
        .pair("e4", "separation", "1500-01-01", "a", "c", "r2", "friendship")
        .pair("e5", "reconciliation", "1700-01-01", "a", "c", "r2", "friendship")
        .pair("e6", "acquaintance", "1900-01-01", "b", "c", "r3", "friendship")
        .pair("e7", "separation", "1950-01-01", "b", "c", "r3", "friendship")
        .pair("e8", "acquaintance", "1960-01-01", "c", "d", "r4", "romantic")
        .pair("e9", "separation", "1961-01-01", "c", "d", "r4", "romantic")
        .years(1290, 2100)
        .durations(30, 8);
    for (Person& person : f.project.persons) person.death_date = "2090-01-01";
    const TimelineEngine calendar = testing::timeline_of(f.project);
    const LifeTrajectoryEngine engine(f.project, calendar);
    const Planner& planner = engine.plan.layout;
    const auto lasts = [&](double start, double end, const std::string& what) {
        EXPECT_GE(calendar.seconds_for_day(end) - calendar.seconds_for_day(start), 1.5 - 1e-9) << what;
    };
    for (const EventRecord& record : engine.plan.records) {
        const DayWindow& window = planner._record_window(record);
        lasts(window.start, window.end, record.id);
        if (record.type == "acquaintance" || record.type == "marriage") {
            const DayWindow& encounter = planner._encounter_window(record);
            lasts(encounter.start, record.day, record.id + " approach");
            lasts(record.day, encounter.end, record.id + " release");
        }
    }
    // The reconciliation of 1700 lies deep in a fast stretch: its window is stretched far past two years.
    const DayWindow& reconciliation = planner._record_window(engine.plan.records[4]);
    ASSERT_EQ(engine.plan.records[4].id, "e5");
    EXPECT_GT(reconciliation.end - reconciliation.start, 20 * 365.0);
    for (const LayoutStep& step : planner.layout_steps) lasts(step.start, step.end, "step");
    ASSERT_FALSE(planner.departures.empty());
    for (const auto& [index, day] : planner.departures)
        lasts(day, planner.departure_ends.at(index), "departure");
    for (const Contact& contact : engine.plan.contacts) {
        for (const auto& [member, radius] : contact.radii) {
            lasts(contact.day - 2.0 * radius, contact.day, "contact approach");
            lasts(contact.day, contact.day + radius, "contact release");
        }
    }
}

}  // namespace
}  // namespace zorvik
