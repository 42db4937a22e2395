// The odds of a notation: known answers in exact fractions; agreement with the
// roller itself, throw sequence by throw sequence, for every modifier and their
// combinations; a million sampled rolls of larger notations; exact integer
// answers for larger pools; what is left out and why; and the refusals.
#include "odds.h"

#include "dice_notation.h"
#include "param_names.h"
#include "table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace roller::notation;
using ThrowSource = roller::table::ThrowSource;

// The probabilities and what is left out, summed with the error of a few
// terms (Neumaier's sum): a plain sum of a million would lose more than the
// odds themselves may.
double sum(const Odds& odds)
{
    double s = odds.leftOut;
    double carry = 0;
    for (const Odds::Total& t : odds.totals) {
        const double next = s + t.probability;
        carry += std::abs(s) >= t.probability ? (s - next) + t.probability : (t.probability - next) + s;
        s = next;
    }
    return s + carry;
}

Odds oddsOfText(const char* text)
{
    return oddsOf(Notation::parse(text));
}

// Signals that end a roll inside the roller: the throw past a depth, either
// cut from the enumeration or refused as the limit of dice.
struct Deeper {};
struct PastTheLimit {};

// Every throw sequence of a roll, one roll at a time: it replays the throws
// of the last roll up to the last one that can go on, then the next face
// there, then 1s. Each roll's chance is the product of 1/sides of its throws.
class Odometer final : public ThrowSource {
public:
    Odometer(std::size_t depth, bool limit)
        : depth_(depth)
        , limit_(limit)
    {
    }
    std::uint32_t throwDie(std::uint32_t sides) override
    {
        if (at_ == depth_) {
            if (limit_)
                throw PastTheLimit{};
            throw Deeper{};
        }
        if (at_ == throws_.size()) {
            throws_.push_back(1);
            sides_.push_back(sides);
        }
        EXPECT_EQ(sides_[at_], sides) << "a replayed throw asked for other dice";
        return throws_[at_++];
    }
    double chance() const
    {
        double p = 1;
        for (std::size_t i = 0; i < at_; ++i)
            p /= sides_[i];
        return p;
    }
    // To the next sequence; false after the last.
    bool advance()
    {
        throws_.resize(at_);
        sides_.resize(at_);
        at_ = 0;
        while (!throws_.empty()) {
            if (throws_.back() < sides_.back()) {
                ++throws_.back();
                return true;
            }
            throws_.pop_back();
            sides_.pop_back();
        }
        return false;
    }

private:
    std::size_t depth_;
    bool limit_;
    std::size_t at_ = 0;
    std::vector<std::uint32_t> throws_;
    std::vector<std::uint32_t> sides_;
};

struct Rolled {
    std::map<std::int64_t, double> totals;
    double tooManyDice = 0;
    double dividedByZero = 0;
    double deeper = 0;  // cut from the enumeration
    std::size_t rolls = 0;
};

Rolled everyRoll(const Notation& notation, std::size_t depth, bool limit)
{
    Rolled rolled;
    Odometer odometer(depth, limit);
    do {
        ++rolled.rolls;
        try {
            const Outcome outcome = roll(notation, odometer);
            rolled.totals[outcome.total] += odometer.chance();
        } catch (const PastTheLimit&) {
            rolled.tooManyDice += odometer.chance();
        } catch (const Deeper&) {
            rolled.deeper += odometer.chance();
        } catch (const NotationError& error) {
            const std::string what = error.what();
            if (what.find("a divisor other than 0") == 0)
                rolled.dividedByZero += odometer.chance();
            else if (what.find("a roll of at most 1000 dice") == 0)
                rolled.tooManyDice += odometer.chance();
            else
                throw;
        }
    } while (odometer.advance());
    return rolled;
}

double leftOutFor(const Odds& odds, Odds::Reason reason)
{
    for (const Odds::LeftOut& l : odds.leftOuts)
        if (l.reason == reason)
            return l.probability;
    return 0;
}

struct AgreementCase {
    const char* name;
    const char* notation;
    std::size_t depth;  // throws followed
    bool limit;         // the depth is the limit of dice (else a cut of the enumeration)
};

