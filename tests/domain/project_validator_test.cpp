/*
 * Checks the rules a stored story must meet and the exact message each broken rule gives. Most
 * tests start from fixture(), a small story that passes, apply one mutation and compare the
 * resulting Status; so a refusal can be put down to the mutation. validate() covers the stored
 * format, while validate_for_edit() adds family rules on top and must give the same answer
 * wherever validate() already refuses. The childbirth role tests ask whether a person may take a
 * role before an event is saved. A last test applies seeded random damage and checks that nothing
 * throws and the input stays unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "domain/support/seeded_random.hpp"
#include "domain/validation/project_validator.hpp"

namespace zorvik {
namespace {

// A to D are people, R1 to R3 relationships and E1 to E6 events. The fixture leaves R3, E5 and E6
// free for rows that add something. Hex digits are lower case, since an upper-case id is refused.
const std::string A = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string B = "bbbbbbbb-0000-4000-8000-000000000002";
const std::string C = "cccccccc-0000-4000-8000-000000000003";
const std::string D = "dddddddd-0000-4000-8000-000000000004";
const std::string R1 = "11111111-0000-4000-8000-0000000000a1";
const std::string R2 = "22222222-0000-4000-8000-0000000000a2";
const std::string R3 = "33333333-0000-4000-8000-0000000000a3";
const std::string E1 = "eeeeeeee-0000-4000-8000-000000000001";
const std::string E2 = "eeeeeeee-0000-4000-8000-000000000002";
const std::string E3 = "eeeeeeee-0000-4000-8000-000000000003";
const std::string E4 = "eeeeeeee-0000-4000-8000-000000000004";
const std::string E5 = "eeeeeeee-0000-4000-8000-000000000005";
const std::string E6 = "eeeeeeee-0000-4000-8000-000000000006";

// One day before UPDATED. A story whose update time is earlier than its creation time is refused;
// equal times pass.
const char* const CREATED = "2024-01-01T10:00:00Z";
const char* const UPDATED = "2024-01-02T10:00:00Z";

// A null death pointer becomes a JSON null under death_date, so the key is present for the living
// too.
Json person(const std::string& id, const char* name, const char* birth, const char* death) {
    return Json{{"person_id", id},           {"name", name},
                {"birth_date", birth},       {"death_date", death ? Json(death) : Json()},
                {"line_color", "#70ddceff"}, {"created_at", CREATED},
                {"updated_at", UPDATED}};
}

// Puts a in role person_1 and b in role person_2, and lists both as participants. The rules
// compare the two lists, so a row that changes one of them usually means to break that match.
Json pair_event(const std::string& id, const char* type, const char* date, const std::string& a,
                const std::string& b, const std::string& relationship, const char* category) {
    return Json{{"event_id", id},
                {"event_type", type},
                {"event_date", date},
                {"participants", {a, b}},
                {"participant_roles", {{"person_1", a}, {"person_2", b}}},
                {"parameters", {{"relationship_id", relationship}, {"relationship_category", category}}},
                {"created_at", CREATED},
                {"updated_at", UPDATED}};
}

// Builds a birth with one or two parents. An empty parent_2 means a single parent, and then
// neither the role nor a participant is written for it, which keeps the number of roles equal to
// the number of participants.
Json childbirth(const std::string& id, const char* date, const std::string& parent_1,
                const std::string& parent_2, const std::string& child) {
    Json roles = {{"parent_1", parent_1}};
    // The braces make a one-element array here, while the doubled braces on the roles make an
    // object: the JSON library reads a list of pairs that each start with a string as keys and
    // values.
    Json participants = {parent_1};
    if (!parent_2.empty()) {
        roles["parent_2"] = parent_2;
        participants.push_back(parent_2);
    }
    roles["child"] = child;
    participants.push_back(child);
    return Json{{"event_id", id},
                {"event_type", "childbirth"},
                {"event_date", date},
                {"participants", participants},
                {"participant_roles", roles},
                {"parameters", Json::object()},
                {"created_at", CREATED},
                {"updated_at", UPDATED}};
}

// Anna and Boris marry and have Vera; Vera befriends Dina.
Json fixture() {
    // Returns a new document on every call, so a row may damage it freely. Optional keys such as
    // is_main, video_format and label_font_size are left out, and rows that need them add them.
    return Json{
        {"schema_version", 1},
        {"project_id", "00000000-0000-4000-8000-000000000000"},
        {"project_name", "Наша семья"},
        {"sky_seed", 7},
        {"created_at", CREATED},
        {"updated_at", UPDATED},
        {"persons",
         {person(A, "Анна", "1950-03-01", nullptr), person(B, "Борис", "1948-07-15", "2010-05-05"),
          person(C, "Вера", "1975-09-09", nullptr), person(D, "Дина", "1976-01-01", "2020-01-01")}},
        {"events",
         {pair_event(E1, "acquaintance", "1970-06-01", A, B, R1, "marital"),
          pair_event(E2, "marriage", "1972-08-20", A, B, R1, "marital"),
          childbirth(E3, "1975-09-09", A, B, C),
          pair_event(E4, "acquaintance", "1990-05-05", C, D, R2, "friendship")}},
        {"timeline_settings",
         {{"start_mode", "auto"},
          {"start_year", nullptr},
          {"start_person_id", nullptr},
          {"end_mode", "auto"},
          {"end_year", nullptr},
          {"duration_seconds", 60}}},
        {"visual_settings", {{"theme", "dark"}, {"scale_side", "left"}}},
        {"final_scene_settings", {{"show_names", true}, {"show_life_years", true}, {"duration_seconds", 8}}},
        {"license_reference", nullptr}};
}

// An array nested `levels` deep, built without recursion.
Json nested(int levels) {
    // One level is a single empty array, and each round wraps the value in another. Moving instead
    // of copying keeps the work of each round constant, which matters when 200000 levels are asked
    // for.
    Json value = Json::array();
    for (int i = 1; i < levels; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

using Mutation = std::function<void(Json&)>;

// A dump that survives broken UTF-8, for comparing before and after.
std::string text(const Json& value) {
    // A plain dump throws on invalid UTF-8, and one row and its snapshot need exactly such a name.
    // The replace handler writes a substitute character instead.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One damaged story and the answer expected for it. The code comes last with a default because
// only the rows about unsupported versions need another one.
struct Case {
    const char* name;
    Mutation mutate;
    std::string message;
    const char* code = "invalid_data";
};

// Expected text for an absent key. Since the key is part of the message, a row also proves which
// of several faults was reported.
std::string missing(const char* key) {
    return std::string("Отсутствует поле: ") + key + ".";
}
// The same for a key the format does not know; the message adds that the file will not be
// overwritten with loss of data.
std::string unknown(const char* key) {
    return std::string("Неизвестное поле: ") + key + ". Файл не будет перезаписан с потерей данных.";
}

const std::string JSON_VALUES =
    "В данных допустимы только значения JSON: без объектов, бесконечности и циклических ссылок.";
const std::string STORY_LISTS = "Некорректные даты изменения или списки людей/событий.";
// Shared by three faults, a malformed id, a repeated id and a blank name, so the rows using it
// differ in their mutation and not in their text.
const std::string PERSON_ID = "Некорректный/повторяющийся ID или пустое имя человека.";
const std::string PERSON_DATE = "Некорректная дата в карточке человека.";
const std::string DEATH = "Дата смерти не может быть раньше даты рождения.";
// Covers the type, the date and the timestamps of an event. A type of birth gets it too, because
// births and deaths are stored on the person's card.
const std::string EVENT_KIND =
    "Некорректный тип или дата события. Рождение и смерть хранятся только в карточках людей.";
const std::string EVENT_SHAPE = "Некорректная структура участников или параметров.";
const std::string PARTICIPANT = "Событие ссылается на отсутствующего или повторного участника.";
const std::string OUTSIDE_LIFE = "Событие находится за пределами жизни участника.";
const std::string RELATIONSHIP_ID = "Парное событие должно ссылаться на постоянный ID связи.";
const std::string CATEGORY = "Укажите категорию связи.";
const std::string SAME_LINK = "Один ID связи должен иметь постоянных участников и категорию.";
// Given when one relationship has changes on the same day that cannot be put in order, such as a
// separation on the wedding day.
const std::string SAME_DAY = "Противоречивые изменения одной связи в одну дату. Уточните события.";
const std::string NOTHING_TO_END = "Нельзя завершить отсутствующие или уже завершённые отношения.";
const std::string YEAR = "Некорректный выбранный год.";
const std::string TOTAL = "Длительность видео должна быть 30, 60, 90 или 120 секунд, включая финал.";
const std::string FINALE = "Длительность финала должна оставлять время для основной истории.";
const std::string LABELS = "Размер подписей должен быть от 12 до 15.";
// Expected both from validate_for_edit() and from the childbirth role check, so the two must keep
// the same wording.
const std::string PARENT_FIRST = "Родитель должен родиться раньше ребёнка. Проверь даты и роли.";
const std::string DUPLICATE = "Такое событие с теми же участниками уже существует в эту дату.";
// Expected here from the role check, and only once birth dates are blank; with dates present, the
// age rule answers first.
const std::string CYCLE = "Такое родство создаёт замкнутую цепочку предков. Выбери другого участника.";

// Returns a reference into d. On an object that lacks the key, this operator would add a null
// entry, so the helper expects a document that still has its section; the same holds for the two
// below.
Json& events(Json& d) {
    return d["events"];
}
Json& timeline(Json& d) {
    return d["timeline_settings"];
}
Json& visual(Json& d) {
    return d["visual_settings"];
}

// Compares the whole refusal: the state, code, message and an empty list of warnings. The row name
// is printed on each failure because all rows run inside one loop.
void expect_result(const Status& result, const Case& row) {
    EXPECT_FALSE(result.ok()) << row.name;
    EXPECT_EQ(result.code(), row.code) << row.name;
    EXPECT_EQ(result.message(), row.message) << row.name;
    EXPECT_TRUE(result.warnings.empty()) << row.name;
}

// The ground for all mutation tests: if the fixture itself stopped passing, their refusals would
// no longer say anything about the mutation.
TEST(ProjectValidator, FixturePasses) {
    const Json data = fixture();
    const auto result = ProjectValidator::validate(data);
    EXPECT_TRUE(result.ok()) << result.message();
    EXPECT_TRUE(ProjectValidator::validate_for_edit(data).ok());
}

// Every row must be refused in the same words by both entry points, so the stored-format rules
// have to run before the family rules in an edit. Rows with several faults also fix which rule
// speaks first.
TEST(ProjectValidator, EachBrokenRuleGivesItsMessage) {
    const std::vector<Case> cases = {
        // Story level.
        {"root is a list", [](Json& d) { d = Json::array(); }, "Корень файла истории должен быть объектом."},
        {"no version", [](Json& d) { d.erase("schema_version"); }, "Отсутствует целая версия формата."},
        {"version as text", [](Json& d) { d["schema_version"] = "1"; }, "Отсутствует целая версия формата."},
        {"version as boolean", [](Json& d) { d["schema_version"] = true; },
         "Отсутствует целая версия формата."},
        {"version 1.5", [](Json& d) { d["schema_version"] = 1.5; }, "Отсутствует целая версия формата."},
        {"version 2 with the rest broken",
         [](Json& d) {
             // The version is judged before everything else. The people, the project id and a
             // nesting of 80 levels are broken as well, yet the version message is the one
             // expected.
             d["schema_version"] = 2;
             d["persons"] = 5;
             d["project_id"] = "x";
             d["events"][0]["parameters"]["deep"] = nested(80);
         },
         "Версия формата 2 не поддерживается. Файл не изменён.", "unsupported_version"},
        {"version 3.0", [](Json& d) { d["schema_version"] = 3.0; },
         "Версия формата 3 не поддерживается. Файл не изменён.", "unsupported_version"},
        {"too deep", [](Json& d) { events(d)[0]["parameters"]["deep"] = nested(62); }, JSON_VALUES},
        {"infinity",
         [](Json& d) { events(d)[0]["parameters"]["x"] = std::numeric_limits<double>::infinity(); },
         JSON_VALUES},
        {"not a number", [](Json& d) { visual(d)["line_width"] = std::nan(""); }, JSON_VALUES},
        {"broken UTF-8", [](Json& d) { d["persons"][0]["name"] = std::string("\xC3\x28"); }, JSON_VALUES},
        {"binary value",
         [](Json& d) {
             // The JSON library can hold binary data that JSON text has no form for, so it is
             // refused like infinity and broken UTF-8.
             events(d)[0]["parameters"]["x"] = Json::binary({1, 2});
         },
         JSON_VALUES},
        {"extra root key", [](Json& d) { d["notes"] = "x"; }, unknown("notes")},
        {"first unknown key in file order",
         [](Json& d) {
             // Added before alpha, and reported although alpha sorts first. The check therefore
             // follows the order of keys in the document, not the alphabet.
             d["zeta"] = 1;
             d["alpha"] = 2;
         },
         unknown("zeta")},
        {"missing keys in listed order",
         [](Json& d) {
             // Both keys are gone and events was erased first, but project_id is reported: the
             // required keys are looked up in a fixed order.
             d.erase("events");
             d.erase("project_id");
         },
         missing("project_id")},
        {"missing before unknown",
         [](Json& d) {
             // The story has an extra key and also lacks a required one; the absent key is
             // reported, so that test runs first.
             d["notes"] = 1;
             d.erase("license_reference");
         },
         missing("license_reference")},
        {"project id upper case", [](Json& d) { d["project_id"] = "00000000-0000-4000-8000-00000000000A"; },
         "Некорректный идентификатор истории."},
        {"sky seed 0", [](Json& d) { d["sky_seed"] = 0; }, "Некорректное зерно звёздного неба."},
        {"sky seed 2^31", [](Json& d) { d["sky_seed"] = 2147483648LL; },
         "Некорректное зерно звёздного неба."},
        {"sky seed 1.5", [](Json& d) { d["sky_seed"] = 1.5; }, "Некорректное зерно звёздного неба."},
        {"sky seed boolean", [](Json& d) { d["sky_seed"] = true; }, "Некорректное зерно звёздного неба."},
        {"blank name", [](Json& d) { d["project_name"] = " \t\n"; }, "Введи название истории."},
        {"name not text", [](Json& d) { d["project_name"] = 5; }, "Введи название истории."},
        {"updated before created", [](Json& d) { d["updated_at"] = "2024-01-01T09:59:59Z"; }, STORY_LISTS},
        {"hour 24", [](Json& d) { d["created_at"] = "2024-01-01T24:00:00Z"; }, STORY_LISTS},
        {"30 February", [](Json& d) { d["created_at"] = "2023-02-30T10:00:00Z"; }, STORY_LISTS},
        {"no final Z", [](Json& d) { d["updated_at"] = "2024-01-02T10:00:00"; }, STORY_LISTS},
        {"trailing line break", [](Json& d) { d["updated_at"] = "2024-01-02T10:00:00Z\n"; }, STORY_LISTS},
        {"persons not a list", [](Json& d) { d["persons"] = Json::object(); }, STORY_LISTS},
        {"events not a list", [](Json& d) { d["events"] = nullptr; }, STORY_LISTS},
        {"license number", [](Json& d) { d["license_reference"] = 5; },
         "license_reference должен быть строкой или null."},

        // Persons.
        {"person not a dictionary", [](Json& d) { d["persons"][1] = "Борис"; },
         "Некорректная карточка человека."},
        {"person without name", [](Json& d) { d["persons"][0].erase("name"); }, missing("name")},
        {"person with extra key", [](Json& d) { d["persons"][0]["nickname"] = "Аня"; }, unknown("nickname")},
        {"repeated person id", [](Json& d) { d["persons"][1]["person_id"] = A; }, PERSON_ID},
        {"person id not a uuid", [](Json& d) { d["persons"][1]["person_id"] = "boris"; }, PERSON_ID},
        {"blank person name", [](Json& d) { d["persons"][0]["name"] = "\t \x01"; }, PERSON_ID},
        {"invalid birth", [](Json& d) { d["persons"][0]["birth_date"] = "1950-02-30"; }, PERSON_DATE},
        {"person timestamps reversed",
         [](Json& d) { d["persons"][0]["updated_at"] = "2023-12-31T23:59:59Z"; }, PERSON_DATE},
        {"is_main as text", [](Json& d) { d["persons"][0]["is_main"] = "yes"; },
         "Признак основного персонажа должен быть логическим значением."},
        {"death before birth", [](Json& d) { d["persons"][1]["death_date"] = "1948-07-14"; }, DEATH},
        {"death not a date", [](Json& d) { d["persons"][1]["death_date"] = "когда-то"; }, DEATH},
        {"short colour", [](Json& d) { d["persons"][0]["line_color"] = "#70ddce"; },
         "Цвет линии должен иметь формат #RRGGBBAA."},

        // Events.
        {"event not a dictionary", [](Json& d) { events(d)[0] = 3; }, "Некорректное событие."},
        {"event without parameters", [](Json& d) { events(d)[0].erase("parameters"); },
         missing("parameters")},
        {"event with extra key", [](Json& d) { events(d)[0]["note"] = ""; }, unknown("note")},
        {"repeated event id", [](Json& d) { events(d)[1]["event_id"] = E1; },
         "Некорректный или повторяющийся ID события."},
        {"birth as an event", [](Json& d) { events(d)[0]["event_type"] = "birth"; }, EVENT_KIND},
        {"event date invalid", [](Json& d) { events(d)[0]["event_date"] = "1970-6-01"; }, EVENT_KIND},
        {"event timestamps", [](Json& d) { events(d)[0]["created_at"] = "now"; }, EVENT_KIND},
        {"participants not a list", [](Json& d) { events(d)[0]["participants"] = Json::object(); },
         EVENT_SHAPE},
        {"parameters a list", [](Json& d) { events(d)[0]["parameters"] = Json::array(); }, EVENT_SHAPE},
        {"unknown participant", [](Json& d) { events(d)[3]["participants"][1] = R1; }, PARTICIPANT},
        {"participant twice",
         [](Json& d) {
             // Two entries for the same person. The number of participants is still right, so the
             // repetition itself has to be noticed.
             events(d)[3]["participants"] = {C, C};
         },
         PARTICIPANT},
        {"participant not text", [](Json& d) { events(d)[3]["participants"][0] = 1; }, PARTICIPANT},
        {"event before a birth", [](Json& d) { events(d)[3]["event_date"] = "1975-12-31"; }, OUTSIDE_LIFE},
        {"event after a death", [](Json& d) { events(d)[3]["event_date"] = "2020-01-02"; }, OUTSIDE_LIFE},
        {"more roles than people", [](Json& d) { events(d)[3]["participant_roles"]["witness"] = A; },
         "Роли должны соответствовать участникам события."},
        {"one person in two roles", [](Json& d) { events(d)[3]["participant_roles"]["person_2"] = C; },
         "Один участник не может занимать несовместимые роли."},

        // Childbirth.
        {"childbirth without parent_1",
         [](Json& d) {
             // Replaces parent_1 by a pair role, which leaves one role missing and another
             // unknown. The number of roles still fits, and the missing one is reported.
             events(d)[2]["participant_roles"] = {{"person_1", A}, {"parent_2", B}, {"child", C}};
         },
         missing("parent_1")},
        {"childbirth with a pair role",
         [](Json& d) {
             // Here parent_1 and child are present and parent_2 is optional, so nothing is missing
             // and the foreign role is what remains to report.
             events(d)[2]["participant_roles"] = {{"parent_1", A}, {"person_1", B}, {"child", C}};
         },
         unknown("person_1")},
        {"childbirth off the child's birth", [](Json& d) { events(d)[2]["event_date"] = "1975-09-10"; },
         "Дата рождения ребёнка должна совпадать с его карточкой."},
        {"second childbirth of one child",
         [](Json& d) { events(d).push_back(childbirth(E5, "1975-09-09", A, "", C)); },
         "Дублирующее событие рождения одного ребёнка."},

        // Pair events: the last failing test speaks.
        {"wrong roles, bad id and no category",
         [](Json& d) {
             // First of three rows that take away one fault at a time. Roles, id and category are
             // all wrong, and the category, tested last, gives the message.
             events(d)[3]["participant_roles"] = {{"a", C}, {"b", D}};
             events(d)[3]["parameters"] = {{"relationship_id", "r2"}};
         },
         CATEGORY},
        {"wrong roles and bad id",
         [](Json& d) {
             // The category stays valid this time, so the relationship id is now the last test to
             // fail.
             events(d)[3]["participant_roles"] = {{"a", C}, {"b", D}};
             events(d)[3]["parameters"]["relationship_id"] = "r2";
         },
         RELATIONSHIP_ID},
        {"wrong roles",
         [](Json& d) {
             // With good parameters the role fault finally shows. There are still two roles for
             // two people, but person_1 is absent.
             events(d)[3]["participant_roles"] = {{"person_2", C}, {"b", D}};
         },
         missing("person_1")},
        {"unknown category", [](Json& d) { events(d)[3]["parameters"]["relationship_category"] = "love"; },
         CATEGORY},
        {"no relationship id", [](Json& d) { events(d)[3]["parameters"].erase("relationship_id"); },
         RELATIONSHIP_ID},

        // Relationship histories.
        {"relationship with another person",
         [](Json& d) {
             // R1 belongs to A and B, so an event that uses it for A and D breaks the link even
             // though its date and category are acceptable.
             events(d).push_back(pair_event(E5, "separation", "1995-01-01", A, D, R1, "marital"));
         },
         SAME_LINK},
        {"relationship changes category",
         [](Json& d) {
             // The people match those of R1, but its earlier events say marital, and a
             // relationship keeps one category throughout.
             events(d).push_back(pair_event(E5, "separation", "1995-01-01", A, B, R1, "romantic"));
         },
         SAME_LINK},
        {"two acquaintances on one day",
         [](Json& d) {
             // Copies the fixture's fourth event under a new id. validate() already refuses this,
             // because both events belong to relationship R2.
             events(d).push_back(pair_event(E5, "acquaintance", "1990-05-05", C, D, R2, "friendship"));
         },
         SAME_DAY},
        {"separation on the wedding day",
         [](Json& d) {
             // Dates the separation on the day of the marriage, 1972-08-20. An acquaintance and a
             // marriage may share a day, a marriage and a separation may not.
             events(d).push_back(pair_event(E5, "separation", "1972-08-20", A, B, R1, "marital"));
         },
         SAME_DAY},
        {"reconciliation on the parting day",
         [](Json& d) {
             // Both events fall on one day, and their position in the list does not settle which
             // came first.
             events(d).push_back(pair_event(E5, "separation", "1995-01-01", C, D, R2, "friendship"));
             events(d).push_back(pair_event(E6, "reconciliation", "1995-01-01", C, D, R2, "friendship"));
         },
         SAME_DAY},
        {"separation first",
         [](Json& d) {
             // Swaps the last character of R2 to get a well-formed id that no other event uses.
             // The separation is then the first event of its relationship, with nothing before it
             // to end.
             events(d).push_back(
                 pair_event(E5, "separation", "1995-01-01", A, D, R2.substr(0, 35) + "9", "romantic"));
         },
         NOTHING_TO_END},
        {"separation twice",
         [](Json& d) {
             // The two separations are a year apart, so the rule about one day does not apply and
             // the second finds the relationship already ended.
             events(d).push_back(pair_event(E5, "separation", "1995-01-01", C, D, R2, "friendship"));
             events(d).push_back(pair_event(E6, "separation", "1996-01-01", C, D, R2, "friendship"));
         },
         NOTHING_TO_END},
        {"reconciliation while active",
         [](Json& d) {
             // The relationship has been active since the acquaintance of 1990, so there is no
             // separation to make up for.
             events(d).push_back(pair_event(E5, "reconciliation", "1995-01-01", C, D, R2, "friendship"));
         },
         "Восстановлению отношений должно предшествовать завершение."},
        {"acquaintance after a separation",
         [](Json& d) {
             // After a separation only some events may follow: a reconciliation or a new marriage
             // can take up the relationship again, a second acquaintance cannot.
             events(d).push_back(pair_event(E5, "separation", "1995-01-01", C, D, R2, "friendship"));
             events(d).push_back(pair_event(E6, "acquaintance", "1996-01-01", C, D, R2, "friendship"));
         },
         "Повторное знакомство требует отдельной связи или восстановления."},
        {"marriage twice",
         [](Json& d) { events(d).push_back(pair_event(E5, "marriage", "1980-01-01", A, B, R1, "marital")); },
         "Дублирующее заключение брака."},

        // Settings.
        {"settings not a dictionary", [](Json& d) { d["visual_settings"] = Json::array(); },
         "Настройки истории должны быть объектами."},
        {"timeline key missing", [](Json& d) { timeline(d).erase("end_year"); }, missing("end_year")},
        {"timeline extra key", [](Json& d) { timeline(d)["speed"] = 2; }, unknown("speed")},
        {"visual extra key", [](Json& d) { visual(d)["font"] = "x"; }, unknown("font")},
        {"video format", [](Json& d) { visual(d)["video_format"] = "4:3"; },
         "Неизвестный формат видео. Поддерживаются 9:16, 1:1 и 16:9."},
        {"final scene extra key", [](Json& d) { d["final_scene_settings"]["music"] = true; },
         unknown("music")},
        {"start mode", [](Json& d) { timeline(d)["start_mode"] = "birth"; }, "Неизвестный режим периода."},
        {"end mode person", [](Json& d) { timeline(d)["end_mode"] = "person"; },
         "Неизвестный режим периода."},
        {"start year 0", [](Json& d) { timeline(d)["start_year"] = 0; }, YEAR},
        {"end year as text", [](Json& d) { timeline(d)["end_year"] = "2000"; }, YEAR},
        {"end year 10000", [](Json& d) { timeline(d)["end_year"] = 10000; }, YEAR},
        {"start year missing", [](Json& d) { timeline(d)["start_mode"] = "year"; }, "Не выбран год начала."},
        {"end year missing", [](Json& d) { timeline(d)["end_mode"] = "year"; }, "Не выбран год окончания."},
        {"start person unknown", [](Json& d) { timeline(d)["start_person_id"] = R1; },
         "Выбранный для начала человек отсутствует."},
        {"start person not text", [](Json& d) { timeline(d)["start_person_id"] = 3; },
         "Выбранный для начала человек отсутствует."},
        {"start person missing", [](Json& d) { timeline(d)["start_mode"] = "person"; },
         "Не выбран человек для начала истории."},
        {"end before start",
         [](Json& d) {
             // Both years are valid by themselves, and the real number 1989.0 counts as a whole
             // year, so the comparison of the two is what fails.
             timeline(d)["start_mode"] = "year";
             timeline(d)["start_year"] = 1990;
             timeline(d)["end_mode"] = "year";
             timeline(d)["end_year"] = 1989.0;
         },
         "Конечный год должен быть позже начального."},
        {"total 45", [](Json& d) { timeline(d)["duration_seconds"] = 45; }, TOTAL},
        {"total 60.5", [](Json& d) { timeline(d)["duration_seconds"] = 60.5; }, TOTAL},
        {"total as text", [](Json& d) { timeline(d)["duration_seconds"] = "60"; }, TOTAL},
        {"finale 60 of 60", [](Json& d) { d["final_scene_settings"]["duration_seconds"] = 60; }, FINALE},
        {"finale 0", [](Json& d) { d["final_scene_settings"]["duration_seconds"] = 0; }, FINALE},
        {"finale 7.5", [](Json& d) { d["final_scene_settings"]["duration_seconds"] = 7.5; }, FINALE},
        {"show names as text", [](Json& d) { d["final_scene_settings"]["show_names"] = "true"; },
         "Некорректные настройки подписей финала."},
        {"theme", [](Json& d) { visual(d)["theme"] = "sepia"; }, "Неизвестная тема или сторона шкалы."},
        {"scale side", [](Json& d) { visual(d)["scale_side"] = "top"; },
         "Неизвестная тема или сторона шкалы."},
        {"historical background unknown", [](Json& d) { visual(d)["historical_background"] = "europe"; },
         "Неизвестный исторический фон. Поддерживаются russia и world."},
        {"historical background none as text", [](Json& d) { visual(d)["historical_background"] = "none"; },
         "Неизвестный исторический фон. Поддерживаются russia и world."},
        {"label size 11", [](Json& d) { visual(d)["label_font_size"] = 11; }, LABELS},
        {"label size 16", [](Json& d) { visual(d)["label_font_size"] = 16; }, LABELS},
        {"label size 13.5", [](Json& d) { visual(d)["label_font_size"] = 13.5; }, LABELS},
        {"glow 2.6", [](Json& d) { visual(d)["glow_intensity"] = 2.6; },
         "Некорректный параметр изображения: glow_intensity"},
        {"line width as text", [](Json& d) { visual(d)["line_width"] = "2"; },
         "Некорректный параметр изображения: line_width"},
        {"point size boolean", [](Json& d) { visual(d)["point_size"] = true; },
         "Некорректный параметр изображения: point_size"},
        {"image keys in their order",
         [](Json& d) {
             // Set before line_width, yet line_width is the key reported. The image settings are
             // therefore checked in an order of their own.
             visual(d)["point_size"] = 9;
             visual(d)["line_width"] = 0.4;
         },
         "Некорректный параметр изображения: line_width"},
    };
    // Each row gets a new fixture, so no damage carries over from one row to the next.
    for (const Case& row : cases) {
        Json data = fixture();
        row.mutate(data);
        // Snapshot taken after the mutation. It is compared again once both validators have run,
        // to show that neither of them repairs or completes the document.
        const std::string before = text(data);
        expect_result(ProjectValidator::validate(data), row);
        expect_result(ProjectValidator::validate_for_edit(data), row);
        EXPECT_EQ(text(data), before) << row.name;
    }
}

// The edges that must still pass, many of them next to a refused value from the table above: a
// finale of 59 s out of 60 is accepted, 60 is not. Only validate_for_edit() is called, as it
// includes the stored-format rules.
TEST(ProjectValidator, AcceptedVariants) {
    const std::vector<std::pair<const char*, Mutation>> cases = {
        {"version 1.0", [](Json& d) { d["schema_version"] = 1.0; }},
        {"no sky seed", [](Json& d) { d.erase("sky_seed"); }},
        {"sky seed 1", [](Json& d) { d["sky_seed"] = 1; }},
        {"sky seed 2^31 - 1 as a real", [](Json& d) { d["sky_seed"] = 2147483647.0; }},
        {"license text", [](Json& d) { d["license_reference"] = "CC-BY"; }},
        {"equal timestamps", [](Json& d) { d["updated_at"] = CREATED; }},
        {"death on the birth day",
         [](Json& d) { d["persons"].push_back(person(E6, "Ева", "1980-02-02", "1980-02-02")); }},
        {"upper-case colour", [](Json& d) { d["persons"][0]["line_color"] = "#70DDCEFF"; }},
        {"is_main false", [](Json& d) { d["persons"][0]["is_main"] = false; }},
        {"event on a death day", [](Json& d) { events(d)[3]["event_date"] = "2020-01-01"; }},
        {"single parent", [](Json& d) { events(d)[2] = childbirth(E3, "1975-09-09", B, "", C); }},
        {"acquaintance and marriage on one day", [](Json& d) { events(d)[1]["event_date"] = "1970-06-01"; }},
        {"marriage without acquaintance", [](Json& d) { events(d).erase(0); }},
        {"marriage right after a separation",
         [](Json& d) {
             // A marriage may follow a separation within the same relationship. It also names the
             // two people in reverse order, which must not count as a change of participants.
             events(d).push_back(pair_event(E5, "separation", "1980-01-01", A, B, R1, "marital"));
             events(d).push_back(pair_event(E6, "marriage", "1981-01-01", B, A, R1, "marital"));
         }},
        {"other parameters are carried",
         [](Json& d) {
             // Unlike the other parts of an event, the parameters may hold keys the rules do not
             // know, nested values included.
             events(d)[0]["parameters"]["note"] = {{"x", {1, 2.5}}};
         }},
        {"depth 64", [](Json& d) { events(d)[0]["parameters"]["deep"] = nested(61); }},
        {"start person in auto mode", [](Json& d) { timeline(d)["start_person_id"] = C; }},
        {"start person mode",
         [](Json& d) {
             // This mode needs a chosen person; without the next line the story would be refused.
             timeline(d)["start_mode"] = "person";
             timeline(d)["start_person_id"] = D;
         }},
        {"equal years",
         [](Json& d) {
             // Start and end may be the same year, and a real number without a fraction equals the
             // integer.
             timeline(d)["start_mode"] = "year";
             timeline(d)["start_year"] = 1990.0;
             timeline(d)["end_mode"] = "year";
             timeline(d)["end_year"] = 1990;
         }},
        {"finale 59 of 60", [](Json& d) { d["final_scene_settings"]["duration_seconds"] = 59.0; }},
        {"total 120", [](Json& d) { timeline(d)["duration_seconds"] = 120.0; }},
        {"all visual keys",
         [](Json& d) {
             // Several values sit on the edge of their range: 12 is the smallest label size, where
             // 11 fails, and 2.5 is an accepted glow, where 2.6 fails.
             visual(d)["video_format"] = "1:1";
             visual(d)["label_font_size"] = 12.0;
             visual(d)["glow_intensity"] = 2.5;
             visual(d)["line_width"] = 6;
             visual(d)["point_size"] = 2;
             visual(d)["historical_background"] = "russia";
         }},
    };
    for (const auto& [name, mutate] : cases) {
        Json data = fixture();
        mutate(data);
        const auto result = ProjectValidator::validate_for_edit(data);
        EXPECT_TRUE(result.ok()) << name << ": " << result.message();
    }
}

// A check that called itself once per level could run out of stack on 200000 levels, so the depth
// has to be measured by a loop or stopped at the limit.
TEST(ProjectValidator, HugeNestingIsRefusedWithoutDeepRecursion) {
    Json data = fixture();
    // The limit counts the root as level 0, which puts the outer array at level 4. That is why
    // nested(61) ends at 64 and passes while nested(62) is refused. This test takes no text()
    // snapshot, since dumping would itself recurse through all levels.
    events(data)[0]["parameters"]["deep"] = nested(200000);
    const auto result = ProjectValidator::validate(data);
    EXPECT_EQ(result.message(), JSON_VALUES);
}

// Stories that may be stored but not produced by an edit: validate() accepts every row and
// validate_for_edit() refuses it. Files that already contain such events can thus still be opened.
TEST(ProjectValidatorForEdit, AddedFamilyRules) {
    const std::vector<Case> cases = {
        {"parent born the child's day",
         [](Json& d) {
             // Moves D's birth to the day C is born and makes D a parent of C. A parent must be
             // strictly older, so an equal date is refused.
             d["persons"][3]["birth_date"] = "1975-09-09";
             events(d)[2] = childbirth(E3, "1975-09-09", A, D, C);
         },
         PARENT_FIRST},
        {"duplicate acquaintance under another relationship",
         [](Json& d) {
             // Repeats the acquaintance of C and D with the people swapped and another
             // relationship id. Neither difference makes it a new event; the type, day, people and
             // category are the same.
             events(d).push_back(pair_event(E5, "acquaintance", "1990-05-05", D, C, R3, "friendship"));
         },
         DUPLICATE},
        // Only people born on one day can form a cycle that passes the stored-format rules.
        {"stored ancestry cycle",
         [](Json& d) {
             // D is a parent of E6 and E6 a parent of D, all born on one day. The age rule refuses
             // this pair before the cycle itself comes into question.
             d["persons"][3]["birth_date"] = "1975-09-09";
             d["persons"].push_back(person(E6, "Фёдор", "1975-09-09", nullptr));
             events(d).push_back(childbirth(E5, "1975-09-09", D, "", E6));
             events(d).push_back(childbirth(R3, "1975-09-09", E6, "", D));
         },
         PARENT_FIRST},
        // Each event passes both tests before the next is taken, so the earlier event speaks.
        {"young parent listed before a duplicate",
         [](Json& d) {
             // The childbirth is third in the list and the duplicate is appended at the end, so
             // the fault in the childbirth is met first.
             d["persons"][3]["birth_date"] = "1975-09-09";
             events(d)[2] = childbirth(E3, "1975-09-09", A, D, C);
             events(d).push_back(pair_event(E5, "acquaintance", "1990-05-05", C, D, R3, "friendship"));
         },
         PARENT_FIRST},
        {"duplicate listed before a young parent",
         [](Json& d) {
             // Must come before the insertion, together with the next line: once an event is
             // inserted at index 1, the childbirth is no longer at index 2. The inserted event
             // repeats the first one and is now met before the childbirth.
             d["persons"][3]["birth_date"] = "1975-09-09";
             events(d)[2] = childbirth(E3, "1975-09-09", A, D, C);
             events(d).insert(events(d).begin() + 1,
                              pair_event(E5, "acquaintance", "1970-06-01", B, A, R3, "marital"));
         },
         DUPLICATE},
    };
    for (const Case& row : cases) {
        Json data = fixture();
        row.mutate(data);
        // Without this check a row could pass by breaking a stored-format rule instead of the
        // family rule it is meant for.
        EXPECT_TRUE(ProjectValidator::validate(data).ok()) << row.name;
        expect_result(ProjectValidator::validate_for_edit(data), row);
    }

    // The same people in another category on the same day are a different event.
    Json data = fixture();
    events(data).push_back(pair_event(E5, "acquaintance", "1990-05-05", C, D, R3, "romantic"));
    EXPECT_TRUE(ProjectValidator::validate_for_edit(data).ok());
}

// Asks, for one person and one role, whether the choice is allowed, and expects an empty text when
// it is. The rows follow the order of the tests, so a row with several faults expects the message
// of the earliest one.
TEST(ChildbirthRoleError, AnswersInOrder) {
    const Json data = fixture();
    // One question and its answer. The person id is the candidate for the role, roles holds what
    // is already chosen, and day may be empty or incomplete while a form is being filled in. The
    // event id names the event being edited and is empty for a new one.
    struct Row {
        const char* name;
        const char* role;
        std::string id;
        std::map<std::string, std::string> roles;
        const char* day;
        std::string event_id;
        std::string answer;
    };
    const std::string OUTSIDE =
        "Дата события находится за пределами жизни участника. Измени дату или участника.";
    // The dates come from the fixture. B died on 2010-05-05, so a birth on that day is accepted
    // and one on 2010-05-06 is not. C already has the childbirth E3, so C can be chosen as the
    // child again only while E3 itself is edited.
    const std::vector<Row> rows = {
        {"nobody chosen", "parent_1", "", {{"child", C}}, "1975-09-09", "", ""},
        {"unknown person",
         "parent_1",
         R1,
         {},
         "1975-09-09",
         "",
         "Человек отсутствует в истории. Выбери другого участника."},
        {"child and parent at once",
         "parent_1",
         C,
         {{"child", C}},
         "",
         "",
         "Один человек не может быть ребёнком и родителем или занимать две роли."},
        {"two parent roles",
         "parent_2",
         A,
         {{"parent_1", A}, {"parent_2", ""}},
         "",
         "",
         "Один человек не может быть ребёнком и родителем или занимать две роли."},
        {"parent born on the day", "parent_1", C, {}, "1975-09-09", "", PARENT_FIRST},
        {"child born another day",
         "child",
         D,
         {},
         "1975-09-09",
         "",
         "Дата события не совпадает с рождением ребёнка. Измени дату события либо выбери другого ребёнка."},
        {"parent dead before the day", "parent_2", B, {}, "2010-05-06", "", OUTSIDE},
        {"parent dead on the day", "parent_2", B, {}, "2010-05-05", "", ""},
        {"incomplete day skips the date tests", "parent_1", C, {}, "1975-09", "", ""},
        {"child already has parents",
         "child",
         C,
         {},
         "1975-09-09",
         "",
         "У ребёнка уже указаны родители. Измени существующее событие рождения."},
        {"editing the child's own birth", "child", C, {{"parent_1", A}}, "1975-09-09", E3, ""},
        {"parent younger than the chosen child",
         "parent_2",
         D,
         {{"parent_1", A}, {"child", C}},
         "",
         "",
         PARENT_FIRST},
        {"child older than a chosen parent", "child", C, {{"parent_1", D}}, "", E3, PARENT_FIRST},
        {"fitting parent", "parent_1", A, {{"child", D}}, "1976-01-01", "", ""},
        // With valid birth dates a descendant is never older, so the date test answers first.
        {"descendant as parent", "parent_1", C, {{"child", A}}, "", "", PARENT_FIRST},
    };
    // Built once from the story and asked for every row. Its answers must match the one-off
    // function, so nothing from an earlier question may affect a later one.
    const ChildbirthRoleCheck prepared(data);
    for (const Row& row : rows) {
        EXPECT_EQ(prepared.error(row.role, row.id, row.roles, row.day, row.event_id), row.answer) << row.name;
        EXPECT_EQ(
            ProjectValidator::childbirth_role_error(data, row.role, row.id, row.roles, row.day, row.event_id),
            row.answer)
            << row.name;
        // The same roles as a JSON object, for the overload that takes them as they stand in an
        // event.
        Json roles = Json::object();
        for (const auto& [role, holder] : row.roles) roles[role] = holder;
        EXPECT_EQ(
            ProjectValidator::childbirth_role_error(data, row.role, row.id, roles, row.day, row.event_id),
            row.answer)
            << row.name << " (dictionary roles)";
    }
}

// Blank birth dates switch off the comparison of ages, so what is left is the walk along parent
// links through the childbirth events.
TEST(ChildbirthRoleError, AncestryWalkFindsCyclesAndSkipsTheEditedEvent) {
    // A parent of C, C parent of D; without birth dates only the walk can see the cycle.
    Json data = fixture();
    // Extends the fixture by one generation: A and B are parents of C, and C is now a parent of D.
    events(data).push_back(childbirth(E5, "1976-01-01", C, "", D));
    for (auto& entry : data["persons"]) entry["birth_date"] = "";
    // D as a parent of A would close the ring A, C, D, A, which takes two steps down from A to
    // find.
    EXPECT_EQ(ProjectValidator::childbirth_role_error(data, "parent_1", D, Json{{"child", A}}, ""), CYCLE);
    // The same ring asked from the other side: A is the candidate for the child and D is already
    // chosen as the second parent. The answer must not depend on which role was filled first.
    EXPECT_EQ(ProjectValidator::childbirth_role_error(data, "child", A, Json{{"parent_2", D}}, ""), CYCLE);
    // The shortest ring: A is a parent of C, and C would become a parent of A.
    EXPECT_EQ(ProjectValidator::childbirth_role_error(data, "parent_1", C, Json{{"child", A}}, ""), CYCLE);
    // While C's own birth is being edited, the link A → C it holds no longer counts.
    EXPECT_EQ(ProjectValidator::childbirth_role_error(data, "parent_1", C, Json{{"child", A}}, "", E3), "");
    // B is already an ancestor of D through C. Becoming a direct parent as well leads down the
    // tree and not back up, so no ring arises.
    EXPECT_EQ(ProjectValidator::childbirth_role_error(data, "parent_1", B, Json{{"child", D}}, ""), "");
}

// Damages the fixture 2000 times and runs all checks on the result. The seed is fixed, so a
// failing round comes back on every run, and the damaged story is printed with the failure.
TEST(ProjectValidator, RandomMutationsNeverThrowNorChangeTheInput) {
    SeededRandom random(20261230);
    // Values picked to hit different rules: wrong types, numbers on both sides of a limit,
    // infinity, ids and dates in places where they do not belong, a repeated participant and a
    // nesting of 70 levels.
    const Json pool[] = {nullptr,
                         true,
                         0,
                         -1,
                         1.5,
                         2147483648.0,
                         1e308,
                         std::numeric_limits<double>::infinity(),
                         "",
                         "x",
                         A,
                         "1975-09-09",
                         "2024-01-01T10:00:00Z",
                         Json::array(),
                         Json::object(),
                         Json{{"child", A}},
                         Json::array({A, A, B}),
                         nested(70)};
    const std::size_t pool_size = sizeof pool / sizeof pool[0];
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        Json data = fixture();
        const int changes = static_cast<int>(random.uniform_int(1, 3));
        for (int change = 0; change < changes; ++change) {
            // Walk to a random place, then replace, remove or add there.
            Json* place = &data;
            // Each step down happens with a chance of 0.7 while there is something to enter, so
            // changes land at all depths. The walk can also end at the root, and then the whole
            // document may be replaced.
            while ((place->is_object() || place->is_array()) && !place->empty() &&
                   random.next_double() < 0.7) {
                const auto index = static_cast<std::size_t>(
                    random.uniform_int(0, static_cast<std::int64_t>(place->size()) - 1));
                // An iterator reaches the n-th entry of an object and of an array alike, whereas
                // an index would work for arrays alone.
                auto it = place->begin();
                std::advance(it, static_cast<std::ptrdiff_t>(index));
                // Holds for the rest of this change only. Each change starts again from the root,
                // because replacing or erasing a value can leave older pointers dangling.
                place = &*it;
            }
            const Json& value = pool[static_cast<std::size_t>(random.uniform_int(0, pool_size - 1))];
            const auto action = random.uniform_int(0, 2);
            // A plain value has nothing to remove or add to, so it is replaced whatever the
            // action.
            if (action == 0 || !(place->is_object() || place->is_array())) {
                *place = value;
            } else if (action == 1 && !place->empty()) {
                // Takes the first key of an object or the last element of an array. An empty
                // container skips this branch and gets a value added instead.
                if (place->is_object())
                    place->erase(place->begin());
                else
                    place->erase(place->size() - 1);
            } else if (place->is_object()) {
                (*place)["k" + std::to_string(random.uniform_int(0, 3))] = value;
            } else {
                place->push_back(value);
            }
        }
        const std::string before = text(data);
        const auto plain = ProjectValidator::validate(data);
        const auto edit = ProjectValidator::validate_for_edit(data);
        // A refusal must explain itself: a result that is not ok needs both a code and a message.
        ASSERT_TRUE(plain.ok() || !plain.code().empty()) << before;
        ASSERT_TRUE(plain.ok() || !plain.message().empty()) << before;
        if (!plain.ok()) {
            // Where the stored-format rules refuse, the edit check has to stop at the same point.
            // When they pass, the edit check may still refuse, so nothing is compared in that
            // case.
            ASSERT_EQ(edit.message(), plain.message());
        }
        refused += plain.ok() ? 0 : 1;
        // Passes on the roles of the first event in whatever state the damage left them, or the
        // whole document if they cannot be reached. Each step is tested before it is used, because
        // indexing a missing key would add it and indexing a plain value would throw.
        const Json& roles = data.is_object() && data.contains("events") && data["events"].is_array() &&
                                    !data["events"].empty() && data["events"][0].is_object() &&
                                    data["events"][0].contains("participant_roles")
                                ? data["events"][0]["participant_roles"]
                                : data;
        // The answers are ignored; what counts is that the calls return on damaged input and leave
        // the story as it was, which the comparison below confirms.
        ProjectValidator::childbirth_role_error(data, "child", C, roles, "1975-09-09", E3);
        ProjectValidator::childbirth_role_error(data, "parent_1", A, roles, "", "");
        ASSERT_EQ(text(data), before);
    }
    EXPECT_GT(refused, 700);  // the mutations really reach the rules
}

}  // namespace
}  // namespace zorvik
