// The exact odds of a notation: the chance of each total that a roll of it can
// give, worked out before anything is thrown. No Qt here, nothing beyond the
// standard library. The rules, once:
//
// Meaning
//   The odds of a notation are those of rolling it (roll() in dice_notation.h):
//   every modifier as the roller applies it, in its order, and / rounding down.
//   Labels and comments change nothing.
// What is left out, and said
//   - Rolls that the roller refuses: those that pass 1000 dice through their
//     explosions and rerolls (counted over the whole roll), and those that
//     divide by a 0 they threw. Where a roll would do both, the refusal that the
//     roller meets first is the one counted.
//   - Chains of explosions and rerolls are followed until what is left of them
//     is negligible, and the far tails of a distribution are cut where they
//     hold next to nothing: together below 1e-13 of all rolls.
//   - A chance of refusal for passing 1000 dice below 1e-15 is not worked out:
//     those rolls are counted as if the roller made them.
// Exactness
//   Every probability is within 1e-12 of the exact one: the arithmetic is in
//   doubles, sums of products of probabilities, compensated where many like
//   terms meet, and held to exact integer answers by its tests. A chance below
//   about 1e-300 reads as 0.
// Limits: never a hang
//   A notation whose distribution would have more than 1,000,000 possible
//   totals, or whose work would take more than about a second on one core, is
//   refused with OddsError, at the column of the term or operator at fault.
#pragma once

#include "dice_notation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace roller::notation {

struct Odds {
    struct Total {
        std::int64_t total = 0;
        double probability = 0;  // above 0
    };
    // Why some rolls are not in `totals`.
    enum class Reason {
        Negligible,     // chains cut and far tails: always below 1e-13
        TooManyDice,    // refused for passing 1000 dice
        DividesByZero,  // refused for dividing by a 0 it threw
    };
    struct LeftOut {
        Reason reason = Reason::Negligible;
        double probability = 0;
        // As the Odds window and brindice-check --odds show it:
        // "refused for passing 1000 dice: 33.4123 %", "divides by 0: 16.6667 %",
        // "chains longer than 19 dice left out: below 0.000000000001 %".
        std::string text;
    };

    // Every total with a chance above 0, ascending, but those of the far tails
    // that were cut (which leftOuts says); at most 1,000,000 of them.
    std::vector<Total> totals;
    // The chance of what is not in `totals`, each reason once (none when
    // nothing is left out); `leftOut` is their sum, so that the probabilities
    // and `leftOut` sum to 1.
    std::vector<LeftOut> leftOuts;
    double leftOut = 0;

    std::int64_t lowest() const;   // the least total in `totals`; 0 if there is none
    std::int64_t highest() const;  // the greatest
    double probabilityOf(std::int64_t total) const;
    // The chance that a roll gives at least (at most) `total`, out of all rolls:
    // rolls left out count as neither.
    double atLeast(std::int64_t total) const;
    double atMost(std::int64_t total) const;
    // Over the rolls in `totals` (those left out are not among them); 0 if there is none.
    double mean() const;
    double standardDeviation() const;
};

// A notation whose odds cannot be shown, though it can be rolled. what() reads
// as the notation's errors do: "odds of at most 1,000,000 possible totals were
// expected (this one has about 4,000,000: too many to show) at column 5".
class OddsError : public NotationError {
public:
    enum class Reason { TooManyTotals, TooMuchWork };
    OddsError(std::size_t column, const std::string& expected, Reason reason);
    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

// The odds of the notation's total. Throws OddsError where they cannot be
// shown, and NotationError for a default-constructed notation.
Odds oddsOf(const Notation& notation);

namespace detail {
// As oddsOf(notation), as if a roll could throw at most `mostDice` dice: for
// tests, which can follow every throw of a roll only while rolls are short.
Odds oddsOf(const Notation& notation, std::size_t mostDice);
}  // namespace detail

}  // namespace roller::notation
