// The dice roll engine of brindice: reads a count text, reseeds the generator
// from the UTC time of day and sums the throws of one die. No Qt here: the
// roller's windows call RollDice and show the text it returns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace roller {

// A UTC reading of the time of day; the generator's seed is made from it.
struct TimeOfDay {
    int hour;
    int minute;
    int second;
    int millisecond;

    bool operator==(const TimeOfDay&) const = default;
};

// The production clock: UTC time of day from the platform layer's GetSystemTime.
TimeOfDay systemClock();

// Raised for a count text that is not a whole number. The message quotes the
// text exactly as the user left it, blanks included.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(std::string_view text);
};

// Reads a count text. Rules, in order:
//  1. Leading spaces (code 32 only) are skipped.
//  2. "-" or "+" gives the sign; otherwise "$" starts a hexadecimal number.
//     A sign followed by "$" is not hexadecimal and is rejected.
//  3. Decimal: at least one digit; the value must stay within 2147483647
//     (so 2147483648 is rejected with or without "-"); leading zeros allowed.
//  4. Hexadecimal: at least one digit 0-9, A-F, a-f; at most eight significant
//     digits, read as a 32-bit pattern, so "$FFFFFFFF" is -1.
//  5. The whole text must be consumed: trailing blanks or any other character,
//     and the empty text, are rejected.
// Throws ConversionError for a rejected text.
std::int32_t ParseDiceCount(std::string_view text);

// The eight dice of the roller, top to bottom as the window shows them; each
// enumerator is named after the die's button and its value is its number of sides.
enum class DieKind : int {
    four_side = 4,
    six_side = 6,
    eight_side = 8,
    ten_side = 10,
    twelve_side = 12,
    twenty_side = 20,
    thirty_side = 30,
    hund_side = 100,
};

constexpr int sidesOf(DieKind kind)
{
    return static_cast<int>(kind);
}

// What each die binds in the roller window, by object name.
struct DieRow {
    DieKind kind;
    std::string_view button;
    std::string_view caption;
    std::string_view countBox;
    std::string_view outcomeLabel;
    std::string_view clickHandler;
};

inline constexpr std::array<DieRow, 8> dieRows{{
    {DieKind::four_side, "four_side", "&4-Sided", "fourside", "fourroll", "four_sideClick"},
    {DieKind::six_side, "six_side", "&6-sided", "sixside", "sixroll", "six_sideClick"},
    {DieKind::eight_side, "eight_side", "&8-sided", "eightside", "eightroll", "eight_sideClick"},
    {DieKind::ten_side, "ten_side", "1&0-sided", "tenside", "tenroll", "ten_sideClick"},
    {DieKind::twelve_side, "twelve_side", "&12-sided", "twelveside", "twelveroll", "twelve_sideClick"},
    {DieKind::twenty_side, "twenty_side", "&20-sided", "twentyside", "twentyroll", "twenty_sideClick"},
    {DieKind::thirty_side, "thirty_side", "&30-sided", "thirtyside", "thirtyroll", "thirty_sideClick"},
    {DieKind::hund_side, "hund_side", "100-&sided", "hundside", "hundroll", "hund_sideClick"},
}};

// The generator: a 32-bit linear congruential step, reseeded from the clock.
class RandomSource {
public:
    // The generator's step: seed := seed * multiplier + increment (mod 2^32).
    static constexpr std::uint32_t multiplier = 0x08088405u;
    static constexpr std::uint32_t increment = 1u;

    explicit RandomSource(std::function<TimeOfDay()> clock);

    // Seed := milliseconds since midnight of the clock's reading.
    void ReseedFromClock();
    // Steps the generator, then maps the new seed to 0 .. n-1 by the high half
    // of seed * n. n is a number of sides, at least 1.
    std::int32_t NextBelow(std::int32_t n);
    // The sum of `count` calls of NextBelow(n), leaving the seed where they
    // would; large counts are summed without stepping through every throw.
    // Throws std::invalid_argument for n < 1.
    std::int64_t sumBelow(std::int32_t n, std::int32_t count);

    std::uint32_t seed() const { return seed_; }

private:
    std::function<TimeOfDay()> clock_;
    std::uint32_t seed_ = 0;
};

// The UTC time of day whose milliseconds since midnight are `seed`; the
// inverse of ReseedFromClock for every reading of a day.
TimeOfDay readingOfSeed(std::uint32_t seed);

// How many throws a roll's record lists one by one; larger rolls list these
// first throws and give the total of all of them.
inline constexpr std::int32_t listedThrows = 10;

// One roll with everything needed to check it: the clock reading the
// generator was seeded from, the die, the count and the outcome.
struct RollRecord {
    TimeOfDay reading{};     // recovered from `seed`, never read twice
    std::uint32_t seed = 0;  // the seed the throws were drawn from
    int sides = 0;
    std::int32_t count = 0;        // as read from the count text
    std::int64_t total = 0;        // sum of all the throws; 0 for a count of 0 or less
    std::vector<int> firstThrows;  // the first min(count, listedThrows) throws, in order
};

// The outcome as the roller shows it: the total in decimal, "0" when nothing was rolled.
std::string outcomeText(const RollRecord& record);

class DiceEngine {
public:
    explicit DiceEngine(std::function<TimeOfDay()> clock);

    // The roll of RollDice, with its record. A ConversionError from the count
    // passes to the caller; `sides` < 1 throws std::invalid_argument.
    RollRecord Roll(int sides, std::string_view countText);

    // Reseeds from the clock, reads the count and returns the sum of that many
    // throws of a die with `sides` sides, in decimal; "0" for a count of 0 or
    // less. A ConversionError from the count passes to the caller.
    // The total is kept in 64 bits, so every accepted count gives its exact sum.
    // Built on Roll: the text is outcomeText of its record.
    // A die needs at least one side: `sides` < 1 throws std::invalid_argument.
    std::string RollDice(int sides, std::string_view countText);

private:
    RandomSource random_;
};

}  // namespace roller
