/*
 * Checks the finale of a family timeline: how the dead are grouped into constellations, how their
 * stars get seeded slots, and how compose() turns a moment in seconds into phases, fades, head
 * positions and stars. Each test builds a story with StoryFixture, wraps it in Finale, which makes
 * the timeline and then the scene from it, and reads the scene's tables or passes a SceneRecord
 * through compose(). The record is both input and output, so a test fills in what the scene needs
 * before the call. Several tests replay the seeded random draws by hand, so the number and order
 * of draws is part of what they fix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "domain/calendar/calendar_date.hpp"
#include "domain/finale/memory_scene.hpp"
#include "domain/support/seeded_random.hpp"
#include "timeline_story_fixture.hpp"

namespace zorvik {
namespace {

using testing::built_timeline;
using testing::StoryFixture;

// The fields compose() reads and writes, as the trajectory engine's scene record carries them.
struct SceneRecord {
    // Input to compose(), which derives the other two progress values from it: with 0.4 here,
    // render_progress becomes 0.4 plus the finale's visual_travel.
    double progress = 0.0;
    double camera_progress = 0.0;
    double render_progress = 0.0;
    std::vector<Head> heads;
    std::vector<MemorySeed> memory_seeds;
    FinaleRecord finale;
    std::vector<StarRecord> stars;
};

// Owns the story, its timeline and the scene together. Members are initialised in the order they
// are declared, so timeline must stay above scene, whose constructor takes it as an argument.
struct Finale {
    StoryProject project;
    TimelineEngine timeline;
    MemoryScene scene;
    explicit Finale(const StoryProject& story, std::map<std::string, FinaleEndpoint> endpoints = {})
        : project(story), timeline(built_timeline(story)), scene(story, timeline, std::move(endpoints)) {}
};

// Person i is born on 1 January of 1900 + i and dies on 1 June of 1980 + i, so p1 lived 1901 to
// 1981. Nobody gets an event, which leaves every kinship score at 0.
StoryFixture dead_people(int count) {
    StoryFixture story;
    for (int i = 0; i < count; ++i)
        story.person("p" + std::to_string(i), std::to_string(1900 + i) + "-01-01",
                     std::to_string(1980 + i) + "-06-01");
    return story;
}

// Groups hold at most four and are kept as even as possible, larger ones first: five dead give 3
// and 2 rather than 4 and 1, and thirteen need four groups, 4, 3, 3 and 3.
TEST(MemoryScene, ConstellationSizes) {
    struct Case {
        int dead;
        std::vector<std::size_t> sizes;
    };
    for (const Case& c : {Case{0, {}}, Case{1, {1}}, Case{4, {4}}, Case{5, {3, 2}}, Case{8, {4, 4}},
                          Case{9, {3, 3, 3}}, Case{13, {4, 3, 3, 3}}}) {
        StoryFixture story = dead_people(c.dead);
        // A person without a death date, added to show that the living get neither a place in a
        // group nor a star slot.
        story.person("alive", "1950-01-01");
        const Finale finale(story.project);
        std::vector<std::size_t> sizes;
        // A set drops repeats, so when its size and the group sizes both come to the number of
        // dead, nobody was placed twice or left out.
        std::set<std::string> members;
        for (const auto& group : finale.scene.groups) {
            sizes.push_back(group.size());
            members.insert(group.begin(), group.end());
        }
        EXPECT_EQ(sizes, c.sizes) << c.dead << " dead";
        EXPECT_EQ(members.size(), static_cast<std::size_t>(c.dead));
        EXPECT_EQ(members.count("alive"), 0u);
        EXPECT_EQ(finale.scene.star_slots.size(), static_cast<std::size_t>(c.dead));
    }
}

// Builds a small network and reads the score of single pairs. A direct bond counts in full; a path
// through one other person counts 0.35 of its weaker bond, so b to f through a is 0.35 * min(8, 2)
// = 0.7. Longer paths count nothing.
TEST(MemoryScene, KinshipBonds) {
    StoryFixture story;
    story.person("a", "1900-01-01").person("b", "1901-01-01").person("c", "1930-01-01");
    story.person("f", "1905-01-01").person("g", "1906-01-01").person("s", "1907-01-01");
    story.pair("e1", "acquaintance", "1920-01-01", "a", "b", "r-ab");
    story.pair("e2", "marriage", "1925-01-01", "a", "b", "r-ab", "marital");
    story.birth("e3", "1930-01-01", "c", "a", "b");
    story.pair("e4", "acquaintance", "1940-01-01", "a", "f", "r-af", "friendship");
    story.pair("e5", "reconciliation", "1941-01-01", "f", "g", "r-fg", "friendship");
    story.pair("e6", "separation", "1950-01-01", "a", "s", "r-as");
    const Finale finale(story.project);
    // Refers into finale, which must therefore outlive the loop over the cases.
    const MemoryScene::KinshipGraph& graph = finale.scene.kinship_graph;

    struct Case {
        const char* a;
        const char* b;
        double kinship;
    };
    const Case cases[] = {
        {"a", "b", 8.0},         // parents of one child: the childbirth's 8 beats the marriage's 5
        {"b", "a", 8.0},         // bonds go both ways
        {"c", "b", 8.0},         // parent and child
        {"a", "f", 2.0},         // acquaintance
        {"b", "f", 0.35 * 2.0},  // through a, the weaker bond counts
        {"a", "g", 0.35 * 2.0},  // a friend of a friend
        {"c", "g", 0.0},         // three steps away
        {"a", "s", 0.0},         // a separation is no bond
        {"a", "a", 0.35 * 8.0},  // a path back through a partner; never asked for in grouping
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(MemoryScene::_kinship(graph, c.a, c.b), c.kinship) << c.a << "-" << c.b;
}

TEST(MemoryScene, ConstellationsGatherKin) {
    // Two families of four dead, no bonds between them: each becomes one constellation.
    StoryFixture story;
    // The family letter starts each id, as in x1 or y4, and the check below relies on that to tell
    // which family a member belongs to.
    for (const char* family : {"x", "y"}) {
        const std::string f = family;
        story.person(f + "1", "1900-01-01", "1970-01-01").person(f + "2", "1901-01-01", "1971-01-01");
        story.person(f + "3", "1930-01-01", "1990-01-01").person(f + "4", "1932-01-01", "1991-01-01");
        story.pair(f + "e1", "marriage", "1925-01-01", f + "1", f + "2", f + "r", "marital");
        story.birth(f + "e2", "1930-01-01", f + "3", f + "1", f + "2");
        story.birth(f + "e3", "1932-01-01", f + "4", f + "1", f + "2");
    }
    // The seed changes the order in which people are considered, so several seeds show that
    // kinship outweighs the shuffle whatever the starting order.
    for (std::int64_t seed : {1, 2, 3, 99}) {
        story.project.sky_seed = seed;
        const Finale finale(story.project);
        ASSERT_EQ(finale.scene.groups.size(), 2u);
        for (const auto& group : finale.scene.groups) {
            std::set<char> families;
            for (const auto& id : group) families.insert(id[0]);
            EXPECT_EQ(families.size(), 1u) << "seed " << seed;
        }
    }
}

// Repeats the scene's shuffle by hand and cuts the result into fours. With eight dead and no
// bonds, the groups must equal the shuffled list taken from the front, order inside each group
// included.
TEST(MemoryScene, WithoutBondsTheShuffleDecides) {
    StoryFixture story = dead_people(8);
    story.project.sky_seed = 31337;
    std::vector<std::string> order = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"};
    // The scene's generator starts from sky_seed XOR this constant, so the same expression is
    // needed here to get the same stream.
    SeededRandom random(31337 ^ 5064013);
    // Walks from the last position down to 1 and swaps with an index from 0 to i inclusive, which
    // is seven draws for eight ids. Another direction or bound would give a different order from
    // the same seed.
    for (std::size_t i = order.size() - 1; i >= 1; --i)
        std::swap(order[i],
                  order[static_cast<std::size_t>(random.uniform_int(0, static_cast<std::int64_t>(i)))]);
    // Every score ties at 0, so each pick takes the first remaining id.
    const std::vector<std::vector<std::string>> expected = {{order.begin(), order.begin() + 4},
                                                            {order.begin() + 4, order.end()}};
    EXPECT_EQ(Finale(story.project).scene.groups, expected);
}

// Fixes the exact stream of random values behind the slots. A draw added, removed or moved would
// shift all values after it and change the sky of existing stories, so the comparisons are exact,
// not approximate.
TEST(MemoryScene, SlotsAreSeededAndStable) {
    StoryFixture story = dead_people(2);
    story.project.persons[1].name = "Анна";
    story.project.sky_seed = 424242;
    const Finale finale(story.project);
    EXPECT_EQ(finale.scene.constellation_seed, 424242 ^ 5064013);

    // The draws: one shuffle step for two ids, then seven values per dead person in id order.
    SeededRandom random(424242 ^ 5064013);
    // The result is thrown away on purpose: the call uses up the draw that the shuffle of two ids
    // makes before the slots are filled.
    random.uniform_int(0, 1);
    for (const char* id : {"p0", "p1"}) {
        const StarSlot& slot = finale.scene.star_slots.at(id);
        EXPECT_EQ(slot.slot.x, random.uniform_real(0.12, 0.88));
        EXPECT_EQ(slot.slot.y, random.uniform_real(0.12, 0.82));
        EXPECT_EQ(slot.size_scale, random.uniform_real(0.84, 1.16));
        EXPECT_EQ(slot.brightness, random.uniform_real(0.84, 1.16));
        EXPECT_EQ(slot.ray_scale, random.uniform_real(0.84, 1.16));
        EXPECT_EQ(slot.phase, random.uniform_real(0.0, 2.0 * std::numbers::pi));
        EXPECT_EQ(slot.twinkle_rate, random.uniform_real(0.35, 0.65));
    }
    EXPECT_EQ(finale.scene.star_slots.at("p1").name, "Анна");
    EXPECT_EQ(finale.scene.star_slots.at("p1").years, "1901–1981");

    // A second scene from the unchanged story must match the first, and after that a new seed must
    // move the star.
    const Finale again(story.project);
    EXPECT_EQ(again.scene.groups, finale.scene.groups);
    EXPECT_EQ(again.scene.star_slots.at("p0").slot, finale.scene.star_slots.at("p0").slot);
    story.project.sky_seed = 7;
    EXPECT_NE(Finale(story.project).scene.star_slots.at("p0").slot, finale.scene.star_slots.at("p0").slot);
}

// With 50 s of main part and 10 s of finale, u is (seconds - 50) / 10 held between 0 and 1: 53 s
// gives 0.3, -1 s gives 0 and 80 s gives 1. The phase name and every fade follow from u.
TEST(MemoryScene, FinalePhases) {
    StoryFixture story;
    story.person("a", "1950-01-01").durations(60, 10);  // main part 50 s
    const Finale finale(story.project);
    EXPECT_TRUE(finale.scene.groups.empty());
    EXPECT_TRUE(finale.scene.star_slots.empty());

    struct Case {
        double seconds;
        const char* phase;
        double u;
    };
    for (const Case& c : {Case{-1, "history", 0.0}, Case{49.9, "history", 0.0}, Case{50, "continuation", 0.0},
                          Case{52, "continuation", 0.2}, Case{53, "ascent", 0.3}, Case{57, "memory", 0.7},
                          Case{59.5, "fade", 0.95}, Case{60, "fade", 1.0}, Case{80, "fade", 1.0}}) {
        SceneRecord record;
        record.progress = 0.4;
        finale.scene.compose(record, c.seconds);
        const FinaleRecord& f = record.finale;
        EXPECT_EQ(f.phase, c.phase) << c.seconds;
        EXPECT_NEAR(f.progress, c.u, 1e-12) << c.seconds;
        EXPECT_NEAR(f.camera_lift, MemoryScene::ramp(0.2, 0.55, c.u), 1e-12);
        EXPECT_NEAR(f.line_opacity, 1.0 - MemoryScene::ramp(0.1, 0.55, c.u), 1e-12);
        EXPECT_NEAR(f.label_opacity, MemoryScene::ramp(0.48, 0.65, c.u), 1e-12);
        EXPECT_NEAR(f.blackout, MemoryScene::ramp(0.9, 1.0, c.u), 1e-12);
        // The onward travel slows to a stop at u = 0.28 and then stays at 0.12. At 52 s, u is 0.2,
        // cc is about 0.714 and the travel is about 0.1172.
        const double cc = std::min(1.0, c.u / 0.28);
        EXPECT_NEAR(f.visual_travel, 0.12 * (1 - std::pow(1 - cc, 3)), 1e-12);
        EXPECT_NEAR(record.render_progress, 0.4 + f.visual_travel, 1e-12);
        EXPECT_NEAR(record.camera_progress, 0.4 + 0.7 * f.camera_lift, 1e-12);
        EXPECT_TRUE(record.stars.empty());
    }
    // 0.375 lies exactly halfway between 0.2 and 0.55.
    EXPECT_DOUBLE_EQ(MemoryScene::ramp(0.2, 0.55, 0.375), 0.5);

    // Switching off one label setting must leave the other at its default of true.
    story.project.final_scene_settings["show_names"] = false;
    SceneRecord record;
    Finale(story.project).scene.compose(record, 55);
    EXPECT_FALSE(record.finale.show_names);
    EXPECT_TRUE(record.finale.show_life_years);
}

TEST(MemoryScene, HeadsInTheFinale) {
    StoryFixture story;
    story.person("a", "1950-01-01")
        .person("b", "1950-01-01", "1990-01-01")
        .years(1950, 2000)
        .durations(60, 10);
    // Where the living line leaves the main part: x 0.3 at the bottom edge y = 1, with a sideways
    // slope of 0.5.
    const FinaleEndpoint end_a{{0.3, 1.0}, 0.5};
    const Finale finale(story.project, {{"a", end_a}});
    const TimelineEngine& t = finale.timeline;
    const double death_day = static_cast<double>(CalendarDate::ordinal("1990-01-01"));
    // Share of the period that has passed at the death, the same 0 to 1 scale on which y = 1 is
    // the period's end.
    const double death_y = (death_day - t.start_day) / (t.end_day - t.start_day);
    const double death_second = t.seconds_for_day(death_day);

    // Makes fresh heads for each record, because compose() changes them in place.
    auto heads = [&] {
        Head a;
        a.person_id = "a";
        a.position = end_a.position;
        a.opacity = 0.8;
        Head b;
        b.person_id = "b";
        b.position = {0.6, death_y};
        b.alive = false;
        return std::vector<Head>{a, b};
    };

    SceneRecord during;  // the flare of a fresh death, halfway through
    during.heads = heads();
    finale.scene.compose(during, death_second + 0.225);
    EXPECT_EQ(during.heads[0].opacity, 0.8);
    EXPECT_NEAR(during.heads[1].death_glow, 1.0, 1e-6);
    EXPECT_EQ(during.heads[0].death_glow, 0.0);

    SceneRecord at_main;  // u = 0: nothing moves yet
    at_main.heads = heads();
    finale.scene.compose(at_main, 50);
    EXPECT_EQ(at_main.finale.phase, "continuation");
    EXPECT_EQ(at_main.heads[0].position, end_a.position);
    EXPECT_NEAR(at_main.heads[1].death_glow, 0.0, 1e-9);  // long over

    SceneRecord later;
    later.heads = heads();
    finale.scene.compose(later, 54);  // u = 0.4
    const double travel = later.finale.visual_travel;
    // A living head with an endpoint is moved to where its line has grown to. At u = 0.4 the
    // travel has reached its full 0.12, so y lies beyond 1.
    EXPECT_EQ(later.heads[0].position, finale.scene.future_position("a", travel));
    EXPECT_GT(later.heads[0].position.y, 1.0);
    EXPECT_EQ(later.heads[1].position, (Point{0.6, death_y}));  // no endpoint: stays
    EXPECT_NEAR(later.heads[0].opacity, 0.8 * later.finale.line_opacity, 1e-12);
}

TEST(MemoryScene, StarsFormAfterDeath) {
    StoryFixture story = dead_people(3);
    story.years(1950, 2000).durations(60, 10);
    const Finale finale(story.project);
    const TimelineEngine& t = finale.timeline;
    // Seconds per day beyond the period's end, where the clock runs on linearly.
    const double after_end = t.speed_segments.back().b * t.main_seconds / t.clock_mass();
    // Gives 50 + 4.8 - 0.2 = 54.6 s, just before 54.8 s, where the labels start to appear. Such a
    // late star forms in 0.16 s instead of 1.6 s and is complete at 54.76 s.
    const double late_second = t.main_seconds + 0.48 * t.final_seconds - 0.2;
    const double early_day = t.start_day + 10;

    // The seed brings its own death day, and the star's timing follows that day, not the death
    // date on the person's card.
    auto seed = [](const char* id, double death_day) {
        MemorySeed s;
        s.person_id = id;
        s.color = Rgba::from_hex("#ff000080");
        s.death_day = death_day;
        s.position = {0.25, 0.5};
        return s;
    };
    struct Case {
        const char* what;
        double death_day;
        double duration;
    };
    // The late day inverts the clock: the seconds past the main part are divided by seconds per
    // day, so seconds_for_day() leads back to 54.6 s.
    const Case cases[] = {
        {"early", early_day, 1.6},
        {"late", t.end_day + (late_second - t.main_seconds) / after_end, 0.16},
    };
    for (const Case& c : cases) {
        const double death_second = t.seconds_for_day(c.death_day);
        // Ages are shares of the formation time. At 0.09 the opacity is halfway up its ramp to
        // 0.18, while the transfer, which starts at 0.2, is still 0.
        for (const double age : {0.0, 0.09, 0.5, 1.0}) {
            SceneRecord record;
            record.memory_seeds = {seed("p2", c.death_day)};
            finale.scene.compose(record, death_second + age * c.duration);
            ASSERT_EQ(record.stars.size(), 1u);
            const StarRecord& star = record.stars[0];
            EXPECT_NEAR(star.formation, MemoryScene::ramp(0, 0.55, age), 1e-9) << c.what << " " << age;
            EXPECT_NEAR(star.transfer, MemoryScene::ramp(0.2, 1.0, age), 1e-9) << c.what << " " << age;
            EXPECT_NEAR(star.opacity, MemoryScene::ramp(0, 0.18, age), 1e-9) << c.what << " " << age;
        }
    }

    // A death before the period is a full star from the first frame; stars come sorted by id.
    SceneRecord record;
    // Given in reverse order of id, so that the sorting of the stars shows.
    record.memory_seeds = {seed("p1", early_day), seed("p0", t.start_day - 3)};
    finale.scene.compose(record, 0);
    ASSERT_EQ(record.stars.size(), 2u);
    const StarRecord& before = record.stars[0];
    EXPECT_EQ(before.person_id, "p0");
    EXPECT_EQ(before.formation, 1.0);
    EXPECT_EQ(before.transfer, 1.0);
    EXPECT_EQ(before.opacity, 1.0);
    const StarSlot& slot = finale.scene.star_slots.at("p0");
    EXPECT_EQ(before.name, slot.name);  // the name and years come from the slot
    EXPECT_EQ(before.years, "1900–1980");
    EXPECT_EQ(before.slot, slot.slot);
    EXPECT_EQ(before.ray_scale, slot.ray_scale);
    EXPECT_EQ(before.source_position, (Point{0.25, 0.5}));
    EXPECT_EQ(before.color, Rgba::from_hex("#ff000080"));
    // At second 0 the twinkle depends on the phase alone; the twinkle rate has no part in the
    // expected value.
    EXPECT_DOUBLE_EQ(before.twinkle, slot.brightness * (0.88 + 0.12 * std::sin(slot.phase)));
    EXPECT_EQ(record.stars[1].person_id, "p1");
    EXPECT_EQ(record.stars[1].opacity, 0.0);  // not dead yet at second 0
}

// Lines of the living run on past the period's end: y grows by exactly the distance travelled,
// while the sideways motion levels off. The steep line from 0.97 stays below 0.99, and the left
// one drifts less than 0.04.
TEST(MemoryScene, LivingLinesContinue) {
    StoryFixture story;
    story.person("a", "1950-01-01");
    // Endpoints are looked up by their own ids, so these three need no matching person in the
    // story.
    const Finale finale(
        story.project,
        {{"flat", {{0.4, 1.0}, 0.0}}, {"right", {{0.97, 1.0}, 3.0}}, {"left", {{0.2, 1.0}, -0.3}}});
    const MemoryScene& scene = finale.scene;
    for (double d : {0.0, 0.03, MemoryScene::FUTURE_EXTENT}) {
        EXPECT_EQ(scene.future_position("flat", d), (Point{0.4, 1.0 + d}));
        EXPECT_EQ(scene.future_slope("flat", d), 0.0);
        const Point right = scene.future_position("right", d);
        EXPECT_GE(right.x, 0.97);
        EXPECT_LT(right.x, 0.99);
        EXPECT_EQ(right.y, 1.0 + d);
        const Point left = scene.future_position("left", d);
        EXPECT_LE(left.x, 0.2);
        EXPECT_GT(left.x, 0.2 - 0.04);
    }
    // The slope is the derivative of the sideways travel.
    const double h = 1e-6;
    // Compares the slope with a central difference over 0.02 ± 0.000001; the tolerance leaves room
    // for the error of that estimate.
    for (const char* id : {"right", "left"}) {
        const double numeric =
            (scene.future_position(id, 0.02 + h).x - scene.future_position(id, 0.02 - h).x) / (2 * h);
        EXPECT_NEAR(scene.future_slope(id, 0.02), numeric, 1e-4) << id;
    }
    // At distance 0 the slope equals the endpoint's own, so the line continues without a kink.
    EXPECT_EQ(scene.future_slope("left", 0.0), -0.3);
}

}  // namespace
}  // namespace zorvik
