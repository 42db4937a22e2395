// The odds of a notation, from its text to its distribution, as the Odds window
// asks for them while the user types. Goals, on one core: 4d6dl1 and 2d20kh1+5
// under 50 us; 6d10!!kh3 (six keep three) under 2 ms; 100d6kh50 under 20 ms;
// 1000d100 under 100 ms; 8d6ro<=2, 6d10>=8f1 and 2d6*1d4 under 1 ms each; and
// no answer over a second (the heaviest kinds of notation last).
#include "dice_notation.h"
#include "odds.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace roller::notation;

void Odds(benchmark::State& state, const char* text)
{
    std::size_t totals = 0;
    for (auto _ : state) {
        roller::notation::Odds odds;
        try {
            odds = oddsOf(Notation::parse(text));
        } catch (const NotationError& error) {
            state.SkipWithError(error.what());
            break;
        }
        benchmark::DoNotOptimize(odds.totals.data());
        totals = odds.totals.size();
        // A plain sum of a million probabilities would lose more than the odds do.
        double sum = odds.leftOut;
        double carry = 0;
        for (const auto& t : odds.totals) {
            const double next = sum + t.probability;
            carry += std::abs(sum) >= t.probability ? (sum - next) + t.probability : (t.probability - next) + sum;
            sum = next;
        }
        if (std::abs(sum + carry - 1) > 1e-12)
            state.SkipWithError("the odds do not sum to 1");
    }
    state.counters["totals"] = static_cast<double>(totals);
}

BENCHMARK_CAPTURE(Odds, ability_4d6dl1, "4d6dl1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Odds, advantage_2d20kh1_plus_5, "2d20kh1+5")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Odds, six_keep_three_6d10cc_kh3, "6d10!!kh3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Odds, half_kept_100d6kh50, "100d6kh50")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Odds, thousand_1000d100, "1000d100")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Odds, reroll_8d6ro_le2, "8d6ro<=2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Odds, successes_6d10ge8f1, "6d10>=8f1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Odds, product_2d6x1d4, "2d6*1d4")->Unit(benchmark::kMicrosecond);
// The heavy end: each must stay under a second.
BENCHMARK_CAPTURE(Odds, exploding_830d6e, "830d6!")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Odds, thousand_1000d1000, "1000d1000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Odds, many_kept_1000d20kh500, "1000d20kh500")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Odds, exploding_kept_100d6e_kh10, "100d6!kh10")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Odds, products_1d1000x1d1000, "1d1000*1d1000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Odds, everything, "4d6!r1kh3[str] + (2d8!!+1d%)*2 - 3dF/2 # a bit of everything")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
