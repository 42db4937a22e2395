// The odds as text (odds_text.h states the rules).
#include "odds_text.h"

#include "compensated_sum.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace roller::notation {

namespace {

// Turns odds into text for reading, speech and other tools. Numbers pass through a few formatters,
// printed, trimmed and shortestText, and the longer phrases are built on those. tailsOf and
// mostLikelyOf first condense the list of totals. The caller hands the MostLikely on to
// mostLikelyText or chartDescription, so the ties are found once for several uses. Nothing here
// keeps state between calls.
constexpr double tie = 1e-10;

using detail::Sum;

// The format must take exactly one double. A result that does not fit the buffer with its closing
// null is replaced, not cut short.
std::string printed(const char* format, double value)
{
    std::array<char, 64> buffer{};
    const int length = std::snprintf(buffer.data(), buffer.size(), format, value);
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size())
        return shortestText(value);  // beyond any chance or total the odds hold
    return {buffer.data(), static_cast<std::size_t>(length)};
}

// `value` with at most `decimals` decimals, without trailing zeros: "12.5", "55".
std::string trimmed(double value, int decimals)
{
    std::string text = printed(("%." + std::to_string(decimals) + "f").c_str(), value);
    // Without a point the zeros belong to the number: "100" printed with 0 decimals must not
    // shrink to "1".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A small negative mean gets here: -0.04 with 1 decimal prints as "-0.0" and is trimmed to
    // "-0".
    return text == "-0" ? "0" : text;
}

std::string totalsText(const Odds& odds)
{
    // Both callers deal with empty totals first, so there is at least one.
    if (odds.totals.size() == 1)
        return "total " + std::to_string(odds.lowest()) + " always";
    return "totals " + std::to_string(odds.lowest()) + " to " + std::to_string(odds.highest());
}

std::string spokenPercent(double probability)
{
    return roundedPercent(probability) + " percent";
}

}  // namespace

std::string percentText(double probability)
{
    return printed("%.4f", probability * 100) + " %";
}

std::string roundedPercent(double probability)
{
    if (probability <= 0)
        return "0";
    // Within what the odds are exact to, a sum of every chance is all of them.
    if (probability >= 1 - 1e-12)
        return "100";
    const double percent = probability * 100;
    if (percent < 0.001)
        return "below 0.001";
    // The decimals that leave 3 significant figures: 9.259 has a logarithm of 0.97, floored to 0,
    // so 2 decimals and "9.26". The floor matters below 1: 0.463 gives -0.33, floored to -1, so 3
    // decimals, where a plain cast would give 2.
    const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(percent))), 0, 3);
    const std::string text = trimmed(percent, decimals);
    // A full chance has returned above, so "100" here comes from rounding alone, as 99.96 does
    // with 1 decimal.
    return text == "100" ? "above 99.9" : text;
}

std::string shortestText(double value)
{
    // The shortest form of a double takes at most 24 characters, so 32 are enough.
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string("nan");
}

std::string fixedText(double value)
{
    const std::string text = printed("%.4f", value);
    return text == "-0.0000" ? "0.0000" : text;
}

Tails tailsOf(const Odds& odds)
{
    const std::size_t n = odds.totals.size();
    Tails tails;
    tails.atLeast.resize(n);
    tails.atMost.resize(n);
    // Each tail is summed from its own end. Taking one as 1 minus the other would lose the digits
    // of a small tail. The totals must ascend for the names to hold.
    Sum below;
    for (std::size_t i = 0; i < n; ++i) {
        below.add(odds.totals[i].probability);
        tails.atMost[i] = below.value();
    }
    Sum above;
    // Counts down from n - 1 to 0 without letting the unsigned index wrap in the body; n of 0
    // skips the loop.
    for (std::size_t i = n; i-- > 0;) {
        above.add(odds.totals[i].probability);
        tails.atLeast[i] = above.value();
    }
    return tails;
}

MostLikely mostLikelyOf(const Odds& odds)
{
    MostLikely most;
    for (const Odds::Total& t : odds.totals)
        most.probability = std::max(most.probability, t.probability);
    for (const Odds::Total& t : odds.totals) {
        if (t.probability < most.probability * (1 - tie))
            continue;
        // The count goes up for each tie, listed or not: 20 ties give a count of 20 and 3 totals.
        if (most.count++ < listedMostLikely)
            most.totals.push_back(t.total);
    }
    return most;
}

std::string mostLikelyText(const MostLikely& most, std::string (*percent)(double))
{
    if (most.count == 0)
        return "none";
    const std::string chance = percent(most.probability);
    if (most.count == 1)
        return std::to_string(most.totals.front()) + ", " + chance;
    if (most.count > listedMostLikely)
        return "any of " + std::to_string(most.count) + " totals, " + chance + " each";
    std::string text;
    // Three totals read "9, 10 and 11", two "10 and 11".
    for (std::size_t i = 0; i < most.totals.size(); ++i)
        text += (i == 0 ? "" : i + 1 == most.totals.size() ? " and " : ", ") + std::to_string(most.totals[i]);
    return text + ", " + chance + " each";
}

std::string chanceText(std::int64_t target, double probability, bool orMore)
{
    return "chance of " + std::to_string(target) + (orMore ? " or more: " : " or less: ") + percentText(probability);
}

std::string chartDescription(const std::string& notation, const Odds& odds, const MostLikely& most)
{
    if (odds.totals.empty())
        return notation + ", no total, every roll is left out";
    return notation + ", " + totalsText(odds) + ", most likely " + mostLikelyText(most, spokenPercent);
}

std::string spokenChance(std::int64_t target, double probability)
{
    return "chance of " + std::to_string(target) + " or more " + spokenPercent(probability);
}

std::string spokenSummary(const std::string& notation, const Odds& odds, std::optional<std::int64_t> target)
{
    std::string spoken = notation;
    if (odds.totals.empty())
        spoken += ", no total";
    else
        spoken += ", mean " + trimmed(odds.mean(), 1) + ", " + totalsText(odds);
    if (target)
        spoken += ", " + spokenChance(*target, odds.atLeast(*target));
    // A roll left out for another reason adds nothing to the speech.
    for (const Odds::LeftOut& left : odds.leftOuts) {
        if (left.reason == Odds::Reason::TooManyDice)
            spoken +=
                ", " + spokenPercent(left.probability) + " refused for passing " + std::to_string(maxDice) + " dice";
        else if (left.reason == Odds::Reason::DividesByZero)
            spoken += ", " + spokenPercent(left.probability) + " divide by 0";
    }
    return spoken;
}

std::optional<std::int64_t> readWholeNumber(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // from_chars takes a '-' but no '+', and nothing but digits after the sign.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    // After a '+' a '-' is no sign, so "+-5" fails the digit check. The '-' stays in `text`, so
    // that from_chars can reach the least 64-bit value.
    const std::string_view digits = !plus && !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping before the end refuses "12x"; a number past 64 bits comes back as an error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace roller::notation
