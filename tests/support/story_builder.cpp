/*
 * Builds up a story project piece by piece: people with planned lives, and the events that link
 * them. start_project sets the timestamps that later persons and events copy, so it has to run
 * first. plan_life only computes dates; add_person stores them and returns the index that the
 * event methods take. Ids and choices come from the builder's random state, so the order of calls
 * is part of what a seed produces.
 */
#include "support/story_builder.hpp"

#include <algorithm>
#include <cstdio>

#include "domain/calendar/calendar_date.hpp"

namespace zorvik::generated {

namespace {

// Entries are chosen by index, so reordering or resizing these tables changes the stories existing
// seeds give.
constexpr std::array<const char*, 20> MALE_NAMES = {"Иван",    "Пётр",    "Алексей", "Николай",    "Михаил",
                                                    "Сергей",  "Андрей",  "Дмитрий", "Фёдор",      "Григорий",
                                                    "Василий", "Павел",   "Егор",    "Константин", "Матвей",
                                                    "Лев",     "Тимофей", "Степан",  "Илья",       "Борис"};
constexpr std::array<const char*, 20> FEMALE_NAMES = {
    "Анна",   "Мария", "Елена",  "Ольга", "Татьяна", "Наталья", "Екатерина", "Софья",  "Вера", "Надежда",
    "Любовь", "Дарья", "Ксения", "Алёна", "Варвара", "Полина",  "Зоя",       "Галина", "Нина", "Евдокия"};
constexpr std::array<const char*, 8> COLORS = {"#70ddceff", "#f2a65aff", "#8fb8f0ff", "#e58fb4ff",
                                               "#b7e07aff", "#c9a0f2ff", "#f0d26bff", "#7ac7e0ff"};

// Expects a second of the day, 0 to 86399: 3661 gives T01:01:01Z.
std::string timestamp(std::int64_t day, int second) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "T%02d:%02d:%02dZ", second / 3600, second / 60 % 60, second % 60);
    return CalendarDate::from_ordinal(day) + clock;
}

}  // namespace

void StoryBuilder::start_project() {
    // Day and time come from the seed alone, not from the clock, so a rerun gives the same stamps.
    // Seed 1500 gives day offset 100 (2024-04-10) and second 2.
    const std::int64_t day = CalendarDate::ordinal("2024-01-01") + static_cast<std::int64_t>(_seed % 700);
    const auto second = static_cast<int>((_seed / 700) % 86400);
    _created_at = timestamp(day, second);
    _updated_at = timestamp(day + 30, second);

    _project.project_id = make_id();
    // The remainder plus one keeps this within 1 to 2147483646, never zero.
    _project.sky_seed = static_cast<std::int64_t>(_seed % 2147483646ULL) + 1;
    _project.created_at = _created_at;
    _project.updated_at = _updated_at;
}

std::string StoryBuilder::make_id() {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 16; i += 4) {
        const std::uint32_t word = _random.next_u32();
        // Shifts take the low byte first, so the id does not depend on the machine's byte order.
        for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8U * k));
    }
    // These two lines set the version 4 and variant bits of a random UUID.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static const char* HEX = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
        id.push_back(HEX[bytes[i] >> 4U]);
        id.push_back(HEX[bytes[i] & 0x0FU]);
    }
    return id;
}

Life StoryBuilder::plan_life(std::int64_t birth, bool male, std::size_t surname, bool may_die_young) {
    Life life{birth, NO_DEATH, male, surname};
    // chance() stands first so that it is called even when an early death is not allowed; swapping
    // the operands would skip that call.
    const bool young = chance(0.04) && may_die_young;
    const std::int64_t age = young ? span(1 * YEAR, 30 * YEAR) : span(50 * YEAR, 97 * YEAR);
    // A death after _end is left out, so the person counts as still living.
    if (birth + age <= _end) life.death = birth + age;
    return life;
}

std::size_t StoryBuilder::add_person(const Life& life, bool is_main) {
    Person person;
    person.person_id = make_id();
    const char* first =
        life.male ? MALE_NAMES[pick(MALE_NAMES.size())] : FEMALE_NAMES[pick(FEMALE_NAMES.size())];
    // Surnames are stored in the masculine form; women get the ending added.
    person.name = std::string(first) + " " + SURNAMES[life.surname] + (life.male ? "" : "а");
    person.birth_date = CalendarDate::from_ordinal(life.birth);
    if (life.death != NO_DEATH) person.death_date = CalendarDate::from_ordinal(life.death);
    person.line_color = COLORS[pick(COLORS.size())];
    person.is_main = is_main;
    person.created_at = _created_at;
    person.updated_at = _updated_at;
    _project.persons.push_back(std::move(person));
    // Grows in step with the persons list, so one index serves both.
    _lives.push_back(life);
    return _lives.size() - 1;
}

// Returns false when add_event finds the same event already present.
bool StoryBuilder::add_pair(const char* type, std::int64_t day, std::size_t a, std::size_t b,
                            const std::string& relationship, const char* category) {
    StoryEvent event;
    event.event_type = type;
    event.event_date = CalendarDate::from_ordinal(day);
    event.participants = {id_of(a), id_of(b)};
    event.participant_roles = {{"person_1", id_of(a)}, {"person_2", id_of(b)}};
    event.parameters = Json{{"relationship_id", relationship}, {"relationship_category", category}};
    return add_event(std::move(event));
}

bool StoryBuilder::add_event(StoryEvent event) {
    std::vector<std::string> people = event.participants;
    // Sorting a copy makes A with B equal to B with A, while the event keeps its own order. The
    // relationship id is not part of the signature, so a different id alone does not make an event
    // new.
    std::sort(people.begin(), people.end());
    std::string signature = event.event_type + "|" + event.event_date;
    // Appended piece by piece: gcc 12 at -O3 warns falsely (-Wrestrict) on "|" + a temporary string.
    for (const auto& person : people) signature.append("|").append(person);
    signature.append("|").append(event.relationship_category());
    if (!_signatures.insert(signature).second) return false;
    // Drawn only after the duplicate check, so a rejected event uses up no random numbers.
    event.event_id = make_id();
    event.created_at = _created_at;
    event.updated_at = _updated_at;
    _project.events.push_back(std::move(event));
    return true;
}

// The child must already have been added, since its birth date is read from _lives. A null
// parent_2 records a single parent. The child is among the participants, so twins of the same
// parents and day have different signatures and both are kept.
void StoryBuilder::add_childbirth(std::size_t child, std::size_t parent_1, const std::size_t* parent_2) {
    StoryEvent event;
    event.event_type = "childbirth";
    event.event_date = CalendarDate::from_ordinal(_lives[child].birth);
    event.participants = {id_of(parent_1)};
    event.participant_roles = {{"parent_1", id_of(parent_1)}, {"child", id_of(child)}};
    if (parent_2) {
        event.participants.push_back(id_of(*parent_2));
        event.participant_roles["parent_2"] = id_of(*parent_2);
    }
    event.participants.push_back(id_of(child));
    add_event(std::move(event));
}

}  // namespace zorvik::generated
