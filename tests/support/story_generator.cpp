/*
 * Builds a whole family story from one seeded random stream. build() adds a founder and then takes
 * people from a first-in, first-out queue; live() may give each one a romance, marriages, children
 * and a friendship, and the children join the queue to get a life in turn. When the queue runs dry
 * below the wanted head count, an unrelated founder refills it. People are known by their index
 * into _lives, because a reference into it may not outlast the next added person. Each draw shifts
 * all later ones, so moving, adding or skipping one changes the story.
 */
#include "support/story_generator.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "domain/calendar/calendar_date.hpp"
#include "support/story_builder.hpp"

namespace zorvik {

namespace {

using namespace generated;

// One instance makes one story: build() drains the queue and moves the project out.
class Builder : StoryBuilder {
  public:
    Builder(std::uint64_t seed, int people) : StoryBuilder(seed), _people(people) {
        // Drawn before start_project() takes the story id from the same stream, so swapping the
        // two would change the stories. A span of 150 puts the start at 2026 - 150 = 1876.
        const std::int64_t span = _random.uniform_int(100, 200);
        _start = CalendarDate::days_before_year(2026 - span);
        _end = CalendarDate::ordinal("2026-06-30");
        start_project();
    }

    StoryProject build(int events) {
        std::size_t family = 0;
        if (_people > 0) {
            const Life founder = plan_founder(15);
            family = founder.surname;
            _queue.push_back(add_person(founder, true));
        }
        // Ends only when nobody waits and the head count is reached. Each refill adds a person, so
        // the loop cannot run forever.
        while (!_queue.empty()) {
            const std::size_t person = _queue.front();
            _queue.pop_front();
            live(person);
            if (_queue.empty() && room()) {
                // Another branch: a family of close people with no kinship to the first.
                _queue.push_back(add_person(plan_founder(70), false));
            }
        }
        top_up(events);
        _project.project_name = std::string("История семьи ") + SURNAMES[family] + "ых";
        // A member is not moved implicitly on return, so std::move spares a copy of the whole
        // project.
        return std::move(_project);
    }

  private:
    // ---- People

    bool room() const { return static_cast<int>(_lives.size()) < _people; }

    // Arguments that draw are taken in separate statements: their order must not depend on the compiler.
    Life plan_founder(std::int64_t latest_years) {
        // Even with 70 years and the shortest span of 100, the birth falls about 30 years before
        // the end, which leaves time for an adult life.
        const std::int64_t birth = _start + span(0, latest_years * YEAR);
        const bool male = chance(0.5);
        const std::size_t surname = pick(SURNAMES.size());
        return plan_life(birth, male, surname, false);
    }

    // ---- Events

    std::size_t add_child(std::int64_t birth, std::size_t parent_1, const std::size_t* parent_2,
                          std::size_t surname) {
        const std::size_t child = add_person(plan_life(birth, chance(0.5), surname), false);
        add_childbirth(child, parent_1, parent_2);
        _queue.push_back(child);
        return child;
    }

    // One life of the family: perhaps a youthful romance, a marriage (and a second one after a
    // separation or a spouse's death) or a child alone, and perhaps a friendship.
    void live(std::size_t person) {
        std::int64_t earliest = _lives[person].birth + 18 * YEAR;
        // room() is tested first, so a full story spends no draw here.
        if (room() && chance(0.2)) earliest = std::max(earliest, romance(person));
        // marry() turns down a candidate whose life leaves too little time, so the founder gets up
        // to eight tries, each with a freshly drawn one.
        if (person == 0) {
            // The main characters: the founder always finds a spouse when the story has room for one.
            for (int attempt = 0; attempt < 8 && room() && !_founders_married; ++attempt)
                marry(person, earliest);
        } else if (room() && chance(0.05)) {
            const std::int64_t birth = _lives[person].birth + span(19 * YEAR, 40 * YEAR);
            // A birth after the parent's death or the story's end is dropped, though its draw is
            // spent.
            if (birth <= limit(person)) add_child(birth, person, nullptr, _lives[person].surname);
        } else if (chance(0.82)) {
            const std::int64_t free_from = marry(person, earliest);
            // NO_DEATH is the largest int64, so it must be ruled out before days are added to it.
            if (free_from != NO_DEATH && chance(0.45)) marry(person, free_from + span(30, 3 * YEAR));
        }
        if (chance(0.35)) friendship(person);
    }

