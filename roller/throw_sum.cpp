#include "throw_sum.h"

#include "dice_engine.h"
#include "throw_sum_kernels.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace roller::throwsum {

AffineStep stepPower(std::uint64_t steps)
{
    AffineStep result{1, 0};
    AffineStep power{RandomSource::multiplier, RandomSource::increment};
    // Powers of one map commute, so the order of composing does not matter.
    for (; steps != 0; steps >>= 1) {
        if (steps & 1)
            result = power.after(result);
        power = power.after(power);
    }
    return result;
}

std::uint64_t sumBelowSequential(std::uint32_t seed, std::uint32_t n, std::uint64_t count)
{
    const AffineStep step{RandomSource::multiplier, RandomSource::increment};
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        seed = step(seed);
        total += (std::uint64_t{seed} * n) >> 32;
    }
    return total;
}

const char* kernelName(Kernel kernel)
{
    switch (kernel) {
    case Kernel::portable:
        return "portable";
    case Kernel::avx2:
        return "avx2";
    case Kernel::avx512:
        return "avx512";
    }
    return "?";
}

namespace {

const std::vector<Kernel>& detectedKernels()
{
    static const std::vector<Kernel> detected = [] {
        std::vector<Kernel> kernels{Kernel::portable};
#if ROLLER_X86_KERNELS
        if (kernels::hasAvx2())
            kernels.push_back(Kernel::avx2);
        if (kernels::hasAvx512())
            kernels.push_back(Kernel::avx512);
#endif
        return kernels;
    }();
    return detected;
}

}  // namespace

std::vector<Kernel> availableKernels()
{
    return detectedKernels();
}

Kernel fastestKernel()
{
    return detectedKernels().back();
}

unsigned threadsFor(std::uint64_t count)
{
    const std::uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::clamp<std::uint64_t>(count / threadShare, 1, cores));
}

namespace {

kernels::Rounds roundsFor(Kernel kernel)
{
    const std::vector<Kernel>& available = detectedKernels();
    if (std::find(available.begin(), available.end(), kernel) == available.end())
        throw std::invalid_argument(std::string("this processor cannot run the ")
                                    + kernelName(kernel) + " kernel");
    switch (kernel) {
#if ROLLER_X86_KERNELS
    case Kernel::avx2:
        return kernels::avx2;
    case Kernel::avx512:
        return kernels::avx512;
#endif
    default:
        return kernels::portable;
    }
}

// Rounds that keep every 32-bit share from overflowing: each throw adds at
// most n - 1, and a share may take the throws of kernels::lanesPerShare lanes.
// 0 for dice so large (over 2^31 sides) that not even one round is safe.
std::uint64_t roundsPerChunk(std::uint32_t n)
{
    if (n <= 1)
        return chunkRounds;
    const std::uint64_t perRound = std::uint64_t{kernels::lanesPerShare} * (n - 1);
    return std::min<std::uint64_t>(chunkRounds, 0xFFFFFFFFu / perRound);
}

// One contiguous stretch of throws, on the calling thread.
std::uint64_t sumStretch(std::uint32_t seed, std::uint32_t n, std::uint64_t count,
                         kernels::Rounds runRounds)
{
    const std::uint64_t perChunk = roundsPerChunk(n);
    if (count < laneMinimum || perChunk == 0)
        return sumBelowSequential(seed, n, count);

    // Lane j takes the throws j + 1, j + 1 + lanes, j + 1 + 2 * lanes, ...
    const AffineStep one = stepPower(1);
    std::uint32_t laneSeeds[lanes];
    for (int j = 0; j < lanes; ++j) {
        seed = one(seed);
        laneSeeds[j] = seed;
    }
    const AffineStep step = stepPower(lanes);
    std::uint64_t total = 0;
    for (std::uint64_t rounds = count / lanes; rounds != 0;) {
        const std::uint64_t chunk = std::min(rounds, perChunk);
        total += runRounds(laneSeeds, step, n, chunk);
        rounds -= chunk;
    }
    // After the full rounds the lanes' seeds are those of the remaining throws.
    for (std::uint64_t j = 0; j < count % lanes; ++j)
        total += (std::uint64_t{laneSeeds[j]} * n) >> 32;
    return total;
}

}  // namespace

std::uint64_t sumBelow(std::uint32_t seed, std::uint32_t n, std::uint64_t count, Kernel kernel,
                       unsigned threads)
{
    const kernels::Rounds runRounds = roundsFor(kernel);
    const std::uint64_t parts = std::clamp<std::uint64_t>(threads, 1, std::max<std::uint64_t>(count, 1));
    if (parts == 1)
        return sumStretch(seed, n, count, runRounds);

    // Part t starts where the parts before it end, from its own jumped-ahead seed.
    std::vector<std::uint64_t> sums(parts, 0);
    std::vector<std::thread> workers;
    workers.reserve(parts - 1);
    std::uint64_t start = 0;
    std::uint64_t ownLength = 0;
    for (std::uint64_t t = 0; t < parts; ++t) {
        const std::uint64_t length = count / parts + (t < count % parts ? 1 : 0);
        if (t == 0) {
            ownLength = length;
        } else {
            const std::uint32_t partSeed = advance(seed, start);
            std::uint64_t& sum = sums[t];
            try {
                workers.emplace_back(
                    [&sum, partSeed, n, length, runRounds] { sum = sumStretch(partSeed, n, length, runRounds); });
            } catch (const std::system_error&) {
                sum = sumStretch(partSeed, n, length, runRounds);  // no thread to be had: do it here
            }
        }
        start += length;
    }
    sums[0] = sumStretch(seed, n, ownLength, runRounds);
    for (std::thread& worker : workers)
        worker.join();
    return std::accumulate(sums.begin(), sums.end(), std::uint64_t{0});
}

std::uint64_t sumBelow(std::uint32_t seed, std::uint32_t n, std::uint64_t count)
{
    if (count < laneMinimum)
        return sumBelowSequential(seed, n, count);
    return sumBelow(seed, n, count, fastestKernel(), threadsFor(count));
}

}  // namespace roller::throwsum