class AgreesWithTheRoller : public testing::TestWithParam<AgreementCase> {};

TEST_P(AgreesWithTheRoller, ThrowByThrow)
{
    const AgreementCase& c = GetParam();
    const Notation notation = Notation::parse(c.notation);
    const Rolled rolled = everyRoll(notation, c.depth, c.limit);
    const Odds odds = c.limit ? detail::oddsOf(notation, c.depth) : oddsOf(notation);
    // Without the limit the enumeration leaves its cut out; each of the engine's
    // chances lies between the enumeration's and that plus the cut.
    const double slack = rolled.deeper + 1e-12;
    for (const auto& [total, p] : rolled.totals) {
        const double engine = odds.probabilityOf(total);
        EXPECT_GE(engine, p - 1e-12) << c.notation << " total " << total;
        EXPECT_LE(engine, p + slack) << c.notation << " total " << total;
    }
    for (const Odds::Total& t : odds.totals) {
        if (rolled.totals.count(t.total) == 0) {
            EXPECT_LE(t.probability, slack) << c.notation << " total " << t.total << " never rolled";
        }
    }
    EXPECT_NEAR(leftOutFor(odds, Odds::Reason::TooManyDice), rolled.tooManyDice, slack) << c.notation;
    EXPECT_NEAR(leftOutFor(odds, Odds::Reason::DividesByZero), rolled.dividedByZero, slack) << c.notation;
    EXPECT_NEAR(sum(odds), 1.0, 1e-12) << c.notation;
    if (!c.limit) {
        EXPECT_LT(rolled.deeper, 1e-4) << c.notation << ": the enumeration is cut too short to tell";
    }
}

const AgreementCase agreementCases[] = {
    {"plain", "3d6", 10, true},
    {"fudge", "4dF", 10, true},
    {"keep_high", "4d6kh3", 10, true},
    {"keep_low", "3d8kl2", 10, true},
    {"drop_low", "4d6dl1", 10, true},
    {"drop_high", "5d4dh2", 10, true},
    {"keep_more_than_thrown", "2d6kh3", 10, true},
    {"drop_all", "2d6dl3", 10, true},
    {"explode", "2d4!", 8, true},
    {"explode_compare", "2d6!>=5", 6, true},
    {"explode_low", "2d4!<=1", 8, true},
    {"explode_cut", "2d3!", 14, false},
    {"compound", "2d4!!", 8, true},
    {"compound_cut", "2d3!!", 14, false},
    {"reroll_once", "3d4ro<=2", 10, true},
    {"reroll_until", "2d4r1", 8, true},
    {"reroll_until_cut", "2d4r1", 14, false},
    {"reroll_until_often_cut", "1d4r<=2", 18, false},
    {"keep_with_explode", "3d4!kh2", 8, true},
    {"keep_with_explode_between", "3d4!=2kh2", 8, true},
    {"keep_low_with_explode", "3d4!kl2", 8, true},
    {"keep_most_by_the_last_kept", "5d3kh4", 10, true},
    {"keep_low_most_by_the_last_kept", "7d2kl5", 10, true},
    {"keep_with_explode_cut", "2d3!kh1", 12, false},
    {"drop_with_explode", "2d4!dl1", 8, true},
    {"reroll_with_explode", "2d4!r1", 8, true},
    {"reroll_once_with_explode", "2d4!ro<=2", 8, true},
    {"compound_with_keep", "3d4!!kh2", 8, true},
    {"compound_with_reroll", "2d4!!r<=2", 8, true},
    {"compound_reroll_once_compounded_value", "2d3!!ro>=4", 8, true},
    {"successes", "5d6>=5", 10, true},
    {"successes_and_failures", "4d6>=5f1", 10, true},
    {"successes_with_reroll", "3d6>=5ro1", 8, true},
    {"successes_with_explode", "2d6! >=5", 6, true},
    {"successes_kept", "4d6kh2>=4f1", 10, true},
    {"fudge_with_reroll", "3dFr=-1", 8, true},
    {"fudge_explode_keep", "3dF!kl2", 8, true},
    {"times_random", "2d6*1d4", 10, true},
    {"divide_random", "2d6/1d3", 10, true},
    {"divide_negative", "(1d6-4)/(1d4-2)", 10, true},
    {"divide_negative_by_random", "-7/1d3+1d3/-2", 10, true},
    {"divide_by_zero_possible", "1d6/(1d3-1)", 10, true},
    {"negate_and_group", "-(1d4-1d6)*2", 10, true},
    {"sparse_totals", "1d6*1000-1d3*7+1d2", 10, true},
    {"sparse_quotients", "1d3*1000/(1d4-2)*-1", 10, true},
    {"numbers", "1d20kh1+5", 10, true},
    {"limit_across_terms", "2d4!+2d4", 6, true},
    {"limit_before_division", "1d4!/(1d2-1)+1d4", 5, true},
    {"limit_in_divisor", "1d6/(1d4!-1)+2d6", 5, true},
    {"limit_then_division_on_the_right", "1d4!+1d6/(1d2-1)", 4, true},
    {"limit_keep_reroll", "3d4ro1kh2", 4, true},
    {"limit_compound_keep", "3d4!!kh1", 5, true},
    {"limit_explode_keep_reroll", "2d4!ro1kh1", 5, true},
    {"limit_static_past", "1d2-1+4d2", 4, true},
    {"labels_and_comment", "1d6[fire]+1d4[cold] # hot", 10, true},
};

