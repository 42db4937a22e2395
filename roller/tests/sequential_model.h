// A straightforward model of a roll, written out step by step, for the tests
// to compare the engine with.
#pragma once

#include "dice_engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace rollertest {

inline std::uint32_t seedAt(const roller::TimeOfDay& t)
{
    return static_cast<std::uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000
                                      + t.millisecond);
}

inline std::uint32_t nextSeed(std::uint32_t seed)
{
    return seed * 134775813u + 1u;
}

inline std::int64_t throwOf(std::uint32_t seed, int sides)
{
    return static_cast<std::int64_t>((std::uint64_t{seed} * static_cast<std::uint32_t>(sides)) >> 32) + 1;
}

// Sum of `count` throws of a die with `sides` sides, starting from `seed`.
inline std::int64_t sequentialSum(std::uint32_t seed, int sides, std::int64_t count)
{
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        seed = nextSeed(seed);
        total += throwOf(seed, sides);
    }
    return total;
}

// The totals of all eight dice after some number of throws, in the order of
// roller::dieRows, and the seed those throws leave.
struct SequentialRolls {
    std::array<std::int64_t, 8> totals;
    std::uint32_t endSeed;
};

// One pass from `seed` through the largest of `counts`, noting where the
// throws stand after each of them.
inline std::map<std::int64_t, SequentialRolls> sequentialSums(std::uint32_t seed,
                                                             std::vector<std::int64_t> counts)
{
    static_assert(roller::dieRows.size() == 8);
    std::sort(counts.begin(), counts.end());
    std::map<std::int64_t, SequentialRolls> noted;
    std::int64_t d4 = 0, d6 = 0, d8 = 0, d10 = 0, d12 = 0, d20 = 0, d30 = 0, d100 = 0;
    std::int64_t done = 0;
    for (std::int64_t count : counts) {
        for (; done < count; ++done) {
            seed = nextSeed(seed);
            d4 += throwOf(seed, 4);
            d6 += throwOf(seed, 6);
            d8 += throwOf(seed, 8);
            d10 += throwOf(seed, 10);
            d12 += throwOf(seed, 12);
            d20 += throwOf(seed, 20);
            d30 += throwOf(seed, 30);
            d100 += throwOf(seed, 100);
        }
        noted[count] = {{d4, d6, d8, d10, d12, d20, d30, d100}, seed};
    }
    return noted;
}

}  // namespace rollertest
