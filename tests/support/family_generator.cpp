#include "support/family_generator.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "domain/calendar/calendar_date.hpp"
#include "support/story_builder.hpp"

namespace zorvik {

namespace {

using namespace generated;

constexpr std::int64_t GENERATION = 28 * YEAR;
// Expected people one continuing line adds per generation: a spouse, some 3.5 children and the
// childless marriages and second spouses around them. Sizes the number of lines per generation.
constexpr double PEOPLE_PER_LINE = 5.4;

// What tells the shapes apart; a shape's draws happen in the same order whatever the figures.
struct Tuning {
    std::int64_t shortest_adult_life = 38 * YEAR;
    std::int64_t longest_adult_life = 94 * YEAR;
    // Chance that a death goes unrecorded (the line then runs to the end of the story); drawn only
    // when above zero.
    double unrecorded_death = 0.0;
    double childless_marriage = 0.25;  // of the adults who do not continue a line
    double separation_modern = 0.12;   // after 1900
    double separation_early = 0.03;
    double reconciliation = 0.25;
    double remarriage = 0.6;
    std::int64_t latest_remarriage_age = 55 * YEAR;
    // How much more continuing lines each generation has than the one before, where the people left
    // are spread over the generations left: 1 spreads them evenly.
    double line_growth = 1.0;
    // Added to the early death of children in every century (drawn only when above zero).
    double young_death = 0.0;
    // Where the second clan is founded at the earliest, as a share of the generations (the later
    // ones follow as they would after it); 0: the clans are founded over the first half.
    double late_clans = 0.0;
    // People in no family are born in the last this many years before the story's end (before its
    // last 20); 0: at any time.
    std::int64_t recent_singles = 0;
    // Generations beyond the size's own (the story starts that much earlier).
    int extra_generations = 0;
};

Tuning tuning_of(FamilyShape shape, int people) {
    Tuning t;
    if (shape == FamilyShape::recorded) {
        t.shortest_adult_life = 50 * YEAR;
        t.longest_adult_life = 97 * YEAR;
        t.unrecorded_death = 0.3;
        t.childless_marriage = 0.5;
        t.separation_modern = 0.3;
        t.separation_early = 0.1;
        t.reconciliation = 0.15;
        t.remarriage = 0.8;
        t.latest_remarriage_age = 65 * YEAR;
        // Large files are shaped differently (and cost less to draw per person than a larger family
        // of the same shape would): a few ancestral lines hold the early centuries and the other
        // clans join late, each generation a little wider than the one before; many more children
        // die young, deaths go unrecorded less often, and the people linked to no one are recent.
        // Blended in from 420 people to its full measure at 1,150.
        const double large = std::clamp((people - 420) / 730.0, 0.0, 1.0);
        t.line_growth = 1.0 + 0.1 * large;
        t.unrecorded_death = 0.3 - 0.25 * large;
        t.young_death = 0.4 * large;
        t.late_clans = 0.7 * large;
        t.recent_singles = large > 0.0 ? 120 * YEAR : 0;
        t.extra_generations = static_cast<int>(std::lround(4 * large));
    }
    return t;
}

struct Couple {
    std::size_t a = 0;
    std::size_t b = 0;
    std::int64_t first_birth = 0;  // earliest day a child may be born
    std::int64_t fertile_end = 0;  // latest day a child may be born
};

class FamilyBuilder : StoryBuilder {
  public:
    FamilyBuilder(std::uint64_t seed, int people, FamilyOptions options)
        : StoryBuilder(seed),
          _people(std::max(people, 0)),
          _options(options),
          _tuning(tuning_of(options.shape, options.even_crowd ? std::min(_people, 420) : _people)) {
        _generations =
            std::clamp(3 + static_cast<int>(std::lround(0.45 * std::sqrt(double(_people)))), 3, 18) +
            _tuning.extra_generations;
        _clans = std::clamp(1 + _people / 180, 1, 7);
        _end = CalendarDate::ordinal("2026-06-30");
        _start = CalendarDate::days_before_year(2026 - 28 * _generations - 45);
        start_project();
    }