INSTANTIATE_TEST_SUITE_P(Notations, AgreesWithTheRoller, testing::ValuesIn(agreementCases), testnames::byName);

TEST(Odds, KnownAnswersExactly)
{
    enum class Asked { Mean, AtLeast, Exactly };
    struct Case {
        const char* notation;
        Asked asked;
        std::int64_t total;
        double numerator;
        double denominator;
    };
    const Case cases[] = {
        {"3d6", Asked::Mean, 0, 21, 2},
        {"3d6", Asked::AtLeast, 15, 5, 54},
        {"4d6dl1", Asked::Mean, 0, 15869, 1296},
        {"2d20kh1", Asked::Mean, 0, 553, 40},
        {"2d20kh1", Asked::AtLeast, 15, 51, 100},
        {"2d20kh1+5", Asked::AtLeast, 20, 51, 100},
        {"4dF", Asked::Exactly, 0, 19, 81},
        {"2d6*1d4", Asked::Exactly, 12, 1 + 5 + 3 + 2, 144},  // 12 * 1, 6 * 2, 4 * 3, 3 * 4
        {"(1d6-4)/2", Asked::Exactly, -1, 2, 6},              // -2/2 and -1/2, which rounds down
    };
    for (const Case& c : cases) {
        const Odds odds = oddsOfText(c.notation);
        const double exact = c.numerator / c.denominator;
        switch (c.asked) {
        case Asked::Mean:
            EXPECT_NEAR(odds.mean(), exact, 1e-12) << c.notation;
            break;
        case Asked::AtLeast:
            EXPECT_NEAR(odds.atLeast(c.total), exact, 1e-12) << c.notation << " at least " << c.total;
            EXPECT_NEAR(odds.atMost(c.total - 1), 1 - exact, 1e-12) << c.notation << " at most " << c.total - 1;
            break;
        case Asked::Exactly:
            EXPECT_NEAR(odds.probabilityOf(c.total), exact, 1e-12) << c.notation << " exactly " << c.total;
            break;
        }
    }
    // Ability scores: each total's count among the 1296 throws of four dice.
    const double counts[] = {1, 4, 10, 21, 38, 62, 91, 122, 148, 167, 172, 160, 131, 94, 54, 21};
    const Odds scores = oddsOfText("4d6dl1");
    ASSERT_EQ(scores.totals.size(), std::size(counts));
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        EXPECT_EQ(scores.totals[i].total, static_cast<std::int64_t>(i) + 3);
        EXPECT_NEAR(scores.totals[i].probability, counts[i] / 1296, 1e-12) << "total " << i + 3;
    }
    EXPECT_EQ(scores.lowest(), 3);
    EXPECT_EQ(scores.highest(), 18);
    EXPECT_TRUE(scores.leftOuts.empty());
    EXPECT_NEAR(oddsOfText("3d6").standardDeviation(), std::sqrt(35.0 / 4), 1e-12);
}

