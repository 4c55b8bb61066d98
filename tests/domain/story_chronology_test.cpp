/*
 * Checks how a story turns into the rows of its chronology: which rows exist, their order, and the
 * Russian titles and descriptions they show. The helpers build persons and events with readable
 * ids, and the single test puts them into one story and reads all rows once. The first check
 * compares the ids in order; the later ones look rows up by id and compare their texts and links.
 */
#include <gtest/gtest.h>

#include "domain/models/story_chronology.hpp"

namespace zorvik {
namespace {

Person person(const std::string& id, const std::string& name, const std::string& birth,
              std::optional<std::string> death = std::nullopt) {
    Person out;
    out.person_id = id;
    out.name = name;
    out.birth_date = birth;
    out.death_date = std::move(death);
    return out;
}

StoryEvent event(const std::string& id, const std::string& type, const std::string& date,
                 std::vector<std::string> participants, std::map<std::string, std::string> roles,
                 Json parameters = Json::object()) {
    StoryEvent out;
    out.event_id = id;
    out.event_type = type;
    out.event_date = date;
    out.participants = std::move(participants);
    out.participant_roles = std::move(roles);
    out.parameters = std::move(parameters);
    return out;
}

StoryEvent pair(const std::string& id, const std::string& type, const std::string& date, const std::string& a,
                const std::string& b, const char* category) {
    // The id joins both names in the given order, so the events of a and b share "r-ab" and belong
    // to one relationship.
    Json parameters = {{"relationship_id", "r-" + a + b}};
    if (category) parameters["relationship_category"] = category;
    return event(id, type, date, {a, b}, {{"person_1", a}, {"person_2", b}}, parameters);
}

std::vector<std::string> ids(const std::vector<ChronologyRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
}

TEST(StoryChronology, RowsTitlesAndOrder) {
    StoryProject story;
    story.persons = {person("a", "Анна", "1950-01-01", "2000-05-05"), person("b", "Борис", "1949-03-03"),
                     person("c", "Вера", "1975-06-06"), person("d", "Дина", "1975-06-06", "1975-06-06"),
                     person("e", "Егор", "1980-01-01")};
    story.events = {
        pair("m", "marriage", "1970-07-07", "a", "b", "marital"),
        pair("k", "acquaintance", "1970-07-07", "a", "b", "marital"),
        event("0-birth-c", "childbirth", "1975-06-06", {"a", "b", "c"},
              {{"parent_1", "a"}, {"parent_2", "b"}, {"child", "c"}}),
        event("x-birth-e", "childbirth", "1980-01-01", {"b", "e"}, {{"parent_1", "b"}, {"child", "e"}}),
        pair("s1", "separation", "1990-01-01", "a", "b", "marital"),
        pair("s2", "separation", "1991-01-01", "c", "d", "romantic"),
        pair("f", "acquaintance", "1985-01-01", "c", "ghost", nullptr),
    };
    // 1975-06-06 shows the same-day rule: "0-birth-c" precedes "birth:d" by id, then comes
    // "death:d", though d was born and died on that day. c and e get no birth row, as their
    // childbirth events stand for them.
    const auto rows = StoryChronology::rows(story);
    // Children of a childbirth have no birth row of their own. On one day a birth and a childbirth both
    // come first, by id; a death comes last.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"birth:b", "birth:a", "k", "m", "0-birth-c", "birth:d",
                                                   "death:d", "x-birth-e", "f", "s1", "s2", "death:a"}));

    const auto row = [&](const std::string& id) {
        for (const auto& entry : rows)
            if (entry.id == id) return entry;
        // An unknown id gives an empty row, so a missing row fails the text comparison instead of
        // ending the test early.
        return ChronologyRow{};
    };
    const auto birth = row("birth:a");
    EXPECT_EQ(birth.type, "birth");
    EXPECT_EQ(birth.title, "Рождение · Анна");
    EXPECT_EQ(birth.description, "Из карточки человека");
    EXPECT_EQ(birth.person_id, "a");
    // A row from a person's card carries only a person id, and a row from an event only an event
    // id; the other field stays empty.
    EXPECT_EQ(birth.event_id, "");
    EXPECT_EQ(row("death:a").title, "Смерть · Анна");
    EXPECT_EQ(row("death:a").date, "2000-05-05");

    const auto both_parents = row("0-birth-c");
    EXPECT_EQ(both_parents.title, "Рождение ребёнка");
    EXPECT_EQ(both_parents.description, "Ребёнок: Вера\nРодители: Анна, Борис");
    EXPECT_EQ(both_parents.event_id, "0-birth-c");
    EXPECT_EQ(both_parents.person_id, "");
    // Without a second parent the line lists the one name, with no comma or placeholder.
    EXPECT_EQ(row("x-birth-e").description, "Ребёнок: Егор\nРодители: Борис");

    EXPECT_EQ(row("m").title, "Заключение брака");
    EXPECT_EQ(row("m").description, "Анна, Борис\nСупружеские отношения");
    // The same event type gets its title from the category: a marital separation is a divorce, a
    // romantic one the end of a relationship.
    EXPECT_EQ(row("s1").title, "Расторжение брака");
    EXPECT_EQ(row("s2").title, "Завершение отношений");
    EXPECT_EQ(row("s2").description, "Вера, Дина\nРомантические отношения");
    // "ghost" is not among the persons and shows as "?". The event has no category, so the general
    // word for a link is used.
    EXPECT_EQ(row("f").description, "Вера, ?\nСвязь");
}

}  // namespace
}  // namespace zorvik