    StoryProject build() {
        std::vector<std::size_t> surnames;
        while (surnames.size() < static_cast<std::size_t>(_clans)) {
            const std::size_t surname = pick(SURNAMES.size());
            if (std::find(surnames.begin(), surnames.end(), surname) == surnames.end())
                surnames.push_back(surname);
        }
        std::vector<int> clan_start(static_cast<std::size_t>(_clans));
        for (int c = 0; c < _clans; ++c) clan_start[std::size_t(c)] = c * _generations / (2 * _clans);
        if (_tuning.late_clans > 0.0)
            for (int c = 1; c < _clans; ++c)
                clan_start[std::size_t(c)] =
                    std::max(clan_start[std::size_t(c)], static_cast<int>(_tuning.late_clans * _generations) +
                                                             (c - 1) * _generations / (2 * _clans));

        std::vector<std::vector<std::size_t>> lines(static_cast<std::size_t>(_clans));
        for (int g = 0; g < _generations && room(); ++g) {
            for (int c = 0; c < _clans && room(); ++c) {
                if (clan_start[std::size_t(c)] != g) continue;
                const std::int64_t birth = _start + g * GENERATION + span(0, 10 * YEAR);
                lines[std::size_t(c)] = {
                    add(adult_life(birth, true, surnames[std::size_t(c)]), _options.main_flags, c)};
            }
            std::vector<std::vector<std::size_t>> children(lines.size());
            for (std::size_t c = 0; c < lines.size(); ++c)
                for (const std::size_t person : lines[c])
                    found_family(person, clan_start[c] == g, children[c]);
            // The lines of the next generation, sized so that the people left are spread over the
            // generations left.
            // Each later generation weighs line_growth times the one before.
            double slots = 0.0;
            for (int c = 0; c < _clans; ++c) {
                double weight = 1.0;
                for (int h = g + 1; h < _generations; ++h, weight *= _tuning.line_growth)
                    if (h >= clan_start[std::size_t(c)]) slots += weight;
            }
            const double left = double(_people - int(_lives.size()));
            const int per_clan =
                slots > 0 ? std::max(1, static_cast<int>(std::lround(left / (PEOPLE_PER_LINE * slots)))) : 0;
            _singles.clear();
            for (std::size_t c = 0; c < lines.size(); ++c) {
                std::vector<std::size_t> adults;
                for (const std::size_t child : children[c])
                    if (limit(child) - _lives[child].birth >= 22 * YEAR) adults.push_back(child);
                for (std::size_t i = adults.size(); i > 1; --i) std::swap(adults[i - 1], adults[pick(i)]);
                const std::size_t keep = std::min(adults.size(), static_cast<std::size_t>(per_clan));
                lines[c].assign(adults.begin(), adults.begin() + static_cast<std::ptrdiff_t>(keep));
                for (std::size_t i = keep; i < adults.size(); ++i) {
                    if (room() && chance(_tuning.childless_marriage)) {
                        marry(adults[i], 0);  // a marriage without children
                    } else {
                        _singles.push_back(adults[i]);
                    }
                }
            }
        }
        top_up();
        _project.project_name = std::string("Род ") + SURNAMES[surnames.front()] + "ых";
        return std::move(_project);
    }

  private:
    bool room() const { return static_cast<int>(_lives.size()) < _people; }

    std::size_t add(const Life& life, bool is_main, int clan) {
        const std::size_t person = add_person(life, is_main);
        _clan_of.resize(_lives.size(), -1);
        _clan_of[person] = clan;
        return person;
    }

    // Lives were shorter and infancy more dangerous in the early centuries.
    Life child_life(std::int64_t birth, std::size_t surname) {
        const bool male = chance(0.5);
        const double year = 2026.0 - double(_end - birth) / 365.2425;
        const double infant = year < 1750 ? 0.25 : year < 1900 ? 0.15 : 0.03;
        if (chance(infant) || (_tuning.young_death > 0.0 && chance(_tuning.young_death))) {
            Life life{birth, NO_DEATH, male, surname};
            const std::int64_t age = span(0, 5 * YEAR);
            if (birth + age <= _end && recorded()) life.death = birth + age;
            return life;
        }
        return adult_life(birth, male, surname);
    }

