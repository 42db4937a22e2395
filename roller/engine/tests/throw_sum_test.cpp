#include "throw_sum.h"

#include "dice_engine.h"
#include "sequential_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using namespace roller::throwsum;
using rollertest::sequentialSums;

constexpr std::uint64_t B = progressions;
constexpr std::uint64_t largestCount = 2147483647;

TEST(StepPower, JumpsAsFarAsSteppingOneByOne)
{
    for (std::uint64_t steps : {0u, 1u, 2u, 63u, 64u, 65u, 1000u, 123'457u}) {
        std::uint32_t seed = 86'399'999u;
        for (std::uint64_t i = 0; i < steps; ++i)
            seed = rollertest::nextSeed(seed);
        EXPECT_EQ(advance(86'399'999u, steps), seed) << steps << " steps";
    }
}

TEST(StepPower, GeneratorHasTheFullPeriod)
{
    // The generator visits every 32-bit seed before it repeats.
    const AffineStep full = stepPower(std::uint64_t{1} << 32);
    EXPECT_EQ(full.mul, 1u);
    EXPECT_EQ(full.add, 0u);
    EXPECT_NE(advance(12345u, std::uint64_t{1} << 31), 12345u);
}

std::uint64_t bruteFloorSum(std::uint64_t terms, std::uint64_t m, std::uint64_t p, std::uint64_t q)
{
    std::uint64_t total = 0;
    for (std::uint64_t h = 0; h < terms; ++h)
        total += (p * h + q) / m;
    return total;
}

struct FloorSumCase {
    std::uint64_t terms, m, p, q;
};

TEST(FloorSum, MatchesTheTermByTermSum)
{
    constexpr std::uint64_t wrap = std::uint64_t{1} << 32;
    const std::vector<FloorSumCase> cases{
        {0, 7, 3, 5},  // no terms
        {0, 7, 30, 50},
        {1, 7, 30, 50},  // one term: just floor(q / m)
        {1, wrap, 99 * (wrap - 1), wrap - 1},
        {10, 7, 3, 5},            // p, q < m
        {10, 7, 30, 5},           // p >= m
        {10, 7, 3, 50},           // q >= m
        {10, 7, 30, 50},          // both
        {10, 7, 28, 0},           // p a multiple of m
        {12, 7, 0, 20},           // p = 0
        {9, 1, 3, 4},             // m = 1
        {1000, 997, 991, 0},      // a long Euclid chain (991 and 997 are coprime)
        {1000, 1597, 987, 1000},  // consecutive Fibonacci numbers: the longest chain
        {1000, wrap, wrap - 1, wrap - 1},
        {4096, wrap, 0x9E3779B9u, 12345},
        {1u << 17, wrap, 0x9E3779B9u, 0xFFFFFFFFu},  // the most terms a roll needs
        // The closed form's own shape: n * D and n * x for a d100.
        {777, wrap, 100 * std::uint64_t{0xDEADBEEFu}, 100 * std::uint64_t{0xFFFFFFFFu}},
        {1u << 16, wrap, 100 * std::uint64_t{0x3F2A0001u}, 100 * std::uint64_t{86'399'999u}},
    };
    for (const FloorSumCase& c : cases)
        EXPECT_EQ(floorSum(c.terms, c.m, c.p, c.q), bruteFloorSum(c.terms, c.m, c.p, c.q))
            << "terms " << c.terms << ", m " << c.m << ", p " << c.p << ", q " << c.q;

    // And many small ones, where every branch of the reduction is taken.
    std::mt19937 random(13);
    std::uniform_int_distribution<std::uint64_t> terms(0, 40), m(1, 40), pq(0, 200);
    for (int i = 0; i < 5000; ++i) {
        const FloorSumCase c{terms(random), m(random), pq(random), pq(random)};
        ASSERT_EQ(floorSum(c.terms, c.m, c.p, c.q), bruteFloorSum(c.terms, c.m, c.p, c.q))
            << "terms " << c.terms << ", m " << c.m << ", p " << c.p << ", q " << c.q;
    }
}

// Rolls from the first and last seeds of a day, and from a seed met by chance
// a little further on: one pass of the model from each of the two serves all
// three, since a roll of c throws from the seed k throws on is the difference
// between the model's totals at k + c and at k.
TEST(ClosedForm, MatchesTheModelAtTheCountsThatMatter)
{
    const std::vector<std::uint64_t> counts{1,
                                            2,  // fewer throws than progressions
                                            B - 1,
                                            B,
                                            B + 1,
                                            2 * B - 1,
                                            2 * B,
                                            2 * B + 1,  // progressions of one and two throws
                                            7 * B - 1,
                                            7 * B + 1,
                                            100 * B - 1,
                                            100 * B + 1,
                                            loopLimit - 1,
                                            loopLimit,
                                            loopLimit + 1,  // where the roller changes ways
                                            largestCount};
    std::mt19937_64 random(2024);
    for (std::uint32_t first : {0u, 86'399'999u}) {
        const auto later = static_cast<std::int64_t>(random() % 1'000'000 + 1);
        std::vector<std::int64_t> checkpoints{later};
        for (std::uint64_t count : counts) {
            checkpoints.push_back(static_cast<std::int64_t>(count));
            checkpoints.push_back(later + static_cast<std::int64_t>(count));
        }
        const auto model = sequentialSums(first, checkpoints);

        for (std::int64_t start : {std::int64_t{0}, later}) {
            const std::uint32_t seed = start == 0 ? first : model.at(start).endSeed;
            for (std::uint64_t count : counts) {
                const auto& end = model.at(start + static_cast<std::int64_t>(count));
                for (std::size_t d = 0; d < roller::dieRows.size(); ++d) {
                    const auto n = static_cast<std::uint32_t>(roller::sidesOf(roller::dieRows[d].kind));
                    // The model's throws include their + 1.
                    const std::int64_t before = start == 0 ? 0 : model.at(start).totals[d];
                    const auto expected = static_cast<std::uint64_t>(end.totals[d] - before) - count;
                    EXPECT_EQ(sumBelowClosedForm(seed, n, count), expected)
                        << count << " throws of a d" << n << " from seed " << seed;
                    // Past the loop limit the roller's choice is the closed form again.
                    if (count <= loopLimit + 1) {
                        EXPECT_EQ(sumBelow(seed, n, count), expected)
                            << count << " throws of a d" << n << " from seed " << seed;
                    }
                }
                EXPECT_EQ(advance(seed, count), end.endSeed) << count << " throws from seed " << seed;
            }
        }
    }
}

TEST(ClosedForm, RandomSeedsSidesAndCounts)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint32_t> seeds;
    std::uniform_int_distribution<std::uint32_t> sides(1, 1000);
    std::uniform_int_distribution<std::uint64_t> counts(0, 50 * B);
    for (int i = 0; i < 20; ++i) {
        const std::uint32_t seed = seeds(random);
        const std::uint32_t n = sides(random);
        const std::uint64_t count = counts(random);
        const auto expected = static_cast<std::uint64_t>(rollertest::sequentialSum(seed, static_cast<int>(n),
                                                                                   static_cast<std::int64_t>(count)))
            - count;
        EXPECT_EQ(sumBelowClosedForm(seed, n, count), expected)
            << count << " throws of a d" << n << " from seed " << seed;
    }
}

