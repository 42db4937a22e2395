// The total of many throws, found without visiting them one after the other.
// throw_sum.cpp explains the mathematics.
#pragma once

#include "dice_engine.h"

#include <cstdint>

namespace roller::throwsum {

// s -> mul * s + add (mod 2^32).
struct AffineStep {
    std::uint32_t mul;
    std::uint32_t add;

    constexpr std::uint32_t operator()(std::uint32_t s) const { return mul * s + add; }
    // The map that applies `first`, then this one.
    constexpr AffineStep after(AffineStep first) const { return {mul * first.mul, mul * first.add + add}; }
};

inline constexpr AffineStep generatorStep{RandomSource::multiplier, RandomSource::increment};

// The generator's step applied `steps` times, by repeated squaring.
constexpr AffineStep stepPower(std::uint64_t steps)
{
    AffineStep result{1, 0};
    // Powers of one map commute, so the order of composing does not matter.
    for (AffineStep power = generatorStep; steps != 0; steps >>= 1) {
        if (steps & 1)
            result = power.after(result);
        power = power.after(power);
    }
    return result;
}

inline std::uint32_t advance(std::uint32_t seed, std::uint64_t steps)
{
    return stepPower(steps)(seed);
}

// The sum of floor((p * h + q) / m) for h = 0 .. terms - 1, modulo 2^64;
// 1 <= m <= 2^32 and terms < 2^32.
std::uint64_t floorSum(std::uint64_t terms, std::uint64_t m, std::uint64_t p, std::uint64_t q);

// Throws whose positions differ by a multiple of this have seeds in arithmetic
// progression; the closed form works on that many progressions.
inline constexpr std::uint64_t progressions = std::uint64_t{1} << 15;
// Below this many throws the plain loop is quicker than the closed form.
inline constexpr std::uint64_t loopLimit = 2'000'000;

// Sum of (s_k * n) >> 32 for k = 1 .. count, where s_k is `seed` after k steps
// of the generator: the sum of `count` calls of NextBelow(n).
// The plain loop, one step after the other:
std::uint64_t sumBelowLoop(std::uint32_t seed, std::uint32_t n, std::uint64_t count);
// The closed form, for counts up to 2^32:
std::uint64_t sumBelowClosedForm(std::uint32_t seed, std::uint32_t n, std::uint64_t count);
// Whichever of the two is quicker for `count`:
std::uint64_t sumBelow(std::uint32_t seed, std::uint32_t n, std::uint64_t count);

}  // namespace roller::throwsum