TEST(Odds, AnExplodingDieHasTheMeanOfTheLimit)
{
    // 1d6!: 7/2 for the first die, and 1/6 of a chance of each further one: 21/5.
    const Odds odds = oddsOfText("1d6!");
    EXPECT_NEAR(odds.mean(), 21.0 / 5, 1e-9);
    // A chain that reaches 6k + f: (1/6)^(k+1) for f from 1 to 5.
    EXPECT_NEAR(odds.probabilityOf(6 * 3 + 2), std::pow(1.0 / 6, 4), 1e-12);
    EXPECT_EQ(odds.probabilityOf(12), 0);  // a 6 always throws again
    ASSERT_EQ(odds.leftOuts.size(), 1u);
    EXPECT_EQ(odds.leftOuts[0].reason, Odds::Reason::Negligible);
    EXPECT_LT(odds.leftOut, 1e-13);
    EXPECT_NE(odds.leftOuts[0].text.find("left out: below 0.0000000000"), std::string::npos) << odds.leftOuts[0].text;
}

// A pool of N S-sided dice whose count of each total among all S^N throws
// (below 2^64) is worked out in exact integers, another way than the odds'.
struct ExactCase {
    const char* name;
    const char* notation;
    int dice;
    int sides;
    int kept;     // the highest kept (above 0) or the lowest (below 0); 0: all, added up
    int success;  // a count of dice of at least this (0: the values added up)
    int failure;  // and minus those of at most this (0: none)
};

// For every count vector of the faces, its multinomial weight and the total
// of the dice its keep and count leave.
void countVectors(const ExactCase& c, std::vector<int>& counts, int face, int left, std::uint64_t weight,
                  std::map<std::int64_t, std::uint64_t>& totals)
{
    if (face > c.sides) {
        if (left != 0)
            return;
        std::int64_t total = 0;
        int toKeep = c.kept == 0 ? c.dice : std::abs(c.kept);
        for (int i = 0; i < c.sides && toKeep > 0; ++i) {
            const int f = c.kept >= 0 ? c.sides - i : 1 + i;
            const int n = std::min(toKeep, counts[static_cast<std::size_t>(f)]);
            toKeep -= n;
            const int gives =
                c.success == 0 ? f : (f >= c.success ? 1 : 0) - (c.failure != 0 && f <= c.failure ? 1 : 0);
            total += static_cast<std::int64_t>(n) * gives;
        }
        totals[total] += weight;
        return;
    }
    // C(left, n) ways for n of the remaining dice to show this face.
    std::uint64_t ways = 1;
    for (int n = 0; n <= left; ++n) {
        counts[static_cast<std::size_t>(face)] = n;
        countVectors(c, counts, face + 1, left - n, weight * ways, totals);
        ways = ways * static_cast<std::uint64_t>(left - n) / static_cast<std::uint64_t>(n + 1);
    }
}

std::map<std::int64_t, std::uint64_t> exactTotals(const ExactCase& c)
{
    std::map<std::int64_t, std::uint64_t> totals;
    if (c.kept == 0 && c.success == 0) {
        // Added up: a convolution in integers.
        std::vector<std::uint64_t> ways{1};
        for (int d = 0; d < c.dice; ++d) {
            std::vector<std::uint64_t> next(ways.size() + static_cast<std::size_t>(c.sides) - 1, 0);
            for (std::size_t i = 0; i < ways.size(); ++i)
                for (std::size_t f = 0; f < static_cast<std::size_t>(c.sides); ++f)
                    next[i + f] += ways[i];
            ways = std::move(next);
        }
        for (std::size_t i = 0; i < ways.size(); ++i)
            totals[static_cast<std::int64_t>(i) + c.dice] = ways[i];
        return totals;
    }
    std::vector<int> counts(static_cast<std::size_t>(c.sides) + 1, 0);
    countVectors(c, counts, 1, c.dice, 1, totals);
    return totals;
}