// Dice no window rolls, down to one side and up to the most that 32 bits hold,
// where n * D comes close to 2^64.
TEST(ClosedForm, OddDiceStillSumExactly)
{
    const std::uint64_t count = 3 * B + 5;
    for (std::uint32_t n : {1u, 2u, 3u, 65'537u, 1'000'003u, 2'147'483'647u, 2'147'483'649u, 4'294'967'295u}) {
        const auto expected = static_cast<std::uint64_t>(
                                  rollertest::sequentialSum(99u, static_cast<int>(n), static_cast<std::int64_t>(count)))
            - count;
        EXPECT_EQ(sumBelowClosedForm(99u, n, count), expected) << "d" << n;
    }
}

TEST(RandomSource, SumBelowLeavesTheSeedWhereTheThrowsWould)
{
    for (std::int32_t count : {0, 5, 1000, static_cast<std::int32_t>(loopLimit) + 1, 3'000'001}) {
        roller::RandomSource stepped([] { return roller::TimeOfDay{1, 2, 3, 4}; });
        roller::RandomSource jumped([] { return roller::TimeOfDay{1, 2, 3, 4}; });
        stepped.ReseedFromClock();
        jumped.ReseedFromClock();
        std::int64_t total = 0;
        for (std::int32_t i = 0; i < count; ++i)
            total += stepped.NextBelow(12);
        EXPECT_EQ(jumped.sumBelow(12, count), total) << count;
        EXPECT_EQ(jumped.seed(), stepped.seed()) << count;
    }
}

TEST(RandomSource, SumBelowRejectsADieWithoutSides)
{
    roller::RandomSource random([] { return roller::TimeOfDay{1, 2, 3, 4}; });
    random.ReseedFromClock();
    for (std::int32_t n : {0, -1, -100, INT32_MIN})
        EXPECT_THROW(random.sumBelow(n, 10), std::invalid_argument) << n;
    EXPECT_EQ(random.seed(), rollertest::seedAt({1, 2, 3, 4}));
}

}  // namespace
