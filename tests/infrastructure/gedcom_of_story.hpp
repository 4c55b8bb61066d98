#pragma once

// A story written out as a GEDCOM 5.5.1 file, the way genealogy software would hold it: one person
// record each, and one family per couple or single parent with its children, marriage and divorce.
// Tests and benchmarks of the family import read such files back.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "domain/models/story_project.hpp"

namespace zorvik::test {

inline std::string gedcom_date(const std::string& iso, std::size_t variant) {
    static constexpr std::array<const char*, 12> MONTHS = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                           "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const std::string year = iso.substr(0, 4);
    const int month = std::stoi(iso.substr(5, 2));
    const int day = std::stoi(iso.substr(8, 2));
    // Most dates are whole; some are written the way old records give them.
    switch (variant % 10) {
        case 7:
            return "ABT " + std::to_string(day) + " " + MONTHS[month - 1] + " " + year;
        case 8:
            return "EST " + std::to_string(day) + " " + MONTHS[month - 1] + " " + year;
        default:
            return std::to_string(day) + " " + MONTHS[month - 1] + " " + year;
    }
}

// The story written as GEDCOM 5.5.1: people, and one family per couple or single parent.
inline std::string gedcom_of(const StoryProject& story) {
    std::map<std::string, std::string> ref;
    for (std::size_t i = 0; i < story.persons.size(); ++i)
        ref[story.persons[i].person_id] = "@I" + std::to_string(i + 1) + "@";
    struct Family {
        std::string husband, wife;
        std::vector<std::string> children;
        std::string marriage, divorce;
    };
    std::map<std::pair<std::string, std::string>, Family> families;
    auto family_of = [&](const std::string& a, const std::string& b) -> Family& {
        Family& f = families[{a, b}];
        f.husband = a;
        f.wife = b;
        return f;
    };
    for (const StoryEvent& e : story.events) {
        if (e.is_childbirth()) {
            family_of(e.role("parent_1"), e.role("parent_2")).children.push_back(e.role("child"));
        } else if (e.event_type == "marriage" || e.event_type == "separation") {
            Family& f = family_of(e.role("person_1"), e.role("person_2"));
            std::string& slot = e.event_type == "marriage" ? f.marriage : f.divorce;
            if (slot.empty()) slot = e.event_date;
        }
    }
    std::string out = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n1 CHAR UTF-8\n";
    std::size_t variant = 0;
    for (const Person& p : story.persons) {
        const std::size_t space = p.name.rfind(' ');
        const std::string given = space == std::string::npos ? p.name : p.name.substr(0, space);
        const std::string surname = space == std::string::npos ? "" : p.name.substr(space + 1);
        out += "0 " + ref[p.person_id] + " INDI\n1 NAME " + given + " /" + surname + "/\n";
        out += "1 BIRT\n2 DATE " + gedcom_date(p.birth_date, variant++) + "\n";
        if (p.death_date) out += "1 DEAT\n2 DATE " + gedcom_date(*p.death_date, variant++) + "\n";
    }
    int n = 0;
    for (const auto& [key, f] : families) {
        out += "0 @F" + std::to_string(++n) + "@ FAM\n";
        if (!f.husband.empty()) out += "1 HUSB " + ref[f.husband] + "\n";
        if (!f.wife.empty()) out += "1 WIFE " + ref[f.wife] + "\n";
        for (const std::string& c : f.children) out += "1 CHIL " + ref[c] + "\n";
        if (!f.marriage.empty()) out += "1 MARR\n2 DATE " + gedcom_date(f.marriage, 0) + "\n";
        if (!f.divorce.empty()) out += "1 DIV\n2 DATE " + gedcom_date(f.divorce, 0) + "\n";
    }
    return out + "0 TRLR\n";
}

}  // namespace zorvik::test
