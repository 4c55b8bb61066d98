/*
 * Works out which birth and death days a story may use for each person of a tree, or why one is
 * given up. The constructor does all the work in a fixed order: it reads the file's dates, marks
 * births far from every relative's, reconciles births with deaths, then estimates missing births.
 * Later steps skip people marked earlier, so the order matters. Results sit in _dates, which runs
 * parallel to the tree's persons; birth_day and placeable just read them. The tree is held by
 * reference, so it must outlive the object and keep its persons in place.
 */
#include "application/genealogy/tree_dates.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "application/genealogy/genealogy_date.hpp"
#include "domain/calendar/calendar_date.hpp"

namespace zorvik {

namespace {

// What index answers for a key that names nobody; no real position can equal it.
constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// A missing fact, an unusable date and one that fails to resolve all come back empty, so a caller
// can fall through to its next source, as the constructor does from death to burial.
std::optional<TreeDay> day_of(const std::optional<TreeFact>& fact) {
    if (!fact || !fact->date.usable()) return std::nullopt;
    const ResolvedDate resolved = resolve_date(fact->date);
    if (!resolved.ok()) return std::nullopt;
    return TreeDay{resolved.day,         resolved.earliest,  resolved.latest, resolved.completed,
                   resolved.approximate, resolved.converted, fact->line};
}

std::string year_text(long long day) {
    return CalendarDate::from_ordinal(std::clamp<long long>(day, 0, CalendarDate::MAX_ORDINAL)).substr(0, 4);
}

}  // namespace

// Moves the calendar year, not a count of days, so month and day survive leap years. A day the
// target month lacks becomes its last one: 2000-02-29 plus 25 years gives 2025-02-28. Years past
// either end stop at 1 or 9999.
long long TreeDates::add_years(long long day, int years) {
    const std::string iso =
        CalendarDate::from_ordinal(std::clamp<long long>(day, 0, CalendarDate::MAX_ORDINAL));
    const int year = std::clamp(CalendarDate::year_of(iso) + years, 1, 9999);
    const int month = CalendarDate::month_of(iso);
    const int d = std::min(CalendarDate::day_of(iso), CalendarDate::month_length(year, month));
    return gregorian_ordinal(year, month, d);
}

// Both bounds are inclusive, and the extra year covers the whole time a mother is 60: born
// 1800-05-10, she fits a child born from 1810-05-10 to 1861-05-10. A father has only the lower
// bound.
bool TreeDates::plausible_parent(long long parent_birth, long long child_birth, bool mother) {
    if (child_birth < add_years(parent_birth, MIN_PARENT_AGE)) return false;
    return !mother || child_birth <= add_years(parent_birth, MAX_MOTHER_AGE + 1);
}

// The subtraction relies on the lookup returning an element of _tree.persons itself. Compare the
// result with NONE before passing it to of or birth_day, which index _dates unchecked.
std::size_t TreeDates::index(const std::string& key) const {
    const TreePerson* person = _tree.person(key);
    return person ? static_cast<std::size_t>(person - _tree.persons.data()) : NONE;
}

TreeDates::TreeDates(const FamilyTree& tree, bool leave_out_impossible)
    : _tree(tree), _strict(leave_out_impossible), _dates(tree.persons.size()) {
    for (std::size_t i = 0; i < tree.persons.size(); ++i) {
        const TreePerson& person = tree.persons[i];
        PersonDates& dates = _dates[i];
        dates.birth = day_of(person.birth);
        dates.death = day_of(person.death);
        if (!dates.death) {
            dates.death = day_of(person.burial);
            dates.death_from_burial = dates.death.has_value();
        }
    }
    // Compares the days as read, before the loop below moves any of them; that loop then passes
    // over whoever is marked here.
    if (_strict) _check_family_distance();
    for (PersonDates& dates : _dates) {
        if (!dates.impossible.empty()) continue;
        // Only overlapping ranges are reconciled; otherwise both days stay as read. If a birth
        // "1850" was placed on 1850-07-01 and the death is 1850-03-10, the death stays and the
        // birth moves back to 1850-03-10. Each day remains inside its own range.
        if (dates.birth && dates.death && dates.death->day < dates.birth->day &&
            dates.death->latest >= dates.birth->earliest) {
            // A year-only birth and death in the same year: both fit on one day.
            dates.death->day = std::max(dates.death->day, dates.birth->earliest);
            dates.birth->day = std::min(dates.birth->day, dates.death->day);
        }
        // The limit is the 123rd birthday: someone born 1800-01-01 keeps a death on 1923-01-01 and
        // loses one on 1923-01-02.
        if (_strict && dates.birth && dates.death &&
            dates.death->day > add_years(dates.birth->day, MAX_LIFESPAN_YEARS + 1)) {
            // The reason quotes both years, so it has to be built before the death is cleared. The
            // birth stays, and so does the person.
            dates.death_dropped = "прожил(а) бы больше " + std::to_string(MAX_LIFESPAN_YEARS) + " лет (" +
                                  year_text(dates.birth->day) + "–" + year_text(dates.death->day) +
                                  ") — дата смерти невозможна и не показана";
            dates.death.reset();
        }
    }
    _estimate();
}

// A birth far from every relative's (the year 20 among people of the 1800s) is a slip of the file:
// kept, it would stretch the whole story over centuries of empty sky.
void TreeDates::_check_family_distance() {
    const std::size_t n = _tree.persons.size();
    std::vector<std::vector<std::size_t>> relatives(n);
    for (const TreeFamily& family : _tree.families) {
        // When families share a key, only the record the lookup returns is used.
        if (_tree.family(family.key) != &family) continue;
        std::vector<std::size_t> members;
        for (const std::string* key : {&family.husband, &family.wife})
            if (const std::size_t i = index(*key); i != NONE) members.push_back(i);
        for (const std::string& key : family.other_partners)
            if (const std::size_t i = index(key); i != NONE) members.push_back(i);
        for (const TreeChild& child : family.children)
            if (const std::size_t i = index(child.key); i != NONE) members.push_back(i);
        // Everyone of a family is near everyone else of it; a family of a thousand children is capped
        // to its first members so the check stays linear.
        const std::size_t reach = std::min<std::size_t>(members.size(), 64);
        // A member past the first 64 is linked with those 64 in both directions, but not with
        // other late members. That is at most 128 entries for each late member, however large the
        // family.
        for (std::size_t a = 0; a < members.size(); ++a)
            for (std::size_t b = 0; b < reach; ++b)
                if (a != b) {
                    relatives[members[a]].push_back(members[b]);
                    if (a >= reach) relatives[members[b]].push_back(members[a]);
                }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!_dates[i].birth) continue;
        const long long born = _dates[i].birth->day;
        bool any = false;
        bool near = false;
        // One dated relative within 150 years on either side is enough. Someone with no dated
        // relative is not judged, as there is nothing to compare with.
        for (const std::size_t r : relatives[i]) {
            if (!_dates[r].birth) continue;
            any = true;
            const long long other = _dates[r].birth->day;
            if (other <= add_years(born, FAR_FROM_FAMILY_YEARS) &&
                other >= add_years(born, -FAR_FROM_FAMILY_YEARS)) {
                near = true;
                break;
            }
        }
        // Only the mark is set; the birth stays in _dates and still serves in later comparisons,
        // so the order of the persons does not change the outcome. Two people born in 20 and 1850
        // with no other dated relatives are both marked.
        if (any && !near)
            _dates[i].impossible = "год рождения " + year_text(born) + " дальше чем на " +
                                   std::to_string(FAR_FROM_FAMILY_YEARS) +
                                   " лет от рождения всех родных — дата невозможна, человек не добавлен";
    }
}