    Life adult_life(std::int64_t birth, bool male, std::size_t surname) {
        Life life{birth, NO_DEATH, male, surname};
        const std::int64_t age = span(_tuning.shortest_adult_life, _tuning.longest_adult_life);
        if (birth + age <= _end && recorded()) life.death = birth + age;
        return life;
    }

    // Whether a death is written down; draws only where deaths may go unrecorded.
    bool recorded() { return _tuning.unrecorded_death <= 0.0 || !chance(_tuning.unrecorded_death); }

    // A marriage of `person` with up to `most_children` children, to an unmarried adult of another
    // clan now and then, else to someone from outside; returns the couple's index in `_couples`, or -1
    // when no marriage fits the two lives. Children go to `children`; `free_from` becomes the day
    // from which `person` may marry again (after a parting or the spouse's death), or NO_DEATH.
    long marry(std::size_t person, int most_children, std::vector<std::size_t>* children = nullptr,
               std::int64_t earliest = 0, bool is_main = false, std::int64_t* free_from = nullptr) {
        if (free_from) *free_from = NO_DEATH;
        if (!room()) return -1;
        const Life self = _lives[person];
        const auto fits = [&](const Life& other) {
            const std::int64_t low = std::max({self.birth + 18 * YEAR, other.birth + 18 * YEAR, earliest});
            return low + 60 <= std::min({self.death, other.death, _end});
        };
        std::size_t spouse = 0;
        bool found = false;
        if (_clans > 1 && chance(0.3)) {
            for (std::size_t i = 0; i < _singles.size() && !found; ++i) {
                const std::size_t other = _singles[i];
                if (_lives[other].male == self.male || _clan_of[other] == _clan_of[person] ||
                    !fits(_lives[other]))
                    continue;
                _singles.erase(_singles.begin() + static_cast<std::ptrdiff_t>(i));
                spouse = other;
                found = true;
            }
        }
        if (!found) {
            // A first spouse is about the same age; a later one is a young adult at the wedding.
            const bool later = earliest > self.birth + 30 * YEAR;
            const std::int64_t birth =
                later ? earliest - (self.male ? span(20 * YEAR, 34 * YEAR) : span(24 * YEAR, 45 * YEAR))
                      : self.birth + (self.male ? span(-12 * YEAR, 3 * YEAR) : span(-4 * YEAR, 10 * YEAR));
            const Life other = adult_life(birth, !self.male, pick(SURNAMES.size()));
            if (!fits(other)) return -1;
            spouse = add(other, false, -1);
        }
        const Life other = _lives[spouse];
        const std::int64_t low = std::max({self.birth + 18 * YEAR, other.birth + 18 * YEAR, earliest});
        const std::int64_t high = std::min(limit(person), limit(spouse));
        if (is_main) _project.persons[spouse].is_main = true;
        const std::string relationship = make_id();
        const std::int64_t wedding = span(low, std::min(high - 30, low + 9 * YEAR));
        if (chance(0.4))
            add_pair("acquaintance", span(std::max(low - 2 * YEAR, wedding - 3 * YEAR), wedding), person,
                     spouse, relationship, "marital");
        add_pair("marriage", wedding, person, spouse, relationship, "marital");

        const std::size_t father = self.male ? person : spouse;
        const std::size_t mother = self.male ? spouse : person;
        Couple couple{person, spouse, wedding + 280,
                      std::min({high, _lives[mother].birth + 44 * YEAR, wedding + 26 * YEAR})};
        _couples.push_back(couple);
        std::int64_t last = wedding;

        const double draw = _random.next_double();
        int count = draw < 0.08   ? 0
                    : draw < 0.2  ? 1
                    : draw < 0.4  ? 2
                    : draw < 0.6  ? 3
                    : draw < 0.75 ? 4
                    : draw < 0.85 ? 5
                    : draw < 0.93 ? 6
                                  : 7;
        count = std::min(count, most_children);
        if (couple.first_birth <= couple.fertile_end) {
            std::vector<std::int64_t> births;
            for (int i = 0; i < count; ++i) {
                const std::int64_t day = span(couple.first_birth, couple.fertile_end);
                births.push_back(day);
                if (chance(0.03)) births.push_back(day);  // twins
            }
            std::sort(births.begin(), births.end());
            for (const std::int64_t day : births) {
                if (!room() || day > _end) break;
                const std::size_t child =
                    add(child_life(day, _lives[father].surname), false, _clan_of[person]);
                add_childbirth(child, person, &spouse);
                if (children) children->push_back(child);
                last = std::max(last, day);
            }
        }

        const double year = 2026.0 - double(_end - last) / 365.2425;
        if (chance(year > 1900 ? _tuning.separation_modern : _tuning.separation_early) && last + 1 <= high) {
            const std::int64_t parting = span(last + 1, std::min(high, last + 12 * YEAR));
            add_pair("separation", parting, person, spouse, relationship, "marital");
            if (chance(_tuning.reconciliation) && parting + 1 <= high) {
                add_pair("reconciliation", span(parting + 1, std::min(high, parting + 5 * YEAR)), person,
                         spouse, relationship, "marital");
            } else if (free_from) {
                *free_from = parting + 1;
            }
        }
        if (free_from && *free_from == NO_DEATH && other.death < limit(person)) *free_from = other.death + 1;
        return static_cast<long>(_couples.size()) - 1;
    }