    // Returns the day from which a marriage may follow. The partner takes a place in the head
    // count only once both lives prove to overlap past the age of 16.
    std::int64_t romance(std::size_t person) {
        const Life& self = _lives[person];
        const std::int64_t birth = self.birth + span(-3 * YEAR, 3 * YEAR);
        const std::size_t surname = pick(SURNAMES.size());
        const Life other = plan_life(birth, !self.male, surname);
        const std::int64_t low = std::max(self.birth, other.birth) + 16 * YEAR;
        const std::int64_t high = std::min({self.death, other.death, _end});
        if (low + 1 > high) return low;
        const std::size_t partner = add_person(other, false);
        const std::string relationship = make_id();
        // Stopping at high - 1 leaves a day after the meeting, and the check above keeps this
        // range from being empty.
        const std::int64_t meet = span(low, std::min(high - 1, low + 6 * YEAR));
        if (!add_pair("acquaintance", meet, person, partner, relationship, "romantic")) return meet + 1;
        // Not clamped to high: a parting beyond it means that the romance gets no separation
        // event.
        const std::int64_t parting = span(meet + 60, meet + 4 * YEAR);
        if (parting > high) return meet + 1;
        add_pair("separation", parting, person, partner, relationship, "romantic");
        return parting + 1;
    }

    // A marriage with a new spouse from outside the family, with its children. Returns the day from
    // which `person` is free to marry again, or NO_DEATH.
    std::int64_t marry(std::size_t person, std::int64_t earliest) {
        if (!room()) return NO_DEATH;
        const Life& self = _lives[person];
        // A man's surname passes to his wife; for a woman, one is drawn for her husband. The
        // children take the father's.
        const std::size_t surname = self.male ? self.surname : pick(SURNAMES.size());
        const std::int64_t birth = self.birth + span(-5 * YEAR, 5 * YEAR);
        const Life other = plan_life(birth, !self.male, surname, person != 0);
        const std::int64_t low = std::max({self.birth + 18 * YEAR, other.birth + 18 * YEAR, earliest});
        const std::int64_t high = std::min({self.death, other.death, _end});
        // Nothing has been added yet, so a refusal costs draws but no place in the head count.
        if (low + 30 > high) return NO_DEATH;
        // Growing _lives may move its elements, so self must not be read after this call; the code
        // below goes by index.
        const std::size_t spouse = add_person(other, false);
        if (person == 0 && !_founders_married)
            _project.persons[spouse].is_main = true;  // the founders' couple
        if (person == 0) _founders_married = true;
        const std::string relationship = make_id();

        const std::int64_t meet = span(low, std::min(high, low + 10 * YEAR));
        std::int64_t wedding = meet;
        // In the other 15 % the wedding is the couple's first event, on the meeting day.
        if (chance(0.85)) {
            add_pair("acquaintance", meet, person, spouse, relationship, "marital");
            wedding = std::min(high, meet + span(0, 5 * YEAR));
        }
        add_pair("marriage", wedding, person, spouse, relationship, "marital");
        // The day of the couple's latest event or birth; what follows must be dated after it.
        std::int64_t last = wedding;

        const std::size_t mother = _lives[person].male ? spouse : person;
        const std::size_t father = _lives[person].male ? person : spouse;
        // The earliest of three ends. For a mother born on day 0 and wed on day 10950, the
        // marriage gives 18980 and her age 16060, so 16060 holds unless high comes sooner.
        const std::int64_t fertile_end =
            std::min({high, wedding + 22 * YEAR, _lives[mother].birth + 44 * YEAR});
        // The thresholds are cumulative: 10 % have no child, 20 % one, 30 % two, 20 % three, 12 %
        // four and 8 % five. A draw of 0.75 gives three.
        const double draw = _random.next_double();
        int children = draw < 0.1    ? 0
                       : draw < 0.3  ? 1
                       : draw < 0.6  ? 2
                       : draw < 0.8  ? 3
                       : draw < 0.92 ? 4
                                     : 5;
        if (wedding + 280 <= fertile_end) {
            std::vector<std::int64_t> births;
            // Planned births already count as people, or the additions below would pass _people.
            // With 98 of 100 places taken, a couple due four children gets two.
            for (; children > 0 && static_cast<int>(_lives.size() + births.size()) < _people; --children)
                births.push_back(span(wedding + 280, fertile_end));
            // Sorted so that children are added, and later leave the queue, eldest first.
            std::sort(births.begin(), births.end());
            for (const std::int64_t birth : births) {
                add_child(birth, person, &spouse, _lives[father].surname);
                last = std::max(last, birth);
            }
        }

        // The chance is drawn before the date test, so the stream advances even when no day is
        // left.
        if (chance(0.2) && last + 1 <= high) {
            const std::int64_t parting = span(last + 1, std::min(high, last + 15 * YEAR));
            add_pair("separation", parting, person, spouse, relationship, "marital");
            last = parting;
            if (chance(0.3) && last + 1 <= high) {
                last = span(last + 1, std::min(high, last + 6 * YEAR));
                add_pair("reconciliation", last, person, spouse, relationship, "marital");
                if (chance(0.3) && last + 1 <= high)
                    add_pair("marriage", span(last + 1, std::min(high, last + 3 * YEAR)), person, spouse,
                             relationship, "marital");
                return NO_DEATH;
            }
            if (chance(0.15) && last + 1 <= high) {
                add_pair("marriage", span(last + 1, std::min(high, last + 4 * YEAR)), person, spouse,
                         relationship, "marital");
                return NO_DEATH;
            }
            // Reached by about 60 % of separated couples when the dates allow every step: 0.7
            // without a reconciliation times 0.85 without a second wedding to each other.
            return parting + 1;
        }
        // limit() is at most _end, so a spouse with NO_DEATH never passes this test and the + 1
        // cannot overflow.
        if (_lives[spouse].death < limit(person)) return _lives[spouse].death + 1;  // widowed
        return NO_DEATH;
    }