// Gathers the family links once, then estimates in two rounds. The first leans on births from the
// file, the second also on the first round's estimates. Nothing leans on an estimate from the
// second.
void TreeDates::_estimate() {
    const std::size_t n = _tree.persons.size();
    // Relatives by kind, birth links only for parents and children.
    std::vector<std::vector<std::size_t>> parents(n), children(n), partners(n), siblings_of(n);
    std::vector<std::vector<long long>> parents_married(n);
    std::vector<std::optional<long long>> own_union(n);
    for (const TreeFamily& family : _tree.families) {
        if (_tree.family(family.key) != &family) continue;
        const std::size_t husband = index(family.husband);
        const std::size_t wife = index(family.wife);
        std::vector<std::size_t> couple;
        for (const std::size_t p : {husband, wife})
            if (p != NONE) couple.push_back(p);
        for (const std::string& key : family.other_partners)
            if (const std::size_t p = index(key); p != NONE) couple.push_back(p);
        // The engagement counts only when the marriage gives no usable day.
        std::optional<long long> married;
        if (auto m = day_of(family.marriage))
            married = m->day;
        else if (auto e = day_of(family.engagement))
            married = e->day;
        for (const std::size_t a : couple) {
            for (const std::size_t b : couple)
                if (a != b) partners[a].push_back(b);
            if (married && (!own_union[a] || *married < *own_union[a])) own_union[a] = married;
        }
        std::vector<std::size_t> kids;
        for (const TreeChild& child : family.children) {
            const std::size_t c = index(child.key);
            if (c == NONE) continue;
            // Sibling links grow with the square of the family, so only the first 64 children get
            // them (64 × 63 = 4032 links). Parent links and the marriage day below still reach
            // every child found.
            if (kids.size() < 64) kids.push_back(c);
            // Only a birth link says anything about the age gap between parent and child. The last
            // test ignores a record that makes someone their own parent.
            if (child.father == Parentage::birth && husband != NONE && husband != c) {
                parents[c].push_back(husband);
                children[husband].push_back(c);
            }
            if (child.mother == Parentage::birth && wife != NONE && wife != c) {
                parents[c].push_back(wife);
                children[wife].push_back(c);
            }
            if (married) parents_married[c].push_back(*married);
        }
        for (const std::size_t c : kids)
            for (const std::size_t s : kids)
                if (c != s) siblings_of[c].push_back(s);
    }
    std::vector<std::optional<long long>> known(n);  // births the estimates may lean on
    // Births marked impossible are left out, so they cannot spread to relatives through the
    // estimates.
    for (std::size_t i = 0; i < n; ++i)
        if (_dates[i].birth && _dates[i].impossible.empty()) known[i] = _dates[i].birth->day;
    auto earliest = [&](const std::vector<std::size_t>& people) -> std::optional<long long> {
        std::optional<long long> best;
        for (const std::size_t p : people)
            if (known[p] && (!best || *known[p] < *best)) best = known[p];
        return best;
    };
    // The order of the returns is the ranking of the rules, and the day returned is still
    // unbounded: settle limits it. The second round skips the rules that already failed in the
    // first and whose inputs have not changed since.
    auto guess = [&](std::size_t i,
                     bool from_relatives_only) -> std::optional<std::pair<long long, std::string>> {
        const TreePerson& person = _tree.persons[i];
        if (!from_relatives_only) {
            if (auto baptism = day_of(person.baptism))
                return std::pair{baptism->day, std::string("по дате крещения")};
        }
        // An eldest child born 1875-06-10 gives 1850-06-10.
        if (auto child = earliest(children[i]))
            return std::pair{add_years(*child, -GENERATION_YEARS),
                             std::string("за 25 лет до рождения старшего ребёнка")};
        if (!from_relatives_only && own_union[i])
            return std::pair{add_years(*own_union[i], -GENERATION_YEARS), std::string("за 25 лет до брака")};
        if (auto sibling = earliest(siblings_of[i]))
            return std::pair{*sibling, std::string("как у старшего брата или сестры")};
        // A child listed in several families takes the earliest marriage: 1849-05-01 and
        // 1860-05-01 give 1850-05-01.
        if (!from_relatives_only && !parents_married[i].empty())
            return std::pair{
                add_years(*std::min_element(parents_married[i].begin(), parents_married[i].end()), 1),
                std::string("через год после брака родителей")};
        if (!from_relatives_only && _dates[i].death)
            return std::pair{add_years(_dates[i].death->day, -DEATH_AGE_YEARS),
                             std::string("за 60 лет до смерти")};
        if (auto parent = earliest(parents[i]))
            return std::pair{add_years(*parent, GENERATION_YEARS),
                             std::string("через 25 лет после рождения родителя")};
        if (auto partner = earliest(partners[i]))
            return std::pair{*partner, std::string("как у мужа или жены")};
        return std::nullopt;
    };
    auto settle = [&](std::size_t i, std::pair<long long, std::string> found) {
        long long day = found.first;
        std::optional<long long> high;
        if (_dates[i].death) high = _dates[i].death->day;
        // The parent links hold both ways: the earliest known child sets an upper limit here, and
        // the latest-born known parent sets the lower one below.
        if (auto child = earliest(children[i])) {
            const long long limit = add_years(*child, -MARGIN_YEARS);
            high = high ? std::min(*high, limit) : limit;
        }
        std::optional<long long> low;
        for (const std::size_t p : parents[i])
            if (known[p]) low = std::max(low.value_or(0), add_years(*known[p], MARGIN_YEARS));
        if (low) day = std::max(day, *low);
        // The upper limit is applied last, so it wins when the two conflict. In whole years: a
        // baptism in 1805 with a parent born in 1800 is raised to 1815, then a death in 1810 pulls
        // it down to 1810.
        if (high) day = std::min(day, *high);
        _dates[i].estimated = std::clamp<long long>(day, 0, CalendarDate::MAX_ORDINAL);
        _dates[i].estimate_rule = found.second;
    };
    std::vector<std::size_t> second_round;
    std::vector<std::pair<std::size_t, std::pair<long long, std::string>>> first_round;
    for (std::size_t i = 0; i < n; ++i) {
        if (_dates[i].birth || !_dates[i].impossible.empty()) continue;
        if (auto found = guess(i, false))
            first_round.emplace_back(i, *found);
        else
            second_round.push_back(i);
    }
    for (auto& [i, found] : first_round) settle(i, found);
    // Published only after the whole round is settled. Updating known inside the loop above would
    // let a person's place in the file change the estimates of relatives.
    for (auto& [i, found] : first_round) known[i] = _dates[i].estimated;
    std::vector<std::pair<std::size_t, std::pair<long long, std::string>>> later;
    for (const std::size_t i : second_round)
        if (auto found = guess(i, true)) later.emplace_back(i, *found);
    // These results are not written to known. Whoever still has no guess keeps an empty estimate
    // and cannot be placed.
    for (auto& [i, found] : later) settle(i, found);
}

// An impossible mark outranks any date. The position must be a valid one, as it is not checked.
std::optional<long long> TreeDates::birth_day(std::size_t person, bool estimate) const {
    const PersonDates& dates = _dates[person];
    if (!dates.impossible.empty()) return std::nullopt;
    if (dates.birth) return dates.birth->day;
    if (estimate && dates.estimated) return dates.estimated;
    return std::nullopt;
}

// The flags follow the order of the tree's persons, which is the order TreeSelection expects.
std::vector<char> TreeDates::placeable(bool estimate) const {
    std::vector<char> out(_dates.size(), 0);
    for (std::size_t i = 0; i < _dates.size(); ++i) out[i] = birth_day(i, estimate).has_value();
    return out;
}

}  // namespace zorvik
