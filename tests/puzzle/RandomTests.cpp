/*
 * Checks the generator against fixed raw outputs, then the bounded and floating draws built on
 * them, and last their range and spread. The known answers start from seed 42 and stream 54, so
 * the raw outputs of the first test explain the values expected from Next and NextDouble. A change
 * in how many outputs a draw consumes shows up as a shifted sequence.
 */
#include "puzzle/Random.h"

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(RandomTests, RawOutputMatchesThePcg32ReferenceDemo) {
    // pcg32-demo: pcg32_srandom_r(&rng, 42, 54), round 1.
    Random random(42, 54);
    constexpr std::array<std::uint32_t, 6> expected{0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                                    0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (const std::uint32_t value : expected) EXPECT_EQ(random.NextUInt32(), value);
}

TEST(RandomTests, DefaultStreamIsTheDemoStream) {
    Random a(42);
    Random b(42, 54);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.NextUInt32(), 0xa15c02b7u);
}

// Expected values come from an independent transcription of PCG32 and Lemire's method.
TEST(RandomTests, BoundedDrawsAreKnownAnswers) {
    struct Case {
        int min, max;
        std::vector<int> expected;
    };
    // An accepted draw is min + (raw * range >> 32). The first raw output 0xa15c02b7 is about
    // 0.6303 of 2^32, which gives 6 for a range of 10; the second, 0x7b47f409, is about 0.4816 and
    // gives 4.
    const std::vector<Case> cases{
        {0, 10, {6, 4, 7, 5, 7, 7, 7, 5}},
        // A range of 3 * 2^30 rejects a quarter of the raw outputs; the third raw one is rejected here.
        {INT_MIN, 1073741824, {-117112311, -596248826, -488753682, 263936568, 418515026, 265616065,
                               -521928815, 748119107}},
    };
    for (const Case& c : cases) {
        Random random(42, 54);
        for (const int value : c.expected) EXPECT_EQ(random.Next(c.min, c.max), value) << c.min << ".." << c.max;
    }
}

TEST(RandomTests, DoubleUsesTwoOutputsHighHalfFirst) {
    Random random(42, 54);
    // The first output forms the high half, so the value begins 0.6303; with the halves swapped it
    // would be about 0.48.
    EXPECT_DOUBLE_EQ(random.NextDouble(), 0.6303102205231708);
    EXPECT_DOUBLE_EQ(random.NextDouble(), 0.7270080560154601);
    EXPECT_DOUBLE_EQ(random.NextDouble(), 0.7486033616113921);
}

TEST(RandomTests, EmptyOrInvertedRangeAnswersMinimumWithoutDrawing) {
    struct Case {
        int min, max;
    };
    for (const Case c : {Case{5, 5}, Case{5, 3}, Case{0, 0}, Case{INT_MAX, INT_MIN}}) {
        Random random(7);
        // Comparing with this copy shows that the state did not move, so an empty range does not
        // shift later draws.
        const Random before = random;
        EXPECT_EQ(random.Next(c.min, c.max), c.min);
        EXPECT_EQ(random, before);
    }
}

TEST(RandomTests, DrawsStayInRange) {
    struct Case {
        int min, max;
    };
    Random random(2024);
    // The maximum is exclusive, so 0..1 can yield only 0. INT_MIN..INT_MAX spans 2^32 - 1 values,
    // more than an int can hold.
    for (const Case c : {Case{0, 1}, Case{-3, 3}, Case{10, 17}, Case{INT_MIN, INT_MAX}, Case{INT_MAX - 2, INT_MAX}}) {
        for (int i = 0; i < 2000; ++i) {
            const int value = random.Next(c.min, c.max);
            ASSERT_GE(value, c.min);
            ASSERT_LT(value, c.max);
        }
    }
    for (int i = 0; i < 10000; ++i) {
        const double value = random.NextDouble();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
    }
}

TEST(RandomTests, SameSeedSameDrawsOtherSeedOtherDraws) {
    Random a(-123456789);
    Random b(-123456789);
    Random c(-123456788);
    int differences = 0;
    for (int i = 0; i < 100; ++i) {
        const int x = a.Next(0, 1000);
        EXPECT_EQ(x, b.Next(0, 1000));
        if (x != c.Next(0, 1000)) ++differences;
    }
    // Unrelated sequences agree on about one draw in 1000 here, so the bound is loose, yet it
    // catches neighbouring seeds that run alike.
    EXPECT_GT(differences, 90);
}

TEST(RandomTests, DrawsAreRoughlyUniform) {
    Random random(1);
    constexpr int buckets = 6;
    constexpr int draws = 60000;
    std::array<int, buckets> counts{};
    for (int i = 0; i < draws; ++i) ++counts[static_cast<std::size_t>(random.Next(0, buckets))];
    // Each bucket expects 10000 hits and may be off by 500, more than five standard deviations of
    // about 91. The fixed seed makes the outcome repeatable.
    for (const int count : counts) EXPECT_NEAR(count, draws / buckets, draws / buckets / 20);

    double sum = 0.0;
    for (int i = 0; i < draws; ++i) sum += random.NextDouble();
    EXPECT_NEAR(sum / draws, 0.5, 0.01);
}

}  // namespace
