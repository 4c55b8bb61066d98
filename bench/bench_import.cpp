// Family-tree import speed: a GEDCOM file written from a generated deep family is read, mapped to a
// story (the whole tree), validated and stored. Reports the peak memory of the process as well.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "application/genealogy/story_mapping.hpp"
#include "application/genealogy/tree_dates.hpp"
#include "infrastructure/gedcom_of_story.hpp"
#include "infrastructure/genealogy/family_file_reader.hpp"
#include "infrastructure/genealogy/gedcom_reader.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "support/family_generator.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

// Peak resident memory of the process in MB. reset_peak() starts a new peak (Linux), so the figure
// covers the import alone and not the generation of its input.
void reset_peak() {
    malloc_trim(0);  // give back what building the input left in the heap
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

double peak_megabytes() {
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0) {
                std::fclose(f);
                return std::atof(line + 6) / 1024.0;
            }
        std::fclose(f);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ImportGedcom(benchmark::State& state) {
    const int people = static_cast<int>(state.range(0));
    test::TempDir temp;
    const auto file = temp / "family.ged";
    test::write_bytes(file, test::gedcom_of(generate_family(21, people)));
    std::size_t persons = 0, events = 0, skipped = 0;
    double read_ms = 0, map_ms = 0, store_ms = 0;
    double read_peak = 0, map_peak = 0;  // peak memory once read, once mapped  // where the time goes: read,
                                         // map and validate, store
    bool refused = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(temp / "projects");
        JsonProjectRepository store(temp / "projects");
        reset_peak();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const Result<FamilyTree> read = read_family_file(file);
        const auto was_read = std::chrono::steady_clock::now();
        read_peak = peak_megabytes();
        if (!read) {
            state.SkipWithError(read.message().c_str());
            return;
        }
        const FamilyTree& tree = read.value();
        TreeChoice choice;
        choice.everyone = true;
        const Result<MappedStory> mapped = map_tree_to_story(tree, choice, "2026-01-01T00:00:00Z");
        if (mapped.code() == "too_large") {
            // The whole of a very large file is more than one story holds: refused before it is built.
            refused = true;
            read_ms = std::chrono::duration<double, std::milli>(was_read - start).count();
            map_peak = peak_megabytes();
            persons = tree.persons.size();
            continue;
        }
        if (!mapped) {
            state.SkipWithError(mapped.message().c_str());
            return;
        }
        const MappedStory& story = mapped.value();
        const auto was_mapped = std::chrono::steady_clock::now();
        map_peak = peak_megabytes();
        // A story too large for one file is refused by the store: a clear refusal, still measured.
        const auto stored = store.insert_project(story.project);
        refused = !stored.ok();
        const auto was_stored = std::chrono::steady_clock::now();
        read_ms = std::chrono::duration<double, std::milli>(was_read - start).count();
        map_ms = std::chrono::duration<double, std::milli>(was_mapped - was_read).count();
        store_ms = std::chrono::duration<double, std::milli>(was_stored - was_mapped).count();
        persons = story.project.persons.size();
        events = story.project.events.size();
        skipped = story.summary.skipped.size();
    }
    state.counters["store_refused"] = refused ? 1 : 0;
    state.counters["persons"] = static_cast<double>(persons);
    state.counters["events"] = static_cast<double>(events);
    state.counters["skipped"] = static_cast<double>(skipped);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    state.counters["peak_MB"] = peak_megabytes();
    state.counters["peak_read_MB"] = read_peak;
    state.counters["peak_mapped_MB"] = map_peak;
    state.counters["read_ms"] = read_ms;
    state.counters["map_ms"] = map_ms;
    state.counters["store_ms"] = store_ms;
}
BENCHMARK(BM_ImportGedcom)
    ->Arg(50)
    ->Arg(400)
    ->Arg(1150)
    ->Arg(5000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// What the choice dialog does when it opens and on every change: the default root and the live count.
void BM_DefaultChoice(benchmark::State& state) {
    const Result<FamilyTree> read =
        GedcomReader::parse(test::gedcom_of(generate_family(21, static_cast<int>(state.range(0)))), "family");
    const FamilyTree& tree = read.value();
    std::size_t people = 0;
    for (auto _ : state) {
        const TreeDates dates(tree);
        const TreeSelection selection(tree, dates.placeable(true));
        const TreeChoice choice = selection.default_choice();
        people = selection.count(choice);
    }
    state.counters["chosen"] = static_cast<double>(people);
}
BENCHMARK(BM_DefaultChoice)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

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
            const Result<FamilyTree> read = read_family_file(temp / name);
            if (read) state.SkipWithError("garbage was accepted");
        }
    }
}
BENCHMARK(BM_RefuseGarbage50MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvik
