/*
 * Checks two generators of family stories, a deep one and a recorded one, for repeatable output,
 * exact size and validity under the edit rules. The function shape_of reduces a story to a few
 * counts taken from its events and people, and the tests hold these against minimums or against
 * the other generator. Seeds are fixed, so the thresholds are tested on the same stories in every
 * run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "domain/calendar/calendar_date.hpp"
#include "domain/support/crypto.hpp"
#include "domain/validation/project_validator.hpp"
#include "support/family_generator.hpp"

namespace zorvik {
namespace {

struct Shape {
    int generations = 0;  // longest line of descent, counted in people
    // Starts above any real birth year so that the first person lowers it; a story without people
    // keeps 9999.
    int first_year = 9999;
    int married_in = 0;  // spouses with no parents in the story
    int remarried = 0;   // people with children by two partners
    int twins = 0;
    int childless_couples = 0;
    int separations = 0;
    int main = 0;
    int loose = 0;  // people in no event
};

// Works in passes: births first, then marriages, then the walk up the ancestors, then the people.
// The later passes need the sets and maps filled by the first.
Shape shape_of(const StoryProject& story) {
    Shape shape;
    // Keeps parent_1 alone, so the depth counted later follows a single line up from each child.
    std::map<std::string, std::string> parent_of;
    std::map<std::string, std::set<std::string>> partners_with_children;
    std::set<std::string> has_parents, has_children, in_events, couples_with_children;
    std::map<std::string, int> births_by_family_day;
    for (const auto& event : story.events) {
        for (const auto& person : event.participants) in_events.insert(person);
        if (event.is_childbirth()) {
            const std::string a = event.role("parent_1"), b = event.role("parent_2"),
                              child = event.role("child");
            parent_of[child] = a;
            has_parents.insert(child);
            has_children.insert(a);
            has_children.insert(b);
            partners_with_children[a].insert(b);
            partners_with_children[b].insert(a);
            // The smaller id goes first, so a couple gets the same key whichever partner is named
            // first.
            couples_with_children.insert(std::min(a, b) + std::max(a, b));
            // Counts when the second child of a day arrives, so a triple birth, which goes on to
            // 3, still adds one.
            if (++births_by_family_day[a + b + event.event_date] == 2) ++shape.twins;
        } else if (event.event_type == "separation") {
            ++shape.separations;
        }
    }
    std::set<std::string> married;
    // A separate pass, because a marriage can come before the couple's children in the event list.
    // Judged in the first pass, such a couple would look childless.
    for (const auto& event : story.events)
        if (event.event_type == "marriage") {
            const std::string a = event.participants[0], b = event.participants[1];
            if (!couples_with_children.count(std::min(a, b) + std::max(a, b))) ++shape.childless_couples;
            // Anyone without a birth event counts, so a founding couple that marries is included.
            // The set keeps a person who marries twice from counting twice.
            for (const auto& person : event.participants)
                if (!has_parents.count(person)) married.insert(person);
        }
    shape.married_in = static_cast<int>(married.size());
    for (const auto& [person, partners] : partners_with_children)
        shape.remarried += partners.size() > 1 ? 1 : 0;
    for (const auto& [child, parent] : parent_of) {
        // The child and its recorded parent are already two people, and each further ancestor adds
        // one: child, parent and grandparent give 3. The walk ends at someone without a recorded
        // parent, so descent must not form a circle.
        int depth = 2;
        for (auto up = parent_of.find(parent); up != parent_of.end(); up = parent_of.find(up->second))
            ++depth;
        shape.generations = std::max(shape.generations, depth);
    }
    for (const auto& person : story.persons) {
        shape.first_year = std::min(shape.first_year, CalendarDate::year_of(person.birth_date));
        shape.main += person.is_main ? 1 : 0;
        shape.loose += in_events.count(person.person_id) ? 0 : 1;
    }
    return shape;
}

TEST(FamilyGenerator, SameSeedGivesTheSameStory) {
    const std::string first = generate_family(7, 150).to_dict().dump();
    EXPECT_EQ(first, generate_family(7, 150).to_dict().dump());
    // A generator that ignored its seed would pass the check above but fail this one.
    EXPECT_NE(first, generate_family(8, 150).to_dict().dump());
    // Pinned, so a compiler or library that draws differently is noticed. Update it only with an
    // intended change of the generator.
    EXPECT_EQ(crypto::sha256_hex(generate_family(1, 60).to_dict().dump()),
              "38a531a279c20f219ccd2526d430bbb770e0100e0ef8a0d0549439e09443667c");
}

// The families benchmarks and tests rely on: deep, with spouses marrying in, remarriages, twins and
// childless couples, exactly the asked size, and sound enough for every edit rule.
TEST(FamilyGenerator, DeepRealisticFamiliesOfEverySize) {
    struct Case {
        int people;
        int min_generations;
        int max_first_year;
    };
    // Larger families must also be deeper and reach further back: 50 people span at least 5
    // generations, 1150 at least 15, starting no later than 1520.
    for (const Case& c : {Case{50, 5, 1880}, Case{150, 8, 1780}, Case{400, 11, 1680}, Case{1150, 15, 1520}}) {
        for (std::uint64_t seed = 1; seed <= 2; ++seed) {
            const StoryProject story = generate_family(seed, c.people);
            ASSERT_EQ(static_cast<int>(story.persons.size()), c.people);
            const auto result = ProjectValidator::validate_for_edit(story.to_dict());
            ASSERT_TRUE(result.ok()) << "seed " << seed << ", " << c.people
                                     << " people: " << result.message();
            const Shape s = shape_of(story);
            // Printed on success too, so the distance between the measured values and the limits
            // below stays visible.
            std::printf(
                "%4d people, seed %d: %zu events, %d generations from %d, %d married in, %d remarried, "
                "%d twins, %d childless couples, %d separations, %d main, %d loose\n",
                c.people, int(seed), story.events.size(), s.generations, s.first_year, s.married_in,
                s.remarried, s.twins, s.childless_couples, s.separations, s.main, s.loose);
            EXPECT_GE(s.generations, c.min_generations) << c.people;
            EXPECT_LE(s.first_year, c.max_first_year) << c.people;
            // Integer division sets the limit: 50 people need 6 such spouses, 1150 need 143.
            EXPECT_GE(s.married_in, c.people / 8) << c.people;
            // A family of 50 may happen to lack any of these, so they are required only from 150
            // people on.
            if (c.people >= 150) {
                EXPECT_GT(s.remarried, 0) << c.people;
                EXPECT_GT(s.twins, 0) << c.people;
                EXPECT_GT(s.childless_couples, 0) << c.people;
                EXPECT_GT(s.separations, 0) << c.people;
            }
            // Allows 1 person without events among 50, and 23 among 1150.
            EXPECT_LE(s.loose, c.people / 50) << c.people;
        }
    }
}

// The recorded shape: as sound and as exact in size as the deep one, and against it, of the same
// seeds and sizes, more couples part and more lines run on to the story's end.
TEST(FamilyGenerator, RecordedFamiliesPartMoreLiveLongerAndLargeOnesGatherLate) {
    EXPECT_EQ(crypto::sha256_hex(generate_recorded_family(1, 60).to_dict().dump()),
              "6104e42a6f21ced978fe8dfe9f663fba113b61767059ff8dd9cbba46bf21c82e");
    // Counts people born before 1900 who have no death date, the lives that run on to the story's
    // end.
    const auto open_lives = [](const StoryProject& story) {
        int open = 0;
        for (const auto& person : story.persons)
            open += !person.death_date && CalendarDate::year_of(person.birth_date) < 1900 ? 1 : 0;
        return open;
    };
    // In these pairs index 0 is the deep generator and index 1 the recorded one. Values add up
    // over the sizes, so the final checks compare totals, not single families.
    int separations[2] = {0, 0};
    int open[2] = {0, 0};
    // Of the large families, how many are born in the last 150 years and how many die as children.
    int recent[2] = {0, 0};
    int young[2] = {0, 0};
    const auto count_large = [](const StoryProject& story, int& born_recently, int& died_young) {
        for (const auto& person : story.persons) {
            born_recently += CalendarDate::year_of(person.birth_date) >= 1876 ? 1 : 0;
            // The age is a difference of calendar years, not full years lived: someone born in
            // January 1880 who died in December 1885 still counts as 5.
            died_young += person.death_date && CalendarDate::year_of(*person.death_date) -
                                                       CalendarDate::year_of(person.birth_date) <=
                                                   5
                              ? 1
                              : 0;
        }
    };
    for (const int people : {50, 400, 1150}) {
        const StoryProject recorded = generate_recorded_family(5, people);
        ASSERT_EQ(static_cast<int>(recorded.persons.size()), people);
        const auto result = ProjectValidator::validate_for_edit(recorded.to_dict());
        ASSERT_TRUE(result.ok()) << people << " people: " << result.message();
        EXPECT_LE(shape_of(recorded).loose, people / 50) << people;
        const StoryProject deep = generate_family(5, people);
        separations[0] += shape_of(deep).separations;
        separations[1] += shape_of(recorded).separations;
        // Open lives are summed over the sizes 50 and 400 only; the family of 1150 feeds the
        // counts of recent births and early deaths instead.
        if (people < 1150) {
            open[0] += open_lives(deep);
            open[1] += open_lives(recorded);
        } else {
            count_large(deep, recent[0], young[0]);
            count_large(recorded, recent[1], young[1]);
        }
    }
    // The comparison is strict, so it also fails if neither generator produces a separation.
    EXPECT_GT(separations[1], separations[0] * 2);
    EXPECT_GT(open[1], open[0] + 60);
    // A large recorded family holds its crowd in the last generations and loses more children.
    EXPECT_GT(recent[1], recent[0] + 300);
    EXPECT_GT(young[1], young[0] * 2);
}

TEST(FamilyGenerator, SmallSizesAndNoMainFlags) {
    // Sizes 0 and 1 cannot hold even a couple, yet the story must have exactly that many people
    // and still validate.
    for (const int people : {0, 1, 2, 3, 7, 20}) {
        const StoryProject story = generate_family(3, people);
        ASSERT_EQ(static_cast<int>(story.persons.size()), people);
        EXPECT_TRUE(ProjectValidator::validate_for_edit(story.to_dict()).ok()) << people;
    }
    // The false switches off the main flags; the same seed and size with default options marks two
    // people.
    const StoryProject plain = generate_family(3, 100, FamilyOptions{false});
    EXPECT_EQ(shape_of(plain).main, 0);
    EXPECT_EQ(shape_of(generate_family(3, 100)).main, 2);
}

}  // namespace
}  // namespace zorvik
