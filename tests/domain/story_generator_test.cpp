/*
 * Checks the generator of sample stories used by the tests: that a seed fixes the story, that
 * stories of many sizes pass the edit validation, and that their families have a believable shape.
 * Each test generates its own stories and reads them either as a dictionary, for comparing and
 * validating, or through the typed persons and events, for counting.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "domain/calendar/calendar_date.hpp"
#include "domain/support/crypto.hpp"

#include "domain/validation/project_validator.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

TEST(StoryGenerator, SameSeedGivesTheSameStory) {
    const std::string first = generate_story(42, 120).to_dict().dump();
    EXPECT_EQ(first, generate_story(42, 120).to_dict().dump());
    EXPECT_NE(first, generate_story(43, 120).to_dict().dump());
    // Pinned, so a compiler or library that draws differently is noticed. Update it only with an
    // intended change of the generator.
    EXPECT_EQ(crypto::sha256_hex(generate_story(1, 60).to_dict().dump()),
              "0e2665f0f47e6c33ac4d349939aef786df1ad92b718dbcfe301deff538ffa59b");
}

TEST(StoryGenerator, StoriesOfEverySizePassTheEditRules) {
    for (const int people : {0, 1, 2, 3, 5, 8, 13, 40, 100, 250, 1000}) {
        // Sizes below 250 run with 25 seeds and the larger ones with 3: nine sizes by 25 plus two
        // by 3 make 231 stories.
        for (std::uint64_t seed = 1; seed <= (people >= 250 ? 3U : 25U); ++seed) {
            const StoryProject story = generate_story(seed, people);
            ASSERT_EQ(static_cast<int>(story.persons.size()), people);
            const auto result = ProjectValidator::validate_for_edit(story.to_dict());
            ASSERT_TRUE(result.ok()) << "seed " << seed << ", " << people << " people: " << result.message();
        }
    }
}

TEST(StoryGenerator, FamiliesLookLikeFamilies) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const StoryProject story = generate_story(seed, 200);
        std::map<std::string, int> kinds;
        int single_parent = 0;
        std::map<std::string, std::string> parent_of;
        for (const auto& event : story.events) {
            // A childbirth has no relationship category, so its key ends with the slash:
            // "childbirth/".
            ++kinds[event.event_type + "/" + event.relationship_category()];
            if (event.is_childbirth()) {
                single_parent += event.role("parent_2").empty() ? 1 : 0;
                parent_of[event.role("child")] = event.role("parent_1");
            }
        }
        // Indexing the map with a kind that never occurred adds it with 0, so the check fails with
        // its message instead of throwing.
        for (const char* kind : {"acquaintance/marital", "marriage/marital", "separation/marital",
                                 "acquaintance/friendship", "acquaintance/romantic", "childbirth/"})
            EXPECT_GT(kinds[kind], 0) << "seed " << seed << ": no " << kind;
        EXPECT_GT(single_parent, 0) << seed;

        // Several generations: follow the longest line of descent.
        int deepest = 0;
        for (const auto& [child, parent] : parent_of) {
            // Depth counts the steps up through parent_1 only. A child whose parent has no
            // childbirth in the story has depth 1, so the required 3 means a great-grandparent, or
            // four generations in one line.
            int depth = 1;
            for (auto up = parent_of.find(parent); up != parent_of.end(); up = parent_of.find(up->second))
                ++depth;
            deepest = std::max(deepest, depth);
        }
        EXPECT_GE(deepest, 3) << seed;

        int dead = 0;
        // Dates in the form YYYY-MM-DD sort as text in calendar order, so std::min finds the
        // earliest; the start value is the last possible date.
        std::string first_birth = "9999-12-31";
        for (const auto& person : story.persons) {
            dead += person.death_date ? 1 : 0;
            first_birth = std::min(first_birth, person.birth_date);
        }
        EXPECT_GT(dead, 10) << seed;
        const int first_year = CalendarDate::year_of(first_birth);
        // Together the two bounds put the earliest birth in the years 1821 to 1931.
        EXPECT_GE(first_year, 2026 - 205) << seed;
        EXPECT_LE(first_year, 2026 - 95) << seed;
        EXPECT_EQ(std::count_if(story.persons.begin(), story.persons.end(),
                                [](const Person& p) { return p.is_main; }),
                  2);
    }
}

TEST(StoryGenerator, TopsUpToTheAskedNumberOfEvents) {
    const StoryProject story = generate_story(9, 500, 1500);
    EXPECT_EQ(story.persons.size(), 500u);
    EXPECT_EQ(story.events.size(), 1500u);
    EXPECT_TRUE(ProjectValidator::validate_for_edit(story.to_dict()).ok());
    // A target below the number of events the story has anyway must not cut any of them away.
    EXPECT_GE(generate_story(9, 500, 10).events.size(), generate_story(9, 500).events.size());
}

}  // namespace
}  // namespace zorvik
