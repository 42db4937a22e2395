// Times the table's two costs that a game feels: one large roll from a key's
// stream (1000d100: 1000 throws, 125 HMAC blocks and more for the refused
// words), and the check of a whole evening's chat log, 10,000 rolls by 10
// players over two words with chat between them, revealed at the end, through
// verifyChatLog as brindice-check --verify and the Table window run it. Every
// roll of the log must be proven, or the run fails.
#include "dice_notation.h"
#include "table.h"
#include "table_log.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace roller::table;
namespace notation = roller::notation;

Key keyOf(int seed)
{
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(seed) * 97 + i * 13 + 1);
    return key;
}

Word wordOf(int seed)
{
    Word word{};
    for (std::size_t i = 0; i < word.size(); ++i)
        word[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(seed) * 59 + i * 7 + 3);
    return word;
}

// One roll as the Table window makes it: the stream, the throws, the line.
void TableRoll1000d100(benchmark::State& state)
{
    const Key key = keyOf(1);
    const Word word = wordOf(1);
    const notation::Notation dice = notation::Notation::parse("1000d100");
    std::uint64_t k = 0;
    std::int64_t total = 0;
    for (auto _ : state) {
        RollStream stream(key, word, "Mira", ++k);
        const notation::Outcome outcome = notation::roll(dice, stream);
        std::string line = rollLine("Mira", k, word, notation::recordBody(dice, outcome));
        benchmark::DoNotOptimize(line);
        total += outcome.total;
    }
    state.counters["mean total"] = static_cast<double>(total) / static_cast<double>(k);
}
BENCHMARK(TableRoll1000d100)->Unit(benchmark::kMicrosecond);

// An evening at a table of 10 players: 1000 rolls each, the second word from
// the 5001st roll on, a line of chat after every third roll, the keys revealed.
std::string evening(std::size_t players, std::size_t rolls)
{
    const std::array<const char*, 6> dice{"1d20", "3d6", "1d100", "4d6", "2d8", "1d12"};
    std::vector<std::string> names;
    std::vector<Key> keys;
    std::vector<std::pair<std::string, Pledge>> pledges;
    std::string log;
    for (std::size_t p = 0; p < players; ++p) {
        names.push_back("Player" + std::to_string(p + 1));
        keys.push_back(keyOf(static_cast<int>(p + 1)));
        pledges.emplace_back(names.back(), pledgeOf(names.back(), keys.back()));
        log += "[20:00] " + names.back() + ": " + pledgeLine(names.back(), pledges.back().second) + "\n";
    }
    const Word first = wordOf(1);
    const Word second = wordOf(2);
    log += "[20:05] GM: " + tableLine(first, pledges) + "\n";
    std::vector<std::uint64_t> next(players, 1);
    for (std::size_t r = 0; r < rolls; ++r) {
        if (r == rolls / 2)
            log += "[21:30] GM: new scene " + tableLine(second, pledges) + "\n";
        const std::size_t p = r % players;
        const Word& word = r < rolls / 2 ? first : second;
        const std::uint64_t k = next[p]++;
        RollStream stream(keys[p], word, names[p], k);
        const auto parsed = notation::Notation::parse(dice[r % dice.size()]);
        log += names[p] + ": "
            + rollLine(names[p], k, word, notation::recordBody(parsed, notation::roll(parsed, stream))) + "\n";
        if (r % 3 == 2)
            log += "[20:10] GM: and then?\n";
    }
    for (std::size_t p = 0; p < players; ++p)
        log += "[23:00] " + names[p] + ": " + revealLine(names[p], keys[p], next[p] - 1) + "\n";
    return log;
}

void VerifyChatLog(benchmark::State& state)
{
    const auto players = static_cast<std::size_t>(state.range(0));
    const auto rolls = static_cast<std::size_t>(state.range(1));
    const std::string log = evening(players, rolls);
    for (auto _ : state) {
        const LogReport report = verifyChatLog(log);
        if (report.exitStatus != 0 || report.counts.proven != rolls) {
            state.SkipWithError(("the evening's log is not proven: " + report.summary.front()).c_str());
            break;
        }
        benchmark::DoNotOptimize(report);
    }
    state.counters["rolls"] = static_cast<double>(rolls);
    state.counters["log bytes"] = static_cast<double>(log.size());
}
// The goal is 10,000 rolls; a tenth and ten times as many show the cost growing with the log alone.
BENCHMARK(VerifyChatLog)->Args({10, 1'000})->Args({10, 10'000})->Args({10, 100'000})->Unit(benchmark::kMillisecond);

// Fails the run when a benchmark reports an error, so that the smoke test catches it.
class FailingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            failed_ = failed_ || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
    bool failed() const { return failed_; }

private:
    bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FailingReporter reporter;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return ran > 0 && !reporter.failed() ? 0 : 1;
}
