/*
 * Checks the JSON layer from both ends: text that must be refused with an exact Russian message
 * and line number, and text that must come through with its values intact. JsonReader turns text
 * into a Json value or an invalid_json error. ProjectCodec::decode reports broken text in the same
 * words and then applies the story rules, while encode applies rules too and writes the file
 * layout. The tests share no state: those that need a story build their own Family and change its
 * Json form until one rule is broken.
 */
#include <gtest/gtest.h>

#include "application/projects/json_text.hpp"
#include "infrastructure/persistence/json_reader.hpp"
#include "infrastructure/persistence/project_codec.hpp"

#include <limits>
#include "store_fixture.hpp"

namespace zorvik {
namespace {

TEST(ProjectCodec, SyntaxErrorsNameTheLineInRussian) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"a\": }", "Повреждён JSON (строка 1): неожиданный символ «}»"},
        {"{\n\t\"a\": 1,\n\t\"b\": 2\n", "Повреждён JSON (строка 4): неожиданный конец текста"},
        {"", "Повреждён JSON (строка 1): пустой текст"},
        {"{\"a\":1 \"b\":2}", "Повреждён JSON (строка 1): не хватает запятой"},
        {"[1.5e]", "Повреждён JSON (строка 1): неверное число «1.5e»"},
        {"{\n\"a\": tru}", "Повреждён JSON (строка 2): неизвестное слово «tru»"},
        {"{\"a\": \"abc", "Повреждён JSON (строка 1): строка не закрыта кавычкой"},
        {"{\"a\": \"x\ny\"}", "Повреждён JSON (строка 1): управляющий символ внутри строки"},
        {"{\"a\": -}", "Повреждён JSON (строка 1): неверное число «-»"},
        {"{} {}", "Повреждён JSON (строка 1): лишний текст после конца данных"},
        {"{\"a\": \"\xC3\x28\"}", "Повреждён JSON (строка 1): неверная последовательность байтов UTF-8"},
        {"[1,\n\n x]", "Повреждён JSON (строка 3): неожиданный символ «x»"},
        {"[nope]", "Повреждён JSON (строка 1): неизвестное слово «nope»"},
        {"[\xD0\x96]", "Повреждён JSON (строка 1): недопустимый символ вне строки"},
    };
    for (const auto& [text, message] : cases) {
        const auto result = ProjectCodec::decode(text);
        EXPECT_EQ(result.code(), "invalid_json") << text;
        EXPECT_EQ(result.message(), message) << text;
    }
}

