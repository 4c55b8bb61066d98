#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "domain/models/story_project.hpp"
#include "domain/support/seeded_random.hpp"

namespace zorvik::generated {

constexpr std::int64_t YEAR = 365;
constexpr std::int64_t NO_DEATH = std::numeric_limits<std::int64_t>::max();

// Male forms; the female form adds "а" and the family's name adds "ых".
constexpr std::array<const char*, 16> SURNAMES = {
    "Соколов",  "Лебедев", "Орлов",    "Морозов", "Волков",  "Зайцев", "Белов", "Ковалёв",
    "Кузнецов", "Попов",   "Васильев", "Смирнов", "Никитин", "Фомин",  "Ильин", "Голубев"};

struct Life {
    std::int64_t birth = 0;
    std::int64_t death = NO_DEATH;
    bool male = false;
    std::size_t surname = 0;
};

// The common steps of the test-story generators: seeded draws, ids, people and events that the
// validator accepts. Every draw goes through `_random` in a fixed order, so a generator built on it
// gives the same story on every platform.
class StoryBuilder {
  protected:
    explicit StoryBuilder(std::uint64_t seed) : _seed(seed), _random(static_cast<std::int64_t>(seed)) {}

    // Timestamps and sky seed from the seed; the story id is the next draw.
    void start_project();

    std::int64_t span(std::int64_t low, std::int64_t high) { return _random.uniform_int(low, high); }
    bool chance(double probability) { return _random.next_double() < probability; }
    std::size_t pick(std::size_t count) {
        return static_cast<std::size_t>(_random.uniform_int(0, static_cast<std::int64_t>(count) - 1));
    }
    std::string make_id();

    // A life of 50 to 97 years, or (4 % of the time, when allowed) one that ends before 30; no death
    // when it would fall after the story's end.
    Life plan_life(std::int64_t birth, bool male, std::size_t surname, bool may_die_young = true);
    std::int64_t limit(std::size_t person) const { return std::min(_lives[person].death, _end); }

    std::size_t add_person(const Life& life, bool is_main);
    const std::string& id_of(std::size_t person) const { return _project.persons[person].person_id; }

    // False when the same event already exists (it would be a duplicate), so nothing was added.
    bool add_pair(const char* type, std::int64_t day, std::size_t a, std::size_t b,
                  const std::string& relationship, const char* category);
    bool add_event(StoryEvent event);
    // The childbirth of an existing person `child` on its birth day.
    void add_childbirth(std::size_t child, std::size_t parent_1, const std::size_t* parent_2);

    std::uint64_t _seed;
    SeededRandom _random;
    std::int64_t _start = 0;
    std::int64_t _end = 0;
    std::string _created_at;
    std::string _updated_at;
    StoryProject _project;
    std::vector<Life> _lives;  // parallel to the project's persons
    std::unordered_set<std::string> _signatures;
};

}  // namespace zorvik::generated
