// Times the table's costs that a game feels, and shows that the check of a
// log holds the game in memory, never the log:
//   - one large roll as the Table window makes it, 1000d100 for roll #1: the
//     token walked down from the key (999 hashes), the roll's stream (125 HMAC
//     blocks and more for the refused words), the record and the line
//     (goal: under 0.5 ms);
//   - brindice-check --verify of an evening's chat log, 10,000 rolls by 10
//     players under 10 words with chat between them, as the program reads it
//     from standard input (goal: under 0.2 s); a tenth as many beside it;
//   - --verify of a log with a chat line of 1 MB in it, and of a log of 100 MB
//     made as it is read: no crash, and the heap's high-water mark while it
//     runs ("peak heap", from a count of every allocation) stays that of the
//     game, however long the log. Every roll of every log must be proven, or
//     the run fails.
#include "check.h"
#include "dice_notation.h"
#include "table.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

// --- The heap's high-water mark ------------------------------------------------------

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* allocate(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    const std::size_t live = liveBytes += malloc_usable_size(p);
    for (std::size_t peak = peakBytes; live > peak && !peakBytes.compare_exchange_weak(peak, live);) {}
    return p;
}

void release(void* p) noexcept
{
    if (p == nullptr)
        return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

namespace {

using namespace roller::table;
namespace notation = roller::notation;

// How far the heap rose above where it stood when this was made.
class HeapRise {
public:
    HeapRise()
        : base_(liveBytes)
    {
        peakBytes = base_;
    }
    double megabytes() const { return static_cast<double>(peakBytes - base_) / 1e6; }

private:
    std::size_t base_;
};

double maxResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1e3;  // kilobytes on Linux
}

// A key of its own for every seed: the seed's bytes, then a filler.
Key keyOf(std::uint32_t seed)
{
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i < 4 ? seed >> (8 * i) : i * 13 + 1);
    return key;
}

// --- One roll -------------------------------------------------------------------------

// Roll #1 of 1000d100 as the Table window makes it from the stored key.
void TableRoll1000d100(benchmark::State& state)
{
    const Key key = keyOf(1);
    const Word word = wordOf("Ansel", keyOf(99), 1);
    const notation::Notation dice = notation::Notation::parse("1000d100");
    std::int64_t total = 0;
    std::int64_t rolls = 0;
    for (auto _ : state) {
        const Token token = tokenOf("Mira", key, 1);
        RollStream stream(token, word, "Mira", 1);
        const notation::Outcome outcome = notation::roll(dice, stream);
        std::string line = rollLine("Mira", 1, word, token, notation::recordBody(dice, outcome));
        benchmark::DoNotOptimize(line);
        total += outcome.total;
        ++rolls;
    }
    state.counters["mean total"] = static_cast<double>(total) / static_cast<double>(rolls);
}
BENCHMARK(TableRoll1000d100)->Unit(benchmark::kMicrosecond);

// --- Logs -------------------------------------------------------------------------------

// A game's lines, made as they are asked for: players who roll in turn, a line of chat
// after every third roll, a new word every `rollsPerWord` rolls, and a new pledge for
// every player when theirs is used up (so that the game goes on as long as asked).
class Evening {
public:
    Evening(std::size_t players, std::size_t rollsPerWord)
        : rollsPerWord_(rollsPerWord)
        , words_(Chain::word, "Ansel", keyOf(99))
    {
        for (std::size_t p = 0; p < players; ++p)
            players_.push_back({"Player" + std::to_string(p + 1), static_cast<std::uint32_t>(p + 1)});
        for (Player& player : players_)
            renew(player);
    }

    // The next chat lines, each ending in LF.
    void next(std::string& out)
    {
        if (rolls_ % rollsPerWord_ == 0 || players_[0].next > maxRollNumber) {
            if (players_[0].next > maxRollNumber) {
                for (Player& player : players_)
                    renew(player);
            }
            std::vector<std::pair<std::string, Pledge>> pledges;
            for (const Player& player : players_)
                pledges.emplace_back(player.name, (*player.links)[0]);
            ++word_;
            out += "[21:30] Ansel: new scene " + tableLine("Ansel", word_, words_[word_], pledges) + "\n";
        }
        Player& player = players_[rolls_ % players_.size()];
        const std::uint32_t k = player.next++;
        const Token& token = (*player.links)[k];
        const notation::Notation& dice = dice_[rolls_ % dice_.size()];
        RollStream stream(token, words_[word_], player.name, k);
        out += player.name + ": "
            + rollLine(player.name, k, words_[word_], token, notation::recordBody(dice, notation::roll(dice, stream)))
            + "\n";
        if (rolls_ % 3 == 2)
            out += "[20:10] Ansel: and then?\n";
        ++rolls_;
    }

    std::size_t rolls() const { return rolls_; }

private:
    struct Player {
        std::string name;
        std::uint32_t seed = 0;
        std::uint32_t next = 1;
        std::unique_ptr<ChainLinks> links{};
    };

    static void renew(Player& player)
    {
        player.seed += 1000;
        player.links = std::make_unique<ChainLinks>(Chain::roll, player.name, keyOf(player.seed));
        player.next = 1;
    }

    std::vector<Player> players_;
    std::size_t rollsPerWord_;
    ChainLinks words_;
    std::uint32_t word_ = 0;
    std::size_t rolls_ = 0;
    std::vector<notation::Notation> dice_{notation::Notation::parse("1d20"),  notation::Notation::parse("3d6"),
                                          notation::Notation::parse("1d100"), notation::Notation::parse("4d6dl1"),
                                          notation::Notation::parse("2d8+3"), notation::Notation::parse("1d12")};
};

