#include <gtest/gtest.h>

#include "application/projects/json_text.hpp"
#include "infrastructure/persistence/project_codec.hpp"
#include "store_fixture.hpp"

namespace zorvik {
namespace {

TEST(ProjectCodec, SyntaxErrorsNameTheLineInRussian) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"a\": }", "Повреждён JSON (строка 1): неожиданный символ «}»"},
        {"{\n\t\"a\": 1,\n\t\"b\": 2\n", "Повреждён JSON (строка 4): неожиданный конец текста"},
        {"", "Повреждён JSON (строка 1): пустой текст"},
        {"{\"a\":1 \"b\":2}",
         "Повреждён JSON (строка 1): неожиданная строка — не хватает запятой или двоеточия"},
        {"[1.5e]", "Повреждён JSON (строка 1): неверное число «1.5e»"},
        {"{\n\"a\": tru}", "Повреждён JSON (строка 2): неизвестное слово «tru»"},
        {"{\"a\": \"abc", "Повреждён JSON (строка 1): строка не закрыта кавычкой"},
        {"{\"a\": \"x\ny\"}", "Повреждён JSON (строка 2): управляющий символ внутри строки"},
        {"{\"a\": -}", "Повреждён JSON (строка 1): неверное число «-»"},
        {"{} {}", "Повреждён JSON (строка 1): лишний текст после конца данных"},
        {"{\"a\": \"\xC3\x28\"}", "Повреждён JSON (строка 1): неверная последовательность байтов UTF-8"},
        {"[1,\n\n x]", "Повреждён JSON (строка 3): неожиданный символ «x»"},
        {"[nope]", "Повреждён JSON (строка 1): неизвестное слово «nope»"},
        {"[\xD0\x96]", "Повреждён JSON (строка 1): недопустимый символ вне строки"},
    };
    for (const auto& [text, message] : cases) {
        const auto result = ProjectCodec::decode(text);
        EXPECT_EQ(result.code, "invalid_json") << text;
        EXPECT_EQ(result.message, message) << text;
    }
}

TEST(ProjectCodec, EncodeDecodeRoundTripKeepsLargeParameterNumbers) {
    test::Family family;
    family.story.events[0].parameters["note_id"] = std::uint64_t{18446744073709551615ULL};
    family.story.events[0].parameters["ratio"] = 0.1;
    const auto encoded = ProjectCodec::encode(family.story);
    ASSERT_TRUE(encoded.ok) << encoded.message;
    const std::string& text = *encoded.value_as<std::string>();
    EXPECT_EQ(text, JsonText::file_layout(family.story.to_dict()));
    const auto decoded = ProjectCodec::decode(text);
    ASSERT_TRUE(decoded.ok) << decoded.message;
    const StoryProject& back = *decoded.value_as<StoryProject>();
    EXPECT_EQ(back.events[0].parameters["note_id"].get<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_EQ(project_revision(back), project_revision(family.story));
    EXPECT_FALSE(decoded.details.contains("sky_seed_source"));
}

TEST(ProjectCodec, MissingSeedIsDerivedFromTheIdAndTheSourceKept) {
    test::Family family;
    Json data = family.story.to_dict();
    data.erase("sky_seed");
    const auto decoded = ProjectCodec::decode(JsonText::file_layout(data));
    ASSERT_TRUE(decoded.ok) << decoded.message;
    EXPECT_EQ(decoded.value_as<StoryProject>()->sky_seed,
              ModelIdentity::sky_seed_from_id(family.story.project_id));
    EXPECT_EQ(JsonText::compact_sorted(decoded.details["sky_seed_source"]), JsonText::compact_sorted(data));
}

TEST(ProjectCodec, RuleFailuresPassThrough) {
    test::Family family;
    Json data = family.story.to_dict();
    data["schema_version"] = 2;
    EXPECT_EQ(ProjectCodec::decode(data.dump()).code, "unsupported_version");
    data["schema_version"] = 1;
    data["notes"] = "x";
    const auto unknown = ProjectCodec::decode(data.dump());
    EXPECT_EQ(unknown.code, "invalid_data");
    EXPECT_EQ(unknown.message, "Неизвестное поле: notes. Файл не будет перезаписан с потерей данных.");
    family.story.project_name = "  ";
    EXPECT_EQ(ProjectCodec::encode(family.story).message, "Введи название истории.");
}

}  // namespace
}  // namespace zorvik
