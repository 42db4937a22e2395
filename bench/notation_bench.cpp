// Times a table roll written in dice notation, as the Table window makes one:
// the notation read, roll k's stream opened, the dice thrown, and (in the
// third set) the record body written. Goals: 2d20kh1+5 under 10 us, a
// notation of 1000 dice under 1 ms. Each iteration opens a new roll's stream,
// so its first HMAC block is part of the time, as it is in play.
#include "dice_notation.h"
#include "table.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using namespace roller::notation;
using roller::table::RollStream;

roller::table::Key exampleKey()
{
    roller::table::Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    return key;
}

const roller::table::Word exampleWord = *roller::table::wordFromHex("00112233445566778899aabbccddeeff");

void Parse(benchmark::State& state, const char* text)
{
    for (auto _ : state) {
        Notation notation = Notation::parse(text);
        benchmark::DoNotOptimize(notation);
    }
}

void ParseAndRoll(benchmark::State& state, const char* text)
{
    const roller::table::Key key = exampleKey();
    std::uint32_t k = 0;
    std::size_t thrown = 0;
    for (auto _ : state) {
        const Notation notation = Notation::parse(text);
        // Rolls #1 to #999 in turn, all that a pledge serves.
        k = k % roller::table::maxRollNumber + 1;
        RollStream stream(key, exampleWord, "Mira", k);
        const Outcome outcome = roll(notation, stream);
        benchmark::DoNotOptimize(outcome.total);
        thrown = outcome.diceThrown;
    }
    state.counters["dice"] = static_cast<double>(thrown);
}

void ParseRollAndRecord(benchmark::State& state, const char* text)
{
    const roller::table::Key key = exampleKey();
    std::uint32_t k = 0;
    for (auto _ : state) {
        const Notation notation = Notation::parse(text);
        // Rolls #1 to #999 in turn, all that a pledge serves.
        k = k % roller::table::maxRollNumber + 1;
        RollStream stream(key, exampleWord, "Mira", k);
        std::string body = recordBody(notation, roll(notation, stream));
        benchmark::DoNotOptimize(body);
    }
}

// The roll line's reader and check, as the chat-log checker makes them.
void ReadAndCheck(benchmark::State& state, const char* text)
{
    const Notation notation = Notation::parse(text);
    RollStream first(exampleKey(), exampleWord, "Mira", 1);
    const std::string body = recordBody(notation, roll(notation, first));
    for (auto _ : state) {
        const ShownBody shown = readBody(body);
        RollStream stream(exampleKey(), exampleWord, "Mira", 1);
        const bool matches = shows(shown, roll(Notation::parse(shown.notation), stream));
        if (!matches)
            state.SkipWithError("the record does not show its own roll");
        benchmark::DoNotOptimize(matches);
    }
}

constexpr const char* advantage = "2d20kh1+5";
constexpr const char* oneThousand = "1000d100";
constexpr const char* oneThousandKept = "1000d20kh500";
constexpr const char* thousandCounted = "1000d10>=8f1";
constexpr const char* everything = "4d6!r1kh3[str] + (2d8!!+1d%)*2 - 3dF/2 # a bit of everything";

BENCHMARK_CAPTURE(Parse, advantage, advantage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Parse, everything, everything)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ParseAndRoll, advantage, advantage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ParseAndRoll, everything, everything)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ParseAndRoll, thousand_d100, oneThousand)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ParseAndRoll, thousand_d20_kh500, oneThousandKept)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ParseAndRoll, thousand_d10_successes, thousandCounted)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ParseRollAndRecord, advantage, advantage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ParseRollAndRecord, thousand_d100, oneThousand)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ParseRollAndRecord, thousand_d20_kh500, oneThousandKept)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadAndCheck, advantage, advantage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadAndCheck, thousand_d20_kh500, oneThousandKept)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
