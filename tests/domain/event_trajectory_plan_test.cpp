/*
 * Checks the horizontal course that each person's line takes over time. Every test builds a story,
 * runs it through the timeline and the trajectory engine, and reads the resulting plan: contacts
 * where the members of a birth meet, and knots on given days with a value and a slope for each
 * line. The tests cover the meeting places, the limits on the curve between knots, and which lines
 * may add knots at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "domain/trajectories/life_trajectory_engine.hpp"
#include "support/story_generator.hpp"
#include "timeline_story_fixture.hpp"
#include "trajectory_test_support.hpp"

namespace zorvik {
namespace {

using testing::day_of;
using testing::StoryFixture;
using testing::timeline_of;

// Two couples; the first has a child, twins three years later and another child three years
// after that; the second has a child on the twins' birthday.
StoryProject families() {
    // The event e07 names the parents as m, f while the other births of this couple say f, m. The
    // contact test still expects one shared place for all of them, so parent order must not
    // matter.
    StoryFixture f;
    f.person("f", "1950-03-01")
        .person("m", "1952-06-10")
        .person("a", "1951-01-15")
        .person("b", "1953-11-30")
        .person("c1", "1978-04-02")
        .person("t1", "1981-09-09")
        .person("t2", "1981-09-09")
        .person("c4", "1984-09-20")
        .person("d", "1981-09-09")
        .pair("e01", "acquaintance", "1972-05-01", "f", "m", "r1", "marital")
        .pair("e02", "marriage", "1975-07-01", "f", "m", "r1", "marital")
        .pair("e03", "marriage", "1976-02-14", "a", "b", "r2", "marital")
        .birth("e04", "1978-04-02", "c1", "f", "m")
        .birth("e05", "1981-09-09", "t1", "f", "m")
        .birth("e06", "1981-09-09", "t2", "f", "m")
        .birth("e07", "1984-09-20", "c4", "m", "f")
        .birth("e08", "1981-09-09", "d", "a", "b");
    return f.project;
}

struct Built {
    explicit Built(const StoryProject& story)
        : project(story), calendar(timeline_of(project)), engine(project, calendar) {}
    // Only for ids that have a track, since the found pointer is dereferenced at once.
    int index(const std::string& id) const { return engine.find_track(id)->index; }
    // Members are initialised in the order declared here, not in that of the initialiser list. The
    // calendar reads project and the engine reads both, so this order must stay.
    StoryProject project;
    TimelineEngine calendar;
    LifeTrajectoryEngine engine;
};

TEST(EventTrajectoryPlan, ChildbirthContactsAndEpisodes) {
    const Built built(families());
    const EventTrajectoryPlan& plan = built.engine.plan;
    ASSERT_EQ(plan.contacts.size(), 4u);  // twins share one contact
    // A parent belongs to several contacts, so membership alone does not single one out. Matching
    // the contact's day with the child's own birth day does. The reference returned points into
    // plan.contacts, and the throw makes the test fail if no contact fits.
    const auto contact_with = [&](const std::string& child) -> const Contact& {
        const int index = built.index(child);
        for (const Contact& c : plan.contacts)
            if (std::find(c.indices.begin(), c.indices.end(), index) != c.indices.end() &&
                c.day == built.engine.tracks[index].birth_day)
                return c;
        throw std::runtime_error("no contact");
    };
    const Contact& twins = contact_with("t1");
    // Compared as a vector, so the order counts as well: both parents, then the twins.
    EXPECT_EQ(twins.indices,
              (std::vector<int>{built.index("f"), built.index("m"), built.index("t1"), built.index("t2")}));
    // Births that follow each other in one family meet at the same place.
    EXPECT_EQ(contact_with("c1").x, twins.x);
    EXPECT_EQ(contact_with("c4").x, twins.x);
    // An unrelated birth on the same day meets elsewhere.
    EXPECT_GE(std::abs(contact_with("d").x - twins.x), 0.025 - 1e-12);

    // On a birth day every member stands exactly on the contact, without slope.
    for (const Contact& contact : plan.contacts) {
        for (int member : contact.indices) {
            // Exact equality, without tolerance: a member must land on the contact itself, not
            // merely near it, or lines that should meet would show a gap.
            EXPECT_EQ(plan.x_at(member, contact.day), contact.x);
            EXPECT_EQ(plan.slope_at(member, contact.day), 0.0);
            // Every reach is at least two years.
            EXPECT_GE(contact.radii.at(member), 730.0);
        }
    }
}

TEST(EventTrajectoryPlan, BetweenCloseContactsTheLineBulgesAtMost0012) {
    const Built built(families());
    const EventTrajectoryPlan& plan = built.engine.plan;
    const int father = built.index("f");
    // The births are 1256 days apart and every reach is at least 730, so even the midpoint, 628
    // days from either, lies within reach of both contacts.
    const double first = day_of("1978-04-02");
    const double second = day_of("1981-09-09");
    // Taking the front contact relies on the earliest one belonging to f's family, whose births
    // all share one place.
    const double x = plan.contacts.front().x;
    for (double t : {0.1, 0.3, 0.5, 0.8}) {
        const double day = first + (second - first) * t;
        // The values -10 and 10 pull far to either side and should run into the limit; x + 0.001
        // is a wish that already lies within it.
        for (double preferred : {-10.0, 10.0, x + 0.001}) {
            const double bulge = plan._constrained(father, day, preferred) - x;
            EXPECT_LE(std::abs(bulge), 0.012 + 1e-15);
            // Halfway between the births a strong pull must use the full 0.012, so a curve that
            // never bulged would fail here although it meets the upper limit.
            if (t == 0.5 && std::abs(preferred) == 10.0) {
                EXPECT_NEAR(std::abs(bulge), 0.012, 1e-15);
            }
        }
    }
}

TEST(EventTrajectoryPlan, InterpolationNeverOvershootsTheKnots) {
    StoryProject story = generate_story(3, 40);
    for (Person& person : story.persons) person.is_main = false;  // every line shown
    const Built built(story);
    const EventTrajectoryPlan& plan = built.engine.plan;
    ASSERT_GT(plan.contacts.size(), 5u);
    for (const Track& track : built.engine.tracks) {
        const int i = track.index;
        // Both ends are inclusive knot indices. The loop below reads knot k + 1, so it stops
        // before last.
        const auto [first, last] = plan.held_knots(i);
        ASSERT_LT(first, last) << track.person_id;
        // Outside the stretch it holds a line stands still at its end values.
        EXPECT_EQ(plan.x_at(i, plan.days[first] - 1000.0), plan.knot_value(i, first));
        EXPECT_EQ(plan.slope_at(i, plan.days[first] - 1000.0), 0.0);
        EXPECT_EQ(plan.x_at(i, plan.days[last] + 1.0), plan.knot_value(i, last));
        EXPECT_EQ(plan.slope_at(i, plan.days[last] + 1.0), 0.0);
        for (std::size_t k = first; k < last; ++k) {
            // Each stretch must stay between the values of its two end knots, whichever is larger.
            // The 1e-12 only absorbs rounding.
            const double low = std::min(plan.knot_value(i, k), plan.knot_value(i, k + 1));
            const double high = std::max(plan.knot_value(i, k), plan.knot_value(i, k + 1));
            for (double t : {0.13, 0.5, 0.87}) {
                const double x = plan.x_at(i, plan.days[k] + (plan.days[k + 1] - plan.days[k]) * t);
                ASSERT_GE(x, low - 1e-12) << track.person_id << " knot " << k;
                ASSERT_LE(x, high + 1e-12) << track.person_id << " knot " << k;
            }
            // Where the line turns the knot is flat.
            if (k > first) {
                // These are the steps into and out of the knot. A product of zero or less means a
                // peak, a valley or a level side: steps of 0.02 and -0.01 give -0.0002. Any slope
                // left at a peak or valley would carry the line past the knot's value on one side.
                const double a = plan.knot_value(i, k) - plan.knot_value(i, k - 1);
                const double b = plan.knot_value(i, k + 1) - plan.knot_value(i, k);
                if (a * b <= 0.0) {
                    EXPECT_EQ(plan.knot_slope(i, k), 0.0);
                }
            }
        }
    }
}

TEST(EventTrajectoryPlan, WithoutChildbirthsValuesAreThePlannerPositions) {
    StoryFixture f;
    f.person("a", "1960-01-01")
        .person("b", "1962-05-05")
        .pair("e1", "acquaintance", "1985-03-03", "a", "b", "r1", "romantic")
        .pair("e2", "separation", "1990-03-03", "a", "b", "r1", "romantic");
    const Built built(f.project);
    const EventTrajectoryPlan& plan = built.engine.plan;
    EXPECT_TRUE(plan.contacts.empty());
    for (std::size_t k = 0; k < plan.days.size(); k += 97) {
        const auto positions = plan.layout.positions_at(plan.days[k]);
        for (int i = 0; i < 2; ++i) {
            const auto [first, last] = plan.held_knots(i);
            // Knots belong to the whole plan, so a person holds only a part of them; the others
            // have no planner value to compare.
            if (k < first || k > last) continue;
            // The expected value is not the raw position but the result of entry_x for the same
            // line and day.
            EXPECT_EQ(plan.knot_value(i, k), plan.layout.entry_x(i, plan.days[k], positions[i])) << k;
        }
    }
    // Knots are ascending and distinct, and every event day is one.
    EXPECT_TRUE(std::adjacent_find(plan.days.begin(), plan.days.end(), std::greater_equal<double>()) ==
                plan.days.end());
    // Binary search needs sorted days, which the check above establishes: with greater_equal,
    // adjacent_find reports equal neighbours as well as descending ones.
    EXPECT_TRUE(std::binary_search(plan.days.begin(), plan.days.end(), day_of("1985-03-03")));
}

TEST(EventTrajectoryPlan, LinesNeverShownLayNoKnots) {
    StoryProject shown = families();
    for (Person& person : shown.persons) person.is_main = true;
    // Both stories get the same fixed range, 1940 to 2030, so a difference between their plans has
    // to come from the added strangers.
    shown.timeline_settings["start_mode"] = "year";
    shown.timeline_settings["start_year"] = 1940;
    shown.timeline_settings["end_mode"] = "year";
    shown.timeline_settings["end_year"] = 2030;
    // The same story with strangers, never shown, born in the last year the calendar holds.
    StoryProject crowded = shown;
    StoryFixture strangers;
    // The month is a literal 0 followed by i + 1, which gives 9999-01-01 to 9999-08-01. More than
    // nine strangers would produce malformed months such as 010.
    for (int i = 0; i < 8; ++i)
        strangers.person("zz" + std::to_string(i), "9999-0" + std::to_string(i + 1) + "-01");
    strangers.pair("z01", "marriage", "9999-12-01", "zz0", "zz1", "rz", "marital");
    crowded.persons.insert(crowded.persons.end(), strangers.project.persons.begin(),
                           strangers.project.persons.end());
    crowded.events.insert(crowded.events.end(), strangers.project.events.begin(),
                          strangers.project.events.end());

    const Built plain(shown);
    const Built built(crowded);
    // The comparison means nothing if the strangers are shown, so this precondition ends the test
    // at once.
    ASSERT_FALSE(built.engine.find_track("zz0")->enabled);
    const EventTrajectoryPlan& plan = built.engine.plan;
    EXPECT_EQ(plan.days, plain.engine.plan.days);
    // A single knot laid for a stranger would put the last day near the year 9999, far beyond two
    // windows after the timeline's end.
    EXPECT_LT(plan.days.back(), built.calendar.end_day + 2.0 * plan.window_days);
    for (const Track& track : plain.engine.tracks) {
        // Tracks are paired by person id, so the check does not depend on equal indices in the two
        // engines.
        const Track* same = built.engine.find_track(track.person_id);
        EXPECT_EQ(plain.engine.path_samples(track), built.engine.path_samples(*same)) << track.person_id;
    }
}

}  // namespace
}  // namespace zorvik