TEST(ProjectCodec, EncodeDecodeRoundTripKeepsLargeParameterNumbers) {
    test::Family family;
    // The largest unsigned 64-bit value: a signed integer cannot hold it and a double would round
    // it up to 18446744073709551616, so it survives only if it stays an unsigned integer all the
    // way.
    family.story.events[0].parameters["note_id"] = std::uint64_t{18446744073709551615ULL};
    // 0.1 has no exact binary form, so it comes back as the same double only if enough digits are
    // written.
    family.story.events[0].parameters["ratio"] = 0.1;
    const auto encoded = ProjectCodec::encode(family.story);
    ASSERT_TRUE(encoded.ok()) << encoded.message();
    const std::string& text = *encoded;
    EXPECT_EQ(text, JsonText::file_layout(family.story.to_dict()));
    const auto decoded = ProjectCodec::decode(text);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    const StoryProject& back = decoded->story;
    EXPECT_EQ(back.events[0].parameters["note_id"].get<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_EQ(project_revision(back), project_revision(family.story));
    // The text already carried a sky_seed, so there is no source to keep; the next test takes the
    // other branch.
    EXPECT_FALSE(decoded->sky_seed_source);
}

TEST(ProjectCodec, MissingSeedIsDerivedFromTheIdAndTheSourceKept) {
    test::Family family;
    Json data = family.story.to_dict();
    data.erase("sky_seed");
    const auto decoded = ProjectCodec::decode(JsonText::file_layout(data));
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    EXPECT_EQ(decoded->story.sky_seed, ModelIdentity::sky_seed_from_id(family.story.project_id));
    ASSERT_TRUE(decoded->sky_seed_source);
    // The kept source is the document as it was read, still without sky_seed, although the decoded
    // story has one.
    EXPECT_EQ(JsonText::compact_sorted(*decoded->sky_seed_source), JsonText::compact_sorted(data));
}

TEST(ProjectCodec, RuleFailuresPassThrough) {
    test::Family family;
    Json data = family.story.to_dict();
    data["schema_version"] = 2;
    EXPECT_EQ(ProjectCodec::decode(data.dump()).code(), "unsupported_version");
    // The version goes back to 1 so that the unknown field is the only fault left to report.
    data["schema_version"] = 1;
    data["notes"] = "x";
    const auto unknown = ProjectCodec::decode(data.dump());
    EXPECT_EQ(unknown.code(), "invalid_data");
    EXPECT_EQ(unknown.message(), "Неизвестное поле: notes. Файл не будет перезаписан с потерей данных.");
    // Encoding checks the rules as well, and a name of nothing but spaces counts as empty.
    family.story.project_name = "  ";
    EXPECT_EQ(ProjectCodec::encode(family.story).message(), "Введи название истории.");
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

TEST(JsonReader, ReadsStrictJson) {
    struct Case {
        const char* text;
        Json expected;
    };
    // Edge cases among the rows: a leading byte order mark is skipped, 18446744073709551616 is one
    // past the unsigned range and becomes a double, and the last value of a repeated key wins, so
    // "a" given as 1 and then 3 reads as 3.
    const Case cases[] = {
        {R"({"a": [true, false, null, "x"], "b": {}})",
         Json::parse(R"({"a": [true, false, null, "x"], "b": {}})")},
        {R"(["\"\\\/\b\f\n\r\t", "\u0416\ud83d\ude00"])", Json::array({"\"\\/\b\f\n\r\t", "Ж😀"})},
        {"\xEF\xBB\xBF [1]", Json::array({1})},
        {"[-9223372036854775808, 18446744073709551615, 18446744073709551616, -0, 2.5e-3, 1E2]",
         Json::array({std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(),
                      18446744073709551616.0, 0, 0.0025, 100.0})},
        {R"({"a": 1, "b": 2, "a": 3})", Json::parse(R"({"a": 3, "b": 2})")},
        {R"({"b": 1, "a": {"x": 1, "x": [2]}, "b": 3, "c": 4, "b": 5})",
         Json::parse(R"({"b": 5, "a": {"x": [2]}, "c": 4})")},
    };
    for (const auto& [text, expected] : cases) {
        const auto result = JsonReader::parse(text);
        ASSERT_TRUE(result.ok()) << text << ": " << result.message();
        // Equality here goes by numeric value, so an integer that had turned into a double could
        // still pass; that is why the kind is checked separately below.
        EXPECT_EQ(*result, expected) << text;
    }
    // Exact integers keep their kind: a large count in parameters survives a round trip.
    EXPECT_TRUE(JsonReader::parse("[18446744073709551615]")->at(0).is_number_unsigned());
}

TEST(JsonReader, RefusesWhatIsNotJson) {
    const std::pair<const char*, const char*> cases[] = {
        {"[01]", "неверное число «01»"},
        {"[1.]", "неверное число «1.»"},
        {"[.5]", "неожиданный символ «.»"},
        {"[1e400]", "число вне допустимого диапазона «1e400»"},
        {"[1,]", "неожиданный символ «]»"},
        {"{\"a\":1,}", "неожиданный символ «}»"},
        {"{\"a\" 1}", "не хватает двоеточия после ключа"},
        {"{1: 2}", "неожиданный символ «1»"},
        {R"(["\x"])", "неверная escape-последовательность в строке"},
        {R"(["\ud800"])", "неверная escape-последовательность в строке"},
        {R"(["\udc00"])", "неверная escape-последовательность в строке"},
        {"[\"\xF5\x80\x80\x80\"]", "неверная последовательность байтов UTF-8"},
        {"[NaN]", "неизвестное слово «NaN»"},
        {"[True]", "неизвестное слово «True»"},
        {"[1]\x01", "лишний текст после конца данных"},
    };
    for (const auto& [text, description] : cases) {
        const auto result = JsonReader::parse(text);
        EXPECT_EQ(result.code(), "invalid_json") << text;
        EXPECT_EQ(result.message(), std::string("Повреждён JSON (строка 1): ") + description) << text;
    }
}

TEST(JsonReader, DeepNestingNeitherCrashesNorPassesTheRules) {
    // One call per bracket could exhaust the stack at this depth, both while parsing and while
    // destroying the value.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto parsed = JsonReader::parse(deep);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(JsonReader::parse(std::string(100000, '[')).message(),
              "Повреждён JSON (строка 1): неожиданный конец текста");
    const auto decoded = ProjectCodec::decode(deep);
    // invalid_data and not invalid_json: the text is valid JSON, and it is the story rules that
    // turn it down.
    EXPECT_EQ(decoded.code(), "invalid_data");
}

}  // namespace
}  // namespace zorvik