    // A continuing line: the founder always marries when the story has room; people widowed or
    // parted young enough often marry again and have more children.
    void found_family(std::size_t person, bool founder, std::vector<std::size_t>& children) {
        long couple = -1;
        std::int64_t free_from = NO_DEATH;
        for (int attempt = 0; attempt < (founder ? 8 : 1) && couple < 0 && room(); ++attempt)
            couple = marry(person, 7, &children, _lives[person].birth + 18 * YEAR + span(0, 8 * YEAR),
                           founder && _options.main_flags, &free_from);
        if (couple < 0 || free_from == NO_DEATH) return;
        if (free_from + YEAR < limit(person) &&
            free_from - _lives[person].birth < _tuning.latest_remarriage_age && chance(_tuning.remarriage))
            marry(person, 4, &children, free_from + span(180, 3 * YEAR));
    }

    // Fills the story up to its size with late children of existing couples, then with people who are
    // in no family at all.
    void top_up() {
        for (long attempt = 0; room() && !_couples.empty() && attempt < 20L * _people; ++attempt) {
            const Couple& couple = _couples[pick(_couples.size())];
            if (couple.first_birth > std::min(couple.fertile_end, _end)) continue;
            const std::int64_t day = span(couple.first_birth, std::min(couple.fertile_end, _end));
            const std::size_t father = _lives[couple.a].male ? couple.a : couple.b;
            const std::size_t child = add(child_life(day, _lives[father].surname), false, _clan_of[couple.a]);
            add_childbirth(child, couple.a, &couple.b);
        }
        while (room()) {
            const std::int64_t from =
                _tuning.recent_singles > 0 ? std::max(_start, _end - _tuning.recent_singles) : _start;
            const std::int64_t birth = span(from, _end - 20 * YEAR);
            add(adult_life(birth, chance(0.5), pick(SURNAMES.size())), false, -1);
        }
    }

    int _people;
    FamilyOptions _options;
    Tuning _tuning;
    int _generations = 3;
    int _clans = 1;
    std::vector<int> _clan_of;  // parallel to `_lives`; -1 for people from outside
    std::vector<Couple> _couples;
    std::vector<std::size_t> _singles;  // unmarried adults of the current generation
};

}  // namespace

StoryProject generate_family(std::uint64_t seed, int people, FamilyOptions options) {
    return FamilyBuilder(seed, people, options).build();
}

StoryProject generate_recorded_family(std::uint64_t seed, int people) {
    FamilyOptions options;
    options.shape = FamilyShape::recorded;
    return generate_family(seed, people, options);
}

}  // namespace zorvik
