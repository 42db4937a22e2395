// Sums of many throws, exact and fast. A roll's total is count + the sum of
// NextBelow(n) over `count` generator steps; summing those one after the other
// takes seconds for the largest counts, so large rolls are cut up instead:
//
//  * The generator's step s -> a*s + c (mod 2^32) is an affine map, and maps
//    compose, so the seed any number of steps ahead is found in logarithmic time.
//  * Lanes: the throws of a stretch are dealt round-robin to `lanes` lanes; each
//    lane steps by the map `lanes` steps long, so all lanes run side by side in
//    vector registers.
//  * Chunks: the lanes keep their shares of the sum in 32 bits; a chunk is as
//    many rounds as a share can take without overflow, after which the shares
//    go into the 64-bit total.
//  * Threads: a large roll is split into contiguous parts, one per core, each
//    starting from its own jumped-ahead seed.
//  * Small counts use the plain loop, and no thread is started below
//    2 * threadShare throws.
// Every path gives exactly the sum of the plain loop.
#pragma once

#include <cstdint>
#include <vector>

namespace roller::throwsum {

// s -> mul * s + add (mod 2^32).
struct AffineStep {
    std::uint32_t mul;
    std::uint32_t add;

    constexpr std::uint32_t operator()(std::uint32_t s) const { return mul * s + add; }
    // The map that applies `first`, then this one.
    constexpr AffineStep after(AffineStep first) const
    {
        return {mul * first.mul, mul * first.add + add};
    }
};

// The generator's step, applied `steps` times.
AffineStep stepPower(std::uint64_t steps);
inline std::uint32_t advance(std::uint32_t seed, std::uint64_t steps)
{
    return stepPower(steps)(seed);
}

inline constexpr int lanes = 64;
// Counts below this go one throw after the other.
inline constexpr std::uint64_t laneMinimum = 4 * lanes;
// Rounds per chunk (fewer for dice whose throws could overflow a lane's share).
inline constexpr std::uint64_t chunkRounds = std::uint64_t{1} << 16;
// A thread is worth starting only for a part of at least this many throws.
inline constexpr std::uint64_t threadShare = std::uint64_t{1} << 23;

// How the lanes are run: vector instructions where the processor has them,
// else plain C++ that the compiler vectorises as far as the target allows.
enum class Kernel { portable, avx2, avx512 };
const char* kernelName(Kernel kernel);
// The kernels built in and supported by this processor; `portable` always.
std::vector<Kernel> availableKernels();
Kernel fastestKernel();

// How many threads a roll of `count` throws uses on this machine.
unsigned threadsFor(std::uint64_t count);

// Sum of (s_k * n) >> 32 for k = 1 .. count, where s_k is `seed` after k steps
// of the generator: the sum of `count` calls of NextBelow(n). n >= 1.
std::uint64_t sumBelow(std::uint32_t seed, std::uint32_t n, std::uint64_t count);
// The same with the kernel and the number of parts chosen by the caller.
std::uint64_t sumBelow(std::uint32_t seed, std::uint32_t n, std::uint64_t count, Kernel kernel,
                       unsigned threads);
// The plain loop, one step after the other.
std::uint64_t sumBelowSequential(std::uint32_t seed, std::uint32_t n, std::uint64_t count);

}  // namespace roller::throwsum
