// Reading clock records back and checking them: what brindice-check --verify
// says for records that match their readings, for records altered by one in
// each thing they show, for lines cut short, and for records inside the other
// text of a chat line.
#include "dice_engine.h"
#include "param_names.h"
#include "roll_record.h"
#include "verify.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using roller::DiceEngine;
using roller::RecordError;
using roller::RollRecord;
using roller::ShownRecord;
using roller::TimeOfDay;
using roller::Verification;
using Verdict = roller::Verification::Verdict;

RollRecord rollAt(const TimeOfDay& reading, int sides, const std::string& count)
{
    // The stopped clock makes the roll repeatable: the same reading, die and count give the same
    // throws, which is what checking a record rests on.
    DiceEngine engine([reading] { return reading; });
    return engine.Roll(sides, count);
}

std::string recordAt(const TimeOfDay& reading, int sides, const std::string& count)
{
    // The text comes from the engine and its writer, not from verifyRecord, so the expectations
    // built with it don't lean on the code under test.
    return roller::recordText(rollAt(reading, sides, count));
}

const char* verdictName(Verdict verdict)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a verdict is added. The "?" after the switch is for a value outside the
    // enumeration.
    switch (verdict) {
    case Verdict::matches:
        return "matches";
    case Verdict::mismatch:
        return "mismatch";
    case Verdict::unreadable:
        return "unreadable";
    case Verdict::noRecord:
        return "no record";
    }
    return "?";
}

std::string describe(const Verification& v)
{
    return std::string(verdictName(v.verdict)) + " [" + roller::verdictLine(v) + "]";
}

// Known records, as the engine's tests know them.
const std::string threeD6 = "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11";
const std::string oneD20 = "1 x d20 at 00:00:01.000 UTC: 8";
// The total covers all 25 throws: the ten listed add up to 38, the record says 79. Tests below cut
// this text at " of 25" and " (first", so those parts must stay in it.
const std::string twentyFiveD6 =
    "25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 10 of 25 throws shown)";
// The count is the largest a signed 32-bit number holds, and the total needs more than 32 bits.
const std::string largest = "2147483647 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85"
                            " + ... = 108448968147 (first 10 of 2147483647 throws shown)";

// A record named as the other suites name a roll, by its count, die and reading:
// "3 x d6 at 00:00:01.000 UTC: ..." is "3_d6_at_00_00_01_000".
std::string nameOfRecord(const std::string& record)
{
    // The record must contain " x ", since replace throws std::out_of_range when find comes back
    // empty-handed. "-5 x d6 at 00:00:01.000 UTC: ..." becomes "minus_5_d6_at_00_00_01_000", with
    // the sign spelled out to keep it apart from a count of 5.
    std::string name;
    for (const char c : record.substr(0, record.find(" UTC"))) {
        if (c == '-')
            name += "minus_";
        else if (c == ':' || c == '.' || c == ' ')
            name += '_';
        else
            name += c;
    }
    // "3_x_d6_at_..." without the "x".
    return name.replace(name.find("_x_"), 3, "_");
}

// --- Records that match their readings --------------------------------------------------------

class MatchingRecord : public testing::TestWithParam<std::string> {};

TEST_P(MatchingRecord, MatchesItsReadingAndReadsBackAsWritten)
{
    // The line holds the record and nothing else, so the record found has to be the whole
    // parameter.
    const Verification v = roller::verifyRecord(GetParam());
    EXPECT_EQ(v.verdict, Verdict::matches) << describe(v);
    EXPECT_EQ(v.record, GetParam());
    EXPECT_EQ(roller::verdictLine(v), "matches its reading: " + GetParam());
    // Reading and writing back has to lose nothing. It is checked apart from the verdict because
    // neither step rolls any dice.
    EXPECT_EQ(roller::writeRecord(roller::readRecord(GetParam())), GetParam());
}

// The forms a record can take: a single throw without a total, a full list with one, ten throws as
// the longest full list, eleven as the shortest shortened one, and nothing rolled for zero and
// negative counts.
INSTANTIATE_TEST_SUITE_P(
    Known, MatchingRecord,
    testing::Values(
        threeD6, oneD20, twentyFiveD6, largest, "2 x d100 at 00:00:01.000 UTC: 38 + 70 = 108",
        "2 x d100 at 23:59:59.999 UTC: 73 + 100 = 173",
        "10 x d10 at 00:00:00.000 UTC: 1 + 1 + 9 + 3 + 3 + 7 + 4 + 2 + 4 + 5 = 39",
        "11 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 44 (first 10 of 11 throws shown)",
        "0 x d6 at 00:00:01.000 UTC: nothing rolled, total 0", "-5 x d6 at 00:00:01.000 UTC: nothing rolled, total 0",
        // Only "$80000000" in the count box gives this count.
        "-2147483648 x d30 at 12:34:56.789 UTC: nothing rolled, total 0"),
    [](const auto& info) { return nameOfRecord(info.param); });

