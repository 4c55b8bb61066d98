/*
 * Turns the JSON text of a set into a checked list of dated entries, or refuses it with a message
 * at the first problem found. Entries are checked one by one in list order, and only then are
 * overlapping periods counted over the whole list. The lookup by days relies on the rising start
 * days that reading enforces.
 */
#include "domain/history/historical_background.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "domain/calendar/calendar_date.hpp"
#include "domain/support/json.hpp"
#include "domain/support/utf8.hpp"

namespace zorvik {

namespace {

Result<HistoricalSet> refused(const std::string& why) {
    return Result<HistoricalSet>::failure("invalid_data", "Исторический фон повреждён: " + why);
}

// Counts code points, not bytes: a Cyrillic letter of two bytes is one character. The step of at
// least one byte keeps the loop moving even for a sequence length of zero.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count)
        i += std::max<std::size_t>(1, utf8::sequence_length(text, i));
    return count;
}

// The pointer leads into the Json object itself and is valid only while that object lives. Null
// means either a missing key or a value that is not a string.
const std::string* text_of(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

// The pointers lead into entries, so they dangle once the set is destroyed or its list
// reallocates.
std::vector<const HistoricalEntry*> HistoricalSet::within(std::int64_t first_day,
                                                          std::int64_t last_day) const {
    std::vector<const HistoricalEntry*> found;
    for (const HistoricalEntry& entry : entries) {
        // Starts rise, so no later entry can touch the range. Ends need not rise, so an entry that
        // is already over is skipped without stopping.
        if (entry.start_day > last_day) break;
        if (entry.end_day >= first_day) found.push_back(&entry);
    }
    return found;
}

Result<HistoricalSet> HistoricalBackground::read(std::string_view json_text) {
    // With exceptions turned off, malformed text comes back as a discarded value.
    const Json data = Json::parse(json_text.begin(), json_text.end(), nullptr, false);
    if (data.is_discarded() || !data.is_object()) return refused("это не JSON-объект.");
    const std::string* id = text_of(data, "set");
    const std::string* title = text_of(data, "title");
    const auto list = data.find("entries");
    if (!id || id->empty() || !title || title->empty() || list == data.end() || !list->is_array())
        return refused("нет названия или списка событий.");

    HistoricalSet set{*id, *title, {}};
    std::set<std::string> titles;
    for (const Json& item : *list) {
        // Counts from one, and matches the place in the list because every earlier item was
        // accepted.
        const std::size_t number = set.entries.size() + 1;
        const std::string where = "запись " + std::to_string(number) + ": ";
        if (!item.is_object()) return refused(where + "не объект.");
        const std::string* start = text_of(item, "start");
        const std::string* name = text_of(item, "title");
        if (!start || !CalendarDate::is_valid(*start)) return refused(where + "неверная дата начала.");
        HistoricalEntry entry;
        entry.start = *start;
        entry.start_day = CalendarDate::ordinal(*start);
        entry.end_day = entry.start_day;
        // A key that is present must hold a valid date: a null end is refused, not read as a
        // single day.
        if (item.contains("end")) {
            const std::string* end = text_of(item, "end");
            if (!end || !CalendarDate::is_valid(*end)) return refused(where + "неверная дата конца.");
            entry.end = *end;
            entry.end_day = CalendarDate::ordinal(*end);
            if (entry.end_day <= entry.start_day) return refused(where + "конец не позже начала.");
        }
        if (!name || name->empty() || !utf8::valid(*name) || name->front() == ' ' || name->back() == ' ')
            return refused(where + "нет названия.");
        if (characters(*name) > MAX_TITLE_CHARACTERS) return refused(where + "слишком длинное название.");
        if (!titles.insert(*name).second) return refused(where + "название повторяется.");
        entry.title = *name;
        if (!set.entries.empty() && set.entries.back().start_day >= entry.start_day)
            return refused(where + "записи должны идти по дате, не больше одной в день.");
        set.entries.push_back(std::move(entry));
    }
    if (set.entries.empty()) return refused("список событий пуст.");

    // Periods over one day: a sweep over starts and ends.
    std::vector<std::pair<std::int64_t, int>> marks;
    for (const HistoricalEntry& entry : set.entries) {
        if (!entry.is_period()) continue;
        marks.emplace_back(entry.start_day, 1);
        // The last day belongs to the period, so it closes a day later: days 10 to 20 give +1 at
        // 10 and -1 at 21.
        marks.emplace_back(entry.end_day + 1, -1);
    }
    // On the same day closings come before openings, so a period starting on day 21 does not
    // overlap one that ended on day 20.
    std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    int open = 0;
    for (const auto& [day, step] : marks) {
        open += step;
        if (open > MAX_PERIODS_AT_ONCE)
            return refused("больше " + std::to_string(MAX_PERIODS_AT_ONCE) + " периодов в один день (" +
                           CalendarDate::from_ordinal(day) + ").");
    }
    return set;
}

}  // namespace zorvik
