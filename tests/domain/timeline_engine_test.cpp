/*
 * Checks the engine that maps the dates of a story to the seconds of its film and back.
 * TimelineEngine::build turns a project into an engine with a period, speed segments and
 * relationships, or fails with a code and a message; the tests then compare segments, convert days
 * to seconds and return. The clock spends more seconds per day in the year before a significant
 * day and ramps to and from the quicker stretches. A second group of tests covers appearance_for,
 * which decides who is shown and from which day; the clock depends on it, because days of people
 * not shown are not significant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "domain/calendar/calendar_date.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "support/story_generator.hpp"
#include "timeline_story_fixture.hpp"

namespace zorvik {
namespace {

using testing::StoryFixture;

constexpr double INF = std::numeric_limits<double>::infinity();

// Days are ordinals held as doubles, since the clock also works with fractions of a day.
double day(const std::string& date) {
    return static_cast<double>(CalendarDate::ordinal(date));
}

TimelineEngine built(const StoryProject& project) {
    const Result<TimelineEngine> result = TimelineEngine::build(project);
    EXPECT_TRUE(result.ok()) << result.code() << " " << result.message();
    // An EXPECT lets the function go on, and ASSERT can't be used in a function that returns a
    // value. The exception ends the test here, before a missing engine is read.
    const TimelineEngine* engine = result.get_if();
    if (engine == nullptr) throw std::runtime_error("no engine");
    return *engine;
}

// An expected stretch of the clock from day first to day last. a and b are the weights of a day at
// its two ends, with a straight line between them; a day of weight 1.0 gets twice the seconds of a
// day of weight 0.5.
struct Segment {
    double first, last, a, b;
};

void expect_segments(const TimelineEngine& engine, const std::vector<Segment>& expected) {
    ASSERT_EQ(engine.speed_segments.size(), expected.size());
    double mass = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SpeedSegment& s = engine.speed_segments[i];
        EXPECT_DOUBLE_EQ(s.first, expected[i].first) << "segment " << i;
        EXPECT_DOUBLE_EQ(s.last, expected[i].last) << "segment " << i;
        EXPECT_EQ(s.a, expected[i].a) << "segment " << i;
        EXPECT_EQ(s.b, expected[i].b) << "segment " << i;
        EXPECT_DOUBLE_EQ(s.mass_start, mass);
        // The mass of a segment is the area under its weight: 30 days from 0.5 to 1.0 give 30 *
        // 0.75 = 22.5. Each segment starts at the sum of those before it, and the last sum is the
        // total that the film's seconds are shared by.
        mass += (s.last - s.first) * (s.a + s.b) / 2.0;
        EXPECT_DOUBLE_EQ(s.mass_end, mass);
    }
    EXPECT_DOUBLE_EQ(engine.clock_mass(), mass);
}

// Checks the inverse, monotony and continuity of the clock over the whole period.
void expect_consistent_clock(const TimelineEngine& engine, int samples_per_segment = 7) {
    double previous = -INF;
    for (const SpeedSegment& s : engine.speed_segments) {
        // Both ends of a segment are sampled, so a shared edge is computed twice, with equal days.
        // The order check therefore allows equal seconds.
        for (int k = 0; k <= samples_per_segment; ++k) {
            const double x = s.first + (s.last - s.first) * k / samples_per_segment;
            const double seconds = engine.seconds_for_day(x);
            EXPECT_GE(seconds, previous) << "clock runs backwards at day " << x;
            previous = seconds;
            EXPECT_NEAR(engine.continuous_day_at(seconds), x, 1e-6) << "day " << x;
        }
    }
    EXPECT_NEAR(engine.seconds_for_day(engine.start_day), 0.0, 1e-12);
    EXPECT_NEAR(engine.seconds_for_day(engine.end_day), engine.main_seconds, 1e-9);
}

TEST(TimelineBuild, Failures) {
    struct Case {
        const char* name;
        StoryProject project;
        const char* code;
        const char* message;
    };
    StoryFixture missing_start;
    // Two faults at once show the order of the checks: the missing person is reported, not the
    // reversed period.
    missing_start.person("a", "1950-01-01").years(2000, 1990);  // the end is wrong too
    missing_start.project.timeline_settings["start_mode"] = "person";
    missing_start.project.timeline_settings["start_person_id"] = "nobody";
    StoryFixture overflow;
    // The automatic end is two years after the latest day, and 9998 + 2 is past the last year of
    // the calendar.
    overflow.person("a", "9990-01-01", "9998-06-01");
    StoryFixture reversed;
    reversed.person("a", "1950-01-01").years(2000, 1990);
    StoryFixture same_year;
    same_year.person("a", "1950-01-01").years(2000, 2000);  // 2000-01-01 .. 2000-12-31 is fine
    StoryFixture person_after_end;
    // The period would start with the birth of b in 2030 and end with 2020, so the fault appears
    // only after the start person is resolved.
    person_after_end.person("a", "1950-01-01").person("b", "2030-05-05");
    person_after_end.project.timeline_settings["start_mode"] = "person";
    person_after_end.project.timeline_settings["start_person_id"] = "b";
    person_after_end.project.timeline_settings["end_mode"] = "year";
    person_after_end.project.timeline_settings["end_year"] = 2020;
    StoryFixture no_main_part;
    // A finale of 30 seconds out of 30 leaves 0 for the story itself.
    no_main_part.person("a", "1950-01-01").durations(30, 30);

    const Case cases[] = {
        {"empty", StoryFixture().project, "no_people",
         "Добавь хотя бы одного человека для просмотра истории."},
        {"missing start", missing_start.project, "missing_start", "Выбери человека для начала истории."},
        {"overflow", overflow.project, "calendar_overflow",
         "Автоматическое окончание выходит за 9999 год. Выбери конечный год вручную."},
        {"reversed", reversed.project, "invalid_period",
         "Конечная дата должна быть позже начальной. Измени период в настройках."},
        {"person after end", person_after_end.project, "invalid_period",
         "Конечная дата должна быть позже начальной. Измени период в настройках."},
        {"no main part", no_main_part.project, "invalid_duration",
         "Длительность финала должна оставлять время для основной истории."},
    };
    for (const Case& c : cases) {
        const Result<TimelineEngine> result = TimelineEngine::build(c.project);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.code(), c.code) << c.name;
        EXPECT_EQ(result.message(), c.message) << c.name;
        // A failed build hands out no engine, not even a partly filled one.
        EXPECT_EQ(result.get_if(), nullptr) << c.name;
    }
    EXPECT_TRUE(TimelineEngine::build(same_year.project).ok());
}

TEST(TimelineBuild, PeriodAndDurations) {
    StoryFixture story;
    story.person("b", "1960-03-01", "2000-02-29").person("a", "1950-07-01").durations(90, 12);
    story.pair("e1", "marriage", "1985-06-01", "a", "b", "r1", "marital");
    story.project.visual_settings["scale_side"] = "right";

    // The start is the earliest birth, that of a, though b comes first in the list. The latest day
    // is the death of b on 2000-02-29.
    const TimelineEngine automatic = built(story.project);
    EXPECT_EQ(automatic.start_date, "1950-07-01");
    EXPECT_EQ(automatic.end_date, "2002-02-28");  // two years after the latest day, 29 February moved
    EXPECT_EQ(automatic.start_day, day("1950-07-01"));
    EXPECT_EQ(automatic.end_day, day("2002-02-28"));
    EXPECT_EQ(automatic.total_seconds, 90.0);
    EXPECT_EQ(automatic.final_seconds, 12.0);  // the story's own finale length
    EXPECT_EQ(automatic.main_seconds, 78.0);
    EXPECT_EQ(automatic.scale_side, "right");
    ASSERT_EQ(automatic.relationships().size(), 1u);
    EXPECT_EQ(automatic.relationships()[0].state_at("1990-01-01"), "married");

    // The two ends are chosen independently: here a person's birth opens the period and the last
    // day of a year closes it.
    story.project.timeline_settings["start_mode"] = "person";
    story.project.timeline_settings["start_person_id"] = "b";
    story.project.timeline_settings["end_mode"] = "year";
    story.project.timeline_settings["end_year"] = 2010;
    const TimelineEngine by_person = built(story.project);
    EXPECT_EQ(by_person.start_date, "1960-03-01");
    EXPECT_EQ(by_person.end_date, "2010-12-31");

    // Setting the years replaces the start by person, so both ends now come from year numbers.
    story.years(1970, 1980);
    const TimelineEngine by_years = built(story.project);
    EXPECT_EQ(by_years.start_date, "1970-01-01");
    EXPECT_EQ(by_years.end_date, "1980-12-31");
}

TEST(TimelineBuild, EngineKeepsItsOwnCopy) {
    StoryFixture story;
    story.person("a", "1950-01-01");
    const TimelineEngine engine = built(story.project);
    // The rename would show through a shared person, the clearing through a shared list.
    story.project.persons[0].name = "Другое";
    story.project.persons.clear();
    ASSERT_EQ(engine.project().persons.size(), 1u);
    EXPECT_EQ(engine.project().persons[0].name, "Имя a");
}

TEST(TimelineBuild, RelationshipsInAscendingIdOrder) {
    StoryFixture story;
    story.person("a", "1950-01-01").person("b", "1951-01-01").person("c", "1952-01-01");
    // r-z comes first in the events but last in the result. Its two events, e1 and e3, gather into
    // one relationship with two states.
    story.pair("e1", "acquaintance", "1970-01-01", "a", "b", "r-z");
    story.pair("e2", "acquaintance", "1971-01-01", "a", "c", "r-a", "friendship");
    story.pair("e3", "separation", "1975-01-01", "a", "b", "r-z");
    story.birth("e4", "1980-01-01", "b", "a");  // childbirths carry no relationship
    const TimelineEngine engine = built(story.project);
    ASSERT_EQ(engine.relationships().size(), 2u);
    EXPECT_EQ(engine.relationships()[0].relationship_id(), "r-a");
    EXPECT_EQ(engine.relationships()[1].relationship_id(), "r-z");
    EXPECT_EQ(engine.relationships()[1].state_history().size(), 2u);
}

TEST(TimelineClock, NoSignificantDayInsideThePeriodGivesAUniformClock) {
    StoryFixture story;
    // Birth and death both lie before the year 2000, so no window opens and the weight stays at
    // 0.5 throughout.
    story.person("a", "1900-01-01", "1950-01-01").years(2000, 2009);
    const TimelineEngine engine = built(story.project);
    expect_segments(engine, {{engine.start_day, engine.end_day, 0.5, 0.5}});
    // With one weight everywhere the seconds are a plain share of the period, whatever that weight
    // is.
    for (double d : {engine.start_day, engine.start_day + 100.5, engine.end_day - 1.0, engine.end_day})
        EXPECT_NEAR(engine.seconds_for_day(d),
                    (d - engine.start_day) / (engine.end_day - engine.start_day) * engine.main_seconds, 1e-9);
    expect_consistent_clock(engine);
}

TEST(TimelineClock, SignificantDayOnTheStartRampsDownFromBaseSpeed) {
    StoryFixture story;
    // The year leading up to the birth lies before the period, so of the whole window only the
    // ramp after it is left.
    story.person("a", "1950-01-01");  // birth = start; automatic end two years later
    const TimelineEngine engine = built(story.project);
    const double s = engine.start_day;
    expect_segments(engine, {{s, s + 30, 1.0, 0.5}, {s + 30, engine.end_day, 0.5, 0.5}});

    // A period shorter than the ramp ramps over all of it.
    story.project.timeline_settings["end_mode"] = "year";
    story.project.timeline_settings["end_year"] = 1950;
    // From 1950-12-11 to 1950-12-31 there are 20 days, fewer than the usual 30, and the ramp still
    // goes the full way from 1.0 to 0.5.
    story.project.persons[0].birth_date = "1950-12-11";
    const TimelineEngine short_engine = built(story.project);
    expect_segments(short_engine, {{short_engine.start_day, short_engine.end_day, 1.0, 0.5}});
}

TEST(TimelineClock, WindowsMergeAndCloseGapsGetTwoHalfRamps) {
    // Outside-period birth; deaths and events drive the windows.
    StoryFixture story;
    story.person("a", "1900-01-01", "1960-01-01").person("b", "1900-01-01", "1961-03-01");
    story.person("c", "1900-01-01", "1970-05-05").person("d", "1900-01-01", "1970-11-05");
    story.years(1955, 1979);
    const TimelineEngine engine = built(story.project);
    // A window runs from one year before a significant day up to that day. The death on 1961-03-01
    // opens its window on 1960-03-01, 60 days after the window of the first death closes.
    const double d1 = day("1960-01-01"), d2 = day("1961-03-01"), w2 = day("1960-03-01");
    const double d3 = day("1970-05-05"), d4 = day("1970-11-05"), w3 = day("1969-05-05");
    ASSERT_EQ(w2 - d1, 60.0);
    // The window of d4 would start on 1969-11-05, before d3, so the two windows overlap and become
    // one that starts at w3 and ends at d4.
    ASSERT_LT(d4 - d3, 365.0);
    const double s = engine.start_day, e = engine.end_day;
    // The births in 1900 lie outside the period and leave no trace here. Each ramp takes 30 days
    // outside its window, so the windows keep the full weight over their whole length.
    expect_segments(engine, {
                                {s, day("1959-01-01") - 30, 0.5, 0.5},
                                {day("1959-01-01") - 30, day("1959-01-01"), 0.5, 1.0},
                                {day("1959-01-01"), d1, 1.0, 1.0},
                                {d1, d1 + 30, 1.0, 0.5},  // 60-day gap: two half ramps, no flat part
                                {d1 + 30, w2, 0.5, 1.0},
                                {w2, d2, 1.0, 1.0},
                                {d2, d2 + 30, 1.0, 0.5},
                                {d2 + 30, w3 - 30, 0.5, 0.5},
                                {w3 - 30, w3, 0.5, 1.0},
                                {w3, d4, 1.0, 1.0},  // less than a year apart: one window
                                {d4, d4 + 30, 1.0, 0.5},
                                {d4 + 30, e, 0.5, 0.5},
                            });
    expect_consistent_clock(engine);

    // A gap of 39 days between windows: each ramp takes half of it.
    story.project.persons[1].death_date = "1961-02-09";
    // The window now opens on 1960-02-09, which is 31 + 8 = 39 days after d1. Segments 3 and 4 are
    // the ramps down and up, and they meet in the middle, 19.5 days from either window.
    const TimelineEngine tight = built(story.project);
    const double w2b = day("1960-02-09");
    ASSERT_EQ(w2b - d1, 39.0);
    EXPECT_DOUBLE_EQ(tight.speed_segments[3].last, d1 + 19.5);
    EXPECT_DOUBLE_EQ(tight.speed_segments[4].first, d1 + 19.5);
    EXPECT_DOUBLE_EQ(tight.speed_segments[4].last, w2b);
    expect_consistent_clock(tight);
}

TEST(TimelineClock, LeapDayWindowStartsOnTheTwentyEighth) {
    StoryFixture story;
    story.person("a", "1900-01-01", "2004-02-29").years(2000, 2009);
    const TimelineEngine engine = built(story.project);
    // The five are flat, ramp up, window, ramp down and flat, so index 2 is the window. One year
    // before 2004-02-29 there is no such day, and the 28th is taken.
    ASSERT_EQ(engine.speed_segments.size(), 5u);
    EXPECT_EQ(engine.speed_segments[2].first, day("2003-02-28"));
    EXPECT_EQ(engine.speed_segments[2].last, day("2004-02-29"));
    EXPECT_EQ(engine.speed_segments[2].a, 1.0);
}

TEST(TimelineClock, HiddenDaysDoNotSlowTheClock) {
    // Outsider x (born 1950) is shown from 1989-06-01 only; the separation with an outsider who never
    // joins and x's own birth are not significant.
    StoryFixture story;
    story.main_person("m", "1960-01-01").person("x", "1950-01-01").person("y", "1955-01-01");
    story.pair("e1", "acquaintance", "1990-06-01", "m", "x", "r1");
    story.pair("e2", "separation", "1980-06-01", "m", "y", "r2");
    story.years(1940, 1999);
    const TimelineEngine engine = built(story.project);
    // Only segments with the full weight at both ends are windows; a ramp has it at one end. Their
    // last days are the significant days the clock kept.
    std::vector<double> slow_ends;
    for (const SpeedSegment& s : engine.speed_segments)
        if (s.a == 1.0 && s.b == 1.0) slow_ends.push_back(s.last);
    // These are the birth of m and the acquaintance that brings x in. The birth of x in 1950 and
    // the separation of 1980 fall inside the period and still leave no window.
    EXPECT_EQ(slow_ends, (std::vector<double>{day("1960-01-01"), day("1990-06-01")}));
}

TEST(TimelineClock, RoundTripsAndDatesOverACentury) {
    StoryFixture story;
    story.main_person("a", "1901-03-04", "1975-10-10").person("b", "1903-02-28", "1960-02-29");
    story.pair("e1", "acquaintance", "1925-05-01", "a", "b", "r1")
        .pair("e2", "marriage", "1926-05-01", "a", "b", "r1");
    story.birth("e3", "1927-02-01", "c", "a", "b").person("c", "1927-02-01");
    story.pair("e4", "separation", "1940-01-15", "a", "b", "r1");
    story.pair("e5", "reconciliation", "1940-03-20", "a", "b", "r1");
    story.years(1900, 2005).durations(120, 7);
    const TimelineEngine engine = built(story.project);
    expect_consistent_clock(engine, 23);
    // A step of 0.37 lands on ever different fractions of a day, so the check isn't limited to
    // midnights or segment edges.
    for (double x = engine.start_day; x < engine.end_day; x += 0.37)
        ASSERT_NEAR(engine.continuous_day_at(engine.seconds_for_day(x)), x, 1e-6) << x;
    // Every whole day must come back as its own date. An inverse that lands a hair below the whole
    // number must not slip to the day before.
    for (auto d = static_cast<std::int64_t>(engine.start_day); d <= static_cast<std::int64_t>(engine.end_day);
         ++d)
        ASSERT_EQ(engine.date_at(engine.seconds_for_day(static_cast<double>(d))),
                  CalendarDate::from_ordinal(d))
            << d;
}

TEST(TimelineClock, RoundTripsAtTheEndOfTheCalendar) {
    // Day numbers near 3.65 million leave the least room for rounding.
    StoryFixture story;
    story.person("a", "9891-03-04", "9975-10-10").person("b", "9903-02-28", "9960-02-29");
    story.pair("e1", "marriage", "9926-05-01", "a", "b", "r1", "marital");
    // 29 seconds are spread over 110 years, about 40,000 days, so a day gets less than a
    // thousandth of a second on average.
    story.years(9890, 9999).durations(30, 1);
    const TimelineEngine engine = built(story.project);
    expect_consistent_clock(engine, 31);
    for (auto d = static_cast<std::int64_t>(engine.start_day); d <= static_cast<std::int64_t>(engine.end_day);
         ++d)
        ASSERT_EQ(engine.date_at(engine.seconds_for_day(static_cast<double>(d))),
                  CalendarDate::from_ordinal(d))
            << d;
}

TEST(TimelineClock, GeneratedStoriesMapBothWays) {
    for (const auto& [seed, people] : {std::pair{3u, 12}, std::pair{17u, 80}, std::pair{41u, 300}}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << people << " people");
        const TimelineEngine engine = built(generate_story(seed, people));
        // Guards the test itself: a short period would leave little for the checks below to find.
        ASSERT_GE(engine.end_day - engine.start_day, 100 * 365.0);
        // The segments tile the period.
        EXPECT_EQ(engine.speed_segments.front().first, engine.start_day);
        EXPECT_EQ(engine.speed_segments.back().last, engine.end_day);
        // The edges are compared exactly. A gap, however small, would leave days that belong to no
        // segment, and an overlap would give a day two.
        for (std::size_t i = 1; i < engine.speed_segments.size(); ++i) {
            ASSERT_EQ(engine.speed_segments[i].first, engine.speed_segments[i - 1].last);
            ASSERT_EQ(engine.speed_segments[i].mass_start, engine.speed_segments[i - 1].mass_end);
        }
        // Ramps are the part where the inverse isn't a plain division, so a story without them
        // would prove little.
        const bool has_ramps = std::any_of(engine.speed_segments.begin(), engine.speed_segments.end(),
                                           [](const SpeedSegment& s) { return s.a != s.b; });
        EXPECT_TRUE(has_ramps);
        expect_consistent_clock(engine, 13);
        for (auto d = static_cast<std::int64_t>(engine.start_day);
             d <= static_cast<std::int64_t>(engine.end_day); ++d)
            ASSERT_EQ(engine.date_at(engine.seconds_for_day(static_cast<double>(d))),
                      CalendarDate::from_ordinal(d));
        for (const auto& [id, record] : engine.appearance) {
            // People who are never shown have no real days to compare.
            if (!record.enabled) continue;
            EXPECT_LE(record.appear_day, record.join_day) << id;
            // The year of lead before joining stops at the birth, so nobody is shown before being
            // born.
            EXPECT_GE(record.appear_day, record.birth_day) << id;
        }
    }
}

TEST(TimelineClock, OutsideThePeriod) {
    StoryFixture story;
    story.person("a", "1950-01-01");
    const TimelineEngine engine = built(story.project);
    // The seconds one day takes at an edge: its weight times the main part's seconds, divided by
    // the total mass.
    const double per_day_start = engine.speed_segments.front().a * engine.main_seconds / engine.clock_mass();
    const double per_day_end = engine.speed_segments.back().b * engine.main_seconds / engine.clock_mass();
    // Beyond the period the clock goes on at the speed of the nearest edge, so days before the
    // start give negative seconds.
    EXPECT_DOUBLE_EQ(engine.seconds_for_day(engine.start_day - 10), -10 * per_day_start);
    EXPECT_DOUBLE_EQ(engine.seconds_for_day(engine.end_day + 4), engine.main_seconds + 4 * per_day_end);

    // The way back is clamped instead: seconds before the start give the first day, and so does
    // NaN, for which every ordered comparison is false.
    for (double seconds : {-5.0, 0.0, std::nan("")}) {
        EXPECT_EQ(engine.continuous_day_at(seconds), engine.start_day);
        EXPECT_EQ(engine.date_at(seconds), engine.start_date);
    }
    // The finale lies between main_seconds and total_seconds; throughout it, and after it, the
    // date stays on the last day.
    for (double seconds : {engine.main_seconds, engine.main_seconds + 0.5, engine.total_seconds, 1e9, INF}) {
        EXPECT_EQ(engine.continuous_day_at(seconds), engine.end_day);
        EXPECT_EQ(engine.date_at(seconds), engine.end_date);
    }
}

TEST(TimelineClock, SecondsAtADate) {
    StoryFixture story;
    story.person("a", "1950-01-01").years(1950, 1960);
    const TimelineEngine engine = built(story.project);

    const Result<double> inside = engine.seconds_at("1955-06-15");
    ASSERT_TRUE(inside.ok());
    EXPECT_EQ(*inside, engine.seconds_for_day(day("1955-06-15")));
    // The last day belongs to the period and maps exactly to the end of the main part.
    EXPECT_EQ(engine.seconds_at("1960-12-31").value(), engine.main_seconds);

    const Result<double> after = engine.seconds_at("1961-01-01");
    EXPECT_EQ(after.code(), "outside_period");
    EXPECT_EQ(after.message(), "Дата вне выбранного периода: 1950-01-01 — 1960-12-31.");
    EXPECT_EQ(engine.seconds_at("1949-12-31").code(), "outside_period");
    // The code separates these from dates outside the period: 1955 is no leap year, and the others
    // are empty, lack a zero or hold letters.
    for (const char* bad : {"1955-02-29", "", "1955-1-01", "abcd-ef-gh"}) {
        const Result<double> result = engine.seconds_at(bad);
        EXPECT_EQ(result.code(), "invalid_date") << bad;
        EXPECT_EQ(result.message(), "Введи существующую календарную дату.");
    }
}

TEST(TimelineDates, MiniAndMaxi) {
    EXPECT_EQ(TimelineEngine::mini_date("1990-01-02", "1989-12-31"), "1989-12-31");
    EXPECT_EQ(TimelineEngine::maxi_date("1990-01-02", "1989-12-31"), "1990-01-02");
    EXPECT_EQ(TimelineEngine::mini_date("2000-01-01", "2000-01-01"), "2000-01-01");
}

TEST(TimelineAppearance, WithoutMainPeopleEveryoneIsShownFromBirth) {
    StoryFixture story;
    story.person("a", "1950-01-01", "2000-01-01").person("b", "1960-01-01");
    // The map is made straight from the project, without building an engine. No one is marked as
    // main here, so everyone counts as main and none as external.
    const AppearanceMap map = TimelineEngine::appearance_for(story.project);
    ASSERT_EQ(map.size(), 2u);
    const AppearanceRecord& a = map.at("a");
    EXPECT_TRUE(a.main && a.enabled && !a.external);
    EXPECT_EQ(a.birth_day, day("1950-01-01"));
    EXPECT_EQ(a.death_day, day("2000-01-01"));
    EXPECT_EQ(a.appear_day, a.birth_day);
    EXPECT_EQ(a.join_day, a.birth_day);
    // Without a death date the day is infinite, so a comparison with any real day finds the person
    // alive.
    EXPECT_EQ(map.at("b").death_day, INF);
    EXPECT_TRUE(map.at("b").enabled);
}

TEST(TimelineAppearance, MainFamilyAndOutsiders) {
    StoryFixture story;
    story.main_person("m", "1950-01-01");
    story.person("p", "1952-05-05");                            // partner, joins 1975-06-01
    story.person("late", "1975-01-01");                         // born within the year before joining
    story.person("c", "1978-01-01");                            // child of m and p
    story.person("g", "2000-01-01");                            // grandchild, its birth listed first
    story.person("q", "1953-01-01");                            // separation only: never shown
    story.person("x", "1950-01-01").person("y", "1951-01-01");  // join together through each other
    story.person("dead", "1900-01-01", "1960-01-01");           // linked after death: never shown
    story.person("friend", "1940-01-01");                       // brought in later by outsider p
    // The birth of g comes first in the list, when nothing before it says that c belongs to the
    // family. The result must not depend on the order of the list.
    story.birth("b-g", "2000-01-01", "g", "c");
    story.pair("e-p", "acquaintance", "1975-06-01", "m", "p", "r-mp");
    // One year before joining is 1974-06-01, but this person is born on 1975-01-01 and appears
    // then.
    story.pair("e-late", "acquaintance", "1975-06-01", "m", "late", "r-ml", "friendship");
    story.birth("b-c", "1978-01-01", "c", "m", "p");
    story.pair("e-q", "separation", "1980-01-01", "m", "q", "r-mq");
    // When this event comes up, neither x nor y is linked to m yet. One pass over the sorted
    // events would miss y, so links of the same day have to spread until no one new joins.
    story.pair("a-xy", "acquaintance", "1985-03-01", "x", "y", "r-xy");  // sorts before the link to m
    story.pair("z-mx", "acquaintance", "1985-03-01", "x", "m", "r-mx", "friendship");
    story.pair("e-dead", "acquaintance", "1990-01-01", "m", "dead", "r-md");
    // An outsider can bring in another one: p has been part of the story since 1975, so the friend
    // joins through p without any link to m.
    story.pair("e-friend", "acquaintance", "1995-01-01", "p", "friend", "r-pf", "friendship");

    const AppearanceMap map = TimelineEngine::appearance_for(story.project);
    struct Expected {
        const char* id;
        bool main, enabled, external;
        double appear_day, join_day;
    };
    // Main status passes to children and grandchildren through childbirths, while partners and
    // friends become external. People who are never shown keep infinite days.
    const Expected expected[] = {
        {"m", true, true, false, day("1950-01-01"), day("1950-01-01")},
        {"p", false, true, true, day("1974-06-01"), day("1975-06-01")},
        {"late", false, true, true, day("1975-01-01"), day("1975-06-01")},
        {"c", true, true, false, day("1978-01-01"), day("1978-01-01")},
        {"g", true, true, false, day("2000-01-01"), day("2000-01-01")},
        {"q", false, false, false, INF, INF},
        {"x", false, true, true, day("1984-03-01"), day("1985-03-01")},
        {"y", false, true, true, day("1984-03-01"), day("1985-03-01")},
        {"dead", false, false, false, INF, INF},
        {"friend", false, true, true, day("1994-01-01"), day("1995-01-01")},
    };
    // The map has a record for every person, also for those never shown, so looking up an id from
    // the story doesn't fail.
    ASSERT_EQ(map.size(), std::size(expected));
    for (const Expected& e : expected) {
        const AppearanceRecord& r = map.at(e.id);
        EXPECT_EQ(r.person_id, e.id);
        EXPECT_EQ(r.main, e.main) << e.id;
        EXPECT_EQ(r.enabled, e.enabled) << e.id;
        EXPECT_EQ(r.external, e.external) << e.id;
        EXPECT_EQ(r.appear_day, e.appear_day) << e.id;
        EXPECT_EQ(r.join_day, e.join_day) << e.id;
    }
}

TEST(TimelineAppearance, JoiningOnALeapDayShowsFromTheTwentyEighth) {
    StoryFixture story;
    story.main_person("m", "1950-01-01").person("p", "1950-01-01");
    story.pair("e", "marriage", "1976-02-29", "m", "p", "r", "marital");
    // One year before 1976-02-29 would be 2975 minus a thousand, a common year, so February ends
    // on the 28th.
    EXPECT_EQ(TimelineEngine::appearance_for(story.project).at("p").appear_day, day("1975-02-28"));
}

}  // namespace
}  // namespace zorvik