// --- Records altered by one in each thing they show ---------------------------

struct Altered {
    // Also the source of the test's name, so it must stay unique within the table after the signs
    // are spelled out.
    const char* what;
    std::string text;
    // The roll at the altered record's reading, count and die: what the
    // verdict must quote. Empty where brindice cannot make that roll.
    std::string roll;
    // Looked at only where roll is empty. The default lets the other rows leave it out.
    const char* reason = "";  // then part of the reason given
};

void PrintTo(const Altered& a, std::ostream* os)
{
    *os << a.what << ": " << a.text;
}

class AlteredRecord : public testing::TestWithParam<Altered> {};

TEST_P(AlteredRecord, DoesNotMatchAndQuotesTheRealRoll)
{
    const Altered& a = GetParam();
    const Verification v = roller::verifyRecord(a.text);
    // An assertion that stops the test, because the roll and the reason compared below belong to a
    // mismatch.
    ASSERT_EQ(v.verdict, Verdict::mismatch) << describe(v);
    EXPECT_EQ(v.record, a.text);
    EXPECT_EQ(v.roll, a.roll);
    // Two kinds of mismatch: without a roll to quote, the verdict line ends in the reason; with
    // one, it ends in the record of the real roll.
    if (a.roll.empty()) {
        EXPECT_NE(v.reason.find(a.reason), std::string::npos) << v.reason;
        EXPECT_EQ(roller::verdictLine(v), "does not match: " + a.text + "; " + v.reason);
    } else {
        // Guards the table itself: a row whose text equals the real roll has not been altered at
        // all.
        EXPECT_NE(a.roll, a.text);
        EXPECT_EQ(roller::verdictLine(v), "does not match: " + a.text + "; the roll at that reading gives: " + a.roll);
    }
}

const TimeOfDay second1{0, 0, 1, 0};

