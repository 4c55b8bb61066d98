/*
 * Exercises HistoricalBackground::read from two sides: the JSON sets under assets/history must
 * parse and hold plausible content, and malformed or overcrowded documents must be refused with a
 * message that names the problem. The parser takes JSON text rather than a path, so the first test
 * loads files from disk while the second builds its documents inline. The tests share no state.
 */
#include "domain/history/historical_background.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "domain/calendar/calendar_date.hpp"

namespace zorvik {
namespace {

// Returns the file's bytes unchanged. A file that cannot be opened yields an empty string rather
// than an error, so callers assert on the parsed result before using it.
std::string read_asset(const std::string& id) {
    std::ifstream file(std::string(ZORVIK_SOURCE_DIR) + "/assets/history/" + id + ".json", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(HistoricalBackgroundTest, TheShippedSetsAreWholeAndCurated) {
    for (const char* id : HistoricalBackground::SETS) {
        SCOPED_TRACE(id);
        const auto set = HistoricalBackground::read(read_asset(id));
        ASSERT_TRUE(set.ok()) << set.message();
        // The id doubles as the file name, so renaming a set means changing both the file and its
        // "set" field.
        EXPECT_EQ(set->id, id);
        EXPECT_GE(set->entries.size(), 30u);
        EXPECT_LE(set->entries.size(), 60u);
    }
    const auto russia = HistoricalBackground::read(read_asset("russia"));
    ASSERT_TRUE(russia.ok());
    // Spot checks of days a family's story is read against.
    const auto find = [&](const std::string& title) -> const HistoricalEntry* {
        // Titles are compared exactly. The returned pointer refers into russia's own entries and
        // is null when no title matches, hence the ASSERT_NE before each dereference.
        for (const auto& entry : russia->entries)
            if (entry.title == title) return &entry;
        return nullptr;
    };
    const HistoricalEntry* war = find("Великая Отечественная война");
    ASSERT_NE(war, nullptr);
    EXPECT_EQ(war->start, "1941-06-22");
    EXPECT_EQ(war->end, "1945-05-09");
    const HistoricalEntry* serfdom = find("Отмена крепостного права");
    ASSERT_NE(serfdom, nullptr);
    EXPECT_FALSE(serfdom->is_period());
    EXPECT_EQ(serfdom->end_day, serfdom->start_day);

    // Entries touching 1940-1942: the Winter War's end, the Great Patriotic War, the siege, Stalingrad.
    const auto touched =
        russia->within(CalendarDate::ordinal("1940-03-01"), CalendarDate::ordinal("1942-12-31"));
    // Overlap is enough: the war of 1941-06-22 to 1945-05-09 counts although it runs past
    // 1942-12-31. The count is exact, so a new asset entry touching this window changes it.
    // Asserting it first also keeps front() and back() off an empty list.
    ASSERT_EQ(touched.size(), 4u);
    EXPECT_EQ(touched.front()->title, "Советско-финская война");
    EXPECT_EQ(touched.back()->title, "Сталинградская битва");
}

TEST(HistoricalBackgroundTest, RefusesWhatCannotBeDrawnSensibly) {
    // Wraps the items in an otherwise complete document, so a refusal comes from the items alone.
    const auto entries = [](const std::string& items) {
        return R"({"set": "t", "title": "Тест", "entries": [)" + items + "]}";
    };
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"not json", "{", "не JSON"},
        {"no list", R"({"set": "t", "title": "Тест"})", "нет названия или списка"},
        {"empty list", entries(""), "пуст"},
        {"bad start", entries(R"({"start": "1941-02-30", "title": "А"})"), "неверная дата начала"},
        {"end before start", entries(R"({"start": "1941-06-22", "end": "1941-06-01", "title": "А"})"),
         "конец не позже"},
        {"no title", entries(R"({"start": "1941-06-22", "title": ""})"), "нет названия"},
        {"long title",
         entries(R"({"start": "1941-06-22", "title": "Очень длинное название периода истории"})"),
         "слишком длинное"},
        {"unsorted",
         entries(R"({"start": "1942-01-01", "title": "А"}, {"start": "1941-01-01", "title": "Б"})"),
         "по дате"},
        {"same day",
         entries(R"({"start": "1941-01-01", "title": "А"}, {"start": "1941-01-01", "title": "Б"})"),
         "по дате"},
        {"same title",
         entries(R"({"start": "1941-01-01", "title": "А"}, {"start": "1942-01-01", "title": "А"})"),
         "повторяется"},
        {"four periods at once", entries(R"({"start": "1900-01-01", "end": "1950-01-01", "title": "А"},
                    {"start": "1910-01-01", "end": "1950-01-01", "title": "Б"},
                    {"start": "1920-01-01", "end": "1930-01-01", "title": "В"},
                    {"start": "1925-01-01", "end": "1926-01-01", "title": "Г"})"),
         "1925-01-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto set = HistoricalBackground::read(c.text);
        ASSERT_FALSE(set.ok());
        // The code is the same for every refusal, so only the message fragment tells the cases
        // apart. With four periods at once, the fragment is 1925-01-01, the day the fourth begins
        // while the other three still run.
        EXPECT_EQ(set.code(), "invalid_data");
        EXPECT_NE(set.message().find(c.says), std::string::npos) << set.message();
    }
    // Three at once is still fine, and a period may end the day before another begins.
    EXPECT_TRUE(
        HistoricalBackground::read(entries(R"({"start": "1900-01-01", "end": "1950-01-01", "title": "А"},
                    {"start": "1910-01-01", "end": "1950-01-01", "title": "Б"},
                    {"start": "1920-01-01", "end": "1930-01-01", "title": "В"},
                    {"start": "1930-01-02", "end": "1931-01-01", "title": "Г"})"))
            .ok());
}

}  // namespace
}  // namespace zorvik
