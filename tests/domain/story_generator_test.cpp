#include <gtest/gtest.h>

#include <set>

#include "domain/validation/project_validator.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

TEST(StoryGenerator, SameSeedGivesTheSameStory) {
    const std::string first = generate_story(42, 120).to_dict().dump();
    EXPECT_EQ(first, generate_story(42, 120).to_dict().dump());
    EXPECT_NE(first, generate_story(43, 120).to_dict().dump());
}

TEST(StoryGenerator, StoriesOfEverySizePassTheEditRules) {
    for (const int people : {0, 1, 2, 3, 5, 8, 13, 40, 100, 250, 1000}) {
        for (std::uint64_t seed = 1; seed <= (people >= 250 ? 3U : 25U); ++seed) {
            const StoryProject story = generate_story(seed, people);
            ASSERT_EQ(static_cast<int>(story.persons.size()), people);
            const auto result = ProjectValidator::validate_for_edit(story.to_dict());
            ASSERT_TRUE(result.ok) << "seed " << seed << ", " << people << " people: " << result.message;
        }
    }
}

}  // namespace
}  // namespace zorvik