class MatchesExactCounts : public testing::TestWithParam<ExactCase> {};

TEST_P(MatchesExactCounts, OfLargerPools)
{
    const ExactCase& c = GetParam();
    const Odds odds = oddsOfText(c.notation);
    const double all = std::pow(static_cast<double>(c.sides), c.dice);
    const std::map<std::int64_t, std::uint64_t> totals = exactTotals(c);
    for (const auto& [total, ways] : totals)
        EXPECT_NEAR(odds.probabilityOf(total), static_cast<double>(ways) / all, 1e-12)
            << c.notation << " total " << total;
    for (const Odds::Total& t : odds.totals)
        EXPECT_EQ(totals.count(t.total), 1u) << c.notation << " total " << t.total << " cannot be thrown";
    EXPECT_NEAR(sum(odds), 1.0, 1e-12) << c.notation;
}

const ExactCase exactCases[] = {
    {"sum", "20d6", 20, 6, 0, 0, 0},
    {"sum_of_d100", "9d100", 9, 100, 0, 0, 0},
    {"keep_half", "24d6kh12", 24, 6, 12, 0, 0},
    {"keep_most", "20d4dl7", 20, 4, 13, 0, 0},
    {"keep_low", "12d10kl4", 12, 10, -4, 0, 0},
    {"keep_few_of_many_faces", "8d20kh3", 8, 20, 3, 0, 0},
    {"drop_high", "10d12dh5", 10, 12, -5, 0, 0},
    {"successes_kept", "16d6kh8>=5f1", 16, 6, 8, 5, 1},
    {"successes", "18d10>=8f1", 18, 10, 0, 8, 1},
};

INSTANTIATE_TEST_SUITE_P(Pools, MatchesExactCounts, testing::ValuesIn(exactCases), testnames::byName);

TEST(Odds, ALargeSumMatchesOneInExtendedPrecision)
{
    // 150d100 directly convolved in long double: the sliding sums and the cut
    // tails of the odds against the plain way, 1e-19 of precision against 1e-16.
    std::vector<long double> ways{1.0L};
    for (int d = 0; d < 150; ++d) {
        std::vector<long double> next(ways.size() + 99, 0.0L);
        for (std::size_t i = 0; i < ways.size(); ++i)
            for (std::size_t f = 0; f < 100; ++f)
                next[i + f] += ways[i] / 100;
        ways = std::move(next);
    }
    const Odds odds = oddsOfText("150d100");
    double worst = 0;
    for (std::size_t i = 0; i < ways.size(); ++i)
        worst = std::max(
            worst, std::abs(odds.probabilityOf(static_cast<std::int64_t>(i) + 150) - static_cast<double>(ways[i])));
    EXPECT_LT(worst, 1e-12);
    EXPECT_NEAR(sum(odds), 1.0, 1e-12);
}

// Throws from a generator with a fixed seed, by the rule the table's streams
// follow for a die of any number of sides.
class Seeded final : public ThrowSource {
public:
    explicit Seeded(std::uint64_t seed)
        : generator_(seed)
    {
    }
    std::uint32_t throwDie(std::uint32_t sides) override
    {
        return roller::table::throwFrom(sides, [&] { return static_cast<std::uint32_t>(generator_() >> 32); });
    }

private:
    std::mt19937_64 generator_;
};

class AgreesWithSampledRolls : public testing::TestWithParam<AgreementCase> {};

