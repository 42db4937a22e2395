// The odds as text: chances shown, rounded and written for other tools, the
// chances at least and at most each total, the most likely totals, and what a
// screen reader is told.
#include "odds_text.h"

#include "dice_notation.h"
#include "odds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace roller::notation;

Odds oddsOfText(const char* text)
{
    return oddsOf(Notation::parse(text));
}

TEST(OddsText, ChancesShownWithFourDecimals)
{
    const struct {
        double probability;
        const char* shown;
    } cases[] = {
        {5.0 / 54, "9.2593 %"},      // 3d6, 15 or more
        {103.0 / 108, "95.3704 %"},  // 3d6, 15 or less
        {0.51, "51.0000 %"},        {1, "100.0000 %"},        {0, "0.0000 %"},
        {1.0 / 216, "0.4630 %"},    {0.00000049, "0.0000 %"},  // above 0, rounded: --tsv has it
        {0.00000051, "0.0001 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentText(c.probability), c.shown) << c.probability;
}

TEST(OddsText, ChancesInWordsAreRoundedAndNeverOverstated)
{
    const struct {
        double probability;
        const char* said;
    } cases[] = {
        {0.125, "12.5"},
        {5.0 / 54, "9.26"},
        {0.55, "55"},
        {0.5, "50"},
        {1.0 / 6, "16.7"},
        {0.00463, "0.463"},
        {0.0000123, "0.001"},  // 0.00123 %, to at most 3 decimals
        {0.000001, "below 0.001"},
        {1e-300, "below 0.001"},
        {0, "0"},
        {0.999, "99.9"},
        {0.99999, "above 99.9"},  // would round to 100, which it is not
        {1 - 1e-13, "100"},       // a sum of every chance, 1 within the odds' exactness
        {1, "100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundedPercent(c.probability), c.said) << c.probability;
}

TEST(OddsText, ShortestTextReadsBackToTheSameDouble)
{
    EXPECT_EQ(shortestText(0.125), "0.125");
    EXPECT_EQ(shortestText(1), "1");
    EXPECT_EQ(shortestText(5.0 / 54), "0.09259259259259259");
    EXPECT_EQ(shortestText(1.0 / 86400), "1.1574074074074073e-05");
    std::mt19937_64 random(38);
    std::uniform_real_distribution<double> exponent(-320, 0);
    for (int i = 0; i < 10000; ++i) {
        const double value = std::pow(10.0, exponent(random));
        const std::string text = shortestText(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        // One digit fewer would not do: the text is the shortest.
        const std::string::size_type e = text.find('e');
        const std::string mantissa = text.substr(0, e);
        if (mantissa.size() > 3 && mantissa.find('.') != std::string::npos) {
            const std::string shorter =
                mantissa.substr(0, mantissa.size() - 1) + (e == std::string::npos ? std::string() : text.substr(e));
            EXPECT_NE(std::strtod(shorter.c_str(), nullptr), value) << text << " is not the shortest";
        }
    }
}

TEST(OddsText, MeansWithFourDecimals)
{
    EXPECT_EQ(fixedText(10.5), "10.5000");
    EXPECT_EQ(fixedText(15869.0 / 1296), "12.2446");
    EXPECT_EQ(fixedText(-17.5), "-17.5000");
    EXPECT_EQ(fixedText(-0.00001), "0.0000");
    EXPECT_EQ(fixedText(500500), "500500.0000");
}

// Each total's tails, summed once for the whole list, agree with the odds' own
// sums and with each other: at least + at most = all + the total's own chance.
TEST(OddsText, TailsAgreeWithTheOddsEverywhere)
{
    for (const char* text : {"3d6", "4d6dl1", "830d6!", "1d2/(1d2-1)", "1d1000*1000+1d1000"}) {
        SCOPED_TRACE(text);
        const Odds odds = oddsOfText(text);
        const Tails tails = tailsOf(odds);
        ASSERT_EQ(tails.atLeast.size(), odds.totals.size());
        ASSERT_EQ(tails.atMost.size(), odds.totals.size());
        const double all = 1 - odds.leftOut;
        for (std::size_t i = 0; i < odds.totals.size(); i += 1 + odds.totals.size() / 100) {
            const Odds::Total& t = odds.totals[i];
            EXPECT_NEAR(tails.atLeast[i], odds.atLeast(t.total), 1e-15) << t.total;
            EXPECT_NEAR(tails.atMost[i], odds.atMost(t.total), 1e-15) << t.total;
            EXPECT_NEAR(tails.atLeast[i] + tails.atMost[i] - t.probability, all, 1e-12) << t.total;
        }
        EXPECT_NEAR(tails.atLeast.front(), all, 1e-12);
        EXPECT_NEAR(tails.atMost.back(), all, 1e-12);
    }
    // 3d6 exactly: 15 or more is 5/54, 15 or less 103/108.
    const Odds odds = oddsOfText("3d6");
    const Tails tails = tailsOf(odds);
    EXPECT_NEAR(tails.atLeast[15 - 3], 5.0 / 54, 1e-15);
    EXPECT_NEAR(tails.atMost[15 - 3], 103.0 / 108, 1e-15);
}

TEST(OddsText, MostLikelyTotalsTakeEveryTieAndNoNeighbour)
{
    const struct {
        const char* notation;
        std::size_t count;
        std::vector<std::int64_t> totals;
        double probability;
    } cases[] = {
        {"3d6", 2, {10, 11}, 27.0 / 216},
        {"2d6", 1, {7}, 6.0 / 36},
        {"4d6dl1", 1, {13}, 172.0 / 1296},
        {"2d20kh1", 1, {20}, 39.0 / 400},
        {"1d3", 3, {1, 2, 3}, 1.0 / 3},
        // More than are listed: the first of them.
        {"1d4", 4, {1, 2, 3}, 0.25},
        {"1d1000*1000+1d1000", 1'000'000, {1001, 1002, 1003}, 1e-6},
        // Two modes a thousand dice wide, whose neighbours fall short by only 1.2e-8 of it.
        {"999d1000", 2, {499999, 500000}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notation);
        const MostLikely most = mostLikelyOf(oddsOfText(c.notation));
        EXPECT_EQ(most.count, c.count);
        EXPECT_EQ(most.totals, c.totals);
        if (c.probability > 0) {
            EXPECT_NEAR(most.probability, c.probability, 1e-15);
        }
    }
    EXPECT_EQ(mostLikelyOf(oddsOfText("1000d6!")).count, 0U);
}

TEST(OddsText, MostLikelyInWords)
{
    const struct {
        MostLikely most;
        const char* shown;
        const char* said;
    } cases[] = {
        {{2, {10, 11}, 0.125}, "10 and 11, 12.5000 % each", "10 and 11, 12.5 percent each"},
        {{1, {7}, 1.0 / 6}, "7, 16.6667 %", "7, 16.7 percent"},
        {{3, {-1, 0, 1}, 0.25}, "-1, 0 and 1, 25.0000 % each", "-1, 0 and 1, 25 percent each"},
        {{4, {1, 2, 3}, 0.25}, "any of 4 totals, 25.0000 % each", "any of 4 totals, 25 percent each"},
        {{0, {}, 0}, "none", "none"},
    };
    const auto spoken = [](double p) { return roundedPercent(p) + " percent"; };
    for (const auto& c : cases) {
        EXPECT_EQ(mostLikelyText(c.most, percentText), c.shown);
        EXPECT_EQ(mostLikelyText(c.most, +spoken), c.said);
    }
}

TEST(OddsText, ChancesOfATarget)
{
    EXPECT_EQ(chanceText(15, 5.0 / 54, true), "chance of 15 or more: 9.2593 %");
    EXPECT_EQ(chanceText(15, 103.0 / 108, false), "chance of 15 or less: 95.3704 %");
    EXPECT_EQ(chanceText(-2, 0.51, true), "chance of -2 or more: 51.0000 %");
    EXPECT_EQ(spokenChance(20, 0.51), "chance of 20 or more 51 percent");
}

// What a screen reader is told: speech says ':' and '%' as words and '-' between
// words as "dash"; a minus sign before a digit is read as "minus".
void expectSpeechKeepsIt(const std::string& said)
{
    EXPECT_EQ(said.find(':'), std::string::npos) << said;
    EXPECT_EQ(said.find('%'), std::string::npos) << said;
    for (std::size_t at = said.find('-'); at != std::string::npos; at = said.find('-', at + 1))
        EXPECT_TRUE(at + 1 < said.size() && said[at + 1] >= '0' && said[at + 1] <= '9') << said;
}

TEST(OddsText, TheChartIsDescribedInWordsSpeechKeeps)
{
    const struct {
        const char* notation;
        const char* said;
    } cases[] = {
        {"3d6", "3d6, totals 3 to 18, most likely 10 and 11, 12.5 percent each"},
        {"2d20kh1+5", "2d20kh1+5, totals 6 to 25, most likely 25, 9.75 percent"},
        {"4dF", "4dF, totals -4 to 4, most likely 0, 23.5 percent"},
        {"1d20", "1d20, totals 1 to 20, most likely any of 20 totals, 5 percent each"},
        {"1d2*0", "1d2*0, total 0 always, most likely 0, 100 percent"},
        {"1000d6!", "1000d6!, no total, every roll is left out"},
    };
    for (const auto& c : cases) {
        const Odds odds = oddsOfText(c.notation);
        const std::string said = chartDescription(c.notation, odds, mostLikelyOf(odds));
        EXPECT_EQ(said, c.said);
        expectSpeechKeepsIt(said);
    }
}

TEST(OddsText, TheSummaryIsSaidWithTheTargetAndTheRefusals)
{
    const struct {
        const char* notation;
        std::optional<std::int64_t> target;
        const char* said;
    } cases[] = {
        {"3d6", 15, "3d6, mean 10.5, totals 3 to 18, chance of 15 or more 9.26 percent"},
        {"3d6", std::nullopt, "3d6, mean 10.5, totals 3 to 18"},
        {"2d20kh1+5", 20, "2d20kh1+5, mean 18.8, totals 6 to 25, chance of 20 or more 51 percent"},
        {"4d6dl1", 3, "4d6dl1, mean 12.2, totals 3 to 18, chance of 3 or more 100 percent"},
        {"3d6", 19, "3d6, mean 10.5, totals 3 to 18, chance of 19 or more 0 percent"},
        {"830d6!", 3000,
         "830d6!, mean 3435.1, totals 2746 to 3845, chance of 3000 or more 63.1 percent, 36.9 percent refused "
         "for passing 1000 dice"},
        {"1d2/(1d2-1)", std::nullopt, "1d2/(1d2-1), mean 1.5, totals 1 to 2, 50 percent divide by 0"},
        // The negligible left out is not said.
        {"1d6!", 7, "1d6!, mean 4.2, totals 1 to 107, chance of 7 or more 16.7 percent"},
        {"1000d6!", std::nullopt, "1000d6!, no total, 100 percent refused for passing 1000 dice"},
    };
    for (const auto& c : cases) {
        const std::string said = spokenSummary(c.notation, oddsOfText(c.notation), c.target);
        EXPECT_EQ(said, c.said);
        expectSpeechKeepsIt(said);
    }
}

TEST(OddsText, WholeNumbersAreReadStrictly)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* text;
        std::optional<std::int64_t> read;
    } cases[] = {
        {"15", 15},
        {" -3 ", -3},
        {"+7", 7},
        {"\t0", 0},
        {"9223372036854775807", most},
        {"-9223372036854775808", -most - 1},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
        {"+-5", std::nullopt},
        {"- 5", std::nullopt},
        {"1 5", std::nullopt},
        {"0x10", std::nullopt},
        {"15 or more", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readWholeNumber(c.text), c.read) << '"' << c.text << '"';
}

}  // namespace
