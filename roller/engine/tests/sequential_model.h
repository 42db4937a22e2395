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
    return static_cast<std::uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond);
}

inline std::uint32_t nextSeed(std::uint32_t seed)
{
    return seed * 134775813u + 1u;
}

// The throw that a seed gives: 1 + the high half of seed * sides.
inline std::int64_t throwOf(std::uint32_t seed, int sides)
{
    return static_cast<std::int64_t>((std::uint64_t{seed} * static_cast<std::uint32_t>(sides)) >> 32) + 1;
}

// The loops below write the step and the throws out in full, with unsigned
// totals, so that passes over two billion throws stay quick in unoptimised
// and sanitizer builds too (no calls, no overflow checks).

// Sum of `count` throws of a die with `sides` sides, starting from `seed`.
inline std::int64_t sequentialSum(std::uint32_t seed, int sides, std::int64_t count)
{
    const std::uint64_t n = static_cast<std::uint32_t>(sides);
    std::uint64_t total = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        seed = seed * 134775813u + 1u;
        total += (seed * n >> 32) + 1;
    }
    return static_cast<std::int64_t>(total);
}

// The totals of all eight dice after some number of throws, in the order of
// roller::dieRows, and the seed those throws leave.
struct SequentialRolls {
    std::array<std::int64_t, 8> totals;
    std::uint32_t endSeed;
};

// One pass from `seed` through the largest of `counts`, noting where the
// throws stand after each of them.
inline std::map<std::int64_t, SequentialRolls> sequentialSums(std::uint32_t seed, std::vector<std::int64_t> counts)
{
    static_assert(roller::dieRows.size() == 8);
    std::sort(counts.begin(), counts.end());
    std::map<std::int64_t, SequentialRolls> noted;
    std::uint64_t d4 = 0, d6 = 0, d8 = 0, d10 = 0, d12 = 0, d20 = 0, d30 = 0, d100 = 0;
    std::int64_t done = 0;
    for (std::int64_t count : counts) {
        for (; done < count; ++done) {
            seed = seed * 134775813u + 1u;
            const std::uint64_t s = seed;
            d4 += (s * 4 >> 32) + 1;
            d6 += (s * 6 >> 32) + 1;
            d8 += (s * 8 >> 32) + 1;
            d10 += (s * 10 >> 32) + 1;
            d12 += (s * 12 >> 32) + 1;
            d20 += (s * 20 >> 32) + 1;
            d30 += (s * 30 >> 32) + 1;
            d100 += (s * 100 >> 32) + 1;
        }
        const std::array<std::uint64_t, 8> totals{d4, d6, d8, d10, d12, d20, d30, d100};
        SequentialRolls& rolls = noted[count];
        for (std::size_t d = 0; d < totals.size(); ++d)
            rolls.totals[d] = static_cast<std::int64_t>(totals[d]);
        rolls.endSeed = seed;
    }
    return noted;
}

}  // namespace rollertest
