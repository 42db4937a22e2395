// A straightforward model of a roll, written out step by step, for the tests
// to compare the engine with.
#pragma once

#include "dice_engine.h"

#include <cstdint>

namespace rollertest {

inline std::uint32_t seedAt(const roller::TimeOfDay& t)
{
    return static_cast<std::uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000
                                      + t.millisecond);
}

// Sum of `count` throws of a die with `sides` sides, starting from `seed`.
inline std::int64_t sequentialSum(std::uint32_t seed, int sides, std::int64_t count)
{
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        seed = seed * 134775813u + 1u;
        total += static_cast<std::int64_t>((std::uint64_t{seed} * static_cast<std::uint32_t>(sides)) >> 32) + 1;
    }
    return total;
}

}  // namespace rollertest
