// Lane kernels for x86 processors with AVX2 or AVX-512, chosen at run time.
//
// Each seed sits in the low half of a 64-bit vector lane, because the unsigned
// 32 x 32 -> 64-bit multiply (vpmuludq) reads only those low halves:
//  * the product seed * n has the throw's value, (seed * n) >> 32, in its high
//    half; adding products with 32-bit additions sums those high halves with no
//    carry coming in from the low halves, so no shift is needed;
//  * the step keeps the low half of seed * mul + add, and whatever lands in the
//    high half is never read.
// So a throw costs two multiplies and two additions, with no shuffles.
#include "throw_sum_kernels.h"

#if ROLLER_X86_KERNELS

// GCC 12's AVX-512 headers trip its own uninitialised-value warnings.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

namespace roller::throwsum::kernels {

bool hasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool hasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

namespace {

// The seeds are worked in groups whose seeds and shares fill the 16 AVX2
// registers: enough independent multiplies to hide their latency.
constexpr int avx2Group = 32;
static_assert(lanes % avx2Group == 0);

}  // namespace

__attribute__((target("avx2"))) std::uint64_t avx2(std::uint32_t* seeds, AffineStep step,
                                                    std::uint32_t n, std::uint64_t rounds)
{
    constexpr int vectors = avx2Group / 4;
    const __m256i mul = _mm256_set1_epi64x(step.mul);
    const __m256i add = _mm256_set1_epi64x(step.add);
    const __m256i below = _mm256_set1_epi64x(n);
    std::uint64_t total = 0;
    for (int group = 0; group < lanes; group += avx2Group) {
        // Two seed vectors share one accumulator, so that everything stays in registers.
        __m256i s[vectors];
        __m256i share[vectors / lanesPerShare];
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v)
            s[v] = _mm256_cvtepu32_epi64(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds + group + 4 * v)));
#pragma GCC unroll 16
        for (int v = 0; v < vectors / lanesPerShare; ++v)
            share[v] = _mm256_setzero_si256();
        for (std::uint64_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 16
            for (int v = 0; v < vectors; ++v) {
                share[v / lanesPerShare] =
                    _mm256_add_epi32(share[v / lanesPerShare], _mm256_mul_epu32(s[v], below));
                s[v] = _mm256_add_epi32(_mm256_mul_epu32(s[v], mul), add);
            }
        }
        // Gather the low halves of the seeds and the high halves of the shares.
        const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v) {
            const __m256i packed = _mm256_permutevar8x32_epi32(s[v], lowHalves);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(seeds + group + 4 * v),
                             _mm256_castsi256_si128(packed));
        }
#pragma GCC unroll 16
        for (int v = 0; v < vectors / lanesPerShare; ++v) {
            std::uint32_t words[8];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words), share[v]);
            total += std::uint64_t{words[1]} + words[3] + words[5] + words[7];
        }
    }
    return total;
}

__attribute__((target("avx512f"))) std::uint64_t avx512(std::uint32_t* seeds, AffineStep step,
                                                         std::uint32_t n, std::uint64_t rounds)
{
    constexpr int vectors = lanes / 8;
    const __m512i mul = _mm512_set1_epi64(step.mul);
    const __m512i add = _mm512_set1_epi64(step.add);
    const __m512i below = _mm512_set1_epi64(n);
    __m512i s[vectors];
    __m512i share[vectors];
#pragma GCC unroll 16
    for (int v = 0; v < vectors; ++v) {
        s[v] = _mm512_cvtepu32_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seeds + 8 * v)));
        share[v] = _mm512_setzero_si512();
    }
    for (std::uint64_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v) {
            share[v] = _mm512_add_epi32(share[v], _mm512_mul_epu32(s[v], below));
            s[v] = _mm512_add_epi32(_mm512_mul_epu32(s[v], mul), add);
        }
    }
    __m512i total = _mm512_setzero_si512();
#pragma GCC unroll 16
    for (int v = 0; v < vectors; ++v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(seeds + 8 * v), _mm512_cvtepi64_epi32(s[v]));
        total = _mm512_add_epi64(total, _mm512_srli_epi64(share[v], 32));
    }
    return static_cast<std::uint64_t>(_mm512_reduce_add_epi64(total));
}

}  // namespace roller::throwsum::kernels

#endif
