/*
 * Checks the dice engine and its random source with clocks that the tests set, which makes a roll
 * repeatable: the reading gives the seed, and the seed gives the throws. Small rolls are compared
 * with outcomes written in a table, long and randomly chosen ones with sequentialSum started from
 * seedAt of the same reading. Other tests pin the seed arithmetic, the errors for bad counts and
 * dice, and the reseeding before each roll. Only the last test reads the real clock.
 */
#include "dice_engine.h"
#include "param_names.h"
#include "platform.h"
#include "sequential_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using roller::ConversionError;
using roller::DiceEngine;
using roller::RandomSource;
using roller::TimeOfDay;
using rollertest::seedAt;
using rollertest::sequentialSum;

// An engine whose clock reads whatever the test sets.
struct FixedClock {
    TimeOfDay now{0, 0, 0, 0};
    // The callback holds the address of this object, so a copied or moved FixedClock would leave
    // its engine reading the old object's time. Keep the fixture where it was made and change
    // `now` in place.
    DiceEngine engine{[this] { return now; }};
};

// One roll with its known result. The count and the outcome are texts because RollDice takes and
// returns them so.
struct ClockCase {
    TimeOfDay time;
    int sides;
    const char* count;
    std::vector<int> throws;  // empty where only the outcome is known
    const char* outcome;
};

void PrintTo(const ClockCase& c, std::ostream* os)
{
    *os << c.time.hour << ':' << c.time.minute << ':' << c.time.second << '.' << c.time.millisecond << ", " << c.sides
        << " sides, count '" << c.count << "'";
}

class RollDiceWithFixedClock : public testing::TestWithParam<ClockCase> {};

TEST_P(RollDiceWithFixedClock, GivesTheKnownOutcome)
{
    const ClockCase& c = GetParam();
    FixedClock fixture;
    fixture.now = c.time;
    EXPECT_EQ(fixture.engine.RollDice(c.sides, c.count), c.outcome);

    // RollDice gives only the sum, so the single throws are drawn again from a separate source
    // seeded by the same reading. NextBelow counts from 0, hence the 1 added to each. At midnight
    // three d6 give 1, 1 and 6, which is the "8" of the table.
    if (!c.throws.empty()) {
        RandomSource random([&] { return c.time; });
        random.ReseedFromClock();
        std::vector<int> throws;
        for (std::size_t i = 0; i < c.throws.size(); ++i)
            throws.push_back(random.NextBelow(c.sides) + 1);
        EXPECT_EQ(throws, c.throws);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RollDiceWithFixedClock,
    testing::Values(ClockCase{{0, 0, 0, 0}, 4, "1", {1}, "1"}, ClockCase{{0, 0, 0, 0}, 6, "3", {1, 1, 6}, "8"},
                    ClockCase{{0, 0, 0, 0}, 100, "2", {1, 4}, "5"}, ClockCase{{0, 0, 0, 0}, 10, "10", {}, "39"},
                    ClockCase{{0, 0, 1, 0}, 20, "1", {}, "8"}, ClockCase{{0, 0, 1, 0}, 100, "2", {38, 70}, "108"},
                    ClockCase{{0, 0, 1, 0}, 6, "3", {}, "11"}, ClockCase{{23, 59, 59, 999}, 100, "2", {73, 100}, "173"},
                    // Counts of zero or less throw nothing.
                    ClockCase{{0, 0, 1, 0}, 6, "0", {}, "0"}, ClockCase{{0, 0, 1, 0}, 6, "-5", {}, "0"},
                    ClockCase{{0, 0, 1, 0}, 6, "$FFFFFFFF", {}, "0"}),
    [](const auto& info) {
        // The time has to be in the name: "3" with d6 stands in the table at two readings, and
        // googletest needs distinct names.
        const ClockCase& c = info.param;
        return testnames::spell(c.count) + "_d" + std::to_string(c.sides) + "_at_"
            + testnames::timeOfDay(c.time.hour, c.time.minute, c.time.second, c.time.millisecond);
    });

TEST(RandomSource, SeedIsTheMillisecondsSinceMidnight)
{
    TimeOfDay now{23, 59, 59, 999};
    RandomSource random([&] { return now; });
    random.ReseedFromClock();
    EXPECT_EQ(random.seed(), 86'399'999u);
    // The source holds a reference to `now`, so the second reseeding must read the clock again:
    // (12 * 3600 + 34 * 60 + 56) * 1000 + 789 = 45,296,789.
    now = {12, 34, 56, 789};
    random.ReseedFromClock();
    EXPECT_EQ(random.seed(), 45'296'789u);
}

TEST(RandomSource, NextBelowUsesTheNewSeed)
{
    RandomSource random([] { return TimeOfDay{0, 0, 0, 0}; });
    random.ReseedFromClock();
    // From seed 0 the step gives 1, and 1 * n >> 32 is 0 for every die.
    EXPECT_EQ(random.NextBelow(100), 0);
    EXPECT_EQ(random.seed(), 1u);
    // The draw uses the seed after the step, not before it: 134775814 * 100 is 13477581400, and
    // shifting that right by 32 bits leaves 3.
    EXPECT_EQ(random.NextBelow(100), 3);  // seed 134775814
    EXPECT_EQ(random.seed(), 134'775'814u);
}

TEST(RollDice, OtherCountTextsRollLikeTheirValue)
{
    FixedClock fixture;
    fixture.now = {10, 20, 30, 400};
    DiceEngine& engine = fixture.engine;
    // Two calls on one engine can be compared because each roll starts again from the clock, which
    // stands still here. If the second went on from where the first stopped, it would draw other
    // throws.
    EXPECT_EQ(engine.RollDice(8, " 7"), engine.RollDice(8, "7"));
    EXPECT_EQ(engine.RollDice(8, "+3"), engine.RollDice(8, "3"));
    EXPECT_EQ(engine.RollDice(8, "$A"), engine.RollDice(8, "10"));
    EXPECT_EQ(engine.RollDice(8, "$a"), engine.RollDice(8, "10"));
}

TEST(RollDice, RejectedCountPassesTheConversionError)
{
    FixedClock fixture;
    for (const char* text : {"", "7 ", "abc", "3d6", "1.5", "-$5", "2147483648"}) {
        try {
            fixture.engine.RollDice(6, text);
            // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would leave the
            // test at once.
            ADD_FAILURE() << "rolled '" << text << "'";
        } catch (const ConversionError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("'") + text + "' is not a valid integer value");
        }
    }
}

