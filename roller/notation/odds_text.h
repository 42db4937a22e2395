// The odds of a notation as people read and hear them, and as other tools read
// them: what brindice-check --odds prints and what the Odds window shows and
// says. No Qt here. The rules, once:
//
// Shown chances, in per cent with 4 decimals: "9.2593 %" (percentText). A
//   chance above 0 that rounds to 0 shows as "0.0000 %": --tsv has it exactly.
// Chances in sentences and speech, rounded (roundedPercent): 3 significant
//   figures and at most 3 decimals, without trailing zeros: "12.5", "9.26",
//   "55", "0.463"; "below 0.001" for a chance above 0 below 0.001 %, "above
//   99.9" for one that would round to 100 but falls short of 1 by more than
//   the 1e-12 that the odds are exact to.
// For other tools (shortestText): the shortest decimal that reads back to the
//   same double, as std::to_chars writes it: "0.125", "0.09259259259259259",
//   "1.1574074074074073e-05", "1".
// A mean or a standard deviation: 4 decimals, "10.5000" (fixedText).
// Ties: totals whose chances are within a relative 1e-10 of the greatest are
//   all "most likely"; the engine's rounding is far below that, and the
//   nearest distinct chances of a thousand dice differ by 1e-8.
// Speech: what a screen reader says has no colon or "%", which speech says as
//   words, and no "-" but a minus sign before a digit, which it reads as
//   "minus" where it would say "dash" between words: "percent", and commas
//   between the parts.
#pragma once

#include "odds.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roller::notation {

std::string percentText(double probability);
std::string roundedPercent(double probability);
std::string shortestText(double value);
std::string fixedText(double value);

// The chance of each total or more, and of each total or less, one entry per
// entry of odds.totals, summed with the error of a few terms whatever their
// number: the lists that show every total need them all, and Odds::atLeast
// sums anew each time.
struct Tails {
    std::vector<double> atLeast;
    std::vector<double> atMost;
};
Tails tailsOf(const Odds& odds);

// The most likely totals: those tied for the greatest chance (see Ties above),
// how many they are, the first of them ascending (as many as are listed by
// name), and that chance; none when there is no total.
inline constexpr std::size_t listedMostLikely = 3;
struct MostLikely {
    std::size_t count = 0;
    std::vector<std::int64_t> totals;  // at most listedMostLikely
    double probability = 0;
};
MostLikely mostLikelyOf(const Odds& odds);

// "10 and 11, 12.5000 % each", "7, 16.6667 %", "any of 20 totals, 5.0000 % each"
// (more than listedMostLikely), with the chance as `percent` writes it.
std::string mostLikelyText(const MostLikely& most, std::string (*percent)(double));

// "chance of 15 or more: 9.2593 %", "chance of 15 or less: 90.7407 %".
std::string chanceText(std::int64_t target, double probability, bool orMore);

// What a chart of the odds shows, for those who cannot see it, in words that
// speech keeps: "3d6, totals 3 to 18, most likely 10 and 11, 12.5 percent each";
// "1000d6!, no total, every roll is left out".
std::string chartDescription(const std::string& notation, const Odds& odds, const MostLikely& most);

// What is said after the odds change: "3d6, mean 10.5, totals 3 to 18", then,
// with a target, ", chance of 15 or more 9.26 percent", and the rolls left out
// that count (refusals, not the negligible): ", 36.9 percent refused for passing
// 1000 dice", ", 50 percent divide by 0". The mean is rounded to 1 decimal.
std::string spokenSummary(const std::string& notation, const Odds& odds, std::optional<std::int64_t> target);
// The part of it for a target alone: "chance of 15 or more 9.26 percent".
std::string spokenChance(std::int64_t target, double probability);

// A whole number as a target is written: blanks around it, an optional sign,
// decimal digits, within 64 bits. Nothing else.
std::optional<std::int64_t> readWholeNumber(std::string_view text);

}  // namespace roller::notation
