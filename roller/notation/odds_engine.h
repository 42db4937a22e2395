// The engine of a notation's odds: what it holds while it walks the tree, the
// values that its nodes give, and its limits. Private to the odds' own files,
// as notation_tree.h is to the notation's; everyone else goes through odds.h.
// odds.cpp has the method's overview and says which file works out what.
//
// Cut tails are at most 1e-18 a side, chains are followed to 1e-14 a notation.
// Work: each large step is estimated before it is done, in steps of about a
// nanosecond, against a budget of about 0.4 s, and each distribution is capped.
#pragma once

#include "odds.h"

#include "notation_tree.h"
#include "odds_grid.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace roller::notation::detail {

inline constexpr std::size_t mostTotals = 1'000'000;
// A tail this light at either end of a distribution is cut.
inline constexpr double tailMass = 1e-18;
// What cutting the chains of explosions and rerolls may leave out, at most, over a whole notation.
inline constexpr double chainBudget = 1e-14;
// A chance of refusal for too many dice below this is not followed.
inline constexpr double untrackedRefusal = 1e-15;
// The work of about a second on one core, in the steps that the estimates
// count, each about a multiply and add of an inner loop: 0.4 to 0.9 ns on the
// machine where odds_bench measured them, so that a slower one has room.
inline constexpr double workBudget = 4.5e8;
inline constexpr std::int64_t noLimit = std::numeric_limits<std::int64_t>::max() / 4;
// The most weights that one distribution may hold (80 MB).
inline constexpr double mostCells = 1e7;

// What a step gives: the rolls made, by their extra throws and value, and the
// chances that the roll was cut or refused for its dice instead.
struct Part {
    Grid ok;          // the rolls made, by extra throws and value
    double cut = 0;   // the rolls cut, negligible
    double dice = 0;  // the rolls refused for too many dice
};

// What a node of the tree gives: a part, and the rolls refused for a division
// by 0, by how many more extra throws the roll could have made before them
// without passing the limit (by the dice thrown before the division, which the
// nodes to the left add to).
struct Value {
    Part part;
    std::vector<double> divided;
};

// One kind of die in a pool (odds_pool.cpp): how many, and what each value of it holds.
struct Kind {
    std::size_t count = 0;
    std::vector<double> chance;               // of each value, in the order the pool takes them
    std::vector<std::vector<double>> excess;  // of each value: its die's extra throws from 0, when followed
};

// Numbers as the refusals' texts write them (odds.cpp): "4,000,000", and
// about n, to two figures.
std::string withCommas(double n);
std::string about(double n);

// Works out the odds of one tree, once (run()). Its steps are defined in the
// files that own them, as the groups below say.
class Engine {
public:
    Engine(const Tree& tree, std::size_t limit)
        : tree_(tree)
        , limit_(static_cast<std::int64_t>(limit))
    {
    }

    Odds run();

private:
    struct Model {
        const DiceTerm* term = nullptr;
        std::int64_t maxE = 0;  // extra throws that the roll may have made by the end of the term
        double delta = 0;       // what a chain of one die may leave out
        Part die;               // without an explosion of each die: the die, compounded and rerolled
        Part stops;             // with one: a die whose throw stops its chain, rerolled
        Part explodes;          // and one whose throw explodes, rerolled
        double pExplode = 0;
        // The only term whose throws can pass the limit, with no division by a
        // thrown divisor after it: the limit is the last thing that can refuse
        // its rolls, so its extra throws are counted against the notation's
        // limit and need not be followed past the term.
        bool last = false;
    };

    void charge(double steps, std::size_t column)
    {
        work_ += steps;
        if (work_ > workBudget)
            throw OddsError(column, "a notation whose odds take at most about a second to work out was expected",
                            OddsError::Reason::TooMuchWork);
    }
    // Refuses at once what would pass the budget, before any of it is done.
    void afford(double steps, std::size_t column) const
    {
        if (work_ + steps > workBudget)
            throw OddsError(column, "a notation whose odds take at most about a second to work out was expected",
                            OddsError::Reason::TooMuchWork);
    }
    void tooMany(double totals, std::size_t column) const
    {
        throw OddsError(column,
                        "odds of at most " + withCommas(mostTotals)
                            + " possible totals were expected (this one has about " + about(totals)
                            + ": too many to show)",
                        OddsError::Reason::TooManyTotals);
    }
    double cutTails(Grid& g)
    {
        const double removed = trim(g, tailMass);
        if (removed > 0)
            tails_ = true;
        return removed;
    }
    std::int64_t maxE(std::size_t staticEnd) const
    {
        return tracking_ ? limit_ - static_cast<std::int64_t>(staticEnd) : noLimit;
    }
    void cells(double count, std::size_t column) const
    {
        if (count > mostCells)
            throw OddsError(column, "a notation whose odds take at most about a second to work out was expected",
                            OddsError::Reason::TooMuchWork);
    }

