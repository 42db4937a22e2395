// The record of a roll: what the roller shows on an outcome and what
// brindice-check prints, made from the engine's Roll.
#include "dice_engine.h"
#include "param_names.h"
#include "roll_record.h"
#include "sequential_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using roller::ConversionError;
using roller::DiceEngine;
using roller::ReadingError;
using roller::RollRecord;
using roller::TimeOfDay;
using rollertest::seedAt;

bool sameReading(const TimeOfDay& a, const TimeOfDay& b)
{
    return a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond;
}

RollRecord rollAt(const TimeOfDay& reading, int sides, std::string_view count)
{
    // The clock hands back the same reading however often it is asked, and each call builds a
    // fresh engine, so a roll depends on the arguments alone and nothing carries over from an
    // earlier one.
    DiceEngine engine([reading] { return reading; });
    return engine.Roll(sides, count);
}

// The throws of a roll, one step of the generator at a time.
std::vector<int> modelThrows(std::uint32_t seed, int sides, std::int64_t howMany)
{
    std::vector<int> throws;
    for (std::int64_t i = 0; i < howMany; ++i) {
        // The seed moves on before a throw is taken from it, so the clock's own seed gives no
        // throw. From seed 0 the steps are 1 and then 134775814, both of which make a 1 on a d6,
        // as in the "1 + 1 + 6" example below.
        seed = rollertest::nextSeed(seed);
        throws.push_back(static_cast<int>(rollertest::throwOf(seed, sides)));
    }
    return throws;
}

struct RecordCase {
    TimeOfDay reading;
    int sides;
    const char* count;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter when a
// case fails, in place of a dump of its bytes.
void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << roller::formatReading(c.reading) << ", " << c.sides << " sides, count '" << c.count << "'";
}