    // An acquaintance of friends, sometimes with a falling-out and a making-up.
    void friendship(std::size_t person) {
        if (_lives.size() < 2) return;
        // A pick fails when it is the person or when the two lives do not overlap once both are
        // six, so a few more are tried.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::size_t other = pick(_lives.size());
            if (other == person) continue;
            const std::int64_t low = std::max(_lives[person].birth, _lives[other].birth) + 6 * YEAR;
            const std::int64_t high = std::min(limit(person), limit(other));
            if (low > high) continue;
            const std::string relationship = make_id();
            std::int64_t day = span(low, std::min(high, low + 40 * YEAR));
            if (!add_pair("acquaintance", day, person, other, relationship, "friendship")) return;
            if (chance(0.25) && day + 1 <= high) {
                day = span(day + 1, std::min(high, day + 20 * YEAR));
                add_pair("separation", day, person, other, relationship, "friendship");
                if (chance(0.35) && day + 1 <= high)
                    add_pair("reconciliation", span(day + 1, std::min(high, day + 10 * YEAR)), person, other,
                             relationship, "friendship");
            }
            return;
        }
    }

    void top_up(int events) {
        if (_lives.size() < 2) return;
        // Bounds the search when few lives overlap or pairs keep repeating: 40 events allow 3000
        // tries.
        const long long attempts = 50LL * std::max(events, 0) + 1000;
        for (long long attempt = 0; attempt < attempts && static_cast<int>(_project.events.size()) < events;
             ++attempt) {
            const std::size_t a = pick(_lives.size());
            const std::size_t b = pick(_lives.size());
            if (a == b) continue;
            const std::int64_t low = std::max(_lives[a].birth, _lives[b].birth) + 4 * YEAR;
            const std::int64_t high = std::min(limit(a), limit(b));
            if (low > high) continue;
            const std::int64_t day = span(low, high);
            // make_id() is the only draw in this argument list; the day is drawn above, so the
            // order stays fixed.
            add_pair("acquaintance", day, a, b, make_id(), "friendship");
        }
    }

    int _people;
    // Indices into _lives of people still to be given a life. Spouses and romantic partners are
    // not queued.
    std::deque<std::size_t> _queue;
    bool _founders_married = false;
};

}  // namespace

// With zero wanted events, top_up() stops before its first draw.
StoryProject generate_story(std::uint64_t seed, int people) {
    return Builder(seed, people).build(0);
}

StoryProject generate_story(std::uint64_t seed, int people, int events) {
    return Builder(seed, people).build(events);
}

}  // namespace zorvik