// A log made as it is read: the evening's lines, `extra` spliced in after the first line.
class LogSource : public std::streambuf {
public:
    LogSource(Evening& evening, std::size_t bytes, std::string extra)
        : evening_(evening)
        , left_(bytes)
        , extra_(std::move(extra))
    {
    }

    std::size_t made() const { return made_; }

protected:
    int_type underflow() override
    {
        buffer_.clear();
        if (!extra_.empty() && made_ > 0) {
            buffer_.swap(extra_);
        } else {
            while (buffer_.size() < 4096 && made_ + buffer_.size() < left_)
                evening_.next(buffer_);
        }
        if (buffer_.empty())
            return traits_type::eof();
        made_ += buffer_.size();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    Evening& evening_;
    std::size_t left_;
    std::string extra_;
    std::string buffer_;
    std::size_t made_ = 0;
};

// Output thrown away, as into a pipe that nobody reads, but for the last lines: the summary.
class Tail : public std::streambuf {
public:
    const std::vector<std::string>& last() const { return last_; }

protected:
    int_type overflow(int_type c) override
    {
        if (c != '\n') {
            if (line_.size() < 400)
                line_ += traits_type::to_char_type(c);
            return c;
        }
        last_.push_back(std::move(line_));
        line_.clear();
        if (last_.size() > 3)
            last_.erase(last_.begin());
        return c;
    }

private:
    std::string line_;
    std::vector<std::string> last_;
};

// Runs brindice-check --verify on the log; the reason it fails, or empty when the exit
// status is 0 and every one of the rolls that `rolls` gives afterwards is proven.
template <class Rolls>
std::string verify(std::istream& in, Rolls&& rolls)
{
    Tail tail;
    std::ostream out(&tail);
    std::ostringstream err;
    const int exit = roller::check::run({"--verify"}, in, out, err);
    const std::string proven = "table rolls: " + std::to_string(rolls())
        + " proven, 0 not matching, 0 not the player's, 0 not counted, 0 disputed, 0 that cannot be checked, 0 "
          "still secret; 0 findings, 0 disputes";
    if (exit != 0 || !err.str().empty() || tail.last().empty() || tail.last().front() != proven) {
        std::string why = "exit status " + std::to_string(exit) + ": " + err.str();
        for (const std::string& line : tail.last())
            why += line + "; ";
        return why;
    }
    return {};
}

// brindice-check --verify of an evening: `rolls` rolls by 10 players under 10 words.
void VerifyEvening(benchmark::State& state)
{
    const auto rolls = static_cast<std::size_t>(state.range(0));
    Evening evening(10, rolls / 10);
    std::string log;
    while (evening.rolls() < rolls)
        evening.next(log);
    for (auto _ : state) {
        std::istringstream in(log);
        const std::string why = verify(in, [&] { return rolls; });
        if (!why.empty()) {
            state.SkipWithError(("the evening's log is not proven: " + why).c_str());
            break;
        }
    }
    state.counters["rolls"] = static_cast<double>(rolls);
    state.counters["log bytes"] = static_cast<double>(log.size());
}
// The goal is 10,000 rolls; a tenth as many shows the cost growing with the log alone.
BENCHMARK(VerifyEvening)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// A chat line of a million bytes: words of plain chat, or (mixed) words in both cases, of
// other scripts, and the program's name, which the look-alike rule must take apart.
std::string longChatLine(bool mixed)
{
    std::string line = "[20:12] Bo: ";
    const std::array<std::string_view, 6> plain{"the ", "goblin ", "swings, ", "misses ", "Tor ", "again. "};
    const std::array<std::string_view, 6> words{
        "Brindice ", "rolls ", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ", "d20 ", "GG ", "caf\xC3\xA9 "};
    for (std::size_t i = 0; line.size() < 1'000'000 - 8; ++i)
        line += (mixed ? words : plain)[i % words.size()];
    line.resize(1'000'000);
    return line + "\n";
}

// range(0): 0 for plain chat, 1 for mixed.
void VerifyLongChatLine(benchmark::State& state)
{
    const std::string line = longChatLine(state.range(0) != 0);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Evening evening(10, 100);
        state.ResumeTiming();
        const HeapRise rise;
        LogSource source(evening, 200'000, line);
        std::istream in(&source);
        const std::string why = verify(in, [&] { return evening.rolls(); });
        if (!why.empty()) {
            state.SkipWithError(("the log with a long line is not proven: " + why).c_str());
            break;
        }
        peak = rise.megabytes();
    }
    state.counters["peak heap MB"] = peak;
}
BENCHMARK(VerifyLongChatLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A log of `range(0)` MB, made as it is read, with a new pledge for each player every 999 rolls
// and a new word every 5000 (the game master's chain has 999).
void VerifyLongLog(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0)) * 1'000'000;
    double peak = 0;
    std::size_t rolls = 0;
    for (auto _ : state) {
        Evening evening(10, 5000);
        const HeapRise rise;
        LogSource source(evening, bytes, "");
        std::istream in(&source);
        const std::string why = verify(in, [&] { return evening.rolls(); });
        if (!why.empty()) {
            state.SkipWithError(("the long log is not proven: " + why).c_str());
            break;
        }
        peak = rise.megabytes();
        rolls = evening.rolls();
    }
    state.counters["peak heap MB"] = peak;
    state.counters["rolls"] = static_cast<double>(rolls);
    state.counters["max resident MB"] = maxResidentMegabytes();
}
// The cost of the log grows with it; the heap stays that of the game.
BENCHMARK(VerifyLongLog)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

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
