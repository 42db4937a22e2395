// How a roll's total is found without visiting its throws.
//
// The generator. A step maps the seed s to a*s + 1 (mod 2^32), a = 0x08088405,
// and a throw of an n-sided die reads floor(n*s / 2^32) from the new seed (the
// caller adds the 1 of each throw). Write s_k for the seed k steps after the
// reseed; a roll of `count` dice adds floor(n*s_k / 2^32) for k = 1 .. count.
// Steps compose: m steps map s to a^m*s + S_m, S_m = 1 + a + ... + a^(m-1)
// (mod 2^32), which stepPower finds by repeated squaring.
//
// Progressions. Let B = 2^15, A = a^B and E = A - 1, all mod 2^32. Since
// a - 1 = 4 * odd, and squaring 1 + 2^k*u (k >= 2, u odd) gives
// 1 + 2^(k+1)*(u + 2^(k-1)*u^2) with the last factor odd again, each of the 15
// squarings that make a^B adds exactly one factor 2: E = 2^17 * odd. As whole
// numbers S_B = (a^B - 1) / (a - 1) = 2^17*odd / (4*odd), so S_B = 2^15 * odd.
// Going h*B steps on from throw j:
//     s_(j+h*B) = A^h * s_j + S_B * (1 + A + ... + A^(h-1)).
// In A^i = (1 + E)^i = 1 + i*E + (multiples of E^2) the multiples of E^2 are
// multiples of 2^34, so mod 2^32
//     A^h = 1 + h*E,   1 + A + ... + A^(h-1) = h + E * h(h-1)/2,
// and S_B*E, a multiple of 2^32, drops out too:
//     s_(j+h*B) = s_j + h*D_j (mod 2^32),   D_j = E*s_j + S_B.
// So the throws j, j + B, j + 2B, ... have their seeds on an arithmetic
// progression modulo 2^32: one progression for each j = 1 .. B.
//
// Throws along a progression. For y = (x + h*D) mod 2^32 with x, D < 2^32, let
// w = x + h*D, so y = w - 2^32*floor(w / 2^32). Then n*y differs from n*w by a
// whole multiple of 2^32, and
//     floor(n*y / 2^32) = floor((n*D*h + n*x) / 2^32) - n * floor((D*h + x) / 2^32).
// Over the H throws h = 0 .. H-1 of one progression both parts are floor sums
//     F(H, m, p, q) = sum over h < H of floor((p*h + q) / m),   here m = 2^32.
//
// The floor sum. Whole multiples of m in p and q come out at once: p = m*P + p'
// adds P * H(H-1)/2, and q = m*Q + q' adds Q*H. With p, q < m what is left
// counts the points (h, k) with 0 <= h < H, k >= 1 and k*m <= p*h + q. Count
// them by k instead: with Y = p*H + q and g = H - h the condition reads
// p*g <= Y - k*m, and g <= H holds by itself because k*m >= m > q. So each
// k <= K = floor(Y / m) has floor((Y - k*m) / p) points and larger k have none.
// Numbering k = K - i for i = 0 .. K-1, Y - k*m = i*m + (Y mod m), so
//     F(H, m, p, q) = F(K, p, m, Y mod m)   (plus the parts taken out).
// K <= H, and (m, p) becomes (p, m mod p) as in Euclid's algorithm, so a few
// dozen rounds finish any sum; p = 0 gives Y < m, K = 0, and the end.
//
// 64 bits suffice. Throw counts go up to 2^32, so H <= 2^17. At the start
// p = n*D and q = n*x are below 2^64 as n, D and x are below 2^32, and m = 2^32.
// In every round p and q are brought below m, m never grows, and H never grows,
// so Y < m*(H + 1) < 2^50: every number that is divided is exact. The rest is
// additions and multiplications, exact modulo 2^64, and the total they build,
// below count * n < 2^64, is therefore exact even where a floor sum on its way
// (n*D*h + n*x grows to 2^81) is only known modulo 2^64.
//
// The cost: progression j (j = 1 .. min(count, B)) holds the throws j, j + B,
// ... up to count, H = floor((count - j) / B) + 1 of them, and takes two floor
// sums. Past B throws only the rounds grow, with log(H). Below loopLimit throws
// the plain loop is quicker.
#include "throw_sum.h"

#include <algorithm>
#include <utility>

namespace roller::throwsum {

namespace {

constexpr std::uint64_t wrap = std::uint64_t{1} << 32;

// From throw j to throw j + B the seed moves by E * s_j + S_B (see above).
constexpr AffineStep progressionStep = stepPower(progressions);
constexpr std::uint32_t E = progressionStep.mul - 1;
constexpr std::uint32_t S_B = progressionStep.add;
static_assert(E % (1u << 17) == 0 && S_B % (1u << 15) == 0);

// A floor sum F(terms, m, p, q) on its way: `total` so far, plus the sum that
// is left.
struct PartialFloorSum {
    std::uint64_t terms, m, p, q;
    std::uint64_t total = 0;

    bool done() const { return terms == 0; }
    // One round of the reduction described above.
    void round()
    {
        total += p / m * (terms * (terms - 1) / 2) + q / m * terms;
        p %= m;
        q %= m;
        const std::uint64_t top = p * terms + q;
        terms = top / m;
        q = top % m;
        std::swap(m, p);
    }
};

}  // namespace

std::uint64_t floorSum(std::uint64_t terms, std::uint64_t m, std::uint64_t p, std::uint64_t q)
{
    PartialFloorSum sum{terms, m, p, q};
    while (!sum.done())
        sum.round();
    return sum.total;
}

std::uint64_t sumBelowLoop(std::uint32_t seed, std::uint32_t n, std::uint64_t count)
{
    std::uint64_t total = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        seed = generatorStep(seed);
        total += (std::uint64_t{seed} * n) >> 32;
    }
    return total;
}

std::uint64_t sumBelowClosedForm(std::uint32_t seed, std::uint32_t n, std::uint64_t count)
{
    std::uint64_t total = 0;
    for (std::uint64_t j = 1; j <= std::min(count, progressions); ++j) {
        seed = generatorStep(seed);  // s_j
        const std::uint32_t d = E * seed + S_B;
        const std::uint64_t terms = (count - j) / progressions + 1;
        PartialFloorSum scaled{terms, wrap, std::uint64_t{n} * d, std::uint64_t{n} * seed};
        PartialFloorSum wraps{terms, wrap, d, seed};
        // Divisions are the dear part. In the first round the compiler sees
        // m = 2^32 and shifts instead; after it the two sums, which do not
        // depend on each other, go side by side so that their divisions overlap.
        scaled.round();
        wraps.round();
        while (!scaled.done() || !wraps.done()) {
            if (!scaled.done())
                scaled.round();
            if (!wraps.done())
                wraps.round();
        }
        total += scaled.total - n * wraps.total;
    }
    return total;
}

std::uint64_t sumBelow(std::uint32_t seed, std::uint32_t n, std::uint64_t count)
{
    return count < loopLimit ? sumBelowLoop(seed, n, count) : sumBelowClosedForm(seed, n, count);
}

}  // namespace roller::throwsum
