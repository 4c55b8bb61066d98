/*
 * Pins the text form of stories and the default answers of the repository port. JsonText sorts
 * keys and gives equal numbers one spelling, and the project_revision tests expect equal stories
 * to share a token and a changed story to get another. The copy test compares a copied story with
 * one rebuilt through its dictionary, then edits the copy to show that the source stays as it was.
 * The last test calls the port's own operations and compares the error code and message of each.
 */
#include <gtest/gtest.h>

#include "application/ports/project_repository.hpp"
#include "application/projects/json_text.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

TEST(JsonText, FileLayoutSortsKeysIndentsWithTabsAndEndsWithoutNewline) {
    // The keys are given out of order at both levels. "ä" sorts after "c" because its first UTF-8
    // byte is above the whole ASCII range.
    const Json value = Json::parse(R"({"b": [1, {"y": null, "x": true}], "a": {}, "ä": [], "c": "t\"\n"})");
    EXPECT_EQ(JsonText::file_layout(value),
              "{\n\t\"a\": {},\n\t\"b\": [\n\t\t1,\n\t\t{\n\t\t\t\"x\": true,\n\t\t\t\"y\": null\n\t\t}\n\t],"
              "\n\t\"c\": \"t\\\"\\n\",\n\t\"ä\": []\n}");
    EXPECT_EQ(JsonText::compact_sorted(value), R"({"a":{},"b":[1,{"x":true,"y":null}],"c":"t\"\n","ä":[]})");
}

TEST(JsonText, NumbersHaveOneDecimalForm) {
    struct Case {
        Json value;
        const char* text;
    };
    // Equal values must give equal text: 60 and 60.0 match, negative zero loses its sign and
    // exponents are written out in full. The two large integers cannot be held exactly by a
    // double, so a conversion through one would change their digits.
    const Case cases[] = {
        {Json(60), "60"},
        {Json(60.0), "60"},
        {Json(-0.0), "0"},
        {Json(0.1), "0.1"},
        {Json(-2.5), "-2.5"},
        {Json(1e20), "100000000000000000000"},
        {Json(1e-7), "0.0000001"},
        {Json(std::int64_t{-9007199254740993}), "-9007199254740993"},
        {Json(std::uint64_t{18446744073709551615ULL}), "18446744073709551615"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(JsonText::number(value), text) << value.dump();
    // Control characters other than the short escapes are written as \u00XX.
    EXPECT_EQ(JsonText::compact_sorted(Json(std::string("a\x01"))), "\"a\\u0001\"");
}

TEST(JsonText, EqualStoriesGiveEqualTokens) {
    StoryProject story;
    story.project_name = "Т";
    const std::string token = project_revision(story);
    EXPECT_EQ(token.size(), 64u);
    // Rebuilt from the dictionary rather than copied, so the token has to depend on content and
    // not on how the object was made.
    StoryProject same = StoryProject::from_validated_dict(story.to_dict());
    same.timeline_settings["duration_seconds"] = 60.0;  // a real with no fraction is the same number
    EXPECT_EQ(project_revision(same), token);
    same.project_name = "Т2";
    EXPECT_NE(project_revision(same), token);
}

// A plain copy of a story is what the round trip through its dictionary gave, and shares nothing.
TEST(JsonText, StoryCopyEqualsItsRoundTripAndKeepsTheToken) {
    const StoryProject story = generate_story(11, 40);
    StoryProject copy = story;
    const StoryProject round_trip = StoryProject::from_validated_dict(story.to_dict());
    // Comparing the dumped text covers everything to_dict writes, without a list of fields to keep
    // up to date here.
    EXPECT_EQ(copy.to_dict().dump(), round_trip.to_dict().dump());
    EXPECT_EQ(project_revision(copy), project_revision(round_trip));
    EXPECT_EQ(project_revision(copy), project_revision(story));

    ASSERT_FALSE(copy.events.empty());
    // The edits reach a list element, a value nested inside an event and a top-level setting, so
    // storage shared at any of these depths would show up in the source story.
    copy.persons[0].name = "Другое имя";
    copy.events[0].parameters["relationship_category"] = "friendship";
    copy.visual_settings["theme"] = "light";
    // round_trip was made before the edits and serves as the record of the unedited state.
    EXPECT_EQ(story.to_dict().dump(), round_trip.to_dict().dump());
}

TEST(ProjectRepositoryPort, OperationsNotOfferedAnswerNotImplemented) {
    // The port class is used directly, so the answers come from its own default bodies and not
    // from a real store.
    ProjectRepository store;
    StoryProject story;
    // Generic because the operations return different result types. A call that succeeds yields a
    // default Error, which then goes through the same comparison as the others.
    const auto error_of = [](const auto& result) { return result.ok() ? Error{} : result.error(); };
    const std::pair<Error, const char*> cases[] = {
        {error_of(store.list_projects()), "Хранилище не подключено."},
        {error_of(store.load_project("x")), "Хранилище не подключено."},
        {error_of(store.save_project(story)), "Хранилище не подключено."},
        {error_of(store.migrate_sky_seed(story)), "Хранилище не подключено."},
        {error_of(store.restore_project("x")), "Восстановление не подключено."},
        {error_of(store.delete_project("x", "r")), "Удаление не подключено."},
        {error_of(store.read_project_json("/tmp/x.json")), "Импорт файлов не подключён."},
        {error_of(store.write_project_json(story, "/tmp/x.json")), "Экспорт файлов не подключён."},
        {error_of(store.insert_project(story)), "Импорт историй не подключён."},
    };
    for (const auto& [error, message] : cases) {
        EXPECT_EQ(error.code, "not_implemented");
        EXPECT_EQ(error.message, message);
    }
}

}  // namespace
}  // namespace zorvik
