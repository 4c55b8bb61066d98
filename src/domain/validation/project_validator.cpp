/*
 * Decides whether a story held as JSON is accepted and, when it is not, returns the first refusal
 * with a message for the user. The check runs from the outer shape inwards: root, version and
 * fields, then persons, then events, then each relationship's history, and settings last, because
 * later steps read values without testing them again once earlier steps have proved them present
 * and well typed. The check made for edits runs all of that first and then adds repeated events
 * and parenthood rules. Those parenthood rules work on an index of lives and births built once
 * from the document, and they can also be asked about a form that is only half filled in.
 */
#include "domain/validation/project_validator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "domain/calendar/calendar_date.hpp"
#include "domain/models/event_order.hpp"
#include "domain/models/model_identity.hpp"
#include "domain/support/utf8.hpp"

namespace zorvik {

namespace {

const char* const INVALID = "invalid_data";
const char* const JSON_VALUES_MESSAGE =
    "В данных допустимы только значения JSON: без объектов, бесконечности и циклических ссылок.";
const char* const PARENT_TOO_YOUNG = "Родитель должен родиться раньше ребёнка. Проверь даты и роли.";

Status invalid(std::string message) {
    return Status::failure(INVALID, std::move(message));
}

// The value under `key` of a dictionary, or null when absent or when `dict` is not a dictionary.
const Json* member(const Json& dict, std::string_view key) {
    // The result points into the document, so it lasts only while the document lives unchanged. A
    // key that holds JSON null still gives a real pointer, which lets callers tell "absent" from
    // "present but null".
    if (!dict.is_object()) return nullptr;
    const auto it = dict.find(key);
    return it == dict.end() ? nullptr : &*it;
}

// Unlike `text_of`, this makes no copy and keeps a missing or wrongly typed value (null) apart
// from a string that is present but empty.
const std::string* string_member(const Json& dict, std::string_view key) {
    const Json* value = member(dict, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Missing, null and non-string values all become the empty string, so callers that skip empty text
// need no separate type test.
std::string text_of(const Json* value) {
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A null pointer is refused too, so one call proves that the field is present, is a string and has
// a listed value. After it passes, callers take the string by reference without another check.
bool is_one_of(const Json* value, std::initializer_list<std::string_view> choices) {
    if (!value || !value->is_string()) return false;
    const std::string& text = value->get_ref<const std::string&>();
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

// The value of a number, whatever its held kind.
double number_of(const Json& value) {
    // The value must already be known to be a number, since the JSON library throws on other
    // kinds. Reading everything as double lets 60 and 60.0 compare alike.
    return value.get<double>();
}

// Both ends are included, and a float without a fraction counts: for 12 to 15, the values 12 and
// 15.0 pass while 12.5 and 16 do not.
bool is_integer_in(const Json* value, double low, double high) {
    if (!value || !ProjectValidator::is_integer(*value)) return false;
    const double number = number_of(*value);
    return number >= low && number <= high;
}

// Required keys are tested in the listed order, then every key in the dictionary's own order.
std::optional<std::string> fields_error(const Json& dict, std::initializer_list<std::string_view> required,
                                        std::initializer_list<std::string_view> optional) {
    // Only presence is tested here, so a required key holding null passes and its type is the
    // caller's to check. Once this function returns nothing, `*member(dict, key)` may be
    // dereferenced for each required key, and the code after its calls relies on that.
    for (const auto key : required)
        if (!member(dict, key)) return "Отсутствует поле: " + std::string(key) + ".";
    for (const auto& item : dict.items()) {
        const std::string& key = item.key();
        const bool known = std::find(required.begin(), required.end(), key) != required.end() ||
                           std::find(optional.begin(), optional.end(), key) != optional.end();
        if (!known) return "Неизвестное поле: " + key + ". Файл не будет перезаписан с потерей данных.";
    }
    return std::nullopt;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Both characters must already be known to be digits and lie inside the text; nothing is checked
// here.
int two_digits(const std::string& text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Accepts exactly the 20-character form `2024-05-01T23:59:59Z`. The loop proves each position
// first, so the fixed offsets 11, 14 and 17 can then be read as hour, minute and second. An hour
// of 24 or a second of 60 is refused, and the first ten characters must also be a real calendar
// date.
bool is_timestamp(const Json* value) {
    if (!value || !value->is_string()) return false;
    const std::string& text = value->get_ref<const std::string&>();
    if (text.size() != 20) return false;
    for (std::size_t i = 0; i < 20; ++i) {
        const char c = text[i];
        bool fits = false;
        switch (i) {
            case 4:
            case 7:
                fits = c == '-';
                break;
            case 10:
                fits = c == 'T';
                break;
            case 13:
            case 16:
                fits = c == ':';
                break;
            case 19:
                fits = c == 'Z';
                break;
            default:
                fits = digit(c);
        }
        if (!fits) return false;
    }
    return CalendarDate::is_valid(text.substr(0, 10)) && two_digits(text, 11) <= 23 &&
           two_digits(text, 14) <= 59 && two_digits(text, 17) <= 59;
}

// Comparing the strings as text gives time order because both have the same fixed width, zero
// padding and the same UTC suffix. The format tests come first in the chain, as taking a string
// reference from a missing or non-string value would fail. Equal times pass, as for a record that
// was not changed after its creation.
bool timestamps_pass(const Json& dict) {
    const Json* created = member(dict, "created_at");
    const Json* updated = member(dict, "updated_at");
    return is_timestamp(created) && is_timestamp(updated) &&
           !(updated->get_ref<const std::string&>() < created->get_ref<const std::string&>());
}

// The alpha pair is required and either letter case is accepted: `#a1B2c3FF` has 9 characters and
// passes, `#a1B2c3` has 7 and does not.
bool is_line_color(const Json* value) {
    if (!value || !value->is_string()) return false;
    const std::string& text = value->get_ref<const std::string&>();
    if (text.size() != 9 || text[0] != '#') return false;
    for (std::size_t i = 1; i < 9; ++i) {
        const char c = text[i];
        if (!(digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// ---- Relationship histories

struct HistoryEntry {
    // Borrowed from the document being validated, so an entry must not outlive it.
    const Json* event;
    std::vector<std::string> people;  // sorted participant set
    std::string category;
};

const char* const HISTORY_CONFLICT = "Противоречивые изменения одной связи в одну дату. Уточните события.";

// Replays the events of one relationship as a small state machine: absent, active, married, ended.
// The history must not be empty, since the first entry sets the people and category that the rest
// must match. A marriage needs no earlier acquaintance and may also follow a separation. For
// example, acquaintance, marriage, separation, reconciliation runs absent, active, married, ended,
// active.
std::optional<std::string> link_error(std::vector<HistoryEntry> history) {
    // The events come in document order, while both the state changes and the same-date test below
    // depend on their order in time. Events of one date must end up next to each other, because
    // `seen` is cleared whenever the date changes.
    std::sort(history.begin(), history.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
        return EventOrder::before(*a.event, *b.event);
    });
    const HistoryEntry& first = history.front();
    std::string state = "absent";
    std::string day;                // the date of the events seen last
    std::vector<std::string> seen;  // types already seen on that date
    for (const HistoryEntry& entry : history) {
        if (entry.people != first.people || entry.category != first.category)
            return std::string("Один ID связи должен иметь постоянных участников и категорию.");

        const std::string type = text_of(member(*entry.event, "event_type"));
        const std::string date = text_of(member(*entry.event, "event_date"));
        if (date != day) {
            day = date;
            seen.clear();
        }
        // Only one acquaintance with one marriage may share a date.
        const bool exclusive = type == "separation" || type == "reconciliation";
        // Separation and reconciliation must stand alone on their date, so the test looks both
        // ways: marriage then separation is caught because `seen` is no longer empty, and
        // separation then marriage is caught by `after_exclusive`. The check comes before the
        // state change, so a clash on one date is reported as such and not as a wrong transition.
        const bool repeated = std::find(seen.begin(), seen.end(), type) != seen.end();
        const bool after_exclusive = std::find(seen.begin(), seen.end(), "separation") != seen.end() ||
                                     std::find(seen.begin(), seen.end(), "reconciliation") != seen.end();
        if (repeated || (exclusive && !seen.empty()) || after_exclusive) return std::string(HISTORY_CONFLICT);
        seen.push_back(type);

        if (type == "acquaintance") {
            if (state != "absent")
                return std::string("Повторное знакомство требует отдельной связи или восстановления.");
            state = "active";
        } else if (type == "marriage") {
            if (state == "married") return std::string("Дублирующее заключение брака.");
            state = "married";
        } else if (type == "separation") {
            if (state != "active" && state != "married")
                return std::string("Нельзя завершить отсутствующие или уже завершённые отношения.");
            state = "ended";
        } else if (type == "reconciliation") {
            if (state != "ended")
                return std::string("Восстановлению отношений должно предшествовать завершение.");
            // The state goes back to active even if the pair was married before the separation, so
            // a later marriage on the same relationship is accepted and not called a duplicate.
            state = "active";
        }
    }
    return std::nullopt;
}

// ---- Settings

std::optional<std::string> settings_error(const Json& data,
                                          const std::unordered_set<std::string>& person_ids) {
    // `member` gives null when the root lacks a section, and each section must be an object before
    // its fields are listed. The set of person IDs comes from the persons already validated, which
    // is why settings are checked after them.
    const Json* timeline = member(data, "timeline_settings");
    const Json* visual = member(data, "visual_settings");
    const Json* final_scene = member(data, "final_scene_settings");
    if (!timeline || !timeline->is_object() || !visual || !visual->is_object() || !final_scene ||
        !final_scene->is_object())
        return std::string("Настройки истории должны быть объектами.");

    if (auto error = fields_error(
            *timeline,
            {"start_mode", "start_year", "start_person_id", "end_mode", "end_year", "duration_seconds"}, {}))
        return error;
    if (auto error = fields_error(*visual, {"theme", "scale_side"},
                                  {"glow_intensity", "line_width", "point_size", "video_format",
                                   "label_font_size", "historical_background"}))
        return error;
    // Optional keys are tested only when present. A present key holding null is not the same as an
    // absent one and is refused, since null matches none of the choices.
    if (const Json* format = member(*visual, "video_format");
        format && !is_one_of(format, {"9:16", "1:1", "16:9"}))
        return std::string("Неизвестный формат видео. Поддерживаются 9:16, 1:1 и 16:9.");
    if (const Json* background = member(*visual, "historical_background");
        background && !is_one_of(background, {"russia", "world"}))
        return std::string("Неизвестный исторический фон. Поддерживаются russia и world.");
    if (auto error = fields_error(*final_scene, {"show_names", "show_life_years", "duration_seconds"}, {}))
        return error;

    const Json* start_mode = member(*timeline, "start_mode");
    const Json* end_mode = member(*timeline, "end_mode");
    if (!is_one_of(start_mode, {"auto", "year", "person"}) || !is_one_of(end_mode, {"auto", "year"}))
        return std::string("Неизвестный режим периода.");
    const Json& start_year = *member(*timeline, "start_year");
    const Json& end_year = *member(*timeline, "end_year");
    // A year is checked even when its mode does not use it: null is fine, but any other value must
    // be a whole number from 1 to 9999. This also makes the numeric comparison of the two years
    // below valid.
    for (const Json* year : {&start_year, &end_year})
        if (!year->is_null() && !is_integer_in(year, 1, 9999))
            return std::string("Некорректный выбранный год.");
    const std::string& start = start_mode->get_ref<const std::string&>();
    const std::string& end = end_mode->get_ref<const std::string&>();
    if (start == "year" && start_year.is_null()) return std::string("Не выбран год начала.");
    if (end == "year" && end_year.is_null()) return std::string("Не выбран год окончания.");
    const Json& start_person = *member(*timeline, "start_person_id");
    // A chosen person must exist whatever the start mode is, so removing a person from the story
    // also means clearing or changing this reference.
    if (!start_person.is_null() &&
        !(start_person.is_string() && person_ids.count(start_person.get_ref<const std::string&>())))
        return std::string("Выбранный для начала человек отсутствует.");
    if (start == "person" && start_person.is_null())
        return std::string("Не выбран человек для начала истории.");
    // The years are compared only when both modes use them. The two tests for a missing year above
    // have already ruled out null here, which `number_of` could not read.
    if (start == "year" && end == "year" && number_of(end_year) < number_of(start_year))
        return std::string("Конечный год должен быть позже начального.");

    const Json* total = member(*timeline, "duration_seconds");
    const bool total_ok =
        ProjectValidator::is_integer(*total) && (number_of(*total) == 30 || number_of(*total) == 60 ||
                                                 number_of(*total) == 90 || number_of(*total) == 120);
    if (!total_ok)
        return std::string("Длительность видео должна быть 30, 60, 90 или 120 секунд, включая финал.");
    const Json* finale = member(*final_scene, "duration_seconds");
    // The finale is part of the total, so it must be a whole number above zero and strictly below
    // it. With a total of 30 seconds the longest finale accepted is 29, which leaves one second
    // for the story itself.
    if (!ProjectValidator::is_integer(*finale) || !(number_of(*finale) > 0) ||
        !(number_of(*finale) < number_of(*total)))
        return std::string("Длительность финала должна оставлять время для основной истории.");
    if (!member(*final_scene, "show_names")->is_boolean() ||
        !member(*final_scene, "show_life_years")->is_boolean())
        return std::string("Некорректные настройки подписей финала.");
    if (!is_one_of(member(*visual, "theme"), {"light", "dark"}) ||
        !is_one_of(member(*visual, "scale_side"), {"left", "right"}))
        return std::string("Неизвестная тема или сторона шкалы.");
    if (const Json* size = member(*visual, "label_font_size"); size && !is_integer_in(size, 12, 15))
        return std::string("Размер подписей должен быть от 12 до 15.");

    struct Range {
        const char* key;
        double low;
        double high;
    };
    // Each of these keys may be absent. When present, whole numbers and fractions are both
    // accepted and the limits themselves pass, so a line width of 0.5 or 6 is fine. The type test
    // must stay first in the chain because `number_of` needs a number.
    for (const Range& range :
         {Range{"glow_intensity", 0.0, 2.5}, Range{"line_width", 0.5, 6.0}, Range{"point_size", 2.0, 8.0}}) {
        const Json* value = member(*visual, range.key);
        if (!value) continue;
        const bool fits = value->is_number() && std::isfinite(number_of(*value)) &&
                          number_of(*value) >= range.low && number_of(*value) <= range.high;
        if (!fits) return "Некорректный параметр изображения: " + std::string(range.key);
    }
    return std::nullopt;
}

// The stored version as the user would write it: 2 and 2.0 both read "2".
std::string version_text(const Json& version) {
    // The caller has already established that the version is a whole number, so the cast drops no
    // fraction. The magnitude bound keeps the value well inside the range of a 64-bit integer, as
    // converting a larger double could be undefined; beyond it the JSON text is used.
    if (version.is_number_float()) {
        const double value = version.get<double>();
        if (std::fabs(value) < 9.0e15) return std::to_string(static_cast<std::int64_t>(value));
    }
    return version.dump();
}

Status validate_story(const Json& data) {
    // Story level.
    if (!data.is_object()) return invalid("Корень файла истории должен быть объектом.");
    const Json* version = member(data, "schema_version");
    if (!version || !ProjectValidator::is_integer(*version))
        return invalid("Отсутствует целая версия формата.");
    // The version is judged before the field list. A story in another format version thus gets its
    // own error code, which callers can tell from damaged data, instead of a complaint about an
    // unknown field.
    if (number_of(*version) != 1)
        return Status::failure("unsupported_version", "Версия формата " + version_text(*version) +
                                                          " не поддерживается. Файл не изменён.");
    // This must come before the field checks: they put an unknown key into their message, so the
    // keys have to be proved valid UTF-8 first. It also refuses excessive nesting before the rest
    // of the document is read.
    if (!ProjectValidator::is_json_value(data)) return invalid(JSON_VALUES_MESSAGE);
    if (auto error = fields_error(
            data,
            {"schema_version", "project_id", "project_name", "created_at", "updated_at", "persons", "events",
             "timeline_settings", "visual_settings", "final_scene_settings", "license_reference"},
            {"sky_seed"}))
        return invalid(*error);
    if (!ModelIdentity::is_uuid(*member(data, "project_id")))
        return invalid("Некорректный идентификатор истории.");
    // The seed may be left out, but if the key is there it must hold a whole number in range; zero
    // and null are both refused.
    if (const Json* seed = member(data, "sky_seed"); seed && !is_integer_in(seed, 1, 2147483647))
        return invalid("Некорректное зерно звёздного неба.");
    if (!ProjectValidator::is_name(*member(data, "project_name"))) return invalid("Введи название истории.");
    const Json& persons = *member(data, "persons");
    const Json& events = *member(data, "events");
    if (!timestamps_pass(data) || !persons.is_array() || !events.is_array())
        return invalid("Некорректные даты изменения или списки людей/событий.");
    const Json& license = *member(data, "license_reference");
    if (!license.is_null() && !license.is_string())
        return invalid("license_reference должен быть строкой или null.");

    // Persons.
    struct Life {
        std::string birth;
        std::string death;  // empty: no death recorded
    };
    // Birth and death dates by person ID, kept for the event checks so that each participant is
    // looked up without scanning the persons again. `person_ids` holds the same IDs and goes on to
    // the settings check.
    std::unordered_map<std::string, Life> lives;
    std::unordered_set<std::string> person_ids;
    lives.reserve(persons.size());
    person_ids.reserve(persons.size());
    for (const Json& person : persons) {
        if (!person.is_object()) return invalid("Некорректная карточка человека.");
        if (auto error = fields_error(
                person,
                {"person_id", "name", "birth_date", "death_date", "line_color", "created_at", "updated_at"},
                {"is_main"}))
            return invalid(*error);
        const Json& id = *member(person, "person_id");
        // The order matters: the ID must be proved to be a UUID before it is read as a string for
        // the duplicate test.
        if (!ModelIdentity::is_uuid(id) || person_ids.count(id.get_ref<const std::string&>()) ||
            !ProjectValidator::is_name(*member(person, "name")))
            return invalid("Некорректный/повторяющийся ID или пустое имя человека.");
        const Json& birth = *member(person, "birth_date");
        if (!CalendarDate::is_valid(birth) || !timestamps_pass(person))
            return invalid("Некорректная дата в карточке человека.");
        if (const Json* main = member(person, "is_main"); main && !main->is_boolean())
            return invalid("Признак основного персонажа должен быть логическим значением.");
        const Json& death = *member(person, "death_date");
        // Valid dates compare correctly as text, so no parsing is needed. Death on the day of
        // birth passes; null means no death is recorded and sets no upper limit on the person's
        // events.
        if (!death.is_null() && (!CalendarDate::is_valid(death) ||
                                 death.get_ref<const std::string&>() < birth.get_ref<const std::string&>()))
            return invalid("Дата смерти не может быть раньше даты рождения.");
        if (!is_line_color(member(person, "line_color")))
            return invalid("Цвет линии должен иметь формат #RRGGBBAA.");
        const std::string& key = id.get_ref<const std::string&>();
        person_ids.insert(key);
        lives[key] =
            Life{birth.get<std::string>(), death.is_null() ? std::string() : death.get<std::string>()};
    }

    // Events.
    std::unordered_set<std::string> event_ids;
    // Holds each child already named by a childbirth event, so that one person cannot be born in
    // two events even when their IDs and parents differ.
    std::unordered_set<std::string> born_children;
    // Maps a relationship ID to a position in `histories`. A position stays right when the vector
    // grows, and walking the vector later reports errors in the order the relationships first
    // appear, which an unordered map would not guarantee.
    std::unordered_map<std::string, std::size_t> history_index;
    std::vector<std::vector<HistoryEntry>> histories;
    event_ids.reserve(events.size());
    for (const Json& event : events) {
        if (!event.is_object()) return invalid("Некорректное событие.");
        if (auto error = fields_error(event,
                                      {"event_id", "event_type", "event_date", "participants",
                                       "participant_roles", "parameters", "created_at", "updated_at"},
                                      {}))
            return invalid(*error);
        const Json& id = *member(event, "event_id");
        if (!ModelIdentity::is_uuid(id) || event_ids.count(id.get_ref<const std::string&>()))
            return invalid("Некорректный или повторяющийся ID события.");
        event_ids.insert(id.get<std::string>());
        const Json* type_value = member(event, "event_type");
        const Json& date_value = *member(event, "event_date");
        if (!is_one_of(type_value,
                       {"acquaintance", "marriage", "childbirth", "separation", "reconciliation"}) ||
            !CalendarDate::is_valid(date_value) || !timestamps_pass(event))
            return invalid(
                "Некорректный тип или дата события. Рождение и смерть хранятся только в карточках людей.");
        const Json& participants = *member(event, "participants");
        const Json& roles = *member(event, "participant_roles");
        const Json& parameters = *member(event, "parameters");
        if (!participants.is_array() || !roles.is_object() || !parameters.is_object())
            return invalid("Некорректная структура участников или параметров.");

        const std::string& type = type_value->get_ref<const std::string&>();
        const std::string& date = date_value.get_ref<const std::string&>();
        std::vector<std::string> people;
        for (const Json& participant : participants) {
            if (!participant.is_string())
                return invalid("Событие ссылается на отсутствующего или повторного участника.");
            const std::string& person = participant.get_ref<const std::string&>();
            const auto life = lives.find(person);
            if (life == lives.end() || std::find(people.begin(), people.end(), person) != people.end())
                return invalid("Событие ссылается на отсутствующего или повторного участника.");
            // Both ends of a life are included. The birth day has to be, as a child takes part in
            // their own childbirth event: someone born on 1980-05-01 may appear in an event of
            // that date but not of 1980-04-30.
            if (date < life->second.birth || (!life->second.death.empty() && date > life->second.death))
                return invalid("Событие находится за пределами жизни участника.");
            people.push_back(person);
        }
        // Equal counts here, together with exactly one role per person below, pair roles and
        // participants one to one. Two people A and B with both roles held by A fail, because A is
        // counted twice. It also follows that every role value is a string naming a known person,
        // which the childbirth branch relies on.
        if (roles.size() != people.size()) return invalid("Роли должны соответствовать участникам события.");
        for (const std::string& person : people) {
            const auto holders = std::count_if(roles.begin(), roles.end(), [&](const Json& holder) {
                return holder.is_string() && holder.get_ref<const std::string&>() == person;
            });
            if (holders != 1) return invalid("Один участник не может занимать несовместимые роли.");
        }

        if (type == "childbirth") {
            if (auto error = fields_error(roles, {"parent_1", "child"}, {"parent_2"})) return invalid(*error);
            const std::string& child = member(roles, "child")->get_ref<const std::string&>();
            // The child is a checked participant by now, so this lookup finds an existing entry
            // and does not insert an empty one.
            if (lives[child].birth != date)
                return invalid("Дата рождения ребёнка должна совпадать с его карточкой.");
            if (!born_children.insert(child).second)
                return invalid("Дублирующее событие рождения одного ребёнка.");
            continue;
        }

        // A pair event: every test runs and the last failing one speaks.
        std::optional<std::string> error = fields_error(roles, {"person_1", "person_2"}, {});
        // Each later failure overwrites the earlier one, so an event with both a bad relationship
        // ID and a bad category reports the category. The values are used only after `error` is
        // found empty, which proves that both are present and are strings.
        const Json* relationship = member(parameters, "relationship_id");
        if (!relationship || !ModelIdentity::is_uuid(*relationship))
            error = "Парное событие должно ссылаться на постоянный ID связи.";
        const Json* category = member(parameters, "relationship_category");
        if (!is_one_of(category, {"friendship", "romantic", "marital"})) error = "Укажите категорию связи.";
        if (error) return invalid(*error);

        // Sorting makes the participant list independent of its order in the event; otherwise A, B
        // and B, A would look like two different pairs when the history is checked.
        std::sort(people.begin(), people.end());
        const std::string& key = relationship->get_ref<const std::string&>();
        // The current size is the index a new history would get, and `emplace` ignores it if the
        // ID is already known. The first relationship gets 0 and the second 1; another event of
        // the first finds 0 again with `added` false, so no new history is made.
        const auto [slot, added] = history_index.emplace(key, histories.size());
        if (added) histories.emplace_back();
        histories[slot->second].push_back(
            HistoryEntry{&event, std::move(people), category->get<std::string>()});
    }

    // Histories can be judged only after the whole event list has been read, because the events of
    // one relationship may stand anywhere in it and in any order.
    for (auto& history : histories)
        if (auto error = link_error(std::move(history))) return invalid(*error);

    if (auto error = settings_error(data, person_ids)) return invalid(*error);
    return {};
}

// A role whose holder is not a string is kept with an empty holder, which the role checks treat as
// not filled in. Anything but an object gives an empty list.
ChildbirthRoleCheck::Roles roles_of(const Json& roles) {
    ChildbirthRoleCheck::Roles out;
    if (!roles.is_object()) return out;
    for (const auto& item : roles.items()) out.emplace_back(item.key(), text_of(&item.value()));
    return out;
}

std::string held(const ChildbirthRoleCheck::Roles& roles, const std::string& role) {
    for (const auto& [name, holder] : roles)
        if (name == role) return holder;
    return {};
}

// Two events with the same type, date, people and category are one event entered twice.
std::string signature_of(const Json& event) {
    // The people are sorted, so listing them in another order does not hide a repeat. The
    // relationship ID is left out on purpose of the comparison: the same marriage entered under
    // two relationship IDs gives the same signature. Separator characters keep neighbouring parts
    // from running together.
    std::string signature = text_of(member(event, "event_type"));
    signature += '\x1f';
    signature += text_of(member(event, "event_date"));
    std::vector<std::string> people;
    if (const Json* participants = member(event, "participants"); participants && participants->is_array())
        for (const Json& person : *participants) people.push_back(text_of(&person));
    std::sort(people.begin(), people.end());
    for (const std::string& person : people) {
        signature += '\x1f';
        signature += person;
    }
    signature += '\x1e';
    const Json* parameters = member(event, "parameters");
    // The one-letter prefix keeps a string apart from other JSON that prints alike: the string
    // "null" becomes `snull` and a JSON null becomes `jnull`. An absent category adds nothing.
    // Childbirth events can reach any of these cases, as their parameters are not restricted to a
    // string category.
    if (const Json* category = parameters ? member(*parameters, "relationship_category") : nullptr)
        signature += category->is_string() ? "s" + category->get<std::string>() : "j" + category->dump();
    return signature;
}

}  // namespace

// A float without a fraction counts as an integer, so 2.0 passes and 2.5 does not. The finiteness
// test is needed because infinity equals its own floor.
bool ProjectValidator::is_integer(const Json& value) {
    if (value.is_number_integer()) return true;  // signed and unsigned
    if (!value.is_number_float()) return false;
    const double number = value.get<double>();
    return std::isfinite(number) && number == std::floor(number);
}

// One byte above the space character is enough, so text of only spaces, tabs or other control
// characters is refused. The cast matters where `char` is signed: the bytes of Cyrillic letters
// would be negative there, and a fully Cyrillic name would count as blank.
bool ProjectValidator::is_name(const Json& value) {
    if (!value.is_string()) return false;
    for (const char c : value.get_ref<const std::string&>())
        if (static_cast<unsigned char>(c) > 32) return true;
    return false;
}

// Each array or object level adds one to `depth`; a value exactly at `MAX_DEPTH` is still accepted
// and one level deeper is not. Keys are checked as well as values, since an object key can also
// carry broken UTF-8.
bool ProjectValidator::is_json_value(const Json& value, int depth) {
    // The depth bound also bounds this recursion.
    if (depth > MAX_DEPTH) return false;
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return true;
        case Json::value_t::number_float:
            // JSON text has no form for NaN or infinity, but a document built in memory can hold
            // them.
            return std::isfinite(value.get<double>());
        case Json::value_t::string:
            return utf8::valid(value.get_ref<const std::string&>());
        case Json::value_t::array:
            for (const Json& element : value)
                if (!is_json_value(element, depth + 1)) return false;
            return true;
        case Json::value_t::object:
            for (const auto& item : value.items())
                if (!utf8::valid(item.key()) || !is_json_value(item.value(), depth + 1)) return false;
            return true;
        default:
            return false;  // binary and discarded values
    }
}

Status ProjectValidator::validate(const Json& data) {
    try {
        return validate_story(data);
    } catch (...) {
        // A library failure on a strange value must still read as a refusal, never escape.
        return invalid(JSON_VALUES_MESSAGE);
    }
}

// Stricter than `validate`. A parent born on the same day as the child lies within their own life
// on that date and so passes the plain check, but is refused here, as is a second event with the
// same signature. The plain check must succeed first, because the code after it dereferences event
// fields without testing them.
Status ProjectValidator::validate_for_edit(const Json& data) {
    try {
        Status result = validate_story(data);
        if (!result) return result;
        // Built once, so all childbirth events share one index instead of each scanning the whole
        // story.
        const ChildbirthRoleCheck check(data);
        const Json& events = *member(data, "events");
        std::unordered_set<std::string> signatures;
        signatures.reserve(events.size());
        for (const Json& event : events) {
            if (text_of(member(event, "event_type")) == "childbirth") {
                const auto roles = roles_of(*member(event, "participant_roles"));
                const std::string day = text_of(member(event, "event_date"));
                const std::string event_id = text_of(member(event, "event_id"));
                // A passed story has valid birth dates and no parent born after a child, so every
                // descendant is as young as the child or younger: a parent who passed the birth test
                // cannot be one, and the ancestry walk would only repeat that on long lineages.
                for (const auto& [role, holder] : roles) {
                    // Passing the event's own ID keeps it from being counted as another birth of
                    // the same child, which would refuse every childbirth event in the story.
                    std::string error = check.answer(role, holder, roles, day, event_id, false);
                    if (!error.empty()) return invalid(std::move(error));
                }
            }
            if (!signatures.insert(signature_of(event)).second)
                return invalid("Такое событие с теми же участниками уже существует в эту дату.");
        }
        return {};
    } catch (...) {
        return invalid(JSON_VALUES_MESSAGE);
    }
}

// An empty result means there is no objection. Each call indexes the whole story again, so to test
// many candidates against the same data, build one `ChildbirthRoleCheck` and ask it repeatedly. An
// exception is turned into a refusal, as an empty answer would read as consent.
std::string ProjectValidator::childbirth_role_error(const Json& data, const std::string& role,
                                                    const std::string& id, const Json& roles,
                                                    const std::string& day, const std::string& event_id) {
    try {
        return ChildbirthRoleCheck(data).error(role, id, roles, day, event_id);
    } catch (...) {
        return "Человек отсутствует в истории. Выбери другого участника.";
    }
}

std::string ProjectValidator::childbirth_role_error(const Json& data, const std::string& role,
                                                    const std::string& id,
                                                    const std::map<std::string, std::string>& roles,
                                                    const std::string& day, const std::string& event_id) {
    try {
        return ChildbirthRoleCheck(data).error(role, id, roles, day, event_id);
    } catch (...) {
        return "Человек отсутствует в истории. Выбери другого участника.";
    }
}

// ---- Kinship

ChildbirthRoleCheck::ChildbirthRoleCheck(const Json& data) {
    const Json* persons = member(data, "persons");
    if (persons && persons->is_array()) {
        for (const Json& person : *persons) {
            const std::string* id = string_member(person, "person_id");
            if (!id) continue;
            Life life;
            if (const std::string* birth = string_member(person, "birth_date");
                birth && CalendarDate::is_valid(*birth))
                life.birth = *birth;
            if (const std::string* death = string_member(person, "death_date");
                death && CalendarDate::is_valid(*death))
                life.death = *death;
            _lives.emplace(*id, std::move(life));
        }
    }
    const Json* events = member(data, "events");
    if (!events || !events->is_array()) return;
    for (const Json& event : *events) {
        if (text_of(member(event, "event_type")) != "childbirth") continue;
        const Json* roles = member(event, "participant_roles");
        if (!roles) continue;
        const std::string event_id = text_of(member(event, "event_id"));
        const std::string child = text_of(member(*roles, "child"));
        if (child.empty()) continue;
        // Two directions are stored: from a child to the events of their birth, for spotting
        // parents already recorded, and from a parent to the children, for walking down the
        // descendants. Each entry keeps its event ID so that the event being edited can be left
        // out.
        _births_of[child].push_back(event_id);
        for (const char* parent_role : {"parent_1", "parent_2"}) {
            const std::string parent = text_of(member(*roles, parent_role));
            if (!parent.empty()) _children_of[parent].push_back(Birth{event_id, child});
        }
    }
}

std::string ChildbirthRoleCheck::error(const std::string& role, const std::string& id, const Roles& roles,
                                       const std::string& day, const std::string& event_id) const {
    return answer(role, id, roles, day, event_id, true);
}

std::string ChildbirthRoleCheck::error(const std::string& role, const std::string& id, const Json& roles,
                                       const std::string& day, const std::string& event_id) const {
    return answer(role, id, roles_of(roles), day, event_id, true);
}

std::string ChildbirthRoleCheck::error(const std::string& role, const std::string& id,
                                       const std::map<std::string, std::string>& roles,
                                       const std::string& day, const std::string& event_id) const {
    return answer(role, id, Roles(roles.begin(), roles.end()), day, event_id, true);
}

// The first objection found is returned, and an empty string means the person may take the role.
// The tests run from the person alone, through the roles and the date, to kinship with the others.
// `walk_ancestry` set to false skips the descendant walk only where both birth dates are known.
std::string ChildbirthRoleCheck::answer(const std::string& role, const std::string& id, const Roles& roles,
                                        const std::string& day, const std::string& event_id,
                                        bool walk_ancestry) const {
    if (id.empty()) return {};
    const Life* person = life_of(id);
    if (!person) return "Человек отсутствует в истории. Выбери другого участника.";
    // The asked role is skipped, so picking the person who already holds it is no conflict.
    for (const auto& [other_role, holder] : roles)
        if (other_role != role && holder == id)
            return "Один человек не может быть ребёнком и родителем или занимать две роли.";
    // Dates compare as text only when well formed, so an empty or half-typed day skips these tests
    // and the kinship tests still run.
    if (CalendarDate::is_valid(day)) {
        if (role != "child" && !person->birth.empty() && person->birth >= day) return PARENT_TOO_YOUNG;
        if (role == "child" && !person->birth.empty() && person->birth != day)
            return "Дата события не совпадает с рождением ребёнка. Измени дату события либо выбери другого "
                   "ребёнка.";
        // A death on the day itself passes. The limit applies to parents as well as to the child,
        // so a parent whose recorded death is before the birth date is refused.
        if ((!person->birth.empty() && person->birth > day) ||
            (!person->death.empty() && person->death < day))
            return "Дата события находится за пределами жизни участника. Измени дату или участника.";
    }

    const std::string child = role == "child" ? id : held(roles, "child");
    const Life* child_life = child.empty() ? nullptr : life_of(child);
    // Without a known child there is nobody to compare the parents with, so a parent chosen first
    // is accepted on the tests above.
    if (!child_life) return {};
    if (role == "child") {
        if (const auto births = _births_of.find(child); births != _births_of.end())
            for (const std::string& birth_event : births->second)
                if (birth_event != event_id)
                    return "У ребёнка уже указаны родители. Измени существующее событие рождения.";
    }

    std::vector<std::string> parents;
    // When a parent role is asked about, only that candidate is compared with the child. When the
    // child is asked about, both parents already chosen are. Unknown parents are dropped here,
    // which is why the lookup in the loop below can be dereferenced.
    if (role != "child") {
        parents.push_back(id);
    } else {
        for (const char* parent_role : {"parent_1", "parent_2"}) {
            std::string parent = held(roles, parent_role);
            if (!parent.empty() && life_of(parent)) parents.push_back(std::move(parent));
        }
    }
    for (const std::string& parent : parents) {
        const Life& parent_life = *life_of(parent);
        const bool dated = !parent_life.birth.empty() && !child_life->birth.empty();
        if (dated && parent_life.birth >= child_life->birth) return PARENT_TOO_YOUNG;
        // A birth date strictly before the child's settles the question when the dates along the
        // lineage are consistent. If either date is unknown, the walk is needed whatever the
        // caller asked for. Example: A is a parent of B and B of C; naming C as a parent of A is
        // refused, as the walk from A reaches B and then C.
        if ((walk_ancestry || !dated) && descends(child, parent, event_id))
            return "Такое родство создаёт замкнутую цепочку предков. Выбери другого участника.";
    }
    return {};
}

// Null means the person is unknown. The pointer looks into the index and is valid as long as this
// object lives unchanged.
const ChildbirthRoleCheck::Life* ChildbirthRoleCheck::life_of(const std::string& id) const {
    const auto it = _lives.find(id);
    return it == _lives.end() ? nullptr : &it->second;
}

// Is `ancestor` the child or one of its descendants, leaving out the event being edited?
bool ChildbirthRoleCheck::descends(const std::string& child, const std::string& ancestor,
                                   const std::string& event_id) const {
    // An explicit stack keeps a long lineage from deepening the call stack. It holds pointers to
    // `child` and to strings inside the index, neither of which changes during the walk, so
    // `person` stays valid after its pointer is popped.
    std::vector<const std::string*> stack{&child};
    std::unordered_set<std::string_view> visited;
    while (!stack.empty()) {
        const std::string& person = *stack.back();
        stack.pop_back();
        if (person == ancestor) return true;
        // Without this test, data that already contains a loop, such as A parent of B and B parent
        // of A, would keep the walk going forever. It also visits a descendant reached through two
        // lines only once.
        if (!visited.insert(person).second) continue;
        const auto births = _children_of.find(person);
        if (births == _children_of.end()) continue;
        // The edited event is about to get new roles, so its old ones must not count. If it says A
        // is a parent of B and is being turned round, following it from A would reach B and refuse
        // the correction.
        for (const Birth& birth : births->second)
            if (birth.event_id != event_id) stack.push_back(&birth.child);
    }
    return false;
}

}  // namespace zorvik
