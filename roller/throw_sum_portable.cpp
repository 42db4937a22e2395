// The lane kernel in plain C++, for every processor. Built with the
// compiler's full optimisation (see CMakeLists.txt), which vectorises the
// lane loop with whatever vector unit the target has.
#include "throw_sum_kernels.h"

#include <algorithm>
#include <numeric>

namespace roller::throwsum {

std::uint64_t kernels::portable(std::uint32_t* seeds, AffineStep step, std::uint32_t n,
                                std::uint64_t rounds)
{
    // Plain arrays and a fixed lane count, so that the compiler can keep the
    // lanes in vector registers.
    std::uint32_t s[lanes];
    std::uint32_t share[lanes] = {};
    std::copy_n(seeds, lanes, s);
    for (std::uint64_t r = 0; r < rounds; ++r) {
        for (int j = 0; j < lanes; ++j) {
            share[j] += static_cast<std::uint32_t>((std::uint64_t{s[j]} * n) >> 32);
            s[j] = s[j] * step.mul + step.add;
        }
    }
    std::copy_n(s, lanes, seeds);
    return std::accumulate(share, share + lanes, std::uint64_t{0});
}

}  // namespace roller::throwsum
