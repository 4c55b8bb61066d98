/*
 * Times both rule sets of ProjectValidator, the childbirth role test and the story generator on
 * stories built in memory. Stories and their Json are made before the timed loop, so the validator
 * figures include neither generation nor to_dict. Wide stories come from generate_story, deep ones
 * from lineage, which chains childbirth events by hand. A refusal is reported as an error in the
 * validate_for_edit targets, because a story refused early would otherwise pass for a quick one.
 */
#include <benchmark/benchmark.h>

#include <cstdio>

#include "domain/calendar/calendar_date.hpp"
#include "domain/validation/project_validator.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

// Arguments: people, events.
void validate_for_edit(benchmark::State& state) {
    const StoryProject story =
        generate_story(1, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const Json data = story.to_dict();
    for (auto _ : state) {
        auto result = ProjectValidator::validate_for_edit(data);
        if (!result.ok()) state.SkipWithError(result.message().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.counters["persons"] = static_cast<double>(story.persons.size());
    state.counters["events"] = static_cast<double>(story.events.size());
    // N is the number of events. Every Args pair has three events per person, so people grow in
    // step and the fitted order holds for either count.
    state.SetComplexityN(state.range(1));
}
BENCHMARK(validate_for_edit)
    ->Args({100, 300})
    ->Args({500, 1500})
    ->Args({1000, 3000})
    ->Args({2000, 6000})
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Same generator arguments as the 500-person case of validate_for_edit, so the two times compare
// the rule sets on like input.
void validate(benchmark::State& state) {
    const Json data = generate_story(1, 500, 1500).to_dict();
    for (auto _ : state) benchmark::DoNotOptimize(ProjectValidator::validate(data));
}
BENCHMARK(validate)->Unit(benchmark::kMillisecond);

// The role test the event editor runs for every person of a 500-person story, prepared once.
void childbirth_role_error_per_person(benchmark::State& state) {
    const StoryProject story = generate_story(1, 500, 1500);
    const Json data = story.to_dict();
    // The last person is the child throughout, and each person in turn is tried as parent_1, the
    // child included.
    const Json roles = {{"parent_1", ""}, {"child", story.persons.back().person_id}};
    for (auto _ : state) {
        // Built inside the timed loop, so its preparation counts once for every 500 answers.
        const ChildbirthRoleCheck check(data);
        for (const auto& person : story.persons)
            benchmark::DoNotOptimize(check.error("parent_1", person.person_id, roles, ""));
    }
}
BENCHMARK(childbirth_role_error_per_person)->Unit(benchmark::kMillisecond);

// One long line of descent, each person the only child of the one before: the worst case for the
// ancestry walk, which must not turn quadratic inside validate_for_edit.
Json lineage(int generations) {
    // Asked for no people, the generator still supplies the project's own fields; its created_at
    // stamps every record below.
    StoryProject story = generate_story(2, 0);
    story.project_name = "Родословная";
    for (int i = 0; i < generations; ++i) {
        Person person;
        // The ids are 36 characters plus the terminator, so 40 is enough. The fourth group, 8000
        // or 9000, keeps person and event ids apart for the same i.
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        person.person_id = id;
        person.name = "Потомок " + std::to_string(i);
        // Each person is born two days after their parent, so parents are always older: person
        // 3999 gets ordinal 707998.
        person.birth_date = CalendarDate::from_ordinal(700000 + 2 * i);
        person.created_at = person.updated_at = story.created_at;
        if (i > 0) {
            StoryEvent birth;
            std::snprintf(id, sizeof id, "00000000-0000-4000-9000-%012d", i);
            birth.event_id = id;
            birth.event_type = "childbirth";
            birth.event_date = person.birth_date;
            // The person is pushed only after this block, so back() is still the parent here.
            birth.participants = {story.persons.back().person_id, person.person_id};
            birth.participant_roles = {{"parent_1", story.persons.back().person_id},
                                       {"child", person.person_id}};
            birth.created_at = birth.updated_at = story.created_at;
            story.events.push_back(birth);
        }
        story.persons.push_back(person);
    }
    return story.to_dict();
}

void validate_for_edit_lineage(benchmark::State& state) {
    const Json data = lineage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto result = ProjectValidator::validate_for_edit(data);
        if (!result.ok()) state.SkipWithError(result.message().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(validate_for_edit_lineage)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

// The editor asking whether an elder may become a parent of the line's founder: one walk through
// every descendant.
void childbirth_role_error_lineage(benchmark::State& state) {
    Json data = lineage(static_cast<int>(state.range(0)));
    Json elder = data["persons"].front();
    // The a000 group keeps this id clear of every id that lineage makes.
    elder["person_id"] = "00000000-0000-4000-a000-000000000000";
    elder["birth_date"] = "1900-01-01";
    // Added before the check is built from data, and at the end, so front() is still the founder
    // below.
    data["persons"].push_back(elder);
    const ChildbirthRoleCheck check(data);
    const std::string first = data["persons"].front()["person_id"];
    const Json roles = {{"child", first}};
    for (auto _ : state) {
        auto answer = check.error("parent_1", elder["person_id"], roles, "");
        if (!answer.empty()) state.SkipWithError(answer.c_str());
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(childbirth_role_error_lineage)->Arg(4000)->Unit(benchmark::kMicrosecond);

void generate(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(generate_story(1, static_cast<int>(state.range(0))));
}
BENCHMARK(generate)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvik
