// The odds of a notation: known answers in exact fractions; agreement with the
// roller itself, throw sequence by throw sequence, for every modifier and their
// combinations; a million sampled rolls of larger notations; exact integer
// answers for larger pools; what is left out and why; and the refusals.
#include "odds.h"

#include "dice_notation.h"
#include "param_names.h"
#include "table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace roller::notation;
using ThrowSource = roller::table::ThrowSource;

double sum(const Odds& odds)
{
    double s = odds.leftOut;
    for (const Odds::Total& t : odds.totals)
        s += t.probability;
    return s;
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

}  // namespace
