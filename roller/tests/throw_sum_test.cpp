#include "throw_sum.h"

#include "dice_engine.h"
#include "sequential_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace roller::throwsum;
using rollertest::sequentialSums;

// The fast sums leave out the +1 of each throw; the model includes it.
std::array<std::uint64_t, 8> modelSums(std::uint32_t seed, std::uint64_t count)
{
    const auto totals = sequentialSums(seed, static_cast<std::int64_t>(count));
    std::array<std::uint64_t, 8> sums{};
    for (std::size_t d = 0; d < sums.size(); ++d)
        sums[d] = static_cast<std::uint64_t>(totals[d]) - count;
    return sums;
}

std::uint32_t seedFor(std::uint64_t count)
{
    // Spread the seeds over the day's range of milliseconds (0 .. 86,399,999).
    return static_cast<std::uint32_t>((count * 2654435761u) % 86'400'000u);
}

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

class FastSum : public testing::TestWithParam<Kernel> {
protected:
    // Compares every die's fast sum for `count` throws with the model.
    void expectModel(std::uint64_t count, unsigned threads)
    {
        const std::uint32_t seed = seedFor(count);
        const auto expected = modelSums(seed, count);
        for (std::size_t d = 0; d < roller::dieRows.size(); ++d) {
            const auto sides = static_cast<std::uint32_t>(roller::sidesOf(roller::dieRows[d].kind));
            EXPECT_EQ(sumBelow(seed, sides, count, GetParam(), threads), expected[d])
                << count << " throws of a d" << sides << " in " << threads << " part(s) from seed "
                << seed;
        }
    }
};

TEST_P(FastSum, MatchesTheModelAroundLaneBoundaries)
{
    const std::uint64_t lane = lanes;
    for (std::uint64_t count : {std::uint64_t{0}, std::uint64_t{1}, lane - 1, lane, lane + 1,
                                laneMinimum - 1, laneMinimum, laneMinimum + 1,
                                laneMinimum + lane - 1, laneMinimum + lane, 10 * lane + 37}) {
        expectModel(count, 1);
    }
}

TEST_P(FastSum, MatchesTheModelAroundChunkBoundaries)
{
    const std::uint64_t lane = lanes;
    const std::uint64_t chunk = chunkRounds * lane;
    for (std::uint64_t count : {chunk - lane - 1, chunk - 1, chunk, chunk + 1, chunk + lane - 1,
                                chunk + lane, chunk + lane + 1, 2 * chunk - 1, 2 * chunk + 1}) {
        expectModel(count, 1);
    }
}

TEST_P(FastSum, MatchesTheModelAroundThreadBoundaries)
{
    // Parts start where the previous ones end, whatever their lengths.
    const std::uint64_t lane = lanes;
    const std::uint64_t chunk = chunkRounds * lane;
    for (unsigned threads : {2u, 3u}) {
        for (std::uint64_t count : {std::uint64_t{threads}, std::uint64_t{threads} * laneMinimum - 1,
                                    std::uint64_t{threads} * laneMinimum + 1,
                                    threads * chunk - 1, threads * chunk + 1,
                                    threads * chunk + threads * lane + 2})
            expectModel(count, threads);
    }
    // Where the roller starts its first thread.
    for (std::uint64_t count : {2 * threadShare - 1, 2 * threadShare, 2 * threadShare + 1})
        expectModel(count, threadsFor(count));
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastSum, testing::ValuesIn(availableKernels()),
                         [](const testing::TestParamInfo<Kernel>& info) {
                             return std::string(kernelName(info.param));
                         });

TEST(FastSum, LargestCountMatchesTheModelForEveryDieAndKernel)
{
    constexpr std::uint64_t largest = 2147483647;
    const std::uint32_t seed = 54'321'987;
    const auto expected = modelSums(seed, largest);
    for (Kernel kernel : availableKernels()) {
        for (std::size_t d = 0; d < roller::dieRows.size(); ++d) {
            const auto sides = static_cast<std::uint32_t>(roller::sidesOf(roller::dieRows[d].kind));
            EXPECT_EQ(sumBelow(seed, sides, largest, kernel, threadsFor(largest)), expected[d])
                << "d" << sides << ", " << kernelName(kernel) << " kernel";
        }
    }
}

TEST(FastSum, RandomSeedsSidesAndCounts)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint32_t> seeds;
    std::uniform_int_distribution<std::uint32_t> sides(1, 1000);
    std::uniform_int_distribution<std::uint64_t> counts(0, 3 * chunkRounds * lanes);
    for (int i = 0; i < 20; ++i) {
        const std::uint32_t seed = seeds(random);
        const std::uint32_t n = sides(random);
        const std::uint64_t count = counts(random);
        const auto expected = static_cast<std::uint64_t>(
            rollertest::sequentialSum(seed, static_cast<int>(n), static_cast<std::int64_t>(count))) - count;
        for (Kernel kernel : availableKernels()) {
            for (unsigned threads : {1u, 2u})
                EXPECT_EQ(sumBelow(seed, n, count, kernel, threads), expected)
                    << count << " throws of a d" << n << " from seed " << seed << ", "
                    << kernelName(kernel) << " kernel, " << threads << " part(s)";
        }
    }
}

// Dice with very many sides get shorter chunks, so that no lane's share overflows.
TEST(FastSum, HugeDiceStillSumExactly)
{
    const std::uint64_t count = 3 * laneMinimum + 5;
    for (std::uint32_t n : {65'537u, 1'000'003u, 2'147'483'647u, 2'147'483'649u, 4'294'967'295u}) {
        const auto expected = static_cast<std::uint64_t>(
            rollertest::sequentialSum(99u, static_cast<int>(n), static_cast<std::int64_t>(count))) - count;
        for (Kernel kernel : availableKernels())
            EXPECT_EQ(sumBelow(99u, n, count, kernel, 1), expected) << "d" << n << ", " << kernelName(kernel);
    }
}

TEST(RandomSource, SumBelowLeavesTheSeedWhereTheThrowsWould)
{
    for (std::int32_t count : {0, 5, 1000, 100'000}) {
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

}  // namespace