// The roll quoted follows the reading, count and die as altered. "4 x d6" over three throws is
// answered with the real roll of four dice, while a changed throw or total brings back the
// original record. The numbers in the closing bracket don't steer the roll: "first 10 of 26" after
// a count of 25 is still answered with the roll of 25. A die or count that brindice doesn't have
// leaves the roll empty and gives a reason instead.
INSTANTIATE_TEST_SUITE_P(
    ByOne, AlteredRecord,
    testing::Values(
        // 3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11
        Altered{"reading +1 ms", "3 x d6 at 00:00:01.001 UTC: 3 + 5 + 3 = 11", recordAt({0, 0, 1, 1}, 6, "3")},
        Altered{"reading -1 ms", "3 x d6 at 00:00:00.999 UTC: 3 + 5 + 3 = 11", recordAt({0, 0, 0, 999}, 6, "3")},
        Altered{"reading +1 h", "3 x d6 at 01:00:01.000 UTC: 3 + 5 + 3 = 11", recordAt({1, 0, 1, 0}, 6, "3")},
        Altered{"count +1", "4 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11", recordAt(second1, 6, "4")},
        Altered{"count -1", "2 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11", recordAt(second1, 6, "2")},
        Altered{"die +1", "3 x d7 at 00:00:01.000 UTC: 3 + 5 + 3 = 11", "", "brindice has no 7-sided die"},
        Altered{"die -1", "3 x d5 at 00:00:01.000 UTC: 3 + 5 + 3 = 11", "", "brindice has no 5-sided die"},
        Altered{"first throw +1", "3 x d6 at 00:00:01.000 UTC: 4 + 5 + 3 = 11", threeD6},
        Altered{"middle throw -1", "3 x d6 at 00:00:01.000 UTC: 3 + 4 + 3 = 11", threeD6},
        Altered{"last throw +1, total with it", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 4 = 12", threeD6},
        Altered{"total +1", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 12", threeD6},
        Altered{"total -1", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 10", threeD6},
        Altered{"a throw left out", "3 x d6 at 00:00:01.000 UTC: 3 + 5 = 11", threeD6},
        Altered{"a throw added", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 1 = 12", threeD6},
        // 1 x d20 at 00:00:01.000 UTC: 8
        Altered{"single throw +1", "1 x d20 at 00:00:01.000 UTC: 9", oneD20},
        Altered{"single die count +1", "2 x d20 at 00:00:01.000 UTC: 8", recordAt(second1, 20, "2")},
        Altered{"die of 20 -1", "1 x d19 at 00:00:01.000 UTC: 8", "", "brindice has no 19-sided die"},
        // The shortened form: every part it shows.
        Altered{
            "shortened: first throw +1",
            "25 x d6 at 00:00:01.000 UTC: 4 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 10 of 25 throws shown)",
            twentyFiveD6},
        Altered{
            "shortened: tenth throw -1",
            "25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 4 + ... = 79 (first 10 of 25 throws shown)",
            twentyFiveD6},
        Altered{
            "shortened: total +1",
            "25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 80 (first 10 of 25 throws shown)",
            twentyFiveD6},
        Altered{
            "shortened: shown count +1",
            "25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 10 of 26 throws shown)",
            twentyFiveD6},
        Altered{
            "shortened: shown count -1",
            "25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 10 of 24 throws shown)",
            twentyFiveD6},
        Altered{
            "shortened: listed count +1",
            "25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 11 of 25 throws shown)",
            twentyFiveD6},
        Altered{
            "shortened: count +1",
            "26 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 10 of 25 throws shown)",
            recordAt(second1, 6, "26")},
        Altered{
            "shortened: count and shown count +1",
            "26 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 10 of 26 throws shown)",
            recordAt(second1, 6, "26")},
        Altered{
            "shortened: reading +1 ms",
            "25 x d6 at 00:00:01.001 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 10 of 25 throws shown)",
            recordAt({0, 0, 1, 1}, 6, "25")},
        Altered{"shortened: the '...' left out",
                "25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 = 79 (first 10 of 25 throws shown)",
                twentyFiveD6},
        // The largest count, checked at once.
        Altered{"largest: total +1",
                "2147483647 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85 + ... = "
                "108448968148 (first 10 of 2147483647 throws shown)",
                largest},
        Altered{"largest: shown count -1",
                "2147483647 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85 + ... = "
                "108448968147 (first 10 of 2147483646 throws shown)",
                largest},
        Altered{"largest: count +1",
                "2147483648 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85 + ... = "
                "108448968147 (first 10 of 2147483647 throws shown)",
                "", "brindice reads counts from -2147483648 to 2147483647, not 2147483648"},
        Altered{"largest: count -1",
                "2147483646 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85 + ... = "
                "108448968147 (first 10 of 2147483647 throws shown)",
                recordAt({23, 59, 59, 999}, 100, "2147483646")},
        // Nothing rolled.
        Altered{"nothing rolled: total +1", "0 x d6 at 00:00:01.000 UTC: nothing rolled, total 1",
                "0 x d6 at 00:00:01.000 UTC: nothing rolled, total 0"},
        Altered{"nothing rolled: count +1", "1 x d6 at 00:00:01.000 UTC: nothing rolled, total 0",
                recordAt(second1, 6, "1")},
        Altered{"nothing rolled: count below the box's",
                "-2147483649 x d6 at 00:00:01.000 UTC: nothing rolled, total 0", "",
                "brindice reads counts from -2147483648 to 2147483647, not -2147483649"}),
    [](const auto& info) {
        // The signs become words because "total +1" and "total -1" would otherwise both end up as
        // "total__1", and test names must differ. They come out as "total_plus1" and
        // "total_minus1".
        std::string name;
        for (const char c : std::string(info.param.what)) {
            if (c == '+')
                name += "plus";
            else if (c == '-')
                name += "minus";
            else
                name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// Every single-character change of a digit of a record by one, on records of
// every form: none matches unless it is what the engine writes for
// the record's own reading, count and die, and each that reads is quoted back.
TEST(AlteredRecord, NoDigitChangedByOnePassesForTheRoll)
{
    for (const std::string& original :
         {threeD6, oneD20, twentyFiveD6,
          std::string("10 x d10 at 00:00:00.000 UTC: 1 + 1 + 9 + 3 + 3 + 7 + 4 + 2 + 4 + 5 = 39"),
          std::string("0 x d6 at 00:00:01.000 UTC: nothing rolled, total 0")}) {
        // One digit changes at a time, up and down, starting from a fresh copy of the original on
        // each try.
        for (std::size_t i = 0; i < original.size(); ++i) {
            for (const int step : {-1, 1}) {
                std::string altered = original;
                const char c = static_cast<char>(altered[i] + step);
                // No carrying or borrowing: '9' + 1 is ':' and '0' - 1 is '/', neither of them a
                // digit, so those steps are skipped along with all characters that weren't digits
                // to begin with.
                if (!std::isdigit(static_cast<unsigned char>(altered[i]))
                    || !std::isdigit(static_cast<unsigned char>(c)))
                    continue;
                altered[i] = c;
                SCOPED_TRACE(altered);
                const Verification v = roller::verifyRecord(altered);
                // The count 10 lowered in its first digit reads "00", for instance, which is
                // refused before anything is rolled. There is then no record or roll to compare.
                if (v.verdict == Verdict::unreadable) {
                    // Only a reading out of range or a leading zero can make it unreadable.
                    EXPECT_TRUE(v.reason.find("time of day") != std::string::npos
                                || v.reason.find("leading zero") != std::string::npos)
                        << v.reason;
                    continue;
                }
                EXPECT_EQ(v.record, altered);
                // A changed reading may by chance give the same throws: then it is the record of another roll.
                const ShownRecord shown = roller::readRecord(altered);
                // readRecord takes any number of sides, so the die is checked before the engine is
                // asked for a roll. A d20 changed to d30 can still be rolled, a d21 can't. The
                // list has to follow the dice in roller::dieRows.
                const bool rollable = shown.sides == 4 || shown.sides == 6 || shown.sides == 8 || shown.sides == 10
                    || shown.sides == 12 || shown.sides == 20 || shown.sides == 30 || shown.sides == 100;
                // The expected verdict is worked out by writing the roll afresh and comparing
                // texts, without verifyRecord. The && keeps the engine from being asked for a die
                // it lacks, and the number of sides is at most 100 by the time it is narrowed to
                // int.
                const bool itsOwn = rollable
                    && recordAt(shown.reading, static_cast<int>(shown.sides), std::to_string(shown.count)) == altered;
                EXPECT_EQ(v.verdict, itsOwn ? Verdict::matches : Verdict::mismatch) << describe(v);
            }
        }
    }
}

// --- Lines cut short ------------------------------------------------------------

// No beginning of a record passes for the whole record.
TEST(CutShort, NoProperBeginningOfARecordMatches)
{
    for (const std::string& whole :
         {threeD6, oneD20, twentyFiveD6, largest, std::string("0 x d6 at 00:00:01.000 UTC: nothing rolled, total 0")}) {
        // Stops one short of the whole record, which would match. Length 0 tries the empty line
        // too.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            const std::string cut = whole.substr(0, length);
            const Verification v = roller::verifyRecord(cut);
            EXPECT_NE(v.verdict, Verdict::matches) << cut;
            // A cut can leave a text that still reads, such as "... UTC: 3" or a total of 1 in
            // place of 11. By then the reading, count and die are complete, so the roll quoted
            // must be that of the whole record.
            if (v.verdict == Verdict::mismatch) {
                EXPECT_EQ(v.roll, whole) << cut;  // a cut after a whole number: the real record is quoted
            }
        }
    }
}

// Serves two tables: records that stop too early and lines that are garbled. Both go through the
// same test.
struct Unreadable {
    const char* name;
    std::string line;
    // Need not be the full message: the test searches for it inside the reason.
    const char* reason;  // part of the reason given
    // noRecord where not even the beginning of a record is in the line
    Verdict verdict = Verdict::unreadable;
};

void PrintTo(const Unreadable& u, std::ostream* os)
{
    *os << "[" << u.line << "]";
}

class UnreadableLine : public testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableLine, SaysWhyNoRecordWasRead)
{
    const Verification v = roller::verifyRecord(GetParam().line);
    // Tells a line in which a record begins but can't be read from one in which none begins. The
    // verdict line opens with "no record read: " for both.
    ASSERT_EQ(v.verdict, GetParam().verdict) << describe(v);
    EXPECT_NE(v.reason.find(GetParam().reason), std::string::npos) << v.reason;
    EXPECT_EQ(roller::verdictLine(v), "no record read: " + v.reason);
    // A caller must not be handed half a record, even where the beginning of one was found.
    EXPECT_TRUE(v.record.empty());
    // The reason is printable ASCII, whatever the line held.
    for (const char c : v.reason)
        EXPECT_TRUE(c >= ' ' && c <= '~') << v.reason;
}

// The reason names what should come next at the point where the line ends. Where the cut falls
// inside a fixed piece of text it says "the rest of": the row that keeps four characters from "
// (first" ends in " (fi". A blank after a '+' or '=' makes no difference to what is missing.
INSTANTIATE_TEST_SUITE_P(
    CutShort, UnreadableLine,
    testing::Values(
        Unreadable{"AfterAPlus", "3 x d6 at 00:00:01.000 UTC: 3 + 5 +",
                   "'3 x d6 at 00:00:01.000 UTC: 3 + 5 +' stops where a throw or '...' should follow"},
        Unreadable{"AfterAPlusAndBlank", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + ",
                   "stops where a throw or '...' should follow"},
        Unreadable{"AfterTheEquals", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 =", "stops where the total should follow"},
        Unreadable{"AfterTheEqualsAndBlank",
                   "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = ", "stops where the total should follow"},
        Unreadable{"AfterUtcAndColon", "3 x d6 at 00:00:01.000 UTC: ",
                   "stops where the first throw or 'nothing rolled, total' should follow"},
        Unreadable{"AfterUtc", "3 x d6 at 00:00:01.000 UTC", "stops where the throws should follow"},
        Unreadable{"AfterTheReading", "3 x d6 at 00:00:01.000", "stops where ' UTC: ' should follow"},
        Unreadable{"InTheReading", "3 x d6 at 00:00:01.0",
                   "'3 x d6 at 00:00:01.0' stops where the rest of a reading hh:mm:ss.mmm should follow"},
        Unreadable{"AfterAtAndBlank", "3 x d6 at ", "'3 x d6 at ' stops where a reading hh:mm:ss.mmm should follow"},
        Unreadable{"AfterAt", "3 x d6 at", "stops where a reading hh:mm:ss.mmm should follow"},
        Unreadable{"ShortenedWithoutItsBracket", twentyFiveD6.substr(0, twentyFiveD6.size() - 1),
                   "stops where the rest of ' throws shown)' should follow"},
        Unreadable{"ShortenedBeforeOf", twentyFiveD6.substr(0, twentyFiveD6.find(" of 25")),
                   "stops where ' of ' should follow"},
        Unreadable{"ShortenedInFirst", twentyFiveD6.substr(0, twentyFiveD6.find(" (first") + 4),
                   "stops where the rest of ' (first 10 of N throws shown)' should follow"},
        Unreadable{"ShortenedInTheDots", "25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + .",
                   "stops where the rest of '...' should follow"},
        Unreadable{"NothingRolledBeforeTheTotal", "0 x d6 at 00:00:01.000 UTC: nothing rolled, total ",
                   "stops where the total should follow"},
        Unreadable{"NothingRolledInTotal", "0 x d6 at 00:00:01.000 UTC: nothing rolled, to",
                   "stops where the rest of 'nothing rolled, total' should follow"}),
    testnames::byName);

// "3 x d6 and then some" has no " at ", so not even a beginning is found and the verdict is
// noRecord. "3 x d6 at noon" does begin like a record and is unreadable instead. The reason then
// quotes twelve characters from where the reading should be, the length of hh:mm:ss.mmm, which is
// why 'noon UTC: 3 ' runs on past the word.
INSTANTIATE_TEST_SUITE_P(
    Garbled, UnreadableLine,
    testing::Values(
        Unreadable{"Empty", "", "the line is empty", Verdict::noRecord},
        Unreadable{"OnlyCrLf", "\r\n", "the line is empty", Verdict::noRecord},
        Unreadable{"ChatWithoutARecord", "[20:15] Bob: nice roll!",
                   "no record in '[20:15] Bob: nice roll!': a record begins like", Verdict::noRecord},
        Unreadable{"CountAndDieOnly", "3 x d6 and then some", "no record in", Verdict::noRecord},
        Unreadable{"ReadingInWords", "3 x d6 at noon UTC: 3 + 5 + 3 = 11",
                   "'noon UTC: 3 ' is not a UTC time of day: write it as hh:mm:ss.mmm"},
        Unreadable{"Hour24", "3 x d6 at 24:00:01.000 UTC: 3 + 5 + 3 = 11",
                   "'24:00:01.000' is not a UTC time of day: the hour runs from 00 to 23"},
        Unreadable{"LowerCaseUtc", "3 x d6 at 00:00:01.000 utc: 3 + 5 + 3 = 11", "where ' UTC: ' should be"},
        Unreadable{"TwoBlanksBeforeTheThrows", "3 x d6 at 00:00:01.000 UTC:  3 + 5 + 3 = 11",
                   "where the first throw or 'nothing rolled, total' should be"},
        Unreadable{"NoBlankAfterAPlus", "3 x d6 at 00:00:01.000 UTC: 3 +5 + 3 = 11",
                   "comes ' +5 + 3 = 11' where ' + ' should be"},
        Unreadable{"NoBlankAfterTheEquals", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 =11", "where ' = ' should be"},
        Unreadable{"ThrowWithALeadingZero", "3 x d6 at 00:00:01.000 UTC: 03 + 5 + 3 = 11",
                   "'03' has a leading zero, which the roller never writes"},
        Unreadable{"CountWithALeadingZero", "03 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11", "'03' has a leading zero"},
        Unreadable{"MinusZeroCount", "-0 x d6 at 00:00:01.000 UTC: nothing rolled, total 0",
                   "'-0' is not how the roller writes 0"},
        Unreadable{"DieWithALeadingZero", "3 x d06 at 00:00:01.000 UTC: 3 + 5 + 3 = 11", "'06' has a leading zero"},
        Unreadable{"TotalTooLarge", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 99999999999999999999",
                   "'99999999999999999999' is too large for the total"},
        Unreadable{"CountTooLarge", "99999999999999999999 x d6 at 00:00:01.000 UTC: 3",
                   "'99999999999999999999' is too large for a count"},
        Unreadable{"NegativeTotal", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = -11", "where the total should be"},
        // Numbers that the record's last one would run into.
        Unreadable{"TotalRunsOnIntoAComma", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11,000", "runs on into ',000'"},
        Unreadable{"TotalRunsOnIntoADot", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11.5", "runs on into '.5'"},
        Unreadable{"TotalRunsOnIntoLetters", "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11th time lucky",
                   "runs on into 'th time lucky'"},
        Unreadable{"WordForAThrow", "1 x d20 at 00:00:01.000 UTC: 8 + luck", "where a throw or '...' should be"},
        // Two records in one line: neither is taken on trust.
        Unreadable{"TwoRecords", threeD6 + " and " + oneD20, "2 records begin in the line"},
        Unreadable{"RecordInsideARecord", "3 x d6 at 4 x d6 at 00:00:01.000 UTC: 4", "2 records begin in the line"},
        // Other bytes are quoted, never printed as they are.
        Unreadable{"ControlAndInvalidBytes", "\x1b[31m\xff", "no record in '\\x1B[31m\\xFF'", Verdict::noRecord},
        Unreadable{"DashForAThrow", "3 x d6 at 00:00:01.000 UTC: \xe2\x80\x94",
                   "comes '\\xE2\\x80\\x94' where the first throw"}),
    testnames::byName);

// --- Records inside other text --------------------------------------------------

struct Noisy {
    const char* name;
    // May hold any bytes around the record, line endings and characters of several bytes included.
    std::string line;
    // Has to be a true roll, since the test expects the verdict to be a match.
    std::string record;  // the record in it, matching its reading
};

void PrintTo(const Noisy& n, std::ostream* os)
{
    *os << "[" << n.line << "]";
}

class NoisyLine : public testing::TestWithParam<Noisy> {};

TEST_P(NoisyLine, FindsTheRecordAndChecksIt)
{
    // The whole line goes in, and the verdict must concern the record alone, without the text on
    // either side.
    const Verification v = roller::verifyRecord(GetParam().line);
    EXPECT_EQ(v.verdict, Verdict::matches) << describe(v);
    EXPECT_EQ(v.record, GetParam().record);
    const roller::FoundRecord found = roller::findRecord(GetParam().line);
    // Position and length count bytes, not characters: an opening typographic quote takes three,
    // so the record after it starts at 3. Cutting the line there must give exactly the record.
    EXPECT_EQ(GetParam().line.substr(found.position, found.length), GetParam().record);
}

// What follows the total decides where the record ends. A full stop at the end of the line or ", a
// hit" may follow, whereas the table above has "11.5" and "11,000" refused, because there the
// number itself seems to go on. "2 x dice?" looks like a count at first but begins no record, so
// only the real one is found.
INSTANTIATE_TEST_SUITE_P(
    Chat, NoisyLine,
    testing::Values(
        Noisy{"AfterTimeAndName", "[20:14] Mira: " + threeD6, threeD6},
        Noisy{"EndsInCrLf", "[20:14] Mira: " + threeD6 + "\r\n", threeD6},
        Noisy{"EndsInCr", "[20:14] Mira: " + threeD6 + "\r", threeD6}, Noisy{"EndsInNewline", threeD6 + "\n", threeD6},
        Noisy{"NameWithoutBlankAndARemark", "Mira:" + threeD6 + " gg", threeD6},
        Noisy{"BetweenTabs", "\t" + threeD6 + "\t", threeD6}, Noisy{"InBrackets", "(" + threeD6 + ")", threeD6},
        Noisy{"InQuotes", "\"" + threeD6 + "\"", threeD6}, Noisy{"InBackquotes", "`" + threeD6 + "`", threeD6},
        Noisy{"QuotedWithAFullStop", "> " + threeD6 + ".", threeD6},
        Noisy{"FollowedByAComma", threeD6 + ", a hit", threeD6}, Noisy{"FollowedByABlank", threeD6 + " ", threeD6},
        Noisy{"AfterSomethingLikeACount", "2 x dice? no: " + threeD6, threeD6},
        Noisy{"ShortenedBetweenWords", "<Mira> " + twentyFiveD6 + " !!", twentyFiveD6},
        Noisy{"SingleThrowBeforeBrackets", "[20:16] Mira: " + oneD20 + " (nat 8)", oneD20},
        Noisy{"NothingRolledBeforeASmiley", "Mira: 0 x d6 at 00:00:01.000 UTC: nothing rolled, total 0 :(",
              "0 x d6 at 00:00:01.000 UTC: nothing rolled, total 0"},
        Noisy{"NegativeCountNothingRolled", "Mira: -5 x d6 at 00:00:01.000 UTC: nothing rolled, total 0",
              "-5 x d6 at 00:00:01.000 UTC: nothing rolled, total 0"},
        Noisy{"InTypographicQuotes", "\xe2\x80\x9c" + threeD6 + "\xe2\x80\x9d", threeD6}),
    testnames::byName);

// A chat line with a record altered inside it is caught as well.
TEST(NoisyLine, AlteredRecordInAChatLineDoesNotMatch)
{
    // The real throw at this reading is an 8. The name before it and the cheering and line ending
    // after it must not appear in the verdict line.
    const Verification v = roller::verifyRecord("[20:14] Mira: 1 x d20 at 00:00:01.000 UTC: 20 \\o/\r\n");
    ASSERT_EQ(v.verdict, Verdict::mismatch) << describe(v);
    EXPECT_EQ(roller::verdictLine(v),
              "does not match: 1 x d20 at 00:00:01.000 UTC: 20; the roll at that reading gives: " + oneD20);
}

// --- Every record the engine writes matches its reading -----------------------------------

TEST(EveryRecord, TheEngineWritesMatchesItsReading)
{
    // A fixed start for the generator, so that a failing pass comes up again on the next run with
    // the same standard library.
    std::mt19937 random(20240615);
    std::uniform_int_distribution<int> hour(0, 23), minute(0, 59), second(0, 59), ms(0, 999);
    std::uniform_int_distribution<std::size_t> die(0, roller::dieRows.size() - 1);
    // Three ranges for three purposes: small reaches below zero and past the ten listed throws,
    // medium gives long rolls, and any spans the whole 32-bit range, about half of it negative.
    std::uniform_int_distribution<std::int32_t> small(-3, 30), medium(0, 100'000),
        any(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    const std::vector<std::string> around{"", "[20:14] Mira: ", "> ", "("};
    const std::vector<std::string> after{"", "\r\n", " gg", ")", ".", ", hit"};
    for (int i = 0; i < 600; ++i) {
        const TimeOfDay reading{hour(random), minute(random), second(random), ms(random)};
        const int sides = roller::sidesOf(roller::dieRows[die(random)].kind);
        // Mostly counts that roll, some huge ones, and counts typed as the box reads them.
        std::string count;
        // The remainders 4 and 5 both fall to the default, so a third of the passes use plain
        // small counts. The other four forms get a sixth each.
        switch (i % 6) {
        case 0:
            count = std::to_string(medium(random));
            break;
        case 1:
            count = std::to_string(any(random));
            break;
        case 2: {
            char hex[16];
            // %X takes an unsigned value, so a negative count is written as its 32-bit pattern: -1
            // becomes "$FFFFFFFF", which the engine reads as -1 again. The sign, at most eight
            // digits and the closing zero fit the buffer with room to spare.
            std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(any(random)));
            count = hex;
            break;
        }
        case 3: {
            const int n = small(random);
            // A leading blank and a plus sign, to show that the record holds the count as read and
            // not as typed. The minus is dropped first, so -3 is typed as " +3" and not as " +-3".
            count = " +" + std::to_string(n < 0 ? -n : n);
            break;
        }
        default:
            count = std::to_string(small(random));
            break;
        }
        SCOPED_TRACE(roller::formatReading(reading) + ", d" + std::to_string(sides) + ", count '" + count + "'");
        // The count goes in as text, through the same conversion as one typed into the box.
        const RollRecord roll = rollAt(reading, sides, count);
        const std::string record = roller::recordText(roll);
        // Read back field by field...
        EXPECT_EQ(roller::readRecord(record), roller::shownOf(roll));
        // ...and found to match its reading, alone and inside a line of chat.
        const std::string line = around[i % around.size()] + record + after[i % after.size()];
        const Verification v = roller::verifyRecord(line);
        EXPECT_EQ(v.verdict, Verdict::matches) << describe(v);
        EXPECT_EQ(v.record, record);
    }
}

// The largest count of every die, whose totals the engine finds in closed form.
TEST(EveryRecord, LargestCountsOfEveryDieMatchTheirReadings)
{
    for (const int sides : {4, 6, 8, 10, 12, 20, 30, 100}) {
        // The record is written by one roll and checked by another, so this shows that the two
        // agree and that the huge totals survive being written and read. That the closed form
        // itself is right is tested against the step-by-step model in throw_sum_test.cpp.
        const std::string record = recordAt({23, 59, 59, 999}, sides, "2147483647");
        EXPECT_EQ(roller::verifyRecord(record).verdict, Verdict::matches) << record;
    }
}

// --- Reading a record back ----------------------------------------------------------

TEST(ReadRecord, ReadsEachPart)
{
    const ShownRecord shown = roller::readRecord(twentyFiveD6);
    // The extra parentheses are for the preprocessor, which would otherwise take the commas inside
    // the braces as separate macro arguments.
    EXPECT_EQ(shown.reading, (TimeOfDay{0, 0, 1, 0}));
    EXPECT_EQ(shown.count, 25);
    EXPECT_EQ(shown.sides, 6);
    EXPECT_FALSE(shown.nothingRolled);
    EXPECT_EQ(shown.throws, (std::vector<std::int64_t>{3, 5, 3, 4, 1, 5, 3, 4, 5, 5}));
    EXPECT_TRUE(shown.more);
    EXPECT_EQ(shown.total, 79);
    // Stops the test when the bracket wasn't read, because the next two lines look inside the
    // optional.
    ASSERT_TRUE(shown.throwsShown);
    EXPECT_EQ(shown.throwsShown->listed, 10);
    EXPECT_EQ(shown.throwsShown->of, 25);

    const ShownRecord one = roller::readRecord(oneD20);
    EXPECT_EQ(one.throws, std::vector<std::int64_t>{8});
    // A single throw is written without a total, so the total is absent here. It isn't zero,
    // unlike that of a record with nothing rolled, where a total of 0 is present.
    EXPECT_FALSE(one.total);
    EXPECT_FALSE(one.more);
    EXPECT_FALSE(one.throwsShown);

    const ShownRecord none = roller::readRecord("-2147483648 x d6 at 00:00:01.000 UTC: nothing rolled, total 0");
    EXPECT_TRUE(none.nothingRolled);
    // 2147483648 doesn't fit a 32-bit int, so the suffix makes the constant 64 bits wide before
    // the minus is applied.
    EXPECT_EQ(none.count, -2147483648LL);
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(none.throws.empty());
}

// The extremes of 64 bits read, one further does not.
TEST(ReadRecord, NumbersUpTo64Bits)
{
    // Reading checks the form of a record, not whether it could be rolled: this count and die are
    // far beyond the engine's, and a single throw is listed for them. Only verifyRecord holds the
    // numbers against a real roll.
    const std::string most = "9223372036854775807 x d9223372036854775807 at 00:00:00.000 UTC: 9223372036854775807"
                             " = 9223372036854775807";
    EXPECT_EQ(roller::writeRecord(roller::readRecord(most)), most);
    // The lowest value is one further from zero than the highest, so code that reads the digits as
    // a positive signed number and negates it afterwards would fail here.
    const std::string least = "-9223372036854775808 x d6 at 00:00:00.000 UTC: nothing rolled, total 0";
    EXPECT_EQ(roller::writeRecord(roller::readRecord(least)), least);
    EXPECT_THROW(roller::readRecord("9223372036854775808 x d6 at 00:00:00.000 UTC: 1"), RecordError);
    EXPECT_THROW(roller::readRecord("-9223372036854775809 x d6 at 00:00:00.000 UTC: nothing rolled, total 0"),
                 RecordError);
    EXPECT_THROW(roller::readRecord("1 x d6 at 00:00:00.000 UTC: 9223372036854775808"), RecordError);
}

// readRecord takes a record and nothing else; findRecord takes it from a line.
TEST(ReadRecord, TakesNothingAroundTheRecord)
{
    // A blank, a line ending or a plus sign before the count is enough to be refused, although
    // verifyRecord accepts several of these lines because it searches for the record first.
    for (const std::string& text : {" " + threeD6, threeD6 + " ", threeD6 + "\n", threeD6 + "\r\n", "x" + threeD6,
                                    threeD6 + " gg", "+" + threeD6}) {
        EXPECT_THROW(roller::readRecord(text), RecordError) << text;
    }
    // Written as a try block because the wording is checked as well: the message has to quote both
    // the record that was read and what is left over. FAIL covers the case in which nothing is
    // thrown.
    try {
        roller::readRecord(threeD6 + " gg");
        FAIL();
    } catch (const RecordError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "after the record '3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11' comes ' gg', which is not part of a"
                  " record");
    }
}

// Whatever readRecord accepts, writeRecord gives back as it was: random texts
// made of a record's pieces, most of them not records at all.
TEST(ReadRecord, AcceptsOnlyWhatTheWriterWrites)
{
    // Real pieces stand beside near misses, such as "x d" without its blank, "03" with a leading
    // zero, a second of 60 and a number too large for 64 bits. A reader that is too lenient about
    // one of them would accept a text that the writer gives back differently.
    const std::vector<std::string> pieces{"0",
                                          "1",
                                          "3",
                                          "03",
                                          "-",
                                          "-0",
                                          "10",
                                          "99999999999999999999",
                                          " x d",
                                          "x d",
                                          " at ",
                                          " UTC: ",
                                          "00:00:01.000",
                                          "23:59:60.000",
                                          "nothing rolled, total ",
                                          " + ",
                                          " +",
                                          " + ...",
                                          "...",
                                          " = ",
                                          "=",
                                          " (first ",
                                          " of ",
                                          " throws shown)",
                                          " ",
                                          "\r",
                                          "\n",
                                          "\xff"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(1, 16);
    int accepted = 0;
    for (int i = 0; i < 60'000; ++i) {
        std::string text;
        // Pieces are joined without regard to order, from 1 to 16 of them.
        for (std::size_t n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        // Half of them from a record's true beginning, so that more of them read.
        if (i % 2 == 0)
            text = "3 x d6 at 00:00:01.000 UTC: " + text;
        try {
            // A refusal is a fine outcome and is passed over by the catch. Only an accepted text
            // has to come back unchanged; if "03" were read as 3, for instance, the two texts
            // would differ.
            const ShownRecord shown = roller::readRecord(text);
            ++accepted;
            ASSERT_EQ(roller::writeRecord(shown), text);
        } catch (const RecordError&) {
        }
        // A try block of its own, because findRecord may succeed on a text that readRecord has
        // just refused, with a record in the middle of other pieces.
        try {
            const roller::FoundRecord found = roller::findRecord(text);
            // Checked before the cut, so that a length reaching past the end is reported and not
            // quietly shortened by substr.
            ASSERT_LE(found.position + found.length, text.size());
            ASSERT_EQ(roller::writeRecord(found.shown), text.substr(found.position, found.length)) << text;
        } catch (const RecordError&) {
        }
    }
    // Without this the test would also pass if readRecord refused everything. A change to the
    // pieces or to the starting text has to keep enough readable records among the 60,000.
    EXPECT_GT(accepted, 100);
}

}  // namespace
