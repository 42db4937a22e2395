// Times the straightforward loop (one throw after the other, as a roll is
// defined) against RollDice on the same rolls, in one run, and prints how
// many times faster RollDice is. Both must give the same total.
#include "dice_engine.h"
#include "throw_sum.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr roller::TimeOfDay clockReading{18, 5, 42, 123};

std::uint32_t seedOf(const roller::TimeOfDay& t)
{
    return static_cast<std::uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000
                                      + t.millisecond);
}

// The roll written out as defined: reseed, then add NextBelow(sides) + 1 count times.
std::int64_t straightforwardRoll(int sides, std::int64_t count)
{
    std::uint32_t seed = seedOf(clockReading);
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        seed = seed * roller::RandomSource::multiplier + roller::RandomSource::increment;
        total += static_cast<std::int64_t>((std::uint64_t{seed} * static_cast<std::uint32_t>(sides)) >> 32) + 1;
    }
    return total;
}

void StraightforwardLoop(benchmark::State& state)
{
    const int sides = static_cast<int>(state.range(0));
    const std::int64_t count = state.range(1);
    std::int64_t total = 0;
    for (auto _ : state) {
        total = straightforwardRoll(sides, count);
        benchmark::DoNotOptimize(total);
    }
    state.counters["total"] = static_cast<double>(total);
}

void RollDice(benchmark::State& state)
{
    const int sides = static_cast<int>(state.range(0));
    const std::int64_t count = state.range(1);
    const std::string countText = std::to_string(count);
    roller::DiceEngine engine([] { return clockReading; });
    const std::string expected = std::to_string(straightforwardRoll(sides, count));
    std::string outcome;
    for (auto _ : state) {
        outcome = engine.RollDice(sides, countText);
        benchmark::DoNotOptimize(outcome);
    }
    if (outcome != expected)
        state.SkipWithError(("RollDice gave " + outcome + ", the loop " + expected).c_str());
    state.counters["total"] = std::stod(outcome);
}

// Each kernel alone on one core, for the largest roll of a d100.
void Kernel(benchmark::State& state)
{
    const auto kernel = static_cast<roller::throwsum::Kernel>(state.range(0));
    std::uint64_t sum = 0;
    for (auto _ : state) {
        sum = roller::throwsum::sumBelow(seedOf(clockReading), 100, 2147483647, kernel, 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(roller::throwsum::kernelName(kernel));
    state.counters["total"] = static_cast<double>(sum + 2147483647);
}

void rolls(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"sides", "count"});
    for (auto [sides, count] : std::initializer_list<std::pair<int, std::int64_t>>{
             {100, 2147483647}, {6, 2147483647}, {100, 100'000'000}, {20, 20'000'000},
             {100, 1'000'000}, {12, 10'000}, {100, 100}, {6, 10}})
        b->Args({sides, count});
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(StraightforwardLoop)->Apply(rolls);
BENCHMARK(RollDice)->Apply(rolls);
BENCHMARK(Kernel)->Apply([](benchmark::internal::Benchmark* b) {
    for (auto kernel : roller::throwsum::availableKernels())
        b->Arg(static_cast<int>(kernel));
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
});

// Prints as usual, then the ratio of the two ways for every roll that both timed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the roll; otherwise the one run.
        for (const Run& run : runs) {
            failed_ = failed_ || run.error_occurred;
            if (run.error_occurred || run.iterations == 0)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            auto& time = times_[run.run_name.args][run.run_name.function_name];
            if (median || (run.run_type == Run::RT_Iteration && !time.fromMedian))
                time = {run.real_accumulated_time / static_cast<double>(run.iterations), median};
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %14s %14s %10s\n", "roll", "loop (us)", "RollDice (us)", "ratio");
        for (const auto& [args, byName] : times_) {
            const auto loop = byName.find("StraightforwardLoop");
            const auto fast = byName.find("RollDice");
            if (loop == byName.end() || fast == byName.end())
                continue;
            std::printf("%-28s %14.3f %14.3f %9.1fx\n", args.c_str(), loop->second.seconds * 1e6,
                        fast->second.seconds * 1e6, loop->second.seconds / fast->second.seconds);
        }
        std::fflush(stdout);
    }

    bool failed() const { return failed_; }

private:
    struct Time {
        double seconds = 0;
        bool fromMedian = false;
    };
    bool failed_ = false;
    std::map<std::string, std::map<std::string, Time>> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return ran > 0 && !reporter.failed() ? 0 : 1;
}
