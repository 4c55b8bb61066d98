#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "domain/trajectories/relationship_layout_planner.hpp"
#include "trajectory_test_support.hpp"

namespace zorvik {
namespace {

using testing::PlannerFixture;
using Planner = RelationshipLayoutPlanner;

constexpr double D0 = 700000.0;
constexpr double YEAR = 365.0;
constexpr double GOLDEN_PARENT_DRIFT = -0.0048092431639423436;
constexpr double GOLDEN_PARENT_LEGACY = -0.0018641265019723049;

Planner plan(const PlannerFixture& f) {
    return Planner(f.tracks, f.records, f.last());
}

// The preferred position without the set-up drift, so the pull of relationships shows alone.
double pulled(const Planner& planner, int index, double day) {
    return planner._preferred_positions_at(day, false)[index] - planner.legacy_motion_at(day)[index];
}

TEST(NaturalMotion, SettledBondKeepsItsShareOfTheBaseDistance) {
    struct Case {
        const char* category;
        double share;
    };
    for (const Case c : {Case{"friendship", 0.45}, Case{"romantic", 0.28}, Case{"marital", 0.16}}) {
        PlannerFixture f;
        const int a = f.line("a", D0);
        const int b = f.line("b", D0 + YEAR);
        f.pair("m1", "acquaintance", D0 + 20 * YEAR, a, b, "L1", c.category);
        const Planner planner = plan(f);
        const double day = D0 + 30 * YEAR;
        const auto base = planner._base_at(day);
        const double gap = pulled(planner, b, day) - pulled(planner, a, day);
        EXPECT_NEAR(gap, c.share * (base[b] - base[a]), 1e-12) << c.category;
        // Each moves toward the middle, which stays where it was.
        EXPECT_NEAR(pulled(planner, a, day) + pulled(planner, b, day), base[a] + base[b], 1e-12)
            << c.category;
    }
}

TEST(NaturalMotion, SeparationTurnsThePullIntoAPush) {
    PlannerFixture f;
    const int a = f.line("a", D0);
    const int b = f.line("b", D0 + YEAR);
    f.pair("r1", "acquaintance", D0 + 20 * YEAR, a, b, "L1");
    f.pair("r2", "separation", D0 + 25 * YEAR, a, b, "L1");
    const Planner planner = plan(f);
    const double settled = D0 + 25 * YEAR + 730.0;
    const auto base = planner._base_at(settled);
    EXPECT_NEAR(pulled(planner, a, settled) - base[a], -0.025, 1e-12);
    EXPECT_NEAR(pulled(planner, b, settled) - base[b], 0.025, 1e-12);
    // Halfway through the separation's window the pull has not yet fully turned.
    const double halfway = D0 + 25 * YEAR + 365.0;
    const auto mid = planner._base_at(halfway);
    const double offset = pulled(planner, a, halfway) - mid[a];
    EXPECT_GT(offset, -0.025);
    EXPECT_LT(offset, (mid[b] - mid[a]) / 2.0 * 0.72);
}

TEST(NaturalMotion, EncounterBringsLinesNinetyTwoPercentTogether) {
    PlannerFixture f;
    const int a = f.line("a", D0);
    const int b = f.line("b", D0 + YEAR);
    const double day = D0 + 20 * YEAR;
    f.pair("x1", "acquaintance", day, a, b, "L1", "friendship");
    const Planner planner = plan(f);
    const auto base = planner._base_at(day);
    const auto drift = planner.legacy_motion_at(day);
    const double before = (1.0 - 0.55) * (base[b] - base[a]) + drift[b] - drift[a];
    const auto at = planner._preferred_positions_at(day, false);
    EXPECT_NEAR(at[b] - at[a], 0.08 * before, 1e-12);
    // A year later the encounter has faded out and the settled friendship is left.
    const double later = day + 366.0;
    const auto p = planner._preferred_positions_at(later, false);
    const auto q = planner._base_at(later);
    const auto d = planner.legacy_motion_at(later);
    EXPECT_NEAR(p[b] - p[a], 0.45 * (q[b] - q[a]) + d[b] - d[a], 1e-12);
}

TEST(NaturalMotion, DriftIsSmallDeterministicAndCoupled) {
    PlannerFixture f;
    const int parent = f.line("9a0c1f2e-0000-4000-8000-000000000001", D0);
    const int partner = f.line("9a0c1f2e-0000-4000-8000-000000000002", D0);
    const int child = f.line("9a0c1f2e-0000-4000-8000-000000000003", D0 + 25 * YEAR);
    f.pair("m1", "marriage", D0 + 20 * YEAR, parent, partner, "L1", "marital");
    f.birth("b1", D0 + 25 * YEAR, child, parent, partner);
    f.tracks[partner].death_day = D0 + 60 * YEAR;
    const Planner planner = plan(f);

    double largest = 0.0;
    for (double day = D0; day < D0 + 80 * YEAR; day += 7.3)
        largest = std::max(largest, std::abs(planner.independent_motion_at(parent, day)));
    EXPECT_LE(largest, 0.009);
    EXPECT_GT(largest, 0.005);
    // Pinned values: the drift must be the same on every device and every run.
    EXPECT_NEAR(planner.independent_motion_at(parent, D0), GOLDEN_PARENT_DRIFT, 1e-15);
    EXPECT_NEAR(planner.legacy_motion_at(D0)[parent], GOLDEN_PARENT_LEGACY, 1e-15);

    const auto weight = [&](double day, int a, int b) {
        for (const auto& [pair, w] : planner.motion_edges_at(day))
            if (pair == std::make_pair(std::min(a, b), std::max(a, b))) return w;
        return 0.0;
    };
    struct Case {
        double day;
        int a, b;
        double weight;
    };
    const double birth = D0 + 25 * YEAR;
    for (const Case c :
         {Case{birth, parent, child, 0.0}, Case{birth + 182.5, parent, child, 3.0},
          Case{birth + YEAR, parent, child, 6.0}, Case{D0 + 20 * YEAR - 1, parent, partner, 0.0},
          Case{D0 + 20 * YEAR + 182.5, parent, partner, 6.0}, Case{D0 + 21 * YEAR, parent, partner, 12.0},
          Case{D0 + 60 * YEAR + 182.5, parent, partner, 6.0}, Case{D0 + 61 * YEAR, parent, partner, 0.0},
          Case{D0 + 61 * YEAR, partner, child, 0.0}})
        EXPECT_NEAR(weight(c.day, c.a, c.b), c.weight, 1e-12) << c.day - D0;

    // Coupled lines settle on the balance of their own drift and their partners'.
    const double day = D0 + 40 * YEAR;
    const auto x = planner.motion_offsets_at(day);
    const auto edges = planner.motion_edges_at(day);
    for (int i : {parent, partner, child}) {
        double sum = 0.0;
        double total = 0.0;
        for (const auto& [pair, w] : edges) {
            if (pair.first == i) sum += w * x[pair.second], total += w;
            if (pair.second == i) sum += w * x[pair.first], total += w;
        }
        EXPECT_NEAR(x[i], (planner.independent_motion_at(i, day) + sum) / (1.0 + total), 1e-9);
    }
}

TEST(NaturalMotion, ExternalLineEntersFromBesideTheGroup) {
    PlannerFixture f;
    const int a = f.line("a", D0);
    const int b = f.line("b", D0 + YEAR);
    const int outsider = f.line("z", D0 + 2 * YEAR);
    f.tracks[outsider].external = true;
    f.tracks[outsider].appear_day = D0 + 19 * YEAR;
    f.tracks[outsider].join_day = D0 + 20 * YEAR;
    f.pair("x1", "acquaintance", D0 + 20 * YEAR, b, outsider, "L1", "friendship");
    const Planner planner = plan(f);
    const auto prior = planner._base_at(D0 + 19 * YEAR);
    const double centre = (prior[a] + prior[b]) / 2.0;
    const Track& track = planner.tracks()[outsider];
    // It will join at the right end of the group, so it comes in from the right.
    EXPECT_DOUBLE_EQ(track.entry_origin, centre + 0.75);
    EXPECT_DOUBLE_EQ(planner.entry_x(outsider, track.appear_day, 0.4), track.entry_origin);
    EXPECT_DOUBLE_EQ(planner.entry_x(outsider, track.join_day, 0.4), 0.4);
    const double halfway = planner.entry_x(outsider, D0 + 19.5 * YEAR, 0.4);
    EXPECT_NEAR(halfway, (track.entry_origin + 0.4) / 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(planner.entry_x(a, D0, 0.3), 0.3);
}

TEST(NaturalMotion, ExitTakesTheCheaperSide) {
    // The other lines stand at 0.68 and 0.86; the exit price counts the lines crossed.
    PlannerFixture f;
    const int a = f.line("a", D0);
    f.line("b", D0 + YEAR);
    f.line("c", D0 + 2 * YEAR);
    const Planner planner = plan(f);
    const double day = D0 + 10 * YEAR;
    struct Case {
        double origin;
        double destination;
    };
    // 0.62: left 0.78 beats right 0.54 + 0.44. 0.7: right 0.46 + 0.22 beats left 0.86 + 0.22.
    for (const Case c : {Case{0.3, -0.16}, Case{0.62, -0.16}, Case{0.7, 1.16}, Case{0.9, 1.16}})
        EXPECT_EQ(planner.exit_destination(a, c.origin, day), c.destination) << c.origin;
    // A lone line in the middle: both ways cost 0.66, and a tie goes left.
    PlannerFixture lone;
    lone.line("a", D0);
    EXPECT_EQ(plan(lone).exit_destination(0, 0.5, D0 + YEAR), -0.16);
    EXPECT_EQ(plan(lone).exit_destination(0, 0.5 + 1e-9, D0 + YEAR), 1.16);
}

// Days worked out together share the drift's sweeps: every position comes out as when the days are
// worked out one at a time, bit for bit, whether the days of a group stop sweeping together, each
// at its own sweep (weak couplings just after a birth) or never (settled couplings).
TEST(NaturalMotion, DaysWorkedOutTogetherMatchOneByOne) {
    PlannerFixture f;
    const int parent = f.line("p", D0);
    const int partner = f.line("q", D0 + YEAR);
    const int child = f.line("c", D0 + 25 * YEAR);
    const int twin = f.line("t", D0 + 25 * YEAR);
    f.pair("m1", "marriage", D0 + 20 * YEAR, parent, partner, "L1", "marital");
    f.birth("b1", D0 + 25 * YEAR, child, parent, partner);
    f.birth("b2", D0 + 25 * YEAR, twin, parent, partner);
    f.tracks[partner].death_day = D0 + 60 * YEAR;
    const Planner planner = plan(f);
    const double birth = D0 + 25 * YEAR;
    const std::vector<std::vector<double>> groups = {
        {D0 + 2 * YEAR, D0 + 3 * YEAR},
        {birth + 0.01, birth + 0.02, birth + 0.5, birth + 2.0, birth + 9.0},
        {birth + 0.5, D0 + 40 * YEAR, D0 + 40 * YEAR + 1.0, D0 + 41 * YEAR, D0 + 42 * YEAR},
        {D0 + 60 * YEAR + 300.0, D0 + 60 * YEAR + 364.0, D0 + 61 * YEAR, D0 + 62 * YEAR},
    };
    for (const std::vector<double>& days : groups) {
        const auto together = planner.positions_on(days);
        ASSERT_EQ(together.size(), days.size());
        for (std::size_t j = 0; j < days.size(); ++j) {
            const auto alone = planner.positions_at(days[j]);
            for (std::size_t i = 0; i < alone.size(); ++i)
                EXPECT_EQ(together[j][i], alone[i]) << "day " << days[j] - D0 << ", line " << i;
        }
    }
}

}  // namespace
}  // namespace zorvik