// A million rolls of a notation too large to follow throw by throw, against
// its odds by a chi-square test: totals grouped so that each group expects at
// least 20 rolls, the refusals a group of their own.
TEST_P(AgreesWithSampledRolls, ByChiSquare)
{
    const AgreementCase& c = GetParam();
    const Notation notation = Notation::parse(c.notation);
    const Odds odds = oddsOf(notation);
    constexpr int rolls = 1'000'000;
    Seeded source(20'240'601);
    std::map<std::int64_t, int> seen;
    int refused = 0;
    for (int i = 0; i < rolls; ++i) {
        try {
            ++seen[roll(notation, source).total];
        } catch (const NotationError&) {
            ++refused;
        }
    }
    std::vector<double> expected;
    std::vector<double> observed;
    double e = 0;
    double o = 0;
    for (const Odds::Total& t : odds.totals) {
        e += t.probability * rolls;
        const auto it = seen.find(t.total);
        if (it != seen.end()) {
            o += it->second;
            seen.erase(it);
        }
        if (e >= 20) {
            expected.push_back(e);
            observed.push_back(o);
            e = o = 0;
        }
    }
    ASSERT_FALSE(expected.empty());
    expected.back() += e;
    observed.back() += o;
    EXPECT_TRUE(seen.empty()) << c.notation << " rolled " << seen.begin()->first << ", which its odds do not hold";
    const double refusedExpected =
        (leftOutFor(odds, Odds::Reason::TooManyDice) + leftOutFor(odds, Odds::Reason::DividesByZero)) * rolls;
    if (refusedExpected >= 20) {
        expected.push_back(refusedExpected);
        observed.push_back(refused);
    } else {
        EXPECT_LE(refused, 20) << c.notation;
    }
    double chiSquare = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        chiSquare += (observed[i] - expected[i]) * (observed[i] - expected[i]) / expected[i];
    // Wilson and Hilferty: (X/k)^(1/3) is near normal, of mean 1 - 2/(9k) and variance 2/(9k).
    const auto k = static_cast<double>(expected.size() - 1);
    const double z = (std::cbrt(chiSquare / k) - (1 - 2 / (9 * k))) / std::sqrt(2 / (9 * k));
    EXPECT_LT(z, 4.5) << c.notation << ": chi-square " << chiSquare << " on " << k << " degrees of freedom";
}