    // The sums of grids and of parts (odds_grid.cpp).
    Grid convolve(const Grid& a, const Grid& b, std::int64_t maxE, double& over, std::size_t column);
    Part sumOf(const Part& a, const Part& b, std::int64_t maxE, std::size_t column);
    Part power(const Part& unit, std::size_t n, std::int64_t maxE, std::size_t column);
    static double powerSteps(const Grid& g, std::size_t n, std::int64_t maxE);

    // One die (odds_die.cpp).
    Grid facesWhere(const DiceTerm& term, bool exploding, bool all) const;
    Part compounded(const DiceTerm& term, std::int64_t maxE, double delta, bool oneRow);
    Part rerolled(const DiceTerm& term, Part die, std::int64_t maxE, double delta);
    Model model(const DiceTerm& term, std::size_t staticEnd, bool last);
    static std::int64_t gives(const DiceTerm& term, std::int64_t value);
    static Grid counted(const DiceTerm& term, const Grid& g, bool nothing);
    static Part countedPart(const DiceTerm& term, const Part& p, bool nothing);

    // The pool of a term: summed, kept or dropped, exploded (odds_pool.cpp).
    std::size_t keptOf(const DiceTerm& term, std::size_t pool) const;
    Grid pool(const std::vector<std::int64_t>& gives, const std::vector<Kind>& kinds, std::size_t kept,
              std::int64_t maxE, double& over, std::size_t column);
    static double poolSteps(const std::vector<std::int64_t>& gives, const std::vector<Kind>& kinds, std::size_t kept,
                            std::size_t rows);
    struct Thresholds {
        std::vector<std::vector<double>> weight;  // by value t and by the number a of dice better than t
        std::vector<std::size_t> from;            // the weights that count: a in [from, to]
        std::vector<std::size_t> to;
        double cut = 0;    // the weights too small to count
        double steps = 0;  // the work of the powers they need, estimated
    };
    static Thresholds thresholds(const std::vector<std::int64_t>& gives, const Kind& kind, std::size_t kept);
    Grid byThreshold(const std::vector<std::int64_t>& gives, const Kind& kind, std::size_t kept, const Thresholds& plan,
                     std::size_t column);
    Part keepOf(const DiceTerm& term, const Part& die, std::size_t count, std::size_t kept, std::int64_t maxE);
    std::vector<Kind> kindsOf(const DiceTerm& term, const std::vector<const Part*>& dice,
                              std::vector<std::int64_t>& givesOut) const;
    Part keptPart(const DiceTerm& term, const std::vector<const Part*>& dice, const std::vector<std::size_t>& counts,
                  std::int64_t maxE, std::size_t kept);
    Part termPart(const Model& model);
    Part explodingPart(const Model& model);
    void clampToRange(const DiceTerm& term, Part& part) const;

    // Arithmetic between terms (odds_combine.cpp).
    Grid pairwise(const Grid& a, const Grid& b, Node::Kind kind, std::int64_t maxE, double& over,
                  std::vector<double>& divided, std::size_t column);
    Value combine(const Node& node, const Value& a, const Value& b, std::int64_t maxE);

    // Whether the extra throws are followed (odds.cpp).
    bool needsTracking(const std::vector<Model>& models) const;

    const Tree& tree_;
    std::int64_t limit_;
    bool tracking_ = false;
    std::vector<double> scratch_;
    double thresholdCut_ = 0;  // what byThreshold's powers cut
    double work_ = 0;
    // What the cuts left out, for the sentence that says so.
    std::size_t longestChain_ = 0;
    std::size_t mostExtra_ = 0;
    bool extraCut_ = false;
    bool tails_ = false;
};

}  // namespace roller::notation::detail
