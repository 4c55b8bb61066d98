/*
 * Merges births and deaths from person records with the story's events into one list sorted by
 * date, and holds the Russian texts that list shows. rows first gathers two lookups, person names
 * and the children of childbirth events, since both loops that follow depend on them. Rows are
 * then appended in any order, and the final sort alone decides their sequence.
 */
#include "domain/models/story_chronology.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace zorvik {

const std::map<std::string, std::string> StoryChronology::NAMES = {
    {"acquaintance", "Знакомство"},
    {"marriage", "Заключение брака"},
    {"childbirth", "Рождение ребёнка"},
    {"separation", "Завершение отношений"},
    {"reconciliation", "Возобновление отношений"},
    {"birth", "Рождение"},
    {"death", "Смерть"},
};

const std::map<std::string, std::string> StoryChronology::CATEGORIES = {
    {"friendship", "Дружба"},
    {"romantic", "Романтические отношения"},
    {"marital", "Супружеские отношения"},
};

namespace {

std::string lookup(const std::map<std::string, std::string>& table, const std::string& key) {
    const auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
}

// Ranks rows that share a date. A type not listed here also gets 0 and so sorts with the births.
int row_position(const std::string& type) {
    if (type == "acquaintance") return 1;
    if (type == "marriage") return 2;
    if (type == "separation") return 3;
    if (type == "reconciliation") return 4;
    if (type == "death") return 5;
    return 0;  // birth and childbirth
}

}  // namespace

std::string StoryChronology::name_of(const std::string& type) {
    return lookup(NAMES, type);
}

std::string StoryChronology::category_name(const std::string& category) {
    return lookup(CATEGORIES, category);
}

std::vector<ChronologyRow> StoryChronology::rows(const StoryProject& project) {
    // The map points at names inside `project` and is used only during this call. An id that
    // matches no person shows as "?".
    std::unordered_map<std::string, const std::string*> names;
    for (const auto& person : project.persons) names.emplace(person.person_id, &person.name);
    const auto name = [&](const std::string& id) {
        const auto it = names.find(id);
        return it == names.end() ? std::string("?") : *it->second;
    };

    // Collected before the person loop, because a childbirth may stand anywhere in the event list.
    std::unordered_set<std::string> children;
    for (const auto& event : project.events)
        if (event.is_childbirth()) children.insert(event.role("child"));

    std::vector<ChronologyRow> rows;
    // An upper bound: a person gives at most a birth and a death row, an event exactly one.
    rows.reserve(project.persons.size() * 2 + project.events.size());
    for (const auto& person : project.persons) {
        if (!children.count(person.person_id))
            rows.push_back({"birth:" + person.person_id, person.birth_date, "birth",
                            "Рождение · " + person.name, "Из карточки человека", person.person_id, ""});
        if (person.death_date)
            rows.push_back({"death:" + person.person_id, *person.death_date, "death",
                            "Смерть · " + person.name, "Из карточки человека", person.person_id, ""});
    }
    for (const auto& event : project.events) {
        std::string description;
        if (event.is_childbirth()) {
            description =
                "Ребёнок: " + name(event.role("child")) + "\nРодители: " + name(event.role("parent_1"));
            // The second parent is optional; without this test an empty role would be printed as
            // "?".
            if (!event.role("parent_2").empty()) description += ", " + name(event.role("parent_2"));
        } else {
            for (std::size_t i = 0; i < event.participants.size(); ++i) {
                if (i > 0) description += ", ";
                description += name(event.participants[i]);
            }
            const std::string category = category_name(event.relationship_category());
            description += "\n" + (category.empty() ? std::string("Связь") : category);
        }
        // A type that NAMES lacks gives an empty title, not an error.
        std::string title = name_of(event.event_type);
        if (event.event_type == "separation" && event.relationship_category() == "marital")
            title = "Расторжение брака";
        rows.push_back({event.event_id, event.event_date, event.event_type, std::move(title),
                        std::move(description), "", event.event_id});
    }

    // The id settles what date and rank leave equal, because std::sort does not keep the order of
    // equal elements. For one shared day, a birth (0) comes before a marriage (2), and two
    // marriages follow their ids.
    std::sort(rows.begin(), rows.end(), [](const ChronologyRow& a, const ChronologyRow& b) {
        if (a.date != b.date) return a.date < b.date;
        const int position_a = row_position(a.type);
        const int position_b = row_position(b.type);
        if (position_a != position_b) return position_a < position_b;
        return a.id < b.id;
    });
    return rows;
}

}  // namespace zorvik