const AgreementCase sampledCases[] = {
    {"explode_keep", "10d10!kh4", 0, false},
    {"six_keep_three", "6d10!!kh3", 0, false},
    {"reroll_drop_count", "12d6ro<=2dl3>=4", 0, false},
    {"everything", "4d6!r1kh3+2d8!!*2-3dF/2", 0, false},
    {"divisor_can_be_zero", "3d20!!>=18r1kl2*1d6-1d8/(1d4-2)", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Notations, AgreesWithSampledRolls, testing::ValuesIn(sampledCases), testnames::byName);

TEST(Odds, LeftOutIsSaidAndSumsToOne)
{
    struct Case {
        const char* notation;
        Odds::Reason reason;
        double probability;  // exact, or 0 where only its size is known
        const char* text;
    };
    // 830d6!: refused where its 830 chains hold more than 170 extra dice, M ~
    // NegativeBinomial(830, 1/6), P(M = m) = C(829 + m, m) (1/6)^m (5/6)^830.
    double refused = 1;
    {
        long double p = std::pow(5.0L / 6, 830);
        for (int m = 0; m <= 170; ++m) {
            refused -= static_cast<double>(p);
            p *= (829.0L + m + 1) / (m + 1) / 6;
        }
    }
    const Case cases[] = {
        {"830d6!", Odds::Reason::TooManyDice, refused, "refused for passing 1000 dice: 36.9317 %"},
        {"1d6/(1d6-1)", Odds::Reason::DividesByZero, 1.0 / 6, "divides by 0: 16.6667 %"},
        {"(1d6-1)/(1d6-1)", Odds::Reason::DividesByZero, 1.0 / 6, "divides by 0: 16.6667 %"},
        {"1d20+1d6!", Odds::Reason::Negligible, 0, nullptr},
        {"999d6+1d6!", Odds::Reason::TooManyDice, 1.0 / 6, "refused for passing 1000 dice: 16.6667 %"},
        {"1d6!+999d6", Odds::Reason::TooManyDice, 1.0 / 6, "refused for passing 1000 dice: 16.6667 %"},
    };
    for (const Case& c : cases) {
        const Odds odds = oddsOfText(c.notation);
        EXPECT_NEAR(sum(odds), 1.0, 1e-12) << c.notation;
        const auto it = std::find_if(odds.leftOuts.begin(), odds.leftOuts.end(),
                                     [&](const Odds::LeftOut& l) { return l.reason == c.reason; });
        ASSERT_NE(it, odds.leftOuts.end()) << c.notation;
        if (c.probability > 0) {
            EXPECT_NEAR(it->probability, c.probability, 1e-12) << c.notation;
        } else {
            EXPECT_LT(it->probability, 1e-13) << c.notation;
        }
        if (c.text) {
            EXPECT_EQ(it->text, c.text) << c.notation;
        }
    }
    // A plain notation leaves nothing out.
    EXPECT_TRUE(oddsOfText("3d6+2").leftOuts.empty());
    // Large ones sum to 1 as well, where roundings of many like terms, raised
    // to the power of a large pool, would pass 1e-12: each die's weights merged
    // or moved (1000d1000>=2, 771d76!k1, 900d20r<=1), the 463,761 like products
    // of 1d681/1d681 on a few totals, the best of 770 dice without
    // 1 - (1 - q)^770, and hundreds of like chances before and after each
    // value of a large keep (600d777dl1>=777, 300d777!!kl150>=777).
    for (const char* text :
         {"1000d100", "1000d1000", "100d6kh50", "1000d20kh500", "1d1000*1d1000", "1d100!!>=2", "100d6!kh10",
          "1000d1000>=500f1", "1000d1000>=2", "771d76!k1", "999d20ro<=3", "1000dF", "1d681/1d681/10200207", "770d777k1",
          "900d20r<=1", "600d777dl1>=777", "300d777!!kl150>=777"})
        EXPECT_NEAR(sum(oddsOfText(text)), 1.0, 1e-12) << text;
}

TEST(Odds, TotalsFarApartKeepTheirValues)
{
    const Odds scaled = oddsOfText("1d20*1000000000000");
    ASSERT_EQ(scaled.totals.size(), 20u);
    EXPECT_EQ(scaled.lowest(), 1'000'000'000'000);
    EXPECT_EQ(scaled.highest(), 20'000'000'000'000);
    EXPECT_NEAR(scaled.probabilityOf(7'000'000'000'000), 1.0 / 20, 1e-15);
    EXPECT_EQ(scaled.probabilityOf(7'000'000'000'001), 0);
    const Odds shares = oddsOfText("1000000000/1d6");
    ASSERT_EQ(shares.totals.size(), 6u);
    EXPECT_EQ(shares.totals[0].total, 166'666'666);
    EXPECT_EQ(shares.totals[5].total, 1'000'000'000);
    const Odds negative = oddsOfText("-2d6+9223372036854775807");
    EXPECT_EQ(negative.highest(), 9'223'372'036'854'775'807 - 2);
}

TEST(Odds, OddsThatCannotBeShownAreRefusedAtTheirColumn)
{
    struct Case {
        const char* notation;
        OddsError::Reason reason;
        const char* what;
    };
    const Case cases[] = {
        {"1d1000*1d1000*1d1000", OddsError::Reason::TooManyTotals,
         "odds of at most 1,000,000 possible totals were expected (this one has about 250,000,000: too many to show) at column 14"},
        {"1000d1000kh500", OddsError::Reason::TooMuchWork,
         "a notation whose odds take at most about a second to work out was expected at column 1"},
        {"2d6 + 10d1000!!kh5", OddsError::Reason::TooMuchWork,
         "a notation whose odds take at most about a second to work out was expected at column 7"},
    };
    for (const Case& c : cases) {
        try {
            oddsOfText(c.notation);
            ADD_FAILURE() << c.notation << " was worked out";
        } catch (const OddsError& error) {
            EXPECT_EQ(error.reason(), c.reason) << c.notation;
            EXPECT_STREQ(error.what(), c.what);
        }
    }
    // A refusal is a notation error, as the window shows them; so is a notation that holds nothing.
    EXPECT_THROW(oddsOfText("1d1000*1d1000*1d1000"), NotationError);
    EXPECT_THROW(oddsOf(Notation{}), NotationError);
    // Just below the limit, the odds are shown: a million possible totals.
    EXPECT_EQ(oddsOfText("1d1000*1000+1d1000").totals.size(), 1'000'000u);
}

}  // namespace
