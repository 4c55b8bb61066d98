// Family-tree import speed: a GEDCOM file written from a generated deep family is read, mapped to a
// story (the whole tree), validated and stored. Reports the peak memory of the process as well.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>

#include "application/genealogy/story_mapping.hpp"
#include "infrastructure/genealogy/family_file_reader.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "support/family_generator.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

std::string gedcom_date(const std::string& iso, std::size_t variant) {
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
std::string gedcom_of(const StoryProject& story) {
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

double peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ImportGedcom(benchmark::State& state) {
    const int people = static_cast<int>(state.range(0));
    test::TempDir temp;
    const auto file = temp / "family.ged";
    test::write_bytes(file, gedcom_of(generate_family(21, people)));
    std::size_t persons = 0, events = 0, skipped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(temp / "projects");
        JsonProjectRepository store(temp / "projects");
        state.ResumeTiming();
        const OperationResult read = read_family_file(file);
        if (!read.ok) {
            state.SkipWithError(read.message.c_str());
            return;
        }
        const FamilyTree& tree = *read.value_as<FamilyTree>();
        TreeChoice choice;
        choice.everyone = true;
        const OperationResult mapped = map_tree_to_story(tree, choice, "2026-01-01T00:00:00Z");
        if (!mapped.ok) {
            state.SkipWithError(mapped.message.c_str());
            return;
        }
        const MappedStory& story = *mapped.value_as<MappedStory>();
        const OperationResult stored = store.insert_project(story.project);
        if (!stored.ok) {
            state.SkipWithError(stored.message.c_str());
            return;
        }
        persons = story.project.persons.size();
        events = story.project.events.size();
        skipped = story.summary.skipped.size();
    }
    state.counters["persons"] = static_cast<double>(persons);
    state.counters["events"] = static_cast<double>(events);
    state.counters["skipped"] = static_cast<double>(skipped);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    state.counters["peak_MB"] = peak_megabytes();
}
BENCHMARK(BM_ImportGedcom)
    ->Arg(50)
    ->Arg(400)
    ->Arg(1150)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A large file of something else must be turned away at once, before it is read.
void BM_RefuseGarbage50MB(benchmark::State& state) {
    test::TempDir temp;
    std::string garbage(50u << 20, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : garbage) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    for (const char* name : {"garbage.ged", "garbage.gramps"}) test::write_bytes(temp / name, garbage);
    for (auto _ : state) {
        for (const char* name : {"garbage.ged", "garbage.gramps"}) {
            const OperationResult read = read_family_file(temp / name);
            if (read.ok) state.SkipWithError("garbage was accepted");
        }
    }
}
BENCHMARK(BM_RefuseGarbage50MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvik
