// The odds of a notation. For any text that reads as a notation:
// - the odds are worked out, or refused with an OddsError at a column of the text;
// - their probabilities are above 0, their totals ascending, and with what is
//   left out (each reason once, above 0) they sum to 1 within 1e-12;
// - a roll of it with random throws gives a total the odds hold, or is
//   refused for a reason that the odds leave out;
// - and the whole of it takes at most 20 s of processor time: the engine's own
//   limit is about a second unsanitised, and the sanitisers slow this code
//   down about 20 times (1000d1000, 0.2 s in the default build, takes 5 s here).
#include "odds.h"
#include "check.h"
#include "dice_notation.h"
#include "throw_source.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <string_view>

namespace {

using namespace roller::notation;

// Throws from a generator seeded by the input (splitmix64).
class Throws final : public roller::notation::ThrowSource {
public:
    explicit Throws(std::uint64_t seed)
        : state_(seed)
    {
    }
    std::uint32_t throwDie(std::uint32_t sides) override
    {
        return 1 + static_cast<std::uint32_t>(fuzz::splitmix64(state_) % sides);
    }

private:
    std::uint64_t state_;
};

void checkOdds(std::string_view text)
{
    Notation notation;
    try {
        notation = Notation::parse(text);
    } catch (const NotationError&) {
        return;
    }
    const std::string shown = "'" + fuzz::printable(text) + "'";
    Odds odds;
    try {
        odds = oddsOf(notation);
    } catch (const OddsError& error) {
        fuzz::require(error.column() >= 1 && error.column() <= fuzz::characters(text),
                      "a refusal names a column of the text", shown + ": " + error.what());
        return;
    }
    double sum = odds.leftOut;
    double carry = 0;
    for (std::size_t i = 0; i < odds.totals.size(); ++i) {
        const Odds::Total& t = odds.totals[i];
        fuzz::require(t.probability > 0 && t.probability <= 1 + 1e-12, "every probability lies in (0, 1]",
                      shown + " total " + std::to_string(t.total));
        fuzz::require(i == 0 || odds.totals[i - 1].total < t.total, "the totals ascend",
                      shown + " total " + std::to_string(t.total));
        const double next = sum + t.probability;
        carry += std::abs(sum) >= t.probability ? (sum - next) + t.probability : (t.probability - next) + sum;
        sum = next;
    }
    fuzz::require(std::abs(sum + carry - 1) <= 1e-12, "the odds and what is left out sum to 1",
                  shown + " sums to 1 + " + std::to_string(sum + carry - 1));
    std::set<Odds::Reason> reasons;
    double leftOut = 0;
    for (const Odds::LeftOut& l : odds.leftOuts) {
        fuzz::require(l.probability > 0 && !l.text.empty() && reasons.insert(l.reason).second,
                      "each reason left out is said once, with its chance above 0", shown + ": " + l.text);
        leftOut += l.probability;
    }
    fuzz::require(std::abs(leftOut - odds.leftOut) <= 1e-15, "leftOut is the sum of what is left out", shown);

    Throws throws(fuzz::hashOf(text));
    try {
        const Outcome outcome = roll(notation, throws);
        fuzz::require(odds.probabilityOf(outcome.total) > 0, "a roll gives a total that the odds hold",
                      shown + " rolled " + std::to_string(outcome.total));
    } catch (const NotationError& error) {
        const std::string what = error.what();
        const bool divided = what.find("a divisor other than 0") == 0;
        fuzz::require(reasons.count(divided ? Odds::Reason::DividesByZero : Odds::Reason::TooManyDice) == 1,
                      "a refused roll is one that the odds leave out", shown + ": " + what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Processor time, so that a busy machine does not make an input look slow.
    const std::clock_t start = std::clock();
    checkOdds(text);
    const std::clock_t spent = std::clock() - start;
    fuzz::require(spent <= 20 * CLOCKS_PER_SEC, "no input takes more than 20 s",
                  "'" + fuzz::printable(text) + "' took "
                      + std::to_string(static_cast<long long>(spent) * 1000 / CLOCKS_PER_SEC) + " ms");
    return 0;
}
