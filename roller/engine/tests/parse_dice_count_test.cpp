/*
 * Checks ParseDiceCount against two tables: texts that must convert to a given 32-bit value, and
 * texts that must raise ConversionError with the whole text quoted in its message. Each row runs
 * as a test of its own, named by testnames::spell from the row's text. A new case is one more row,
 * and its spelled name must differ from the others in its table, because googletest refuses
 * duplicate test names.
 */
#include "dice_engine.h"
#include "param_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

using roller::ConversionError;
using roller::ParseDiceCount;

struct Accepted {
    std::string text;
    std::int32_t value;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// Accepted. The quotes make leading blanks visible in a failure message.
void PrintTo(const Accepted& a, std::ostream* os)
{
    *os << '\'' << a.text << "' as " << a.value;
}

class ParseDiceCountAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(ParseDiceCountAccepts, ReadsTheValue)
{
    EXPECT_EQ(ParseDiceCount(GetParam().text), GetParam().value);
}

// Hexadecimal texts fill all 32 bits as two's complement, so "$80000000" is INT32_MIN and
// "$FFFFFFFF" is -1, while a decimal text goes no lower than -2147483647 here.
INSTANTIATE_TEST_SUITE_P(Texts, ParseDiceCountAccepts,
                         testing::Values(Accepted{"0", 0}, Accepted{"7", 7}, Accepted{"-5", -5}, Accepted{"-0", 0},
                                         Accepted{"+3", 3}, Accepted{" 7", 7}, Accepted{"   12", 12},
                                         Accepted{"007", 7}, Accepted{"00000000002147483647", 2147483647},
                                         Accepted{"2147483647", 2147483647}, Accepted{"-2147483647", -2147483647},
                                         Accepted{"$A", 10}, Accepted{"$a", 10}, Accepted{" $1f", 31},
                                         Accepted{"$7FFFFFFF", 2147483647}, Accepted{"$80000000", INT32_MIN},
                                         Accepted{"$FFFFFFFF", -1}, Accepted{"$ffffffff", -1},
                                         // Leading zeros do not count towards the eight significant digits.
                                         Accepted{"$000000001", 1}, Accepted{"$0FFFFFFFF", -1}),
                         [](const auto& info) { return testnames::spell(info.param.text); });

class ParseDiceCountRejects : public testing::TestWithParam<std::string> {};

TEST_P(ParseDiceCountRejects, QuotesTheWholeTextInTheMessage)
{
    const std::string& text = GetParam();
    try {
        ParseDiceCount(text);
        // Reached only when nothing was thrown. An exception of another type passes the handler
        // below, and googletest reports it as a failure.
        FAIL() << "accepted '" << text << "'";
    } catch (const ConversionError& error) {
        EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
    }
}

// "-2147483648" would fit in 32 bits but is refused all the same; that value is reached only as
// "$80000000".
INSTANTIATE_TEST_SUITE_P(Texts, ParseDiceCountRejects,
                         testing::Values("", " ", "7 ", " 7 ",
                                         "\t7",  // only the space character is skipped
                                         "abc", "3d6", "1.5", "1e3", "0x10", "-", "+", "--3", "+-3", "- 3",
                                         "-$5",  // a sign followed by "$" is not hexadecimal
                                         "+$5", "$", "$G", "$ 1", "$1 ",
                                         "$100000000",  // nine significant hexadecimal digits
                                         "2147483648", "-2147483648",
                                         "4294967296",  // would wrap to 0 in 32 bits
                                         "4294967303",  // would wrap to 7 in 32 bits
                                         "99999999999"),
                         [](const auto& info) { return testnames::spell(info.param); });

// The table above holds the empty text too, but builds its expected message by concatenation; here
// the message is spelled out in full.
TEST(ParseDiceCount, EmptyTextMessageHasNothingBetweenTheApostrophes)
{
    try {
        ParseDiceCount("");
        FAIL() << "accepted the empty text";
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(), "'' is not a valid integer value");
    }
}

}  // namespace