class RecordOfAKnownRoll : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordOfAKnownRoll, ListsTheReadingTheThrowsAndTheTotal)
{
    const RecordCase& c = GetParam();
    const RollRecord record = rollAt(c.reading, c.sides, c.count);
    EXPECT_EQ(roller::recordText(record), c.text);
    EXPECT_TRUE(sameReading(record.reading, c.reading));
    // The record keeps the seed the clock gave, not the one the throws leave behind. For
    // 12:34:56.789 that is 45296789, the milliseconds since midnight.
    EXPECT_EQ(record.seed, seedAt(c.reading));
    EXPECT_EQ(record.sides, c.sides);
    // The outcome the window shows is the one RollDice has always given.
    DiceEngine engine([&c] { return c.reading; });
    // The second engine is stopped at the same reading, so it starts from the same seed and both
    // ways of rolling must agree on the outcome text.
    EXPECT_EQ(roller::outcomeText(record), engine.RollDice(c.sides, c.count));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RecordOfAKnownRoll,
    testing::Values(
        // The engine's clock-fixed examples.
        RecordCase{{0, 0, 0, 0}, 4, "1", "1 x d4 at 00:00:00.000 UTC: 1"},
        RecordCase{{0, 0, 0, 0}, 6, "3", "3 x d6 at 00:00:00.000 UTC: 1 + 1 + 6 = 8"},
        RecordCase{{0, 0, 0, 0}, 100, "2", "2 x d100 at 00:00:00.000 UTC: 1 + 4 = 5"},
        RecordCase{{0, 0, 0, 0}, 10, "10", "10 x d10 at 00:00:00.000 UTC: 1 + 1 + 9 + 3 + 3 + 7 + 4 + 2 + 4 + 5 = 39"},
        RecordCase{{0, 0, 1, 0}, 20, "1", "1 x d20 at 00:00:01.000 UTC: 8"},
        RecordCase{{0, 0, 1, 0}, 100, "2", "2 x d100 at 00:00:01.000 UTC: 38 + 70 = 108"},
        RecordCase{{0, 0, 1, 0}, 6, "3", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11"},
        RecordCase{{23, 59, 59, 999}, 100, "2", "2 x d100 at 23:59:59.999 UTC: 73 + 100 = 173"},
        RecordCase{{12, 34, 56, 789}, 6, "3", "3 x d6 at 12:34:56.789 UTC: 3 + 2 + 3 = 8"},
        // The count as read, not as typed.
        RecordCase{{0, 0, 1, 0}, 8, "$A", "10 x d8 at 00:00:01.000 UTC: 4 + 6 + 4 + 5 + 1 + 6 + 4 + 5 + 7 + 7 = 49"},
        // Nothing rolled.
        RecordCase{{0, 0, 1, 0}, 6, "0", "0 x d6 at 00:00:01.000 UTC: nothing rolled, total 0"},
        RecordCase{{0, 0, 1, 0}, 6, "-5", "-5 x d6 at 00:00:01.000 UTC: nothing rolled, total 0"},
        RecordCase{{0, 0, 1, 0}, 6, "$FFFFFFFF", "-1 x d6 at 00:00:01.000 UTC: nothing rolled, total 0"},
        // More throws than are listed.
        RecordCase{
            {0, 0, 1, 0},
            6,
            "11",
            "11 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 44 (first 10 of 11 throws shown)"},
        RecordCase{
            {0, 0, 1, 0},
            6,
            "25",
            "25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 10 of 25 throws shown)"}),
    [](const auto& info) {
        const RecordCase& c = info.param;
        // Test names must be unique and hold no signs such as '$' or '-', so the count is spelled
        // out. The die and the reading are needed too: "3" with a d6 occurs at three readings.
        return testnames::spell(c.count) + "_d" + std::to_string(c.sides) + "_at_"
            + testnames::timeOfDay(c.reading.hour, c.reading.minute, c.reading.second, c.reading.millisecond);
    });

// Random readings, dice and counts against the step-by-step model: the listed
// throws are the roll's first throws and the total is the sum of all of them.
TEST(RollRecord, MatchesTheSequentialModel)
{
    std::mt19937 random(20240614);
    std::uniform_int_distribution<int> hour(0, 23), minute(0, 59), second(0, 59), ms(0, 999);
    // Both ends of the distribution can be drawn, hence the - 1 to stay inside dieRows.
    std::uniform_int_distribution<std::size_t> die(0, roller::dieRows.size() - 1);
    std::uniform_int_distribution<int> count(-3, 30), largeCount(0, 100'000);
    for (int i = 0; i < 300; ++i) {
        // A braced list is evaluated from left to right, so the four draws come in a fixed order
        // and a failing case can be met again.
        const TimeOfDay reading{hour(random), minute(random), second(random), ms(random)};
        const int sides = roller::sidesOf(roller::dieRows[die(random)].kind);
        // Every third pass takes a count up to 100,000. The others stay between -3 and 30, around
        // the two borders that matter: nothing rolled, and more throws than are listed.
        const int n = i % 3 == 0 ? largeCount(random) : count(random);
        SCOPED_TRACE(roller::formatReading(reading) + ", d" + std::to_string(sides) + ", count " + std::to_string(n));

        const RollRecord record = rollAt(reading, sides, std::to_string(n));
        const std::uint32_t seed = seedAt(reading);
        EXPECT_EQ(record.count, n);
        EXPECT_EQ(record.total, n > 0 ? rollertest::sequentialSum(seed, sides, n) : 0);
        // Clamping gives the length of the list: none for -2, four for 4 and ten for 30. The total
        // above still covers all the throws.
        EXPECT_EQ(record.firstThrows, modelThrows(seed, sides, std::clamp(n, 0, 10)));
    }
}

TEST(RollRecord, EachRollRecordsItsOwnReading)
{
    TimeOfDay now{8, 0, 0, 0};
    // Captured by reference, so that the new value given to now below reaches the next roll of the
    // same engine.
    DiceEngine engine([&now] { return now; });
    const RollRecord first = engine.Roll(20, "2");
    now = {8, 0, 0, 1};
    const RollRecord second = engine.Roll(20, "2");
    EXPECT_EQ(roller::formatReading(first.reading), "08:00:00.000");
    EXPECT_EQ(roller::formatReading(second.reading), "08:00:00.001");
    // A seed one higher moves the first step by 134775813, only about 0.63 of a side on a d20, so
    // the first throw alone could stay the same. The lists of two are compared instead.
    EXPECT_NE(first.firstThrows, second.firstThrows);
}

TEST(RollRecord, RejectedCountPassesTheConversionError)
{
    DiceEngine engine([] { return TimeOfDay{0, 0, 1, 0}; });
    EXPECT_THROW(engine.Roll(6, "abc"), ConversionError);
    EXPECT_THROW(engine.Roll(6, ""), ConversionError);
}

// Every millisecond of a day is a seed, and back.
TEST(Reading, EverySeedOfADayGivesItsOwnReading)
{
    for (std::uint32_t seed = 0; seed < 86'400'000u; ++seed) {
        const TimeOfDay reading = roller::readingOfSeed(seed);
        // Coming back to the same seed shows that no two seeds share a reading. The ranges need
        // their own check, because seedAt gives 60000 for 00:01:00.000 and for 00:00:60.000 alike.
        // A plain condition keeps 86.4 million passes quick, and FAIL leaves at the first wrong
        // one.
        if (seedAt(reading) != seed || reading.hour > 23 || reading.minute > 59 || reading.second > 59
            || reading.millisecond > 999) {
            FAIL() << "seed " << seed << " gives " << roller::formatReading(reading);
        }
    }
}

TEST(Reading, WrittenAndReadBack)
{
    EXPECT_EQ(roller::formatReading({0, 0, 0, 0}), "00:00:00.000");
    EXPECT_EQ(roller::formatReading({23, 59, 59, 999}), "23:59:59.999");
    EXPECT_EQ(roller::formatReading({1, 2, 3, 4}), "01:02:03.004");
    // The step shares no factor with 1000, so the 8,664 readings tried run through all the
    // millisecond values as well as the hours, minutes and seconds.
    for (std::uint32_t seed = 0; seed < 86'400'000u; seed += 9'973) {
        const std::string text = roller::formatReading(roller::readingOfSeed(seed));
        EXPECT_EQ(seedAt(roller::parseReading(text)), seed) << text;
    }
    // Compared field by field, since seedAt could hide a value carried from one field into the
    // next.
    EXPECT_TRUE(sameReading(roller::parseReading("23:59:59.999"), {23, 59, 59, 999}));
}

TEST(Reading, MalformedOrOutOfRangeIsRefusedWithTheReason)
{
    const std::string shape = "write it as hh:mm:ss.mmm";
    struct Bad {
        const char* text;
        std::string reason;
    };
    // The first four have the right shape and fail on a range; the others fail on the shape, among
    // them "+2:34:56.789", which has the right length but a sign where a digit belongs.
    for (const Bad& bad :
         {Bad{"24:00:00.000", "the hour runs from 00 to 23"}, Bad{"99:00:00.000", "the hour runs from 00 to 23"},
          Bad{"12:60:00.000", "the minute runs from 00 to 59"}, Bad{"12:00:60.000", "the second runs from 00 to 59"},
          Bad{"12:34:56", shape}, Bad{"12:34:56.", shape}, Bad{"12:34:56.78", shape}, Bad{"12:34:56.7890", shape},
          Bad{"1:02:03.004", shape}, Bad{"12:34:56,789", shape}, Bad{" 12:34:56.789", shape},
          Bad{"12:34:56.789 ", shape}, Bad{"12:34:56.789 UTC", shape}, Bad{"+2:34:56.789", shape},
          Bad{"12:3a:56.789", shape}, Bad{"", shape}, Bad{"junk", shape}}) {
        try {
            roller::parseReading(bad.text);
            ADD_FAILURE() << "read '" << bad.text << "'";
        } catch (const ReadingError& error) {
            // rfind with position 0 looks at the start only, so this asks whether the message
            // begins with the quoted text. The reason may then stand anywhere in it.
            EXPECT_EQ(std::string(error.what()).rfind(std::string("'") + bad.text + "' is not a UTC time of day: ", 0),
                      0u)
                << error.what();
            EXPECT_NE(std::string(error.what()).find(bad.reason), std::string::npos) << error.what();
        }
    }
}

}  // namespace
