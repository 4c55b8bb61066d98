/*
 * Builds complete engines from small stories and checks what playback shows at chosen seconds:
 * heads, pulses, memory seeds, the finale and the drawn lines. A story goes through Built, which
 * makes a calendar from it and then an engine from both. The tests turn a date into a day, the day
 * into a playback second through the calendar, and ask the engine for the scene at that second.
 * Hand-written stories give exact expected values, while generated ones check bounds and finite
 * numbers. The last tests compare whole engines with each other, partly through a digest of their
 * scenes and lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "domain/support/crypto.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"
#include "support/story_generator.hpp"
#include "timeline_story_fixture.hpp"
#include "trajectory_test_support.hpp"

namespace zorvik {
namespace {

using testing::day_of;
using testing::StoryFixture;
using testing::timeline_of;

// A main couple with a child; an outsider who meets the child, parts and leaves; a stranger
// who is never shown; an ancestor who died before the period; one who dies on its last day.
StoryProject village() {
    // x is neither a main person nor named in an event, which is what keeps it out of every scene.
    // o is no main person either, but e3 ties it to c, so it is shown as an outsider. The period
    // of 1960 to 2010 puts g's death before it and e's on its last day; moving either year changes
    // the memory seeds and continuations expected further down.
    StoryFixture f;
    f.main_person("f", "1950-03-01", "2000-01-01")
        .main_person("m", "1952-06-10")
        .main_person("g", "1900-01-01", "1955-05-05")
        .main_person("e", "1940-01-01", "2010-12-31")
        .person("c", "1978-04-02")
        .person("o", "1976-01-01")
        .person("x", "1970-01-01")
        .pair("e1", "marriage", "1975-07-01", "f", "m", "r1", "marital")
        .birth("e2", "1978-04-02", "c", "f", "m")
        .pair("e3", "acquaintance", "1999-06-01", "c", "o", "r2", "romantic")
        .pair("e4", "separation", "2002-06-01", "c", "o", "r2", "romantic")
        .years(1960, 2010);
    // One colour for each of the seven persons, in the order they were added above and not in the
    // order of the engine's tracks. f is red, m green and c black, and the birth pulse's expected
    // average is worked out from these three. A person added to the story needs a colour added
    // here, since the loop indexes the array by person.
    const char* colours[] = {"#ff0000ff", "#00ff00ff", "#0000ffff", "#ffffffff",
                             "#000000ff", "#808080ff", "#102030ff"};
    for (std::size_t i = 0; i < f.project.persons.size(); ++i) f.project.persons[i].line_color = colours[i];
    return f.project;
}

// Keeps a story, its calendar and its engine together for as long as a test needs them. The story
// is stored by value, so a temporary such as village() can be passed in.
struct Built {
    explicit Built(const StoryProject& story)
        : project(story), calendar(timeline_of(project)), engine(project, calendar) {}
    // The id must belong to the story, because the result of the lookup is dereferenced directly.
    const Track& track(const std::string& id) const { return *engine.find_track(id); }
    double second(const std::string& date) const { return calendar.seconds_for_day(day_of(date)); }
    // Returns a copy rather than a pointer, because callers pass a temporary scene that is gone at
    // the end of their statement. An empty result means that the person has no head in that scene.
    static std::optional<Head> head(const Scene& scene, const std::string& id) {
        for (const Head& h : scene.heads)
            if (h.person_id == id) return h;
        return std::nullopt;
    }
    // The order of these three members matters: they are initialised as declared, the calendar
    // reads the project, and the engine reads both.
    StoryProject project;
    TimelineEngine calendar;
    LifeTrajectoryEngine engine;
};

// Finds a pulse by id and returns a copy, so the scene may be a temporary. Empty means that the
// pulse is not playing at that second.
std::optional<Pulse> pulse(const Scene& scene, const std::string& id) {
    for (const Pulse& p : scene.effects)
        if (p.id == id) return p;
    return std::nullopt;
}

TEST(LifeTrajectoryEngine, TracksAndWhatIsNeverShown) {
    const Built built(village());
    const auto& tracks = built.engine.tracks;
    ASSERT_EQ(tracks.size(), 7u);
    // Tracks are ordered by person id, so c comes first here although f was added first.
    EXPECT_TRUE(std::is_sorted(tracks.begin(), tracks.end(),
                               [](const Track& a, const Track& b) { return a.person_id < b.person_id; }));
    const Track& f = built.track("f");
    // The line fades for two calendar years after death, which is 731 days here because 2000 is a
    // leap year.
    EXPECT_EQ(f.fade_end_day, day_of("2002-01-01"));
    EXPECT_EQ(built.track("m").fade_end_day, INFINITE_DAY);
    EXPECT_TRUE(built.track("o").external);

    const Track& stranger = built.track("x");
    EXPECT_FALSE(stranger.enabled);
    EXPECT_TRUE(built.engine.path_samples(stranger).empty());
    // Steps through the whole playback, finale included, four times a second.
    for (double t = 0.0; t <= built.calendar.total_seconds; t += 0.25) {
        const Scene scene = built.engine.scene_at(t);
        EXPECT_EQ(built.head(scene, "x"), std::nullopt);
        // Searching for the bare letter is enough: the event ids are e1 to e4 and a death pulse is
        // named like death:f, so no other id contains an x.
        for (const Pulse& p : scene.effects) EXPECT_EQ(p.id.find("x"), std::string::npos);
    }
}

TEST(LifeTrajectoryEngine, HeadsFadeInAndOut) {
    const Built built(village());
    // The child's head appears over 0.35 s from its birth second.
    const double birth = built.second("1978-04-02");
    EXPECT_EQ(built.head(built.engine.scene_at(birth - 0.01), "c"), std::nullopt);
    // 0.175 s is half of the 0.35 s, hence half the opacity.
    EXPECT_NEAR(built.head(built.engine.scene_at(birth + 0.175), "c")->opacity, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(built.head(built.engine.scene_at(birth + 0.36), "c")->opacity, 1.0);

    // The outsider is fully there from its first shown day.
    const double shown = built.calendar.seconds_for_day(built.track("o").appear_day);
    EXPECT_DOUBLE_EQ(built.head(built.engine.scene_at(shown + 0.01), "o")->opacity, 1.0);

    // The father's head fades out over 0.45 s after death and stays on the point of death.
    const double death = built.second("2000-01-01");
    // The point of death is taken from the line itself and compared exactly below, so a head that
    // drifted while fading would fail.
    const Point end = built.engine.position_at(built.track("f"), day_of("2000-01-01"));
    const std::optional<Head> fading = built.head(built.engine.scene_at(death + 0.225), "f");
    ASSERT_NE(fading, std::nullopt);
    EXPECT_NEAR(fading->opacity, 0.5, 1e-9);
    EXPECT_FALSE(fading->alive);
    EXPECT_EQ(fading->position, end);
    EXPECT_EQ(built.head(built.engine.scene_at(death + 0.46), "f"), std::nullopt);

    // Its line goes on, fading, for two years.
    const auto path = built.engine.path_samples(built.track("f"));
    ASSERT_FALSE(path.empty());
    // A path's y is the number of days since the period's start divided by the span, so 0 is the
    // start of the period and earlier days are negative.
    EXPECT_NEAR(path.back().y, (day_of("2002-01-01") - built.calendar.start_day) / built.engine.span, 1e-12);
    // The first of January 2001 is 366 days into the 731-day fade, which leaves an opacity of
    // about 0.499.
    EXPECT_DOUBLE_EQ(built.engine.continuation_opacity(built.track("f"), day_of("2001-01-01")),
                     1.0 - 366.0 / 731.0);
    // Before the death there is nothing to fade, so the opacity is exactly 1.
    EXPECT_EQ(built.engine.continuation_opacity(built.track("f"), day_of("1999-01-01")), 1.0);
    // The line starts 0.7 periods before the period, or at birth.
    EXPECT_NEAR(path.front().y, (day_of("1950-03-01") - built.calendar.start_day) / built.engine.span, 1e-12);
    // Samples must move strictly forward in time; two samples on the same day would fail too.
    for (std::size_t i = 1; i < path.size(); ++i) ASSERT_GT(path[i].y, path[i - 1].y);
}

TEST(LifeTrajectoryEngine, DepartingLineEndsAtItsDepartureEnd) {
    const Built built(village());
    const auto& layout = built.engine.plan.layout;
    const Track& o = built.track("o");
    // Checked first because the at() calls below throw when o has no entry.
    ASSERT_EQ(layout.departures.count(o.index), 1u);
    const double day = day_of("2002-06-01");
    const double end = layout.departure_ends.at(o.index);
    // A year, or 1.5 playback seconds when the year plays faster.
    EXPECT_DOUBLE_EQ(
        end,
        std::max(day + 365.0, built.calendar.continuous_day_at(built.calendar.seconds_for_day(day) + 1.5)));
    // The small tolerance absorbs the rounding of going from day to second and back.
    EXPECT_GE(built.calendar.seconds_for_day(end) - built.calendar.seconds_for_day(day), 1.5 - 1e-9);

    const auto path = built.engine.path_samples(o);
    // The line stops at the end of the departure, not at the end of the period, although o has no
    // death date.
    EXPECT_NEAR(path.back().y, (end - built.calendar.start_day) / built.engine.span, 1e-12);
    EXPECT_NEAR(path.back().x, layout.departure_destinations.at(o.index), 1e-9);
    // Thirty days in is well inside an exit that lasts at least 365 days, so the head is still
    // drawn but already marked as departing.
    const std::optional<Head> leaving =
        built.head(built.engine.scene_at(built.calendar.seconds_for_day(day + 30.0)), "o");
    ASSERT_NE(leaving, std::nullopt);
    EXPECT_TRUE(leaving->departing);
    // A departed head is gone at once when the exit ends, unlike a dead one, which takes 0.45 s to
    // fade.
    EXPECT_EQ(built.head(built.engine.scene_at(built.calendar.seconds_for_day(end) + 0.01), "o"),
              std::nullopt);
}

TEST(LifeTrajectoryEngine, PulsesGrowAndFade) {
    const Built built(village());
    struct Case {
        const char* id;
        double duration;
        double small;
        double large;
        double peak;
    };
    const Rgba golden = Rgba::from_hex("#f3ce80");
    // The radius grows from small to large over the duration and the opacity peaks half way. The
    // birth pulse is the marriage pulse scaled by 1.7: 6 becomes 10.2 and 16 becomes 27.2.
    for (const Case c : {Case{"e1", 1.1, 6.0, 16.0, 0.65}, Case{"e2", 0.9, 10.2, 27.2, 1.0}}) {
        // The id is a C string, so it is wrapped in std::string to compare the text and not the
        // addresses.
        const std::string date = c.id == std::string("e1") ? "1975-07-01" : "1978-04-02";
        const double start = built.second(date);
        const std::optional<Pulse> first = pulse(built.engine.scene_at(start), c.id);
        ASSERT_NE(first, std::nullopt) << c.id;
        EXPECT_NEAR(first->radius, c.small, 1e-9);
        const std::optional<Pulse> middle = pulse(built.engine.scene_at(start + c.duration / 2.0), c.id);
        ASSERT_NE(middle, std::nullopt);
        EXPECT_NEAR(middle->opacity, c.peak, 1e-9);
        // Sampled a hair before the end, while the pulse still exists. The radius is then not
        // quite at its full size, which is why its tolerance is wider than for the first sample.
        const std::optional<Pulse> last =
            pulse(built.engine.scene_at(start + c.duration * (1.0 - 1e-9)), c.id);
        ASSERT_NE(last, std::nullopt);
        EXPECT_NEAR(last->radius, c.large, 1e-6);
        EXPECT_EQ(pulse(built.engine.scene_at(start + c.duration + 0.01), c.id), std::nullopt);
        EXPECT_EQ(pulse(built.engine.scene_at(start - 0.01), c.id), std::nullopt);
        if (c.id == std::string("e1")) {
            EXPECT_EQ(middle->color, golden);
        } else {
            // f red, m green, c black: the parents' and the child's average, opaque.
            EXPECT_EQ(middle->color, (Rgba{1.0 / 3.0, 1.0 / 3.0, 0.0, 1.0}));
            // One position for each parent and one for the child.
            EXPECT_EQ(middle->positions.size(), 3u);
        }
    }
    // Deaths pulse too; separations never do.
    const double death = built.second("2000-01-01");
    EXPECT_NE(pulse(built.engine.scene_at(death + 0.6), "death:f"), std::nullopt);
    for (double t = built.second("2002-06-01"); t < built.second("2002-06-01") + 1.0; t += 0.1)
        EXPECT_EQ(pulse(built.engine.scene_at(t), "e4"), std::nullopt);
}

TEST(LifeTrajectoryEngine, MemorySeedsFocusAndEndpoints) {
    const Built built(village());
    const Scene first = built.engine.scene_at(0.0);
    ASSERT_EQ(first.memory_seeds.size(), 1u);  // died before the period
    EXPECT_EQ(first.memory_seeds.front().person_id, "g");
    EXPECT_EQ(first.memory_seeds.front().position,
              built.engine.position_at(built.track("g"), day_of("1955-05-05")));
    // By the end g, f and e have died; e counts although the death falls on the last day.
    EXPECT_EQ(built.engine.scene_at(built.calendar.total_seconds).memory_seeds.size(), 3u);

    const Scene wedding = built.engine.scene_at(built.second("1975-07-01"));
    EXPECT_EQ(wedding.focus_ids, (std::vector<std::string>{"f", "m"}));  // the birth is 1006 days later
    EXPECT_EQ(wedding.center_offset, 0.0);

    // Only people still alive after the last day continue into the finale, so m has an entry while
    // e and f have none.
    const auto& endpoints = built.engine.memory_scene.continuations;
    EXPECT_EQ(endpoints.count("m"), 1u);
    EXPECT_EQ(endpoints.count("e"), 0u);  // dies on the last day
    EXPECT_EQ(endpoints.count("f"), 0u);
    EXPECT_EQ(endpoints.at("m").position, built.engine.position_at(built.track("m"), built.calendar.end_day));
}

TEST(LifeTrajectoryEngine, FinaleContinuesLivingLines) {
    StoryProject story = generate_story(11, 25);
    const Built built(story);
    const auto& continuations = built.engine.memory_scene.continuations;
    ASSERT_FALSE(continuations.empty());
    // The finale runs from main_seconds to total_seconds. The day stands still at the end of the
    // period while the drawing goes on, at most 0.12 beyond the scene's progress.
    const double main = built.calendar.main_seconds;
    for (double t = main; t <= built.calendar.total_seconds; t += 0.37) {
        const Scene scene = built.engine.scene_at(t);
        EXPECT_EQ(scene.day, built.calendar.end_day);
        EXPECT_GE(scene.render_progress, scene.progress);
        EXPECT_LE(scene.render_progress, scene.progress + 0.12 + 1e-12);
        for (const Head& head : scene.heads) {
            const auto endpoint = continuations.find(head.person_id);
            // Heads without a continuation have no starting point to measure from, so they are
            // passed over.
            if (endpoint == continuations.end()) continue;
            const Point from = endpoint->second.position;
            EXPECT_LE(std::abs(head.position.x - from.x), 0.04 + 1e-12) << head.person_id;
            // A line that ends between 0.01 and 0.99 must stay there while it drifts by up to
            // 0.04: from 0.97 it may not go on to 1.01. Lines that already end outside are exempt.
            if (from.x > 0.01 && from.x < 0.99) {
                EXPECT_GT(head.position.x, 0.01);
                EXPECT_LT(head.position.x, 0.99);
            }
            // A head may rest or move on in time, but never go back.
            EXPECT_GE(head.position.y, from.y);
        }
        EXPECT_TRUE(std::is_sorted(
            scene.stars.begin(), scene.stars.end(),
            [](const StarRecord& a, const StarRecord& b) { return a.person_id < b.person_id; }));
    }
    // Before the finale heads stand on their lines.
    const Scene last = built.engine.scene_at(main);
    // Exact equality at the last second of the main part means that the finale begins without a
    // jump.
    for (const Head& head : last.heads) {
        const auto endpoint = continuations.find(head.person_id);
        if (endpoint != continuations.end()) {
            EXPECT_EQ(head.position, endpoint->second.position);
        }
    }
}

TEST(LifeTrajectoryEngine, GeneratedStoriesGiveFiniteGeometry) {
    for (int seed = 1; seed <= 12; ++seed) {
        // The sizes run from one person (seed 9) to nine (seed 8).
        StoryProject story = generate_story(seed, 1 + seed % 9);
        // Odd seeds leave nobody marked as main, so the engine must also cope with a story that
        // has no main person.
        if (seed % 2 == 1)
            for (Person& person : story.persons) person.is_main = false;
        const Built built(story);
        const EventTrajectoryPlan& plan = built.engine.plan;
        for (const Track& track : built.engine.tracks) {
            // The range includes both ends, and a first above last means that the track holds no
            // knots.
            const auto [first, last] = plan.held_knots(track.index);
            for (std::size_t k = first; k <= last && first <= last; ++k)
                ASSERT_TRUE(std::isfinite(plan.knot_value(track.index, k))) << seed;
        }
        for (const Track& track : built.engine.tracks)
            for (const Point& p : built.engine.path_samples(track)) ASSERT_TRUE(std::isfinite(p.x)) << seed;
        // Starts a second early and ends a second late, because times outside the playback must
        // give usable scenes too.
        for (double t = -1.0; t <= built.calendar.total_seconds + 1.0; t += 0.7) {
            const Scene scene = built.engine.scene_at(t);
            for (const Head& head : scene.heads) {
                ASSERT_TRUE(std::isfinite(head.position.x)) << seed;
                ASSERT_GE(head.opacity, 0.0);
                ASSERT_LE(head.opacity, 1.0);
            }
        }
    }
}

// Digest of the scenes at a list of seconds and of every drawn line, positions rounded to 1e-9.
std::string scene_digest(const LifeTrajectoryEngine& engine, double total) {
    // Everything is appended in the order the engine delivers it, so a mere change in the order of
    // heads, pulses, stars or tracks also changes the digest.
    std::string text;
    char buffer[96];
    const auto add = [&](double value) {
        // Writes whole billionths, so 0.5 becomes 500000000. Differences well below 1e-9 usually
        // vanish in the rounding, and the comma keeps neighbouring numbers apart.
        std::snprintf(buffer, sizeof buffer, "%.0f,", std::round(value * 1e9));
        text += buffer;
    };
    // Samples the playback in steps of a 97th. The total must be above zero, since a step of zero
    // would never get past the end.
    for (double t = 0.0; t <= total; t += total / 97.0) {
        const Scene scene = engine.scene_at(t);
        add(scene.day);
        for (const Head& head : scene.heads) {
            text += head.person_id;
            add(head.position.x);
            add(head.position.y);
            add(head.opacity);
        }
        for (const Pulse& pulse : scene.effects) {
            text += pulse.id;
            add(pulse.position.x);
            add(pulse.radius);
        }
        for (const std::string& id : scene.focus_ids) text += id;
        // Memory seeds enter by their number only, so a seed that merely moved does not show in
        // the digest.
        text += std::to_string(scene.memory_seeds.size()) + scene.finale.phase;
        add(scene.camera_progress);
        add(scene.render_progress);
        for (const StarRecord& star : scene.stars) {
            text += star.person_id;
            add(star.source_position.x);
            add(star.transfer);
        }
        text += ";";
    }
    // The lines are added once, after the scenes, because they do not depend on the second.
    for (const Track& track : engine.tracks) {
        for (const Point& p : engine.path_samples(track)) {
            add(p.x);
            add(p.y);
        }
    }
    return crypto::sha256_hex(text);
}

// Three generations with every kind of event, an outsider who leaves, a remarriage and deaths.
StoryProject saga() {
    // Some entries are there for their edge cases: k2 and k3 are born on the same day, a04 names
    // the parents in the opposite order, and a09 has a single parent. The events are not listed by
    // date, as a12 (1969) and a14 (1955) follow a11 (1983). Any edit here changes the pinned
    // digest.
    StoryFixture f;
    f.main_person("p1", "1921-02-03", "1988-10-11")
        .person("p2", "1924-07-19", "2001-03-30")
        .person("k1", "1947-05-05")
        .person("k2", "1950-01-20", "2015-06-01")
        .person("k3", "1950-01-20")
        .person("s1", "1946-09-09")
        .person("g1", "1972-12-12")
        .person("g2", "1975-03-03")
        .person("o1", "1949-04-04")
        .person("f1", "1930-08-08")
        .pair("a01", "acquaintance", "1942-06-01", "p1", "p2", "m1", "romantic")
        .pair("a02", "marriage", "1945-09-15", "p1", "p2", "m1", "marital")
        .birth("a03", "1947-05-05", "k1", "p1", "p2")
        .birth("a04", "1950-01-20", "k2", "p2", "p1")
        .birth("a05", "1950-01-20", "k3", "p1", "p2")
        .pair("a06", "acquaintance", "1968-02-02", "k1", "s1", "m2", "romantic")
        .pair("a07", "marriage", "1970-07-07", "k1", "s1", "m2", "marital")
        .birth("a08", "1972-12-12", "g1", "k1", "s1")
        .birth("a09", "1975-03-03", "g2", "s1")
        .pair("a10", "separation", "1980-05-05", "k1", "s1", "m2", "marital")
        .pair("a11", "reconciliation", "1983-05-05", "k1", "s1", "m2", "marital")
        .pair("a12", "acquaintance", "1969-10-10", "k2", "o1", "m3", "romantic")
        .pair("a13", "separation", "1973-10-10", "k2", "o1", "m3", "romantic")
        .pair("a14", "acquaintance", "1955-01-01", "p1", "f1", "m4", "friendship")
        .durations(60, 8);
    return f.project;
}

TEST(LifeTrajectoryEngine, KeptPathsAreThePathsWorkedOutOnDemand) {
    const Built once(saga());
    // Not const like the other one, because keep_paths changes the engine.
    Built kept(saga());
    kept.engine.keep_paths();
    // The track is taken from the second engine's own list, since a track from elsewhere would not
    // exercise the kept paths. This relies on a track's index being its place in the list.
    for (const Track& track : once.engine.tracks)
        EXPECT_EQ(kept.engine.path_samples(kept.engine.tracks[track.index]), once.engine.path_samples(track))
            << track.person_id;
    // A track that is not one of the engine's own is worked out, not looked up.
    Track moved = kept.engine.tracks.front();
    // The copy keeps its index and id and differs only in its birth day, so a lookup by either
    // would return the path of the unmoved track.
    moved.birth_day -= 400.0;
    EXPECT_EQ(kept.engine.path_samples(moved), once.engine.path_samples(moved));
}

TEST(LifeTrajectoryEngine, SameStorySameScenes) {
    const Built once(saga());
    const Built again(saga());
    const std::string digest = scene_digest(once.engine, once.calendar.total_seconds);
    EXPECT_EQ(digest, scene_digest(again.engine, again.calendar.total_seconds));
    for (const Track& track : once.engine.tracks) {
        const int i = track.index;
        // The ranges must agree before the loop, which uses one range to read from both engines.
        ASSERT_EQ(once.engine.plan.held_knots(i), again.engine.plan.held_knots(i));
        const auto [first, last] = once.engine.plan.held_knots(i);
        for (std::size_t k = first; k <= last && first <= last; ++k) {
            // Values and slopes are compared exactly, which catches differences that the digest
            // rounds away.
            EXPECT_EQ(once.engine.plan.knot_value(i, k), again.engine.plan.knot_value(i, k));
            EXPECT_EQ(once.engine.plan.knot_slope(i, k), again.engine.plan.knot_slope(i, k));
        }
    }
    // Pinned: a change here changes how every story plays.
    EXPECT_EQ(digest, "877e2a4a93b415f06d3e913c5f6ee1133f3929df78686d61fcd91c9d0c765cc6");

    // A generated story of thirty people builds the same geometry twice over.
    const StoryProject story = generate_story(5, 30);
    // Each engine works from its own copy of the story, so nothing the first one does to its copy
    // can reach the second.
    const Built first(story);
    const Built second(story);
    EXPECT_EQ(scene_digest(first.engine, first.calendar.total_seconds),
              scene_digest(second.engine, second.calendar.total_seconds));
}

}  // namespace
}  // namespace zorvik