// The window passes only its eight dice; any other caller asking for a die
// without sides gets a clear error at once, whatever the count.
TEST(RollDice, RejectsADieWithoutSides)
{
    FixedClock fixture;
    for (int sides : {0, -1, -6, INT_MIN}) {
        // "abc" fixes the order of the checks: if the count were converted first, the error would
        // be about the count and the message test below would fail. The other counts show that
        // even a roll of no dice is refused.
        for (const char* count : {"0", "1", "2147483647", "abc"}) {
            try {
                fixture.engine.RollDice(sides, count);
                ADD_FAILURE() << "rolled " << count << " dice with " << sides << " sides";
            } catch (const std::invalid_argument& error) {
                EXPECT_NE(std::string(error.what()).find("at least one side"), std::string::npos) << error.what();
            } catch (const std::exception& error) {
                ADD_FAILURE() << sides << " sides, count " << count << ": " << error.what();
            }
        }
    }
    // One side is still a die: every throw is 1.
    EXPECT_EQ(fixture.engine.RollDice(1, "2147483647"), "2147483647");
}

TEST(RollDice, EachRollReseedsFromTheClock)
{
    FixedClock fixture;
    fixture.now = {0, 0, 1, 0};
    const std::string first = fixture.engine.RollDice(100, "50");
    fixture.engine.RollDice(100, "17");  // moves the generator on
    EXPECT_EQ(fixture.engine.RollDice(100, "50"), first);
    fixture.now = {0, 0, 1, 1};
    // Different seeds can give equal sums, so this holds for these two readings and not for any
    // pair. Both are fixed, which keeps the result repeatable; after changing a reading, the sums
    // may happen to meet.
    EXPECT_NE(fixture.engine.RollDice(100, "50"), first);
}

// The sum of the largest count no longer wraps around at 32 bits.
TEST(RollDice, LargestCountGivesTheExactSum)
{
    FixedClock fixture;
    fixture.now = {18, 5, 42, 123};
    const std::int64_t expected = sequentialSum(seedAt(fixture.now), 100, 2147483647);
    // Makes sure that the case really goes past 32 bits. With an average throw of 50.5 the sum is
    // near 108 thousand million.
    EXPECT_GT(expected, INT32_MAX);
    EXPECT_EQ(fixture.engine.RollDice(100, "2147483647"), std::to_string(expected));
}

// Many random clock readings, dice and counts against the step-by-step model.
TEST(RollDice, MatchesTheSequentialModel)
{
    // The fixed seed repeats the same cases on every run with one standard library. Another
    // library may turn the same numbers into other cases, since the standard leaves the method of
    // uniform_int_distribution open; the failure message therefore gives sides, count and seed.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> hour(0, 23), minute(0, 59), second(0, 59), ms(0, 999);
    std::uniform_int_distribution<std::size_t> die(0, roller::dieRows.size() - 1);
    std::uniform_int_distribution<int> smallCount(-3, 40), largeCount(0, 200'000);
    FixedClock fixture;
    for (int i = 0; i < 2000; ++i) {
        // Braces evaluate their elements from left to right, so the order of the four draws is
        // fixed.
        fixture.now = {hour(random), minute(random), second(random), ms(random)};
        const int sides = roller::sidesOf(roller::dieRows[die(random)].kind);
        // Every tenth case, 200 in all, may have up to 200,000 throws. The others stay between -3
        // and 40, where counts of zero or less and very short rolls come up often.
        const int count = i % 10 == 0 ? largeCount(random) : smallCount(random);
        const std::int64_t expected = sequentialSum(seedAt(fixture.now), sides, count);
        // ASSERT stops at the first mismatch, as one fault could otherwise fill the output with up
        // to 2000 failures.
        ASSERT_EQ(fixture.engine.RollDice(sides, std::to_string(count)), std::to_string(expected))
            << sides << " sides, count " << count << ", seed " << seedAt(fixture.now);
    }
}

TEST(SystemClock, ReadsTheUtcTimeOfDay)
{
    using namespace std::chrono;
    const auto before = system_clock::now();
    const TimeOfDay t = roller::systemClock();
    const auto after = system_clock::now();
    // Both bounds are measured from the start of the day of `before`. If midnight passes before
    // `after` is taken, `hi` reaches 86,400,000 or more while the reading may have started again
    // near 0, so the comparison is skipped.
    const auto dayStart = floor<days>(before);
    const long long lo = duration_cast<milliseconds>(before - dayStart).count();
    const long long hi = duration_cast<milliseconds>(after - dayStart).count();
    const long long got = ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond;
    if (hi < 86'400'000) {  // the reading did not straddle midnight
        EXPECT_GE(got, lo);
        EXPECT_LE(got, hi);
    }
}

}  // namespace
