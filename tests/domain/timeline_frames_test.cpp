/*
 * Builds small stories, turns them into a TimelineEngine and checks what it answers for a calendar
 * date, for a playback second and for a strip height. The state tests share one family story and
 * read persons, relationships and parenthood on chosen days, mostly the days on which something
 * changes. The frame test walks the clock past both ends of the playback, and the tick test checks
 * which years get a mark and where.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "domain/calendar/calendar_date.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "timeline_story_fixture.hpp"

namespace zorvik {
namespace {

using testing::built_timeline;
using testing::StoryFixture;

// Couple a + b (b dies 2000-05-10), friends a + c from 2010, their children k1, k2.
StoryFixture family() {
    // Persons and births go in out of id order, so the sorted lists expected below cannot come
    // from insertion order.
    StoryFixture story;
    story.person("b", "1952-02-02", "2000-05-10").person("a", "1950-01-01").person("c", "1955-01-01");
    story.person("k2", "1985-07-07").person("k1", "1980-03-03");
    story.pair("e1", "acquaintance", "1970-01-01", "a", "b", "r-ab");
    story.pair("e2", "marriage", "1975-06-01", "a", "b", "r-ab", "marital");
    story.birth("z-birth", "1980-03-03", "k1", "a", "b");
    // Only b is named as parent here, although a is married to b at the time; the parenthood test
    // expects a to stay out.
    story.birth("a-birth", "1985-07-07", "k2", "b");
    story.pair("e3", "acquaintance", "2010-01-01", "a", "c", "r-ac", "friendship");
    // 60 seconds in total with 8 for the finale leave 52 for the history phase.
    story.durations(60, 8);
    return story;
}

// Returns a reference into the given state, so the state must outlive it. A temporary state is
// good only until the end of the full expression, as in the status loop; to keep the reference,
// name the state first.
const PersonState& person(const TimelineState& state, const std::string& id) {
    for (const auto& p : state.persons)
        if (p.person_id == id) return p;
    throw std::runtime_error("no person " + id);
}

// Throws on a failed result, which gtest reports as a failure of the running test. Tests that
// expect an error call state_at directly instead.
TimelineState state(const TimelineEngine& engine, const std::string& date) {
    const Result<TimelineState> result = engine.state_at(date);
    if (!result.ok()) throw std::runtime_error(result.code());
    return *result;
}

TEST(TimelineState, PersonStatusesAroundBirthAndDeath) {
    const TimelineEngine engine = built_timeline(family().project);
    struct Case {
        const char* date;
        const char* status;
    };
    // Both boundary days belong to the new status: b is alive on the birth date itself and already
    // dead on the death date.
    for (const Case& c :
         {Case{"1952-02-01", "unborn"}, Case{"1952-02-02", "alive"}, Case{"2000-05-09", "alive"},
          Case{"2000-05-10", "dead"}, Case{"2020-01-01", "dead"}})
        EXPECT_EQ(person(state(engine, c.date), "b").status, c.status) << c.date;

    const TimelineState s = state(engine, "1990-01-01");
    EXPECT_EQ(s.date, "1990-01-01");
    EXPECT_EQ(s.year, 1990);
    std::vector<std::string> ids;
    for (const auto& p : s.persons) ids.push_back(p.person_id);
    // Persons were added as b, a, c, k2, k1 and come back ordered by id.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "k1", "k2"}));
    const PersonState& b = person(s, "b");
    EXPECT_EQ(b.name, "Имя b");
    EXPECT_EQ(b.birth_date, "1952-02-02");
    EXPECT_EQ(b.death_date, std::optional<std::string>("2000-05-10"));
    EXPECT_EQ(b.line_color, Person::DEFAULT_LINE_COLOR);
    EXPECT_EQ(person(s, "a").death_date, std::nullopt);
}

TEST(TimelineState, RelationshipStates) {
    const TimelineEngine engine = built_timeline(family().project);
    struct Case {
        const char* date;
        const char* ab_history;
        bool ab_active;
        const char* ab_state;
        const char* ac_history;
    };
    // Each row is the first day of a new situation, except the first, which is the day before
    // anything begins. After b dies, history_state keeps the last recorded step, "married", while
    // active turns false and state becomes "bereaved".
    const Case cases[] = {
        {"1969-12-31", "absent", false, "absent", "absent"},
        {"1970-01-01", "active", true, "active", "absent"},
        {"1975-06-01", "married", true, "married", "absent"},
        {"2000-05-10", "married", false, "bereaved", "absent"},
        {"2010-01-01", "married", false, "bereaved", "active"},
    };
    for (const Case& c : cases) {
        const TimelineState s = state(engine, c.date);
        ASSERT_EQ(s.relationships.size(), 2u);  // listed even before they begin
        const RelationshipState& ab = s.relationships[0];
        const RelationshipState& ac = s.relationships[1];
        EXPECT_EQ(ab.relationship_id, "r-ab");
        EXPECT_EQ(ab.participants, (std::vector<std::string>{"a", "b"}));
        // The marriage event carries "marital", yet the relationship is expected to keep the
        // "romantic" of its first event.
        EXPECT_EQ(ab.category, "romantic");
        EXPECT_EQ(ab.history_state, c.ab_history) << c.date;
        EXPECT_EQ(ab.active, c.ab_active) << c.date;
        EXPECT_EQ(ab.state, c.ab_state) << c.date;
        EXPECT_EQ(ac.relationship_id, "r-ac");
        EXPECT_EQ(ac.category, "friendship");
        EXPECT_EQ(ac.history_state, c.ac_history) << c.date;
        // Neither a nor c has a death date, so for this pair active simply follows the history.
        EXPECT_EQ(ac.active, std::string(c.ac_history) == "active") << c.date;
    }
}

TEST(TimelineState, ParenthoodUpToTheDate) {
    const TimelineEngine engine = built_timeline(family().project);
    // A birth counts from its own day: none on 2 March 1980, one on 3 March.
    EXPECT_TRUE(state(engine, "1980-03-02").parenthood.empty());
    ASSERT_EQ(state(engine, "1980-03-03").parenthood.size(), 1u);
    const TimelineState later = state(engine, "1990-01-01");
    ASSERT_EQ(later.parenthood.size(), 2u);
    EXPECT_EQ(later.parenthood[0].event_id, "a-birth");  // by event id, not by date
    EXPECT_EQ(later.parenthood[0].child_id, "k2");
    EXPECT_EQ(later.parenthood[0].parent_ids, (std::vector<std::string>{"b"}));
    EXPECT_EQ(later.parenthood[1].event_id, "z-birth");
    EXPECT_EQ(later.parenthood[1].date, "1980-03-03");
    EXPECT_EQ(later.parenthood[1].parent_ids, (std::vector<std::string>{"a", "b"}));
}

TEST(TimelineState, InvalidDateFails) {
    const TimelineEngine engine = built_timeline(family().project);
    // 2001 is not a leap year, so 29 February does not exist in it; month 13 and year 0 are
    // refused as well.
    for (const char* bad : {"2001-02-29", "", "2001-13-01", "0000-01-01"}) {
        const Result<TimelineState> result = engine.state_at(bad);
        EXPECT_FALSE(result.ok()) << bad;
        EXPECT_EQ(result.code(), "invalid_date");
        EXPECT_EQ(result.message(), "Некорректная календарная дата.");
    }
}

TEST(TimelineFrame, PhasesAndProgress) {
    const TimelineEngine engine = built_timeline(family().project);
    // Stops the test early if the split is not 60 - 8 = 52, because the cases below are worked out
    // from it.
    ASSERT_EQ(engine.main_seconds, 52.0);

    // Negative time is clamped to 0, so it shows the same date as the start.
    const TimelineFrame before = engine.frame_at(-3);
    const TimelineFrame start = engine.frame_at(0);
    EXPECT_EQ(before.elapsed_seconds, 0.0);
    EXPECT_EQ(before.date, start.date);
    EXPECT_EQ(before.date, engine.start_date);
    EXPECT_EQ(before.phase, "history");
    EXPECT_FALSE(before.complete);

    const TimelineFrame middle = engine.frame_at(20);
    EXPECT_EQ(middle.date, engine.date_at(20));
    EXPECT_EQ(middle.year, std::stoi(middle.date.substr(0, 4)));
    EXPECT_EQ(middle.final_progress, 0.0);

    struct Case {
        double seconds;
        double elapsed;
        double progress;
        bool complete;
    };
    // Second 52 already belongs to the finale, with progress 0. Progress is the share of the 8
    // final seconds: (56 - 52) / 8 = 0.5. At 75 the elapsed time is held at 60, and the date stays
    // at the end date throughout.
    for (const Case& c : {Case{52, 52, 0.0, false}, Case{56, 56, 0.5, false}, Case{60, 60, 1.0, true},
                          Case{75, 60, 1.0, true}}) {
        const TimelineFrame frame = engine.frame_at(c.seconds);
        EXPECT_EQ(frame.phase, "final") << c.seconds;
        EXPECT_EQ(frame.date, engine.end_date) << c.seconds;
        EXPECT_EQ(frame.elapsed_seconds, c.elapsed);
        EXPECT_DOUBLE_EQ(frame.final_progress, c.progress) << c.seconds;
        EXPECT_EQ(frame.complete, c.complete) << c.seconds;
    }
    // Ordering comparisons with NaN are false, so a plain std::clamp would let it through; the
    // frame must fall back to 0.
    EXPECT_EQ(engine.frame_at(std::nan("")).elapsed_seconds, 0.0);
}

TEST(TimelineTicks, YearMarks) {
    StoryFixture story;
    // The birth lies ten years before the fixed start year, so the marks must follow the settings
    // and not the person.
    story.person("a", "1890-01-01").years(1900, 2000);
    const TimelineEngine century = built_timeline(story.project);
    // With 44 per mark a height of 440 has room for 10 intervals, so 100 years get a step of 10
    // and 11 marks.
    const std::vector<YearMark> marks = century.ticks(440);
    ASSERT_EQ(marks.size(), 11u);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].year, 1900 + 10 * static_cast<int>(i));
        // Positions are measured in days, not in years. The 1900s have 3652 days and the 1920s
        // 3653, so i / 10 would be slightly off.
        const double day =
            static_cast<double>(CalendarDate::ordinal(std::to_string(marks[i].year) + "-01-01"));
        EXPECT_DOUBLE_EQ(marks[i].fraction,
                         (day - century.start_day) / (century.end_day - century.start_day));
    }
    EXPECT_EQ(marks.front().fraction, 0.0);

    struct Case {
        double height;
        double spacing;
        std::vector<int> years;
    };
    // Capacity is height / spacing rounded down, and the step is a round number of years that fits
    // it. 440 / 52 gives 8, and 100 / 8 = 12.5 goes up to 20. 10 / 44 gives 0, which is raised to
    // 1, so only the two ends remain; a negative height ends the same way.
    const Case cases[] = {
        {440, 52, {1900, 1920, 1940, 1960, 1980, 2000}},  // capacity 8: step 20
        {440,
         10,
         {1900, 1910, 1920, 1930, 1940, 1950, 1960, 1970, 1980, 1990, 2000}},  // never closer than 44
        {10, 44, {1900, 2000}},                                                // capacity at least 1
        {-5, 44, {1900, 2000}},
    };
    for (const Case& c : cases) {
        std::vector<int> years;
        for (const YearMark& mark : century.ticks(c.height, c.spacing)) years.push_back(mark.year);
        EXPECT_EQ(years, c.years) << c.height << " / " << c.spacing;
    }

    // Step 1 with a start after 1 January: the first year has no mark.
    story.project.timeline_settings["start_mode"] = "auto";
    // start_year is still 1900 from years(), but in "auto" mode it has no say: the timeline now
    // begins with the birth in 1890.
    story.project.timeline_settings["end_year"] = 1893;
    story.project.persons[0].birth_date = "1890-06-01";
    std::vector<int> years;
    for (const YearMark& mark : built_timeline(story.project).ticks(1000)) years.push_back(mark.year);
    EXPECT_EQ(years, (std::vector<int>{1891, 1892, 1893}));

    // Shorter than a year with no 1 January inside.
    story.project.timeline_settings["end_year"] = 1890;
    // The story still builds; an empty list is a valid answer here, not an error.
    EXPECT_TRUE(built_timeline(story.project).ticks(1000).empty());
}

}  // namespace
}  // namespace zorvik
