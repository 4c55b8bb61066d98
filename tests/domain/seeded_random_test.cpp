/*
 * Checks that a seed fixes the whole sequence of draws and that ranged draws stay within their
 * bounds.
 */
#include <gtest/gtest.h>

#include "domain/support/seeded_random.hpp"

namespace zorvik {
namespace {

TEST(SeededRandom, SameSeedSameSequenceAndFixedValues) {
    SeededRandom a(42);
    SeededRandom b(42);
    SeededRandom c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const auto value = a.next_u32();
        EXPECT_EQ(value, b.next_u32());
        // One differing draw out of 100 is enough, because two seeds may agree on a single draw by
        // chance.
        differs |= value != c.next_u32();
    }
    EXPECT_TRUE(differs);
    // Pinned values: a change here changes every seeded picture of every stored story.
    SeededRandom pinned(42);
    EXPECT_EQ(pinned.next_u32(), 3270867926u);
    EXPECT_EQ(pinned.next_u32(), 1795671209u);
}

TEST(SeededRandom, RangesStayInsideAndCoverTheirValues) {
    SeededRandom random(7);
    int counts[5] = {};
    for (int i = 0; i < 5000; ++i) {
        const auto v = random.uniform_int(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        // Shifts the values -2..2 to the indexes 0..4.
        ++counts[v + 2];
        const double r = random.uniform_real(0.25, 0.5);
        ASSERT_GE(r, 0.25);
        ASSERT_LT(r, 0.5);
    }
    // 5000 draws over five values average 1000 each, so 800 leaves room for an uneven spread.
    for (int count : counts) EXPECT_GT(count, 800);
    EXPECT_EQ(random.uniform_int(3, 3), 3);
    EXPECT_EQ(random.uniform_int(INT64_MIN, INT64_MIN), INT64_MIN);
    (void)random.uniform_int(INT64_MIN, INT64_MAX);  // the full range must not overflow
}

}  // namespace
}  // namespace zorvik
