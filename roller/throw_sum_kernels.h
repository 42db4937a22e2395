// The lane kernels behind throw_sum.cpp. Each adds (s * n) >> 32 for every one
// of the `lanes` seeds and then steps each seed by `step`, `rounds` times over,
// leaving the seeds stepped. A kernel may sum up to `lanesPerShare` lanes in
// one 32-bit share; the caller's chunks keep every share from overflowing.
#pragma once

#include "throw_sum.h"

#include <cstdint>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define ROLLER_X86_KERNELS 1
#else
#define ROLLER_X86_KERNELS 0
#endif

namespace roller::throwsum::kernels {

inline constexpr int lanesPerShare = 2;

using Rounds = std::uint64_t (*)(std::uint32_t* seeds, AffineStep step, std::uint32_t n,
                                 std::uint64_t rounds);

std::uint64_t portable(std::uint32_t* seeds, AffineStep step, std::uint32_t n, std::uint64_t rounds);

#if ROLLER_X86_KERNELS
bool hasAvx2();
bool hasAvx512();
std::uint64_t avx2(std::uint32_t* seeds, AffineStep step, std::uint32_t n, std::uint64_t rounds);
std::uint64_t avx512(std::uint32_t* seeds, AffineStep step, std::uint32_t n, std::uint64_t rounds);
#endif

}  // namespace roller::throwsum::kernels
