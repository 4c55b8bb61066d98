/*
 * Checks the records a story consists of and their way to JSON and back. The first tests cover the
 * outcome type, the ids, the time stamps and the sky seeds; the later ones build stories and
 * persons, turn them into dictionaries with to_dict, read them with from_validated_dict and
 * compare both sides. The last test covers the typed settings groups, which accept missing or odd
 * values by falling back to defaults. Several dictionaries are compared whole, so a new key or a
 * changed default shows up here.
 */
#include <gtest/gtest.h>

#include <set>

#include "domain/models/model_identity.hpp"
#include "domain/models/operation_result.hpp"
#include "domain/models/story_project.hpp"

namespace zorvik {
namespace {

TEST(OperationResult, SuccessAndFailureConstructors) {
    const auto empty = OperationResult::success();
    EXPECT_TRUE(empty.ok);
    EXPECT_FALSE(empty.has_value());

    const auto with_value = OperationResult::success(std::string("x"));
    ASSERT_NE(with_value.value_as<std::string>(), nullptr);
    EXPECT_EQ(*with_value.value_as<std::string>(), "x");
    // Asking for another type than the one stored gives null, not an exception.
    EXPECT_EQ(with_value.value_as<int>(), nullptr);

    const auto failed = OperationResult::failure("storage_error", "Не удалось сохранить.");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.code, "storage_error");
    EXPECT_EQ(failed.message, "Не удалось сохранить.");
    EXPECT_FALSE(failed.has_value());
    // A failure without details still carries an empty object, so keys can be looked up without a
    // type check.
    EXPECT_TRUE(failed.details.is_object());
}

TEST(ModelIdentity, UuidShapeAndVersionBits) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto id = ModelIdentity::uuid();
        ASSERT_TRUE(ModelIdentity::is_uuid(id)) << id;
        // Character 14 is the version digit and character 19 holds the variant bits, binary 10xx,
        // which leaves the hex digits 8, 9, a and b.
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(ModelIdentity, IsUuidCases) {
    struct Case {
        Json value;
        bool expected;
    };
    // The check covers the shape only: 36 characters, lower-case hex and dashes in four fixed
    // places. The all-zero id passes although its version digit is 0, capital letters don't, and
    // values other than text give false instead of throwing.
    const Case cases[] = {
        {"00000000-0000-0000-0000-000000000000", true},
        {"0123abcd-ef01-2345-6789-abcdefabcdef", true},
        {"0123ABCD-ef01-2345-6789-abcdefabcdef", false},
        {"00000000-0000-0000-0000-00000000000", false},
        {"00000000-0000-0000-0000-0000000000000", false},
        {" 0000000-0000-0000-0000-000000000000", false},
        {"{0000000-0000-0000-0000-00000000000}", false},
        {"00000000_0000-0000-0000-000000000000", false},
        {12, false},
        {nullptr, false},
        {Json::array(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(ModelIdentity::is_uuid(c.value), c.expected) << c.value.dump();
}

TEST(ModelIdentity, UtcNowFormat) {
    const auto now = ModelIdentity::utc_now();
    ASSERT_EQ(now.size(), 20u);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], 'Z');
    // With a fixed width and the largest unit first, comparing the texts compares the moments.
    EXPECT_GE(now, "2024-01-01T00:00:00Z");
}

TEST(ModelIdentity, SkySeeds) {
    // The seed derived from an id is repeatable. ReadsSeedsAndWholeNumbersFromReals expects the
    // same number for this id when a stored story has no sky_seed.
    EXPECT_EQ(ModelIdentity::sky_seed_from_id("00000000-0000-4000-8000-000000000000"), 1535137248);
    for (int i = 0; i < 100; ++i) {
        const auto seed = ModelIdentity::random_sky_seed();
        // Both ends of the range 1..MAX_SKY_SEED are allowed, and 0 is not.
        EXPECT_GE(seed, 1);
        EXPECT_LE(seed, ModelIdentity::MAX_SKY_SEED);
    }
}

TEST(StoryProject, NewStoryDictionaryHasDefaults) {
    const StoryProject project;
    const Json dict = project.to_dict();
    EXPECT_EQ(dict.size(), 12u);
    EXPECT_EQ(dict["schema_version"], 1);
    EXPECT_TRUE(dict["license_reference"].is_null());
    // The id is given on construction; nothing has to be called first.
    EXPECT_TRUE(ModelIdentity::is_uuid(dict["project_id"]));
    // A story that was never changed carries the same moment in both stamps.
    EXPECT_EQ(dict["created_at"], dict["updated_at"]);
    EXPECT_EQ(dict["timeline_settings"], (Json{{"start_mode", "auto"},
                                               {"start_year", nullptr},
                                               {"start_person_id", nullptr},
                                               {"end_mode", "auto"},
                                               {"end_year", nullptr},
                                               {"duration_seconds", 60}}));
    EXPECT_EQ(dict["visual_settings"], (Json{{"theme", "dark"}, {"scale_side", "left"}}));
    EXPECT_EQ(dict["final_scene_settings"],
              (Json{{"show_names", true}, {"show_life_years", true}, {"duration_seconds", 8}}));
    // The main part is what the finale leaves of the whole: 60 - 8 = 52 seconds.
    EXPECT_DOUBLE_EQ(project.main_duration_seconds(), 52.0);
}

TEST(Person, MainMarkAndDeathDateInDictionary) {
    Person ordinary;
    ordinary.name = "Анна";
    ordinary.birth_date = "1950-03-01";
    Json dict = ordinary.to_dict();
    // The two optional facts are stored differently. is_main is written only when true, and its
    // absence reads as false; death_date is always written, as null for a person without one.
    EXPECT_FALSE(dict.contains("is_main"));
    ASSERT_TRUE(dict.contains("death_date"));
    EXPECT_TRUE(dict["death_date"].is_null());
    EXPECT_EQ(dict["line_color"], "#70ddceff");
    EXPECT_FALSE(Person::from_validated_dict(dict).is_main);

    Person main = ordinary;
    main.is_main = true;
    main.death_date = "2020-01-01";
    dict = main.to_dict();
    EXPECT_EQ(dict["is_main"], true);
    const Person back = Person::from_validated_dict(dict);
    EXPECT_TRUE(back.is_main);
    EXPECT_EQ(back.death_date, "2020-01-01");
    // Writing the person read back must give the same dictionary, which also covers fields not
    // checked one by one, such as the id and the line colour.
    EXPECT_EQ(back.to_dict(), dict);
}

StoryProject sample_story() {
    StoryProject project;
    project.project_name = "Семья";
    Person a;
    a.name = "А";
    a.birth_date = "1950-01-01";
    Person b;
    b.name = "Б";
    b.birth_date = "1952-05-05";
    StoryEvent marriage;
    marriage.event_type = "marriage";
    marriage.event_date = "1975-06-01";
    // Nothing sets the person ids here: each Person has one from its construction, and the event
    // must use those same ids.
    marriage.participants = {a.person_id, b.person_id};
    marriage.participant_roles = {{"person_1", a.person_id}, {"person_2", b.person_id}};
    // The nested number is 2^53 + 1, which a double can't hold. It comes back unchanged only if
    // whole numbers stay integers on the entire way.
    marriage.parameters = {{"relationship_id", ModelIdentity::uuid()},
                           {"relationship_category", "marital"},
                           {"extra", {{"big", 9007199254740993LL}}}};
    project.persons = {a, b};
    project.events = {marriage};
    return project;
}

TEST(StoryProject, RoundTripIsAnIndependentDeepCopy) {
    StoryProject original = sample_story();
    // The field is null by default, so it is filled here to send a real value through the round
    // trip.
    original.license_reference = "licence-42";
    const Json dict = original.to_dict();
    StoryProject copy = StoryProject::from_validated_dict(dict);
    EXPECT_EQ(copy.to_dict(), dict);
    EXPECT_EQ(copy.license_reference, "licence-42");
    EXPECT_EQ(copy.events[0].parameters["extra"]["big"].get<std::int64_t>(), 9007199254740993LL);

    // Changing the copy or an earlier dictionary never reaches the other.
    copy.persons[0].name = "changed";
    // A nested value is changed on purpose: a copy of the top level alone would still share it
    // with the original.
    copy.events[0].parameters["extra"]["big"] = 1;
    copy.events[0].participants.push_back("x");
    EXPECT_EQ(original.persons[0].name, "А");
    EXPECT_EQ(original.events[0].parameters["extra"]["big"].get<std::int64_t>(), 9007199254740993LL);
    EXPECT_EQ(original.events[0].participants.size(), 2u);
    // The dictionary is tested the other way round: edits to one already handed out must not reach
    // the story behind it.
    Json later = original.to_dict();
    later["events"][0]["parameters"]["relationship_category"] = "friendship";
    later["timeline_settings"]["duration_seconds"] = 120;
    EXPECT_EQ(original.events[0].relationship_category(), "marital");
    EXPECT_EQ(original.timeline_settings["duration_seconds"], 60);
    EXPECT_EQ(original.to_dict(), dict);
}

TEST(StoryProject, ReadsSeedsAndWholeNumbersFromReals) {
    Json dict = sample_story().to_dict();
    dict["project_id"] = "00000000-0000-4000-8000-000000000000";
    // Without a stored seed the story derives one from project_id, which is why the id is fixed
    // just above.
    dict.erase("sky_seed");
    EXPECT_EQ(StoryProject::from_validated_dict(dict).sky_seed, 1535137248);

    // JSON may carry whole numbers as reals. The seed, the timeline group and the finale group
    // turn them into integers, 90.0 into 90, and null stays null; the visual group is left alone.
    dict["sky_seed"] = 7.0;
    dict["timeline_settings"]["duration_seconds"] = 90.0;
    dict["timeline_settings"]["start_year"] = 1950.0;
    dict["timeline_settings"]["end_year"] = nullptr;
    dict["final_scene_settings"]["duration_seconds"] = 10.0;
    dict["visual_settings"]["line_width"] = 3.0;
    const StoryProject project = StoryProject::from_validated_dict(dict);
    EXPECT_EQ(project.sky_seed, 7);
    EXPECT_TRUE(project.timeline_settings["duration_seconds"].is_number_integer());
    EXPECT_EQ(project.timeline_settings["duration_seconds"], 90);
    EXPECT_TRUE(project.timeline_settings["start_year"].is_number_integer());
    EXPECT_EQ(project.timeline_settings["start_year"], 1950);
    EXPECT_TRUE(project.timeline_settings["end_year"].is_null());
    EXPECT_TRUE(project.final_scene_settings["duration_seconds"].is_number_integer());
    EXPECT_TRUE(project.visual_settings["line_width"].is_number_float());  // stays as read
    // The converted values feed the calculation: 90 - 10 = 80 seconds.
    EXPECT_DOUBLE_EQ(project.main_duration_seconds(), 80.0);
}

// The typed settings read what a story holds and write it back key for key, in the stored order.
TEST(StorySettings, ReadTypedValuesAndWriteTheStoredForm) {
    const Json timeline = Json::parse(
        R"({"start_mode":"year","start_year":1950,"start_person_id":null,"end_mode":"year","end_year":2001,)"
        R"("duration_seconds":90})");
    const TimelineSettings period = TimelineSettings::from_json(timeline);
    EXPECT_EQ(period.start_mode, "year");
    EXPECT_EQ(period.start_year, 1950);
    // A stored null reads as no value, and to_json must write it back as null for the text
    // comparison below to hold.
    EXPECT_FALSE(period.start_person_id);
    EXPECT_EQ(period.end_year, 2001);
    EXPECT_EQ(period.duration_seconds, 90.0);
    EXPECT_EQ(period.to_json().dump(), timeline.dump());

    const Json visual = Json::parse(
        R"({"theme":"light","scale_side":"right","glow_intensity":0.3333333333333333,"line_width":2.5,)"
        R"("point_size":4.0,"video_format":"1:1","label_font_size":14})");
    const VisualSettings look = VisualSettings::from_json(visual);
    EXPECT_TRUE(look.light());
    // The 16 digits in the text parse to the very double that 1.0 / 3.0 gives, so an exact
    // comparison works.
    EXPECT_EQ(look.glow(), 1.0 / 3.0);
    EXPECT_EQ(look.format(), "1:1");
    EXPECT_EQ(look.font_size(), 14.0);
    // Comparing the texts is stricter than comparing the values: 4.0 and 4 are equal as JSON
    // numbers but are written differently.
    EXPECT_EQ(look.to_json().dump(), visual.dump());
    // A story written before the historical background had one reads as none, and writes none back.
    EXPECT_FALSE(look.historical_background);
    const Json with_times =
        Json::parse(R"({"theme":"dark","scale_side":"left","historical_background":"world"})");
    EXPECT_EQ(VisualSettings::from_json(with_times).historical_background, "world");
    EXPECT_EQ(VisualSettings::from_json(with_times).to_json().dump(), with_times.dump());

    const Json finale = Json::parse(R"({"show_names":false,"show_life_years":true,"duration_seconds":12})");
    EXPECT_FALSE(FinalSceneSettings::from_json(finale).show_names);
    EXPECT_EQ(FinalSceneSettings::from_json(finale).to_json().dump(), finale.dump());

    // Missing keys, values of the wrong kind and a group that is not a dictionary read as the defaults;
    // keys never set are not written.
    const Json odd = Json::parse(R"({"theme":7,"glow_intensity":"high","video_format":null})");
    // Each key fails in its own way: a number for the theme, text for the glow and null for the
    // format. The line width and point size are missing altogether.
    const VisualSettings fallback = VisualSettings::from_json(odd);
    EXPECT_FALSE(fallback.light());
    EXPECT_EQ(fallback.glow(), VisualSettings::DEFAULT_GLOW_INTENSITY);
    EXPECT_EQ(fallback.line(), VisualSettings::DEFAULT_LINE_WIDTH);
    EXPECT_EQ(fallback.point(), VisualSettings::DEFAULT_POINT_SIZE);
    EXPECT_EQ(fallback.format(), "9:16");
    // Only the theme and the scale side are written. Glow, line width and point size read as
    // defaults through their methods but don't become stored values.
    EXPECT_EQ(fallback.to_json(), StoryProject::default_visual_settings());
    // 1950.5 is not a whole year, "2000" is text and true is not a number, so the years stay empty
    // and the duration falls back to 60.
    const TimelineSettings broken = TimelineSettings::from_json(Json::parse(
        R"({"start_mode":"year","start_year":1950.5,"end_year":"2000","duration_seconds":true})"));
    EXPECT_FALSE(broken.start_year);
    EXPECT_FALSE(broken.end_year);
    EXPECT_EQ(broken.duration_seconds, 60.0);
    // An array in place of the group gives the same result as a group with no keys.
    EXPECT_EQ(FinalSceneSettings::from_json(Json::array()).to_json(),
              StoryProject::default_final_scene_settings());
}

}  // namespace
}  // namespace zorvik
