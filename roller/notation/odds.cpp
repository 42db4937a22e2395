// The odds of a notation, worked out as distributions, never by listing throws.
//
// What a node of the tree gives is a joint distribution over (the roll's extra
// throws so far, the node's value): the extra throws (explosions and rerolls)
// are followed only where a roll can pass the dice limit with a chance that
// counts, and only as far as later refusals need them; otherwise every
// distribution has a single row. Beside it go the chances that the roll was
// cut (negligible), refused for its dice, or refused for a division by 0, in
// the order that the roller meets them.
//
// A dice term, by its modifiers:
//   one die       its raw faces; compounded, its chain followed depth by depth;
//                 then each value that a reroll matches is replaced by a fresh
//                 throw (once), or by a throw of the faces that do not match
//                 after a geometric number of throws (until), which makes the
//                 value independent of the throws it took
//   NdS           the die's distribution convolved N times: by sliding sums
//                 where the die is uniform (plain dice), else by squaring
//   !             a pool of N dice that stopped their chains and M ~
//                 NegativeBinomial(N, p) dice that exploded, each of its kind
//                 rerolled; for each M, summed or kept
//   keep, drop    the pool face by face from the kept end: how many dice of each
//                 kind show the face, by binomials conditioned on the faces
//                 taken, until the kept count is reached (the multiset method);
//                 or, for one kind, by the value of the last die kept, the dice
//                 better than it being alike: whichever is less work. An
//                 explosion whose dice are never worse than the others' is kept
//                 kind by kind.
//   >=N fN        each die's value mapped to +1, 0 or -1 before it is summed or kept
// Arithmetic: + and - of terms convolve them; * and / combine every pair of
// values, by a scatter into their span or a merge of sorted runs, and a
// divisor of 0 is counted as a refusal.
//
// Exactness: every weight is a sum of products of probabilities, so that
// rounding errors stay relative; the sums where many like terms meet (a die's
// faces merged, pairs on one total, the chances before a value) are
// compensated, since a pool raises a die's rounding to its thousandth power.
// Cut tails are at most 1e-18 a side, chains are followed to 1e-14 a notation.
// Work: each large step is estimated before it is done, in steps of about a
// nanosecond, against a budget of about 0.4 s, and each distribution is capped.
#include "odds.h"

#include "notation_tree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <numeric>
#include <optional>
#include <sstream>
#include <utility>

namespace roller::notation {

using namespace detail;

namespace {

constexpr std::size_t mostTotals = 1'000'000;
// A tail this light at either end of a distribution is cut.
constexpr double tailMass = 1e-18;
// What cutting the chains of explosions and rerolls may leave out, at most, over a whole notation.
constexpr double chainBudget = 1e-14;
// A chance of refusal for too many dice below this is not followed.
constexpr double untrackedRefusal = 1e-15;
// The work of about a second on one core, in the steps that the estimates
// count, each about a multiply and add of an inner loop: 0.4 to 0.9 ns on the
// machine where odds_bench measured them, so that a slower one has room.
constexpr double workBudget = 4.5e8;
constexpr std::int64_t noLimit = std::numeric_limits<std::int64_t>::max() / 4;
// The most weights that one distribution may hold (80 MB).
constexpr double mostCells = 1e7;

// A sum of many terms with the error of a few (Neumaier's): a distribution
// of a million totals summed plainly would lose 1e-11, and a die's faces
// merged plainly lose enough that its 1000th power is 1e-12 off.
class Sum {
public:
    void add(double x)
    {
        const double t = sum_ + x;
        carry_ += std::abs(sum_) >= std::abs(x) ? (sum_ - t) + x : (x - t) + sum_;
        sum_ = t;
    }
    double value() const { return sum_ + carry_; }

private:
    double sum_ = 0;
    double carry_ = 0;
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// Weights over (extra throws, value). Columns are values: dense from v0 in
// steps of `step`, or each given in `at`. Rows are the extra throws from e0.
struct Grid {
    std::int64_t e0 = 0;
    std::size_t rows = 1;
    std::int64_t v0 = 0;
    std::int64_t step = 1;
    std::vector<std::int64_t> at;  // the values of the columns, when sparse
    std::vector<double> w;         // column by column: w[c * rows + r]

    std::size_t cols() const { return w.size() / rows; }
    bool dense() const { return at.empty(); }
    std::int64_t value(std::size_t c) const { return at.empty() ? v0 + step * static_cast<std::int64_t>(c) : at[c]; }
    // Compensated: a die's mass is raised to the power of up to 1000 dice.
    double columnMass(std::size_t c) const
    {
        if (rows == 1)
            return w[c];
        Sum sum;
        for (std::size_t r = 0; r < rows; ++r)
            sum.add(w[c * rows + r]);
        return sum.value();
    }
    double mass() const
    {
        Sum sum;
        for (const double x : w)
            sum.add(x);
        return sum.value();
    }
};

// Sums of x from each place to the end (and x's total at [0]), compensated.
std::vector<double> suffixSums(const std::vector<double>& x)
{
    std::vector<double> out(x.size() + 1, 0.0);
    Sum sum;
    for (std::size_t t = x.size(); t-- > 0;) {
        sum.add(x[t]);
        out[t] = sum.value();
    }
    return out;
}

// Sums of x before each place, compensated.
std::vector<double> prefixSums(const std::vector<double>& x)
{
    std::vector<double> out(x.size() + 1, 0.0);
    Sum sum;
    for (std::size_t t = 0; t < x.size(); ++t) {
        sum.add(x[t]);
        out[t + 1] = sum.value();
    }
    return out;
}

Grid pointGrid(std::int64_t value, double mass = 1.0)
{
    Grid g;
    g.v0 = value;
    g.w.assign(1, mass);
    return g;
}

std::vector<double> rowMasses(const Grid& g)
{
    std::vector<Sum> sums(g.rows);
    for (std::size_t i = 0; i < g.w.size(); ++i)
        sums[i % g.rows].add(g.w[i]);
    std::vector<double> m;
    m.reserve(g.rows);
    for (const Sum& sum : sums)
        m.push_back(sum.value());
    return m;
}

// Cuts columns at each end, and rows at each end, while what they hold comes
// to at most `threshold` a side (0: only empty ones), and a sparse grid's empty
// columns. Returns the mass cut.
double trim(Grid& g, double threshold)
{
    const std::size_t cols = g.cols();
    if (cols == 0)
        return 0;
    if (g.rows == 1 && g.dense()) {
        std::size_t first = 0;
        std::size_t last = cols;
        double front = 0;
        double back = 0;
        while (first < last && front + g.w[first] <= threshold)
            front += g.w[first++];
        while (last > first && back + g.w[last - 1] <= threshold)
            back += g.w[--last];
        if (first == 0 && last == cols)
            return 0;
        g.v0 += g.step * static_cast<std::int64_t>(first);
        g.w.erase(g.w.begin() + static_cast<std::ptrdiff_t>(last), g.w.end());
        g.w.erase(g.w.begin(), g.w.begin() + static_cast<std::ptrdiff_t>(first));
        return front + back;
    }
    std::vector<double> colMass(cols);
    for (std::size_t c = 0; c < cols; ++c)
        colMass[c] = g.columnMass(c);
    double removed = 0;
    std::size_t first = 0;
    std::size_t last = cols;
    double acc = 0;
    while (first < last && acc + colMass[first] <= threshold)
        acc += colMass[first++];
    removed += acc;
    acc = 0;
    while (last > first && acc + colMass[last - 1] <= threshold)
        acc += colMass[--last];
    removed += acc;
    std::size_t r0 = 0;
    std::size_t r1 = g.rows;
    if (g.rows > 1 && first < last) {
        std::vector<double> rm(g.rows, 0.0);
        for (std::size_t c = first; c < last; ++c)
            for (std::size_t r = 0; r < g.rows; ++r)
                rm[r] += g.w[c * g.rows + r];
        acc = 0;
        while (r0 < r1 && acc + rm[r0] <= threshold)
            acc += rm[r0++];
        removed += acc;
        acc = 0;
        while (r1 > r0 && acc + rm[r1 - 1] <= threshold)
            acc += rm[--r1];
        removed += acc;
    }
    const bool emptyInside = !g.dense()
        && std::any_of(colMass.begin() + static_cast<std::ptrdiff_t>(first),
                       colMass.begin() + static_cast<std::ptrdiff_t>(last), [](double m) { return m == 0; });
    if (first == 0 && last == cols && r0 == 0 && r1 == g.rows && !emptyInside)
        return removed;
    Grid out;
    if (first >= last || r0 >= r1) {
        out.e0 = g.e0;
        g = std::move(out);
        return removed;
    }
    out.e0 = g.e0 + static_cast<std::int64_t>(r0);
    out.rows = r1 - r0;
    out.step = g.step;
    out.v0 = g.dense() ? g.value(first) : 0;
    out.w.reserve((last - first) * out.rows);
    for (std::size_t c = first; c < last; ++c) {
        if (!g.dense()) {
            if (colMass[c] == 0)
                continue;
            out.at.push_back(g.at[c]);
        }
        for (std::size_t r = r0; r < r1; ++r)
            out.w.push_back(g.w[c * g.rows + r]);
    }
    g = std::move(out);
    return removed;
}

// The values negated, columns in order again.
Grid negated(const Grid& g)
{
    Grid out = g;
    const std::size_t cols = g.cols();
    for (std::size_t c = 0; c < cols; ++c)
        std::copy_n(g.w.begin() + static_cast<std::ptrdiff_t>(c * g.rows), g.rows,
                    out.w.begin() + static_cast<std::ptrdiff_t>((cols - 1 - c) * g.rows));
    if (g.dense()) {
        out.v0 = cols == 0 ? 0 : -g.value(cols - 1);
    } else {
        for (std::size_t c = 0; c < cols; ++c)
            out.at[cols - 1 - c] = -g.at[c];
    }
    return out;
}

// The same weights on rows e0' .. e0' + rows' - 1, which hold the old ones.
Grid reRowed(const Grid& g, std::int64_t e0, std::size_t rows)
{
    Grid out = g;
    out.e0 = e0;
    out.rows = rows;
    out.w.assign(g.cols() * rows, 0.0);
    const auto shift = static_cast<std::size_t>(g.e0 - e0);
    for (std::size_t c = 0; c < g.cols(); ++c)
        for (std::size_t r = 0; r < g.rows; ++r)
            out.w[c * rows + r + shift] = g.w[c * g.rows + r];
    return out;
}

// A dense grid with its columns widened to hold [low, high].
Grid widened(const Grid& g, std::int64_t low, std::int64_t high)
{
    if (g.cols() == 0) {
        Grid out;
        out.e0 = g.e0;
        out.rows = g.rows;
        out.v0 = low;
        out.w.assign(static_cast<std::size_t>(high - low + 1) * g.rows, 0.0);
        return out;
    }
    const std::int64_t from = std::min(low, g.v0);
    const std::int64_t to = std::max(high, g.value(g.cols() - 1));
    if (from == g.v0 && to == g.value(g.cols() - 1))
        return g;
    Grid out = g;
    out.v0 = from;
    out.w.assign(static_cast<std::size_t>(to - from + 1) * g.rows, 0.0);
    std::copy(g.w.begin(), g.w.end(), out.w.begin() + static_cast<std::ptrdiff_t>((g.v0 - from) * g.rows));
    return out;
}

// Every weight the same, one row, dense: a plain die, whose sums slide.
bool uniform(const Grid& g)
{
    return g.rows == 1 && g.dense() && g.w.size() >= 3 && g.w.front() > 0
        && std::all_of(g.w.begin(), g.w.end(), [&](double x) { return x == g.w.front(); });
}

// out[i] = sum of x[i - k + 1 .. i] for i < n + k - 1, x taken as 0 outside
// [0, n): the sums of a window of k, each from a block's prefix and the
// previous block's suffix (van Herk and Gil-Werman), so that each is a sum of
// at most k numbers, without the differences of a running sum that would
// lose the small ones.
void windowSums(const double* x, std::size_t n, std::size_t k, double* out, std::vector<double>& prefix)
{
    const std::size_t m = n + 2 * (k - 1);  // x with k - 1 zeros at each end
    const auto y = [&](std::size_t t) { return t >= k - 1 && t < n + k - 1 ? x[t - (k - 1)] : 0.0; };
    prefix.resize(m);
    double run = 0;
    for (std::size_t t = 0, in = 0; t < m; ++t, ++in) {
        if (in == k) {
            in = 0;
            run = 0;
        }
        run += y(t);
        prefix[t] = run;
    }
    double suffix = 0;
    std::size_t pos = (m - 1) % k;  // t's place in its block
    for (std::size_t t = m; t-- > 0;) {
        if (pos == k - 1 || t + 1 == m)
            suffix = 0;
        suffix += y(t);
        if (t + k <= m)
            out[t] = pos == 0 ? prefix[t + k - 1] : suffix + prefix[t + k - 1];
        pos = pos == 0 ? k - 1 : pos - 1;
    }
}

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

struct Kind {
    std::size_t count = 0;
    std::vector<double> chance;               // of each value, in the order the pool takes them
    std::vector<std::vector<double>> excess;  // of each value: its die's extra throws from 0, when followed
};

// "4,000,000". Built by appending: GCC 12 takes an insert into the string for
// an overlapping copy (-Wrestrict) in the Windows builds.
std::string withCommas(double n)
{
    const std::string digits = std::to_string(static_cast<unsigned long long>(n));
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// "33.4123 %", or "below 0.000000000001 %" for a chance below a millionth of a percent.
std::string percent(double p, bool negligible)
{
    const double pct = p * 100;
    std::ostringstream out;
    if (negligible) {
        const int exponent = static_cast<int>(std::ceil(std::log10(std::max(pct, 1e-300))));
        out << "below ";
        if (exponent >= 0)
            out << "1" << std::string(static_cast<std::size_t>(exponent), '0');
        else
            out << "0." << std::string(static_cast<std::size_t>(-exponent - 1), '0') << "1";
    } else if (pct >= 99.99995 && p < 1) {
        out << "above 99.9999";
    } else {
        out << std::setprecision(6) << pct;
    }
    out << " %";
    return out.str();
}

// About n, to two figures: "4,000,000".
std::string about(double n)
{
    if (n < 100)
        return withCommas(std::round(n));
    const double scale = std::pow(10.0, std::floor(std::log10(n)) - 1);
    return withCommas(std::round(n / scale) * scale);
}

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

    Grid convolve(const Grid& a, const Grid& b, std::int64_t maxE, double& over, std::size_t column);
    Part sumOf(const Part& a, const Part& b, std::int64_t maxE, std::size_t column);
    Part power(const Part& unit, std::size_t n, std::int64_t maxE, std::size_t column);
    static double powerSteps(const Grid& g, std::size_t n, std::int64_t maxE);

    Grid facesWhere(const DiceTerm& term, bool exploding, bool all) const;
    Part compounded(const DiceTerm& term, std::int64_t maxE, double delta, bool oneRow);
    Part rerolled(const DiceTerm& term, Part die, std::int64_t maxE, double delta);
    Model model(const DiceTerm& term, std::size_t staticEnd, bool last);
    void cells(double count, std::size_t column) const
    {
        if (count > mostCells)
            throw OddsError(column, "a notation whose odds take at most about a second to work out was expected",
                            OddsError::Reason::TooMuchWork);
    }
    bool needsTracking(const std::vector<Model>& models) const;

    static std::int64_t gives(const DiceTerm& term, std::int64_t value);
    static Grid counted(const DiceTerm& term, const Grid& g, bool nothing);
    static Part countedPart(const DiceTerm& term, const Part& p, bool nothing);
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

    Grid pairwise(const Grid& a, const Grid& b, Node::Kind kind, std::int64_t maxE, double& over,
                  std::vector<double>& divided, std::size_t column);
    Value combine(const Node& node, const Value& a, const Value& b, std::int64_t maxE);
    void clampToRange(const DiceTerm& term, Part& part) const;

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

Grid Engine::convolve(const Grid& a, const Grid& b, std::int64_t maxE, double& over, std::size_t column)
{
    over = 0;
    if (a.w.empty() || b.w.empty())
        return Grid{};
    const std::size_t na = a.cols();
    const std::size_t nb = b.cols();
    Grid out;
    out.e0 = a.e0 + b.e0;
    const std::size_t fullRows = a.rows + b.rows - 1;
    const std::int64_t room = maxE - out.e0 + 1;
    if (room <= 0) {
        over = a.mass() * b.mass();
        return Grid{};
    }
    out.rows = static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(fullRows)));
    if (out.rows < fullRows) {
        const std::vector<double> ra = rowMasses(a);
        const std::vector<double> rb = rowMasses(b);
        for (std::size_t i = 0; i < a.rows; ++i)
            for (std::size_t j = 0; j < b.rows; ++j)
                if (i + j >= out.rows)
                    over += ra[i] * rb[j];
    }
    out.step = na > 1 ? a.step : b.step;
    out.v0 = a.v0 + b.v0;
    const std::size_t rows = out.rows;
    cells(static_cast<double>(na + nb - 1) * static_cast<double>(rows), column);
    out.w.assign((na + nb - 1) * rows, 0.0);
    if (b.rows == 1 && uniform(b)) {
        charge(2.0 * static_cast<double>((na + nb) * a.rows), column);
        const double each = b.w.front();
        std::vector<double> row(na);
        std::vector<double> sums(na + nb - 1);
        for (std::size_t r = 0; r < a.rows && r < rows; ++r) {
            for (std::size_t c = 0; c < na; ++c)
                row[c] = a.w[c * a.rows + r];
            windowSums(row.data(), na, nb, sums.data(), scratch_);
            for (std::size_t c = 0; c < sums.size(); ++c)
                out.w[c * rows + r] = sums[c] * each;
        }
        return out;
    }
    if (a.rows == 1 && uniform(a))
        return convolve(b, a, maxE, over, column);
    // On one row, a plain loop of multiplies and adds, which the compiler
    // vectorises: a quarter step each; with rows, a step each.
    charge(static_cast<double>(na) * static_cast<double>(nb) * static_cast<double>(a.rows * b.rows)
               * (a.rows == 1 && b.rows == 1 ? 0.25 : 1.0),
           column);
    if (a.rows == 1 && b.rows == 1) {
        double* o = out.w.data();
        const double* y = b.w.data();
        for (std::size_t i = 0; i < na; ++i) {
            const double x = a.w[i];
            if (x == 0)
                continue;
            double* oi = o + i;
            for (std::size_t j = 0; j < nb; ++j)
                oi[j] += x * y[j];
        }
        return out;
    }
    for (std::size_t i = 0; i < na; ++i) {
        for (std::size_t ra = 0; ra < a.rows && ra < rows; ++ra) {
            const double x = a.w[i * a.rows + ra];
            if (x == 0)
                continue;
            for (std::size_t j = 0; j < nb; ++j) {
                double* o = out.w.data() + (i + j) * rows;
                const double* y = b.w.data() + j * b.rows;
                for (std::size_t rb = 0; rb < b.rows && ra + rb < rows; ++rb)
                    o[ra + rb] += x * y[rb];
            }
        }
    }
    return out;
}

// Two independent parts added. A roll refused in either is refused; else one
// cut in either is cut.
Part Engine::sumOf(const Part& a, const Part& b, std::int64_t maxE, std::size_t column)
{
    Part out;
    double over = 0;
    out.ok = convolve(a.ok, b.ok, maxE, over, column);
    const double trimmed = cutTails(out.ok);
    out.dice = a.dice + b.dice - a.dice * b.dice + over;
    out.cut = a.cut * (1 - b.dice) + (b.cut != 0 ? a.ok.mass() * b.cut : 0.0) + trimmed;
    return out;
}

// The work of power(), estimated from the widths that the sums of k dice
// reach: their whole span, or about 18 standard deviations and one die's
// span once their tails are cut.
double Engine::powerSteps(const Grid& g, std::size_t n, std::int64_t maxE)
{
    const double mass = g.mass();
    if (g.cols() == 0 || mass <= 0 || n < 2)
        return 0;
    // The standard deviations of the values (in columns) and of the extra throws (in rows).
    double mean = 0;
    double square = 0;
    const std::vector<double> rowMass = rowMasses(g);
    for (std::size_t c = 0; c < g.cols(); ++c) {
        const auto v = static_cast<double>(g.value(c) - g.value(0)) / static_cast<double>(g.dense() ? g.step : 1);
        mean += g.columnMass(c) * v;
        square += g.columnMass(c) * v * v;
    }
    double rowMean = 0;
    double rowSquare = 0;
    for (std::size_t r = 0; r < g.rows; ++r) {
        rowMean += rowMass[r] * static_cast<double>(r);
        rowSquare += rowMass[r] * static_cast<double>(r * r);
    }
    const auto sdOf = [&](double m, double sq) {
        return std::sqrt(std::max(0.0, sq / mass - (m / mass) * (m / mass)));
    };
    const double sd = sdOf(mean, square);
    const double rowSd = sdOf(rowMean, rowSquare);
    const auto cols = static_cast<double>(g.cols());
    const auto rows = static_cast<double>(g.rows);
    const auto width = [&](double k) { return std::min(k * (cols - 1) + 1, 18 * sd * std::sqrt(k) + cols); };
    const auto height = [&](double k) {
        return std::min({k * (rows - 1) + 1, 18 * rowSd * std::sqrt(k) + rows, static_cast<double>(maxE) + 1});
    };
    const auto dice = static_cast<double>(n);
    if (uniform(g))
        return 2 * dice * width(dice) * 2 / 3;
    double steps = 0;
    for (double k = 1; 2 * k <= dice; k *= 2) {
        steps += (width(k) * width(k) * height(k) * height(k) + width(dice) * width(k) * height(dice) * height(k))
            * (height(dice) > 1 ? 1.0 : 0.25);
    }
    return steps;
}

Part Engine::power(const Part& unit, std::size_t n, std::int64_t maxE, std::size_t column)
{
    if (n == 0) {
        Part none;
        none.ok = pointGrid(0);
        return none;
    }
    // Refused at once where its estimate passes the budget by half as much
    // again (it errs high, where long tails are cut as the sums grow); else
    // each multiply is charged as it comes, from its operands' sizes.
    afford(powerSteps(unit.ok, n, maxE) / 1.5, column);
    if (uniform(unit.ok)) {
        // A plain die: each die more slides a window over the sum so far (and
        // the roll's fates as sumOf() has them).
        Part sum = unit;
        std::vector<double> next;
        const std::size_t k = unit.ok.cols();
        const double each = unit.ok.w.front();
        for (std::size_t i = 1; i < n; ++i) {
            const std::size_t width = sum.ok.w.size();
            charge(2.0 * static_cast<double>(width + k), column);
            const double sumOk = unit.cut != 0 ? sum.ok.mass() : 0.0;  // only a cut die needs it
            next.resize(width + k - 1);
            windowSums(sum.ok.w.data(), width, k, next.data(), scratch_);
            for (double& x : next)
                x *= each;
            std::swap(sum.ok.w, next);
            sum.ok.v0 += unit.ok.v0;
            sum.cut = sum.cut * (1 - unit.dice) + sumOk * unit.cut + cutTails(sum.ok);
            sum.dice = sum.dice + unit.dice - sum.dice * unit.dice;
        }
        return sum;
    }
    std::optional<Part> sum;
    Part base = unit;
    for (;;) {
        if (n & 1U)
            sum = sum ? sumOf(*sum, base, maxE, column) : base;
        n >>= 1U;
        if (n == 0)
            break;
        base = sumOf(base, base, maxE, column);
    }
    return *sum;
}

// The raw faces that explode (or that do not, or all), each with its chance
// among them.
Grid Engine::facesWhere(const DiceTerm& term, bool exploding, bool all) const
{
    Grid g;
    g.v0 = term.lowestFace();
    g.w.assign(term.sides, 0.0);
    std::size_t count = 0;
    for (std::int64_t f = term.lowestFace(); f <= term.highestFace(); ++f)
        count += all || term.explodeAt.matches(f) == exploding ? 1 : 0;
    if (count == 0)
        return Grid{};
    for (std::int64_t f = term.lowestFace(); f <= term.highestFace(); ++f)
        if (all || term.explodeAt.matches(f) == exploding)
            g.w[static_cast<std::size_t>(f - g.v0)] = 1.0 / static_cast<double>(count);
    trim(g, 0);
    return g;
}

// A compounded die: its throws while they match, and the one that stops them,
// added; its rows are the chain's extra throws.
Part Engine::compounded(const DiceTerm& term, std::int64_t maxE, double delta, bool oneRow)
{
    const double share = 1.0 / term.sides;
    Grid stop = facesWhere(term, false, false);
    Grid go = facesWhere(term, true, false);
    for (double& x : stop.w)
        x = x > 0 ? share : 0;
    for (double& x : go.w)
        x = x > 0 ? share : 0;
    Part out;
    std::vector<Grid> ends;  // ends[d]: the chains of d throws that matched and one that stopped them
    Grid chain = pointGrid(0);
    for (std::int64_t d = 0;; ++d) {
        double over = 0;
        ends.push_back(convolve(chain, stop, noLimit, over, term.column));
        if (oneRow && ends.size() == 2) {
            // On one row, the ends are added up as they come.
            Grid& sum = ends.front();
            const Grid& more = ends.back();
            if (more.cols() > 0) {
                charge(2.0 * static_cast<double>(sum.cols() + more.cols()), term.column);
                sum = widened(sum, std::min(sum.v0, more.v0),
                              std::max(sum.value(sum.cols() - 1), more.value(more.cols() - 1)));
                for (std::size_t c = 0; c < more.cols(); ++c)
                    sum.w[static_cast<std::size_t>(more.value(c) - sum.v0)] += more.w[c];
            }
            ends.pop_back();
        }
        if (go.w.empty())
            break;
        chain = convolve(chain, go, noLimit, over, term.column);
        out.cut += cutTails(chain);
        const double going = chain.mass();
        if (going == 0)
            break;
        if (d + 1 > maxE) {
            out.dice += going;
            break;
        }
        if (going < delta) {
            out.cut += going;
            longestChain_ = std::max(longestChain_, static_cast<std::size_t>(d) + 1);
            break;
        }
    }
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    std::int64_t high = std::numeric_limits<std::int64_t>::min();
    for (const Grid& g : ends) {
        if (g.cols() == 0)
            continue;
        low = std::min(low, g.v0);
        high = std::max(high, g.value(g.cols() - 1));
    }
    const std::size_t rows = oneRow ? 1 : ends.size();
    cells(static_cast<double>(high - low + 1) * static_cast<double>(rows), term.column);
    out.ok.rows = rows;
    out.ok.v0 = low;
    out.ok.w.assign(static_cast<std::size_t>(high - low + 1) * rows, 0.0);
    for (std::size_t d = 0; d < ends.size(); ++d)
        for (std::size_t c = 0; c < ends[d].cols(); ++c)
            out.ok.w[static_cast<std::size_t>(ends[d].value(c) - low) * rows + (oneRow ? 0 : d)] += ends[d].w[c];
    return out;
}

// Each value that the reroll matches thrown again: once, the new throw stands;
// until, it is one of the faces that do not match, after k throws with chance
// q^(k-1) (1 - q), q the chance that a throw matches.
Part Engine::rerolled(const DiceTerm& term, Part die, std::int64_t maxE, double delta)
{
    if (term.reroll == Reroll::None)
        return die;
    Grid g = widened(die.ok, term.lowestFace(), term.highestFace());
    std::vector<double> moved(g.rows, 0.0);
    {
        std::vector<Sum> sums(g.rows);
        for (std::size_t c = 0; c < g.cols(); ++c) {
            if (!term.rerollAt.matches(g.value(c)))
                continue;
            for (std::size_t r = 0; r < g.rows; ++r) {
                sums[r].add(g.w[c * g.rows + r]);
                g.w[c * g.rows + r] = 0;
            }
        }
        for (std::size_t r = 0; r < g.rows; ++r)
            moved[r] = sums[r].value();
    }
    std::vector<std::int64_t> fresh;  // the faces a reroll's last throw shows
    std::size_t matching = 0;
    for (std::int64_t f = term.lowestFace(); f <= term.highestFace(); ++f) {
        const bool matches = term.rerollAt.matches(f);
        matching += matches ? 1 : 0;
        if (term.reroll == Reroll::Once || !matches)
            fresh.push_back(f);
    }
    const double q = static_cast<double>(matching) / term.sides;
    // How many throws a reroll takes at most before its tail is cut.
    std::size_t longest = 1;
    if (term.reroll == Reroll::Repeat && q > 0)
        longest = static_cast<std::size_t>(std::ceil(std::log(delta) / std::log(q))) + 2;
    const std::int64_t room = maxE - g.e0 + 1;
    const auto rows = static_cast<std::size_t>(
        std::max<std::int64_t>(1, std::min<std::int64_t>(room, static_cast<std::int64_t>(g.rows + longest))));
    if (rows > g.rows) {
        cells(static_cast<double>(g.cols()) * static_cast<double>(rows), term.column);
        g = reRowed(g, g.e0, rows);
    }
    const double each = 1.0 / static_cast<double>(fresh.size());
    bool cutShort = false;
    for (std::size_t r = 0; r < moved.size(); ++r) {
        if (moved[r] == 0)
            continue;
        const std::int64_t e = g.e0 + static_cast<std::int64_t>(r);
        double tail = 1;  // the chance that the reroll takes more than k - 1 throws
        for (std::size_t k = 1;; ++k) {
            if (e + static_cast<std::int64_t>(k) > maxE) {
                die.dice += moved[r] * tail;
                break;
            }
            const double pk = term.reroll == Reroll::Once ? 1.0 : tail * (1 - q);
            for (const std::int64_t f : fresh)
                g.w[static_cast<std::size_t>(f - g.v0) * g.rows + r + k] += moved[r] * pk * each;
            tail = term.reroll == Reroll::Once ? 0.0 : tail * q;
            if (tail == 0)
                break;
            if (tail < delta || r + k + 1 >= g.rows) {
                // Past the rows that the limit leaves, the next throw is refused.
                if (e + static_cast<std::int64_t>(k) + 1 > maxE)
                    die.dice += moved[r] * tail;
                else
                    die.cut += moved[r] * tail;
                cutShort = cutShort || tail < delta;
                break;
            }
        }
    }
    if (cutShort)
        longestChain_ = std::max(longestChain_, longest);
    trim(g, 0);
    die.ok = std::move(g);
    return die;
}

Engine::Model Engine::model(const DiceTerm& term, std::size_t staticEnd, bool last)
{
    Model m;
    m.term = &term;
    m.last = last;
    m.maxE = limit_ - static_cast<std::int64_t>(staticEnd);
    m.delta = chainBudget / static_cast<double>(tree_.dice.size()) / term.count;
    if (m.maxE < 0)
        return m;
    const std::int64_t room = m.maxE;
    if (term.explode == Explode::Each) {
        std::size_t exploding = 0;
        for (std::int64_t f = term.lowestFace(); f <= term.highestFace(); ++f)
            exploding += term.explodeAt.matches(f) ? 1 : 0;
        m.pExplode = static_cast<double>(exploding) / term.sides;
        m.stops.ok = facesWhere(term, false, false);
        m.stops = rerolled(term, m.stops, room, m.delta);
        if (exploding > 0) {
            m.explodes.ok = facesWhere(term, true, false);
            m.explodes = rerolled(term, m.explodes, room, m.delta);
        }
        return m;
    }
    if (term.explode == Explode::Compound)
        m.die = compounded(term, room, m.delta, last && term.count == 1 && term.reroll == Reroll::None);
    else
        m.die.ok = facesWhere(term, false, true);
    m.die = rerolled(term, m.die, room, m.delta);
    return m;
}

double logSumExp(const std::vector<double>& logs)
{
    double most = -std::numeric_limits<double>::infinity();
    for (const double x : logs)
        most = std::max(most, x);
    if (!std::isfinite(most))
        return most;
    double sum = 0;
    for (const double x : logs)
        sum += std::exp(x - most);
    return most + std::log(sum);
}

// A part's extra throws, by the logarithms of their chances: log P(X = e; ok).
struct ThrowLogs {
    std::vector<double> logs;
    std::vector<double> extra;

    explicit ThrowLogs(const Part& p)
    {
        const std::vector<double> m = rowMasses(p.ok);
        for (std::size_t r = 0; r < m.size(); ++r) {
            if (m[r] > 0) {
                logs.push_back(std::log(m[r]));
                extra.push_back(static_cast<double>(p.ok.e0 + static_cast<std::int64_t>(r)));
            }
        }
    }
    // log E[exp(theta X); ok]
    double moment(double theta) const
    {
        std::vector<double> terms(logs.size());
        for (std::size_t i = 0; i < logs.size(); ++i)
            terms[i] = logs[i] + theta * extra[i];
        return logSumExp(terms);
    }
};

// Whether the chance of passing the dice limit can be above untrackedRefusal:
// surely not when the most extra throws fit, else by Chernoff's bound on the
// extra throws of the whole roll.
bool Engine::needsTracking(const std::vector<Model>& models) const
{
    std::int64_t room = limit_;
    for (const Model& m : models)
        room -= m.term->count;
    if (room < 0)
        return true;
    double refusedAlone = 0;  // a single chain past the limit
    bool bounded = true;
    std::int64_t most = 0;
    for (const Model& m : models) {
        if (m.term->explode == Explode::Each) {
            bounded = bounded && m.pExplode == 0 && m.stops.ok.rows == 1;
            refusedAlone += m.term->count * (m.stops.dice + m.explodes.dice);
        } else {
            most +=
                static_cast<std::int64_t>(m.term->count) * (m.die.ok.e0 + static_cast<std::int64_t>(m.die.ok.rows) - 1);
            refusedAlone += m.term->count * m.die.dice;
        }
    }
    if (refusedAlone > untrackedRefusal)
        return true;
    if (bounded && most <= room)
        return false;
    // Each die's extra throws, once (its rows can be many).
    std::vector<ThrowLogs> dies;
    std::vector<ThrowLogs> exploding;
    for (const Model& m : models) {
        dies.emplace_back(m.term->explode == Explode::Each ? m.stops : m.die);
        exploding.emplace_back(m.explodes);
    }
    const auto bound = [&](double theta) {
        double sum = -theta * static_cast<double>(room + 1);
        for (std::size_t t = 0; t < models.size(); ++t) {
            const Model& m = models[t];
            double logM = 0;
            if (m.term->explode == Explode::Each) {
                // A chain: a die that stops after k that explode, k with chance (1 - p) p^k.
                const double ratio =
                    std::log(m.pExplode) + theta + (m.explodes.ok.w.empty() ? 0.0 : exploding[t].moment(theta));
                if (m.pExplode > 0 && ratio >= 0)
                    return std::numeric_limits<double>::infinity();
                logM = std::log1p(-m.pExplode) + dies[t].moment(theta)
                    - (m.pExplode > 0 ? std::log1p(-std::exp(ratio)) : 0.0);
            } else {
                logM = dies[t].moment(theta);
            }
            sum += static_cast<double>(m.term->count) * logM;
        }
        return sum;
    };
    // The bound is convex in theta: a golden-section search.
    double lo = 0;
    double hi = 40;
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double x1 = hi - golden * (hi - lo);
    double x2 = lo + golden * (hi - lo);
    double f1 = bound(x1);
    double f2 = bound(x2);
    for (int i = 0; i < 80; ++i) {
        if (f1 <= f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - golden * (hi - lo);
            f1 = bound(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + golden * (hi - lo);
            f2 = bound(x2);
        }
    }
    return std::min(f1, f2) > std::log(untrackedRefusal);
}

std::int64_t Engine::gives(const DiceTerm& term, std::int64_t value)
{
    if (!term.success)
        return value;
    return (term.success->matches(value) ? 1 : 0) - (term.failure && term.failure->matches(value) ? 1 : 0);
}

// A die's values mapped to what it adds to its term: itself, or its success
// (+1) or failure (-1); `nothing` maps every value to 0.
Grid Engine::counted(const DiceTerm& term, const Grid& g, bool nothing)
{
    if (!term.success && !nothing)
        return g;
    Grid out;
    out.e0 = g.e0;
    out.rows = g.rows;
    out.v0 = nothing || !term.failure ? 0 : -1;
    const std::int64_t high = nothing ? 0 : 1;
    std::vector<Sum> sums(static_cast<std::size_t>(high - out.v0 + 1) * g.rows);
    for (std::size_t c = 0; c < g.cols(); ++c) {
        const std::int64_t v = nothing ? 0 : gives(term, g.value(c));
        for (std::size_t r = 0; r < g.rows; ++r)
            sums[static_cast<std::size_t>(v - out.v0) * g.rows + r].add(g.w[c * g.rows + r]);
    }
    out.w.reserve(sums.size());
    for (const Sum& sum : sums)
        out.w.push_back(sum.value());
    trim(out, 0);
    return out;
}

Part Engine::countedPart(const DiceTerm& term, const Part& p, bool nothing)
{
    Part out = p;
    out.ok = counted(term, p.ok, nothing);
    return out;
}

// How many of a pool's dice its keep or drop keeps.
std::size_t Engine::keptOf(const DiceTerm& term, std::size_t pool) const
{
    const std::size_t k = term.keepCount;
    switch (term.keep) {
    case Keep::None:
        return pool;
    case Keep::High:
    case Keep::Low:
        return std::min(k, pool);
    case Keep::DropHigh:
    case Keep::DropLow:
        return pool > k ? pool - k : 0;
    }
    return pool;
}

// The chances of 0 to `most` successes in r trials of chance q (notQ = 1 - q,
// given apart so that it keeps its precision), by the ratio of neighbours,
// each adding three roundings: from 0 successes up, or from r down where q is
// the likelier, so that the first is (1 - q)^r or q^r with the larger of the
// two at least 1/2 and so, for up to 1000 trials, within a double's range.
// (Logarithms of factorials would be 1e-12 off for a thousand.) Beyond 1000
// trials, where that could underflow, the first is taken from lgamma.
std::vector<double> binomialRow(std::size_t r, double q, double notQ, std::size_t most)
{
    std::vector<double> row(most + 1, 0.0);
    if (q <= 0) {
        row[0] = 1;
        return row;
    }
    if (notQ <= 0) {
        if (r <= most)
            row[r] = 1;
        return row;
    }
    const std::size_t top = std::min(r, most);
    const double logNotQ = q < notQ ? std::log1p(-q) : std::log(notQ);
    const double logQ = q < notQ ? std::log(q) : std::log1p(-notQ);
    if (notQ >= q) {
        double x = std::exp(static_cast<double>(r) * logNotQ);
        const double odds = q / notQ;
        std::size_t from = 0;
        if (x == 0) {
            // Past a double's range: start at the mode, from logarithms.
            from = std::min(top, static_cast<std::size_t>(static_cast<double>(r) * q));
            x = std::exp(std::lgamma(static_cast<double>(r) + 1) - std::lgamma(static_cast<double>(from) + 1)
                         - std::lgamma(static_cast<double>(r - from) + 1) + static_cast<double>(from) * logQ
                         + static_cast<double>(r - from) * logNotQ);
        }
        row[from] = x;
        for (std::size_t c = from; c < top; ++c)
            row[c + 1] = row[c] * (static_cast<double>(r - c) / static_cast<double>(c + 1)) * odds;
        return row;
    }
    // From r successes down.
    double x = std::exp(static_cast<double>(r) * logQ);
    const double odds = notQ / q;
    for (std::size_t c = r;; --c) {
        if (c <= most)
            row[c] = x;
        if (c == 0)
            break;
        x *= static_cast<double>(c) / static_cast<double>(r - c + 1) * odds;
    }
    return row;
}

// The chance of at least `need` successes in r trials of chance q: for one,
// 1 - (1 - q)^r by expm1; else the chances of fewer taken from 1, or, where
// those come near 1, the chances of `need` and more added up, so that no
// small tail is left as the difference of numbers near 1.
double binomialTail(std::size_t r, double q, double notQ, std::size_t need)
{
    if (need == 0)
        return 1;
    if (need > r || q <= 0)
        return 0;
    if (notQ <= 0)
        return 1;
    const double logNotQ = q < notQ ? std::log1p(-q) : std::log(notQ);
    if (need == 1)
        return -std::expm1(static_cast<double>(r) * logNotQ);
    const std::vector<double> fewer = binomialRow(r, q, notQ, need - 1);
    Sum below;
    for (const double x : fewer)
        below.add(x);
    if (below.value() < 0.5 || fewer.back() == 0)
        return std::max(0.0, 1 - below.value());
    // The tail term by term, from the last of the row, until the terms no longer count.
    Sum tail;
    double term = fewer.back();
    const double odds = q / notQ;
    for (std::size_t c = need - 1; c < r; ++c) {
        term *= static_cast<double>(r - c) / static_cast<double>(c + 1) * odds;
        tail.add(term);
        if (c + 1 > need && term < tail.value() * 1e-20)
            break;
    }
    return tail.value();
}

// The total that the first `kept` dice of the pool give, its values taken in
// the order of `gives` (the kept end first): face by face, how many of each
// kind's remaining dice show it, by the binomial conditioned on the faces
// already taken, until `kept` have been seen. Without extra throws to follow,
// a state that has seen them is done; with them, every die is followed to the
// end, for its throws. The result's rows are the pool's extra throws.
Grid Engine::pool(const std::vector<std::int64_t>& gives, const std::vector<Kind>& kinds, std::size_t kept,
                  std::int64_t maxE, double& over, std::size_t column)
{
    over = 0;
    const std::size_t values = gives.size();
    const std::size_t na = kinds[0].count;
    const std::size_t nb = kinds.size() > 1 ? kinds[1].count : 0;
    std::size_t longestExcess = 1;
    for (const Kind& kind : kinds)
        if (kind.count > 0)
            for (const auto& e : kind.excess)
                longestExcess = std::max(longestExcess, e.size());
    const bool follow = longestExcess > 1;
    const std::size_t rows = follow
        ? static_cast<std::size_t>(std::max<std::int64_t>(
            1, std::min<std::int64_t>(maxE + 1, static_cast<std::int64_t>((na + nb) * (longestExcess - 1) + 1))))
        : 1;
    // The states: a dice of the first kind seen and b of the second; without
    // throws to follow, fewer than `kept` in all.
    const std::size_t topA = follow ? na : std::min(na, kept - 1);
    const std::size_t topB = follow ? nb : std::min(nb, kept - 1);
    const auto index = [&](std::size_t a, std::size_t b) { return a * (topB + 1) + b; };
    const std::int64_t wLow = *std::min_element(gives.begin(), gives.end());
    const std::int64_t wHigh = *std::max_element(gives.begin(), gives.end());
    const auto span = static_cast<std::size_t>(wHigh - wLow);
    // The totals a state can hold: from min(seen, kept) * wLow.
    const auto width = [&](std::size_t seen) { return std::min(seen, kept) * span + 1; };

    charge(poolSteps(gives, kinds, kept, rows), column);

    // The chance of each kind's values from here on, to condition on.
    std::vector<std::vector<double>> remaining(kinds.size());
    for (std::size_t k = 0; k < kinds.size(); ++k)
        remaining[k] = suffixSums(kinds[k].chance);

    Grid out;
    const std::int64_t outLow = std::min<std::int64_t>(0, static_cast<std::int64_t>(kept) * wLow);
    const std::int64_t outHigh = std::max<std::int64_t>(0, static_cast<std::int64_t>(kept) * wHigh);
    cells(static_cast<double>(outHigh - outLow + 1) * static_cast<double>(rows)
              + static_cast<double>((topA + 1) * (topB + 1)) * static_cast<double>(width(topA + topB) * rows),
          column);
    out.rows = rows;
    out.v0 = outLow;
    out.w.assign(static_cast<std::size_t>(outHigh - outLow + 1) * rows, 0.0);
    const auto addOut = [&](std::int64_t s, std::size_t r, double x) {
        out.w[static_cast<std::size_t>(s - outLow) * rows + r] += x;
    };

    std::vector<std::vector<double>> states((topA + 1) * (topB + 1));
    states[0].assign(rows, 0.0);
    states[0][0] = 1;
    std::vector<std::vector<double>> next(states.size());

    // By kind, the extra throws of c dice that show the value: powers of one's.
    std::vector<std::vector<std::vector<double>>> powers(kinds.size());
    const auto powerOf = [&](std::size_t k, std::size_t t, std::size_t c) -> const std::vector<double>& {
        std::vector<std::vector<double>>& p = powers[k];
        if (p.empty())
            p.push_back({1.0});
        while (p.size() <= c) {
            const std::vector<double>& last = p.back();
            const std::vector<double>& one = kinds[k].excess[t];
            std::vector<double> more(std::min(rows, last.size() + one.size() - 1), 0.0);
            for (std::size_t i = 0; i < last.size(); ++i)
                for (std::size_t j = 0; j < one.size() && i + j < more.size(); ++j)
                    more[i + j] += last[i] * one[j];
            p.push_back(std::move(more));
        }
        return p[c];
    };

    for (std::size_t t = 0; t < values; ++t) {
        for (auto& p : powers)
            p.clear();
        std::vector<double> q(kinds.size());
        std::vector<double> notQ(kinds.size());
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const double rest = remaining[k][t];
            q[k] = rest > 0 ? kinds[k].chance[t] / rest : 1.0;
            notQ[k] = rest > 0 ? remaining[k][t + 1] / rest : 0.0;
        }
        const std::int64_t w = gives[t];
        for (auto& n : next)
            n.clear();
        for (std::size_t a = 0; a <= topA; ++a) {
            for (std::size_t b = 0; b <= topB; ++b) {
                const std::vector<double>& state = states[index(a, b)];
                if (state.empty())
                    continue;
                const std::size_t seen = a + b;
                const std::size_t ra = na - a;
                const std::size_t rb = nb - b;
                const std::size_t from = std::min(seen, kept);
                const std::int64_t base = static_cast<std::int64_t>(from) * wLow;
                if (!follow) {
                    const std::size_t need = kept - seen;
                    const std::size_t mostA = std::min(ra, need - 1);
                    const std::size_t mostB = std::min(rb, need - 1);
                    const std::vector<double> pa = binomialRow(ra, q[0], notQ[0], mostA);
                    const std::vector<double> pb =
                        nb > 0 ? binomialRow(rb, q[1], notQ[1], mostB) : std::vector<double>{1.0};
                    double stays = 0;
                    for (std::size_t ca = 0; ca <= mostA; ++ca) {
                        for (std::size_t cb = 0; cb <= mostB && ca + cb < need; ++cb) {
                            const double p = pa[ca] * pb[cb];
                            if (p == 0)
                                continue;
                            stays += p;
                            const std::size_t to = seen + ca + cb;
                            std::vector<double>& target = next[index(a + ca, b + cb)];
                            if (target.empty())
                                target.assign(width(to), 0.0);
                            const auto shift =
                                static_cast<std::size_t>(static_cast<std::int64_t>(ca + cb) * (w - wLow));
                            for (std::size_t s = 0; s < state.size(); ++s)
                                if (state[s] != 0)
                                    target[s + shift] += state[s] * p;
                        }
                    }
                    // Every other count completes the kept dice at this value.
                    const double done = nb == 0 ? binomialTail(ra, q[0], notQ[0], need) : std::max(0.0, 1 - stays);
                    if (done > 0)
                        for (std::size_t s = 0; s < state.size(); ++s)
                            if (state[s] != 0)
                                addOut(base + static_cast<std::int64_t>(s) + static_cast<std::int64_t>(need) * w, 0,
                                       state[s] * done);
                    continue;
                }
                const std::vector<double> pa = binomialRow(ra, q[0], notQ[0], ra);
                const std::vector<double> pb = nb > 0 ? binomialRow(rb, q[1], notQ[1], rb) : std::vector<double>{1.0};
                for (std::size_t ca = 0; ca <= ra; ++ca) {
                    for (std::size_t cb = 0; cb <= rb; ++cb) {
                        const double p = pa[ca] * pb[cb];
                        if (p == 0)
                            continue;
                        const std::size_t to = seen + ca + cb;
                        const std::size_t newlyKept = std::min(to, kept) - from;
                        const auto shift = static_cast<std::size_t>(static_cast<std::int64_t>(newlyKept) * (w - wLow));
                        // The extra throws of the ca and cb dice that show this value, and
                        // (from 1, as every die's throws sum to 1) what passes the rows.
                        std::vector<double> e = powerOf(0, t, ca);
                        if (nb > 0 && cb > 0) {
                            const std::vector<double>& eb = powerOf(1, t, cb);
                            std::vector<double> both(std::min(rows, e.size() + eb.size() - 1), 0.0);
                            for (std::size_t i = 0; i < e.size(); ++i)
                                for (std::size_t j = 0; j < eb.size() && i + j < both.size(); ++j)
                                    both[i + j] += e[i] * eb[j];
                            e = std::move(both);
                        }
                        std::vector<double> within(e.size() + 1, 0.0);  // within[n]: the sum of e[0 .. n)
                        for (std::size_t j = 0; j < e.size(); ++j)
                            within[j + 1] = within[j] + e[j];
                        std::vector<double>& target = next[index(a + ca, b + cb)];
                        if (target.empty())
                            target.assign(width(to) * rows, 0.0);
                        for (std::size_t s = 0; s * rows < state.size(); ++s) {
                            const std::size_t toS = s + shift;
                            for (std::size_t r = 0; r < rows; ++r) {
                                const double x = state[s * rows + r] * p;
                                if (x == 0)
                                    continue;
                                const std::size_t fits = std::min(e.size(), rows - r);
                                for (std::size_t j = 0; j < fits; ++j)
                                    target[toS * rows + r + j] += x * e[j];
                                over += x * std::max(0.0, 1 - within[fits]);
                            }
                        }
                    }
                }
            }
        }
        std::swap(states, next);
    }
    // What is left has seen every die: a pool of no more than `kept`, or one with its throws followed.
    for (std::size_t a = 0; a <= topA; ++a) {
        for (std::size_t b = 0; b <= topB; ++b) {
            const std::vector<double>& state = states[index(a, b)];
            if (state.empty())
                continue;
            const std::int64_t base = static_cast<std::int64_t>(std::min(a + b, kept)) * wLow;
            for (std::size_t s = 0; s * rows < state.size(); ++s)
                for (std::size_t r = 0; r < rows; ++r)
                    if (state[s * rows + r] != 0)
                        addOut(base + static_cast<std::int64_t>(s), r, state[s * rows + r]);
        }
    }
    trim(out, 0);
    return out;
}

// The work of pool(), estimated before it is done.
double Engine::poolSteps(const std::vector<std::int64_t>& gives, const std::vector<Kind>& kinds, std::size_t kept,
                         std::size_t rows)
{
    const std::size_t na = kinds[0].count;
    const std::size_t nb = kinds.size() > 1 ? kinds[1].count : 0;
    const bool follow = rows > 1;
    const std::size_t topA = follow ? na : std::min(na, kept - 1);
    const std::size_t topB = follow ? nb : std::min(nb, kept - 1);
    const auto span = static_cast<double>(*std::max_element(gives.begin(), gives.end())
                                          - *std::min_element(gives.begin(), gives.end()));
    double steps = 0;
    for (std::size_t a = 0; a <= topA; ++a) {
        for (std::size_t b = 0; b <= topB; ++b) {
            if (!follow && a + b >= kept)
                continue;
            const double moves = follow
                ? static_cast<double>((na - a + 1) * (nb - b + 1) * rows)
                : static_cast<double>(kept - a - b) * (nb > 0 ? static_cast<double>(kept - a - b) : 1.0);
            steps += (static_cast<double>(std::min(a + b, kept)) * span + 1) * static_cast<double>(rows) * moves;
        }
    }
    const auto values = static_cast<double>(gives.size());
    // Measured, a state's move takes about one and a half steps.
    return 1.5 * (steps * values + values * static_cast<double>((topA + topB + 2) * kept));
}

// The best `kept` of a pool of one kind of dice, by the value t that the
// kept-th best shows: with a dice better than t (a < kept) and at least
// kept - a of the others showing t, the total is that of the a better dice,
// which are alike given that they are better, and kept - a times t's. First
// each (t, a)'s chance, by binomials, and the work of the powers of the better
// dice that the chances worth counting need.
Engine::Thresholds Engine::thresholds(const std::vector<std::int64_t>& gives, const Kind& kind, std::size_t kept)
{
    const std::size_t n = kind.count;
    const std::size_t values = gives.size();
    Thresholds plan;
    plan.weight.resize(values);
    plan.from.assign(values, kept);
    plan.to.assign(values, 0);
    // The chances of the values after and before each, compensated: where
    // many like chances add up, their roundings would keep better + rest from
    // 1 by more than the binomials may be off.
    const std::vector<double> worse = suffixSums(kind.chance);
    const std::vector<double> betterAt = prefixSums(kind.chance);
    // The chance that fewer than `kept` dice are better than each value: where
    // it hardly changes from one value to the next, the kept-th best is hardly
    // ever that value, and the value is passed over.
    std::vector<double> fewer(values + 1, 0.0);
    for (std::size_t t = 0; t <= values; ++t) {
        const std::vector<double> row = binomialRow(n, betterAt[t], t < values ? worse[t] : 0.0, kept - 1);
        double sum = 0;
        for (const double x : row)
            sum += x;
        fewer[t] = std::min(1.0, sum);
    }
    // The moments of the better dice's total, for the widths of its powers.
    double better = 0;
    double mean = 0;
    double square = 0;
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    std::int64_t high = std::numeric_limits<std::int64_t>::min();
    std::size_t count = 0;
    for (std::size_t t = 0; t < values; ++t) {
        const double p = kind.chance[t];
        if (p <= 0)
            continue;
        if (fewer[t] - fewer[t + 1] < tailMass * 1e-6) {
            plan.cut += std::max(0.0, fewer[t] - fewer[t + 1]);
        } else {
            const double rest = worse[t];  // not better: 1 - better, kept precise
            const std::vector<double> above = binomialRow(n, betterAt[t], rest, kept - 1);
            std::vector<double>& weight = plan.weight[t];
            weight.assign(kept, 0.0);
            for (std::size_t a = 0; a < kept && a <= n; ++a) {
                if (above[a] == 0)
                    continue;
                weight[a] = above[a] * binomialTail(n - a, p / rest, worse[t + 1] / rest, kept - a);
                if (weight[a] < tailMass * 1e-6) {
                    plan.cut += weight[a];
                    weight[a] = 0;
                    continue;
                }
                plan.from[t] = std::min(plan.from[t], a);
                plan.to[t] = std::max(plan.to[t], a);
            }
            if (plan.from[t] <= plan.to[t] && count > 0) {
                const double sd =
                    better > 0 ? std::sqrt(std::max(0.0, square / better - (mean / better) * (mean / better))) : 0;
                const auto span = static_cast<double>(high - low);
                const auto width = [&](double a) { return std::min(a * span + 1, 18 * sd * std::sqrt(a) + span + 1); };
                const bool plain = count == static_cast<std::size_t>(high - low + 1);  // possibly uniform
                const double each = plain ? 2.0 : static_cast<double>(count) / 4;
                const auto from = static_cast<double>(plan.from[t]);
                const auto to = static_cast<double>(plan.to[t]);
                plan.steps += (plain ? from * width(from) * each : 2 * width(from) * width(from))
                    + (to - from + 1) * (width(to) * each + 2 * width(to));
            }
        }
        better = betterAt[t + 1];
        mean += p * static_cast<double>(gives[t]);
        square += p * static_cast<double>(gives[t]) * static_cast<double>(gives[t]);
        low = std::min(low, gives[t]);
        high = std::max(high, gives[t]);
        ++count;
    }
    return plan;
}

// Then the total: for each value t and each number a of better dice, the a
// better dice's total by powers of their distribution, and kept - a of t's.
Grid Engine::byThreshold(const std::vector<std::int64_t>& gives, const Kind& kind, std::size_t kept,
                         const Thresholds& plan, std::size_t column)
{
    const std::size_t values = gives.size();
    const std::int64_t wLow = *std::min_element(gives.begin(), gives.end());
    const std::int64_t wHigh = *std::max_element(gives.begin(), gives.end());
    Grid out;
    out.v0 = std::min<std::int64_t>(0, static_cast<std::int64_t>(kept) * wLow);
    cells(static_cast<double>(std::max<std::int64_t>(0, static_cast<std::int64_t>(kept) * wHigh) - out.v0 + 1), column);
    out.w.assign(
        static_cast<std::size_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(kept) * wHigh) - out.v0 + 1), 0.0);
    for (std::size_t t = 0; t < values; ++t) {
        const std::vector<double>& weight = plan.weight[t];
        if (plan.from[t] <= plan.to[t]) {
            // The better dice's distribution of gives.
            Part unit;
            std::int64_t lo = std::numeric_limits<std::int64_t>::max();
            std::int64_t hi = std::numeric_limits<std::int64_t>::min();
            for (std::size_t i = 0; i < t; ++i) {
                if (kind.chance[i] > 0) {
                    lo = std::min(lo, gives[i]);
                    hi = std::max(hi, gives[i]);
                }
            }
            if (lo <= hi) {
                // Many like chances fall on one value (a success count's 0): summed
                // with compensation, and the distribution scaled to a mass of 1 to
                // the last bits, since up to 1000 dice take its power.
                std::vector<Sum> sums(static_cast<std::size_t>(hi - lo + 1));
                for (std::size_t i = 0; i < t; ++i)
                    if (kind.chance[i] > 0)
                        sums[static_cast<std::size_t>(gives[i] - lo)].add(kind.chance[i]);
                Sum all;
                for (const Sum& x : sums)
                    all.add(x.value());
                unit.ok.v0 = lo;
                for (const Sum& x : sums)
                    unit.ok.w.push_back(x.value() / all.value());
            } else {
                unit.ok = pointGrid(0);
            }
            Part sum = power(unit, plan.from[t], noLimit, column);
            for (std::size_t a = plan.from[t]; a <= plan.to[t]; ++a) {
                if (weight[a] > 0) {
                    charge(static_cast<double>(sum.ok.cols()), column);
                    const std::int64_t shift = static_cast<std::int64_t>(kept - a) * gives[t];
                    for (std::size_t c = 0; c < sum.ok.cols(); ++c)
                        out.w[static_cast<std::size_t>(sum.ok.value(c) + shift - out.v0)] += weight[a] * sum.ok.w[c];
                    thresholdCut_ += weight[a] * sum.cut;  // what the powers cut, in these rolls
                }
                if (a < plan.to[t])
                    sum = sumOf(sum, unit, noLimit, column);
            }
        }
    }
    trim(out, 0);
    return out;
}

// The pool's kinds of dice, their values in the order a keep takes them (the
// highest first for the highest kept), given that the die is not cut or refused.
std::vector<Kind> Engine::kindsOf(const DiceTerm& term, const std::vector<const Part*>& dice,
                                  std::vector<std::int64_t>& givesOut) const
{
    std::vector<std::int64_t> values;
    for (const Part* d : dice)
        for (std::size_t c = 0; c < d->ok.cols(); ++c)
            if (d->ok.columnMass(c) > 0)
                values.push_back(d->ok.value(c));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const bool highFirst = term.keep == Keep::High || term.keep == Keep::DropLow;
    if (highFirst)
        std::reverse(values.begin(), values.end());
    givesOut.clear();
    for (const std::int64_t v : values)
        givesOut.push_back(gives(term, v));
    std::vector<Kind> kinds(dice.size());
    for (std::size_t k = 0; k < dice.size(); ++k) {
        const Grid& g = dice[k]->ok;
        const double ok = g.mass();
        kinds[k].chance.assign(values.size(), 0.0);
        kinds[k].excess.assign(values.size(), std::vector<double>{1.0});
        if (ok <= 0)
            continue;
        for (std::size_t c = 0; c < g.cols(); ++c) {
            const double m = g.columnMass(c);
            if (m <= 0)
                continue;
            const std::int64_t v = g.value(c);
            const auto t = static_cast<std::size_t>(
                highFirst ? std::upper_bound(values.begin(), values.end(), v, std::greater<>()) - values.begin() - 1
                          : std::lower_bound(values.begin(), values.end(), v) - values.begin());
            kinds[k].chance[t] = m / ok;
            // Whole, even past the limit: the pool counts what passes it.
            if (g.rows > 1 || g.e0 > 0) {
                std::vector<double> e(static_cast<std::size_t>(g.e0) + g.rows, 0.0);
                for (std::size_t r = 0; r < g.rows; ++r)
                    e[static_cast<std::size_t>(g.e0) + r] = g.w[c * g.rows + r] / m;
                kinds[k].excess[t] = std::move(e);
            }
        }
    }
    return kinds;
}

// A kept pool of dice of one or two kinds (counts[k] of dice[k]), as a part:
// its dice all made, else the roll cut or refused.
Part Engine::keptPart(const DiceTerm& term, const std::vector<const Part*>& dice,
                      const std::vector<std::size_t>& counts, std::int64_t maxE, std::size_t kept)
{
    std::vector<std::int64_t> givesList;
    std::vector<Kind> kinds = kindsOf(term, dice, givesList);
    // Every die made, from each die's chances of being cut or refused (not
    // from its mass, whose rounding would read as a cut).
    double noneRefused = 1;
    double logNoneCut = 0;  // of none cut, given none refused
    for (std::size_t k = 0; k < dice.size(); ++k) {
        kinds[k].count = counts[k];
        const double refused = dice[k]->dice;
        const double cutShare = refused < 1 ? dice[k]->cut / (1 - refused) : 0.0;
        noneRefused *= std::pow(1 - refused, static_cast<double>(counts[k]));
        logNoneCut += static_cast<double>(counts[k]) * std::log1p(-std::min(cutShare, 1.0));
    }
    const double allOk = noneRefused * std::exp(logNoneCut);
    Part out;
    out.cut = -noneRefused * std::expm1(logNoneCut);
    out.dice = 1 - noneRefused;
    if (allOk <= 0)
        return out;
    double over = 0;
    double cut = 0;
    bool follow = false;
    for (const Kind& kind : kinds)
        for (const auto& e : kind.excess)
            follow = follow || (kind.count > 0 && e.size() > 1);
    // One kind of die, its throws not followed: the cheaper of two ways.
    std::optional<Thresholds> plan;
    if (kinds.size() == 1 && !follow) {
        charge(static_cast<double>(givesList.size() * kept * kept), term.column);
        plan = thresholds(givesList, kinds[0], kept);
        if (plan->steps >= poolSteps(givesList, kinds, kept, 1))
            plan.reset();
        else
            afford(plan->steps, term.column);
    }
    if (plan) {
        thresholdCut_ = 0;
        out.ok = byThreshold(givesList, kinds[0], kept, *plan, term.column);
        cut = plan->cut + thresholdCut_;
    } else {
        out.ok = pool(givesList, kinds, kept, maxE, over, term.column);
    }
    for (double& x : out.ok.w)
        x *= allOk;
    out.dice += allOk * over;
    out.cut += allOk * cut;
    return out;
}

// `kept` of `count` dice of one kind kept: none, all, or by keptPart.
Part Engine::keepOf(const DiceTerm& term, const Part& die, std::size_t count, std::size_t kept, std::int64_t maxE)
{
    if (kept == 0 || kept >= count)
        return power(countedPart(term, die, kept == 0), count, maxE, term.column);
    return keptPart(term, {&die}, {count}, maxE, kept);
}

Part Engine::termPart(const Model& model)
{
    const DiceTerm& term = *model.term;
    Part out;
    if (model.maxE < 0) {
        out.dice = 1;
        return out;
    }
    const std::int64_t room = tracking_ ? model.maxE : noLimit;
    if (term.explode == Explode::Each) {
        out = explodingPart(model);
    } else if (tracking_ && term.explode == Explode::None && term.reroll == Reroll::Repeat && model.die.ok.rows > 1) {
        // Rerolled until it no longer matches, a die shows one of the faces that
        // do not match, whatever number of throws it took: the term's value and
        // its extra throws are independent, each worked out alone.
        const Grid& g = model.die.ok;
        const double ok = g.mass();
        Part value;
        value.ok.v0 = g.v0;
        value.ok.w.assign(g.cols(), 0.0);
        for (std::size_t c = 0; c < g.cols(); ++c)
            value.ok.w[c] = ok > 0 ? g.columnMass(c) / ok : 0.0;
        Part throws = model.die;
        throws.ok.v0 = 0;
        throws.ok.w = rowMasses(g);
        const std::size_t kept = keptOf(term, term.count);
        const Part values = kept == 0 || kept == term.count
            ? power(countedPart(term, value, kept == 0), term.count, noLimit, term.column)
            : keptPart(term, {&value}, {term.count}, noLimit, kept);
        out = sumOf(values, power(throws, term.count, room, term.column), room, term.column);
    } else {
        const std::size_t kept = keptOf(term, term.count);
        if (kept == 0 || kept == term.count)
            out = power(countedPart(term, model.die, kept == 0), term.count, room, term.column);
        else
            out = keptPart(term, {&model.die}, {term.count}, room, kept);
    }
    clampToRange(term, out);
    if (model.last && tracking_ && out.ok.rows > 1) {
        Grid flat;
        flat.v0 = out.ok.v0;
        flat.step = out.ok.step;
        flat.at = out.ok.at;
        flat.w.assign(out.ok.cols(), 0.0);
        for (std::size_t c = 0; c < out.ok.cols(); ++c)
            flat.w[c] = out.ok.columnMass(c);
        out.ok = std::move(flat);
    }
    return out;
}

// The pool of an explosion of each die: its N chains end in N dice that stop
// them, and hold M more that exploded, M ~ NegativeBinomial(N, p); the M extra
// dice are the explosions' extra throws. For each M, the pool summed or kept.
Part Engine::explodingPart(const Model& model)
{
    const DiceTerm& term = *model.term;
    const std::int64_t room = tracking_ ? model.maxE : noLimit;
    const std::size_t n = term.count;
    const double p = model.pExplode;
    const double termBudget = model.delta * static_cast<double>(n);

    // The chance of each M, up to the first that passes the limit whatever
    // else is thrown, or to where the rest cannot matter; and of more.
    std::vector<double> chance;
    double past = 0;  // of an M past the last one worked out
    {
        // By the ratio of neighbours, each adding two roundings; in logarithms
        // only while the chances are too small for a double.
        double logP = static_cast<double>(n) * std::log1p(-p);
        double pm = logP > -700 ? std::exp(logP) : 0.0;
        double total = 0;
        for (std::size_t m = 0;; ++m) {
            if (m > 0) {
                const double ratio = static_cast<double>(n + m - 1) / static_cast<double>(m) * p;
                if (pm > 0) {
                    pm *= ratio;
                } else {
                    logP += std::log(ratio);
                    pm = logP > -700 ? std::exp(logP) : 0.0;
                }
            }
            chance.push_back(pm);
            total += pm;
            if (p == 0)
                break;
            if (static_cast<std::int64_t>(m) > model.maxE) {
                past = std::max(0.0, 1 - total);
                break;
            }
            // Past the mode the terms fall geometrically, by at least `ratio`:
            // stop where what is left is surely too small to matter.
            const double ratio = p * static_cast<double>(n + m) / static_cast<double>(m + 1);
            if (ratio < 1 && pm * ratio / (1 - ratio) < termBudget * 1e-6) {
                past = pm * ratio / (1 - ratio);
                break;
            }
        }
    }
    std::vector<double> beyond(chance.size() + 1, 0.0);  // beyond[m]: the chance of M >= m
    for (std::size_t m = chance.size(); m-- > 0;)
        beyond[m] = beyond[m + 1] + chance[m];
    for (double& b : beyond)
        b += past;

    const bool keeps = term.keep != Keep::None;
    // Whether every exploded die is at least as good for the keep as every die
    // that stopped its chain (+1), or the other way round (-1), with no throws
    // to follow: then the keep takes the better kind first.
    int separable = 0;
    if (keeps && model.stops.ok.rows == 1 && model.explodes.ok.rows == 1 && model.explodes.ok.cols() > 0) {
        const auto extent = [](const Grid& g) {
            std::int64_t lo = std::numeric_limits<std::int64_t>::max();
            std::int64_t hi = std::numeric_limits<std::int64_t>::min();
            for (std::size_t c = 0; c < g.cols(); ++c) {
                if (g.columnMass(c) > 0) {
                    lo = std::min(lo, g.value(c));
                    hi = std::max(hi, g.value(c));
                }
            }
            return std::pair{lo, hi};
        };
        const auto [stopLow, stopHigh] = extent(model.stops.ok);
        const auto [goLow, goHigh] = extent(model.explodes.ok);
        const bool highFirst = term.keep == Keep::High || term.keep == Keep::DropLow;
        if (highFirst ? goLow >= stopHigh : goHigh <= stopLow)
            separable = 1;
        else if (highFirst ? stopLow >= goHigh : stopHigh <= goLow)
            separable = -1;
    }
    Part out;
    std::vector<std::pair<Grid, double>> made;  // each M's made rolls, on its rows, with the chance of that M
    Grid flat;                                  // or, on one row, their sum
    std::optional<Part> sum;                    // the stopping dice and m exploding ones, summed
    bool sumCounts = true;
    for (std::size_t m = 0; m < chance.size(); ++m) {
        const auto extra = static_cast<std::int64_t>(m);
        if (extra > model.maxE) {
            out.dice += beyond[m];
            break;
        }
        const std::size_t kept = keptOf(term, n + m);
        Part part;
        if (!keeps || kept == 0 || kept == n + m) {
            const bool nothing = keeps && kept == 0;
            if (!sum || sumCounts == nothing) {
                // The sums are built up from the first M that needs them.
                sumCounts = !nothing;
                sum = power(countedPart(term, model.stops, nothing), n, room - extra, term.column);
                const Part one = countedPart(term, model.explodes, nothing);
                for (std::size_t i = 0; i < m; ++i)
                    sum = sumOf(*sum, one, room - extra, term.column);
            }
            part = *sum;
        } else if (separable) {
            // The better kind's dice come first in the keep: all of them kept,
            // or the best of them; the rest of the kept from the other kind.
            const bool explodedFirst = separable > 0;
            const Part& first = explodedFirst ? model.explodes : model.stops;
            const Part& second = explodedFirst ? model.stops : model.explodes;
            const std::size_t firstCount = explodedFirst ? m : n;
            const std::size_t secondCount = explodedFirst ? n : m;
            if (kept <= firstCount) {
                part = keepOf(term, first, firstCount, kept, room - extra);
                if (secondCount > 0) {
                    // The other dice, none kept, still had to be made.
                    const Part unseen = power(countedPart(term, second, true), secondCount, room - extra, term.column);
                    part = sumOf(part, unseen, room - extra, term.column);
                }
            } else {
                part = sumOf(keepOf(term, first, firstCount, firstCount, room - extra),
                             keepOf(term, second, secondCount, kept - firstCount, room - extra), room - extra,
                             term.column);
            }
            sum.reset();
        } else {
            part = keptPart(term, {&model.stops, &model.explodes}, {n, m}, room - extra, kept);
            sum.reset();
        }
        const double pm = chance[m];
        out.cut += pm * part.cut;
        out.dice += pm * part.dice;
        part.ok.e0 += extra;
        if (tracking_ && !model.last) {
            made.emplace_back(std::move(part.ok), pm);
        } else {
            // On one row: added up as they come.
            Grid& g = part.ok;
            if (g.cols() > 0) {
                Grid& acc = flat;
                const std::int64_t high = g.value(g.cols() - 1);
                if (acc.w.empty()) {
                    acc.v0 = g.v0;
                    acc.w.assign(g.cols(), 0.0);
                } else if (g.v0 < acc.v0 || high > acc.value(acc.cols() - 1)) {
                    acc = widened(acc, std::min(g.v0, acc.v0), std::max(high, acc.value(acc.cols() - 1)));
                }
                cells(static_cast<double>(acc.w.size()), term.column);
                charge(2.0 * static_cast<double>(acc.w.size() + g.w.size()), term.column);
                for (std::size_t c = 0; c < g.cols(); ++c)
                    acc.w[static_cast<std::size_t>(g.value(c) - acc.v0)] += pm * g.columnMass(c);
            }
        }
        const double after = beyond[m + 1];
        if (after == 0 || m + 1 == chance.size()) {
            out.cut += after;
            break;
        }
        if (after < termBudget && extra + 1 <= room) {
            out.cut += after;
            mostExtra_ = std::max(mostExtra_, m);
            extraCut_ = true;
            break;
        }
        if (sum) {
            const Part one = countedPart(term, model.explodes, !sumCounts);
            sum = sumOf(*sum, one, room - extra - 1, term.column);
        }
    }
    if (!tracking_ || model.last) {
        out.ok = std::move(flat);
        out.cut += cutTails(out.ok);
        return out;
    }
    // The rolls made, over every M.
    std::int64_t e0 = std::numeric_limits<std::int64_t>::max();
    std::int64_t e1 = std::numeric_limits<std::int64_t>::min();
    std::int64_t v0 = std::numeric_limits<std::int64_t>::max();
    std::int64_t v1 = std::numeric_limits<std::int64_t>::min();
    for (const auto& [g, pm] : made) {
        if (g.cols() == 0 || pm == 0)
            continue;
        e0 = std::min(e0, g.e0);
        e1 = std::max(e1, g.e0 + static_cast<std::int64_t>(g.rows) - 1);
        v0 = std::min(v0, g.v0);
        v1 = std::max(v1, g.value(g.cols() - 1));
    }
    if (e0 > e1)
        return out;
    cells(static_cast<double>(v1 - v0 + 1) * static_cast<double>(e1 - e0 + 1), term.column);
    out.ok.e0 = e0;
    out.ok.rows = static_cast<std::size_t>(e1 - e0 + 1);
    out.ok.v0 = v0;
    out.ok.w.assign(static_cast<std::size_t>(v1 - v0 + 1) * out.ok.rows, 0.0);
    for (const auto& [g, pm] : made) {
        if (g.cols() == 0 || pm == 0)
            continue;
        for (std::size_t c = 0; c < g.cols(); ++c) {
            const auto col = static_cast<std::size_t>(g.value(c) - v0);
            for (std::size_t r = 0; r < g.rows; ++r) {
                const auto row = static_cast<std::size_t>(g.e0 + static_cast<std::int64_t>(r) - e0);
                out.ok.w[col * out.ok.rows + row] += pm * g.w[c * g.rows + r];
            }
        }
    }
    out.cut += cutTails(out.ok);
    return out;
}

// A term's values beyond what 1000 dice can show come only from rolls that
// pass the limit, which the bound on refusals let through untracked.
void Engine::clampToRange(const DiceTerm& term, Part& part) const
{
    const std::int64_t face = term.success ? 1 : std::max<std::int64_t>(-term.lowestFace(), term.highestFace());
    const std::int64_t most = limit_ * face;
    Grid& g = part.ok;
    if (g.cols() == 0 || (g.value(0) >= -most && g.value(g.cols() - 1) <= most))
        return;
    for (std::size_t c = 0; c < g.cols(); ++c) {
        if (g.value(c) >= -most && g.value(c) <= most)
            continue;
        for (std::size_t r = 0; r < g.rows; ++r) {
            part.dice += g.w[c * g.rows + r];
            g.w[c * g.rows + r] = 0;
        }
    }
    trim(g, 0);
}

bool apply(Node::Kind kind, std::int64_t a, std::int64_t b, std::int64_t& r)
{
    switch (kind) {
    case Node::Kind::Add:
        return !__builtin_add_overflow(a, b, &r);
    case Node::Kind::Subtract:
        return !__builtin_sub_overflow(a, b, &r);
    case Node::Kind::Multiply:
        return !__builtin_mul_overflow(a, b, &r);
    case Node::Kind::Divide:
        if (a == std::numeric_limits<std::int64_t>::min() && b == -1)
            return false;
        r = floorDiv(a, b);
        return true;
    default:
        return false;
    }
}

// Every pair of values combined, their extra throws added. A divisor of 0 is
// a refusal, by the throws the roll had left (`divided`, by how many more).
// Where the values fill their span, by a scatter into it; else, since with
// one operand's value fixed the result is monotone in the other's, by a merge
// of those sorted runs, which also counts the totals as they come.
Grid Engine::pairwise(const Grid& a, const Grid& b, Node::Kind kind, std::int64_t maxE, double& over,
                      std::vector<double>& divided, std::size_t column)
{
    over = 0;
    std::vector<std::size_t> ca;
    std::vector<std::size_t> cb;
    for (std::size_t c = 0; c < a.cols(); ++c)
        if (a.columnMass(c) > 0)
            ca.push_back(c);
    for (std::size_t c = 0; c < b.cols(); ++c)
        if (b.columnMass(c) > 0)
            cb.push_back(c);
    const double pairs = static_cast<double>(ca.size()) * static_cast<double>(cb.size());
    // A run for each value of the smaller operand (of the divisor, for /).
    const bool runsOverB = kind == Node::Kind::Divide || cb.size() <= ca.size();
    const std::size_t runs = runsOverB ? cb.size() : ca.size();
    // Each pair's extra throws, its place in the merge, and the passes over the
    // result's cells that follow (its trim and its count).
    const double steps = pairs
        * (4 + static_cast<double>(a.rows * b.rows) + 8 * static_cast<double>(a.rows + b.rows - 1)
           + 3 * std::log2(1.0 + static_cast<double>(runs)));
    if (work_ + steps > workBudget && !ca.empty() && !cb.empty()) {
        // Too much to combine: too many totals, if there would be (by the
        // values' extremes), else too much work.
        double span = pairs;
        if (kind == Node::Kind::Multiply) {
            std::vector<double> corners;
            for (const std::size_t i : {ca.front(), ca.back()})
                for (const std::size_t j : {cb.front(), cb.back()})
                    corners.push_back(static_cast<double>(a.value(i)) * static_cast<double>(b.value(j)));
            span = *std::max_element(corners.begin(), corners.end()) - *std::min_element(corners.begin(), corners.end())
                + 1;
        }
        if (std::min(pairs, span) > static_cast<double>(mostTotals))
            tooMany(std::min(pairs, span), column);
    }
    charge(steps, column);
    Grid out;
    out.e0 = a.e0 + b.e0;
    const std::size_t fullRows = a.rows + b.rows - 1;
    const std::int64_t room = maxE - out.e0 + 1;
    out.rows = static_cast<std::size_t>(
        std::max<std::int64_t>(1, std::min<std::int64_t>(room, static_cast<std::int64_t>(fullRows))));

    // The extra throws of a pair, and where they go: into a column, or past the limit.
    std::vector<double> e(fullRows);
    const auto pairRows = [&](std::size_t i, std::size_t j) {
        const double* x = a.w.data() + i * a.rows;
        const double* y = b.w.data() + j * b.rows;
        std::fill(e.begin(), e.end(), 0.0);
        for (std::size_t ra = 0; ra < a.rows; ++ra)
            if (x[ra] != 0)
                for (std::size_t rb = 0; rb < b.rows; ++rb)
                    e[ra + rb] += x[ra] * y[rb];
    };
    // Many pairs may fall on one total, each adding a like amount, whose
    // roundings would add up: each weight is summed with its carry (Neumaier).
    std::vector<double> carry;
    const auto addRows = [&](std::size_t col) {
        double* column = out.w.data() + col * out.rows;
        double* carried = carry.data() + col * out.rows;
        for (std::size_t k = 0; k < fullRows; ++k) {
            if (k >= out.rows || out.e0 + static_cast<std::int64_t>(k) > maxE) {
                over += e[k];
                continue;
            }
            const double t = column[k] + e[k];
            carried[k] += std::abs(column[k]) >= std::abs(e[k]) ? (column[k] - t) + e[k] : (e[k] - t) + column[k];
            column[k] = t;
        }
    };
    // Divisions by 0: refused, unless the limit was passed first.
    if (kind == Node::Kind::Divide) {
        for (const std::size_t j : cb) {
            if (b.value(j) != 0)
                continue;
            for (const std::size_t i : ca) {
                pairRows(i, j);
                for (std::size_t k = 0; k < fullRows; ++k) {
                    const std::int64_t extra = out.e0 + static_cast<std::int64_t>(k);
                    if (extra > maxE)
                        over += e[k];
                    else
                        divided[tracking_ ? static_cast<std::size_t>(maxE - extra) : 0] += e[k];
                }
            }
        }
        cb.erase(std::remove_if(cb.begin(), cb.end(), [&](std::size_t j) { return b.value(j) == 0; }), cb.end());
    }
    const auto valueOf = [&](std::size_t i, std::size_t j, std::int64_t& r) {
        return apply(kind, a.value(i), b.value(j), r);
    };

    // The extent of the values and the step between them, where that is cheap beside the rest.
    bool scatter = false;
    std::int64_t low = 0;
    std::uint64_t step = 0;
    std::uint64_t slots = 0;
    if (pairs <= 4.0 * static_cast<double>(mostTotals)) {
        bool any = false;
        std::int64_t first = 0;
        std::int64_t high = 0;
        for (const std::size_t i : ca) {
            for (const std::size_t j : cb) {
                std::int64_t r = 0;
                if (!valueOf(i, j, r))
                    continue;
                if (!any) {
                    any = true;
                    first = low = high = r;
                    continue;
                }
                low = std::min(low, r);
                high = std::max(high, r);
                step = std::gcd(step,
                                r >= first ? static_cast<std::uint64_t>(r) - static_cast<std::uint64_t>(first)
                                           : static_cast<std::uint64_t>(first) - static_cast<std::uint64_t>(r));
            }
        }
        step = step == 0 ? 1 : step;
        slots = any ? (static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low)) / step + 1 : 0;
        scatter = slots <= 4 * mostTotals && static_cast<double>(slots) <= 8 * pairs;
    }
    if (scatter) {
        cells(static_cast<double>(slots) * static_cast<double>(out.rows), column);
        out.v0 = low;
        out.step = static_cast<std::int64_t>(step);
        out.w.assign(static_cast<std::size_t>(slots) * out.rows, 0.0);
        carry.assign(out.w.size(), 0.0);
        for (const std::size_t i : ca) {
            for (const std::size_t j : cb) {
                pairRows(i, j);
                std::int64_t r = 0;
                if (!valueOf(i, j, r)) {
                    over += std::accumulate(e.begin(), e.end(), 0.0);
                    continue;
                }
                const auto col =
                    static_cast<std::size_t>((static_cast<std::uint64_t>(r) - static_cast<std::uint64_t>(low)) / step);
                addRows(col);
            }
        }
        for (std::size_t k = 0; k < out.w.size(); ++k)
            out.w[k] += carry[k];
    } else {
        charge(steps, column);  // a merge costs about twice a scatter
        // Each run: the values of the other operand in the order that keeps
        // the result ascending.
        struct Run {
            std::size_t fixed;  // index into the run's operand's columns
            std::size_t at;     // how far along the other operand
            bool backwards;
            std::int64_t value;
        };
        const std::vector<std::size_t>& along = runsOverB ? ca : cb;
        const std::vector<std::size_t>& fixedOnes = runsOverB ? cb : ca;
        const auto pairOf = [&](const Run& run) {
            const std::size_t k = run.backwards ? along.size() - 1 - run.at : run.at;
            return runsOverB ? std::pair{along[k], fixedOnes[run.fixed]} : std::pair{fixedOnes[run.fixed], along[k]};
        };
        // Steps to the next pair of the run whose value does not overflow; false at its end.
        const auto settle = [&](Run& run) {
            for (; run.at < along.size(); ++run.at) {
                const auto [i, j] = pairOf(run);
                if (valueOf(i, j, run.value))
                    return true;
                pairRows(i, j);
                over += std::accumulate(e.begin(), e.end(), 0.0);
            }
            return false;
        };
        const auto later = [](const Run& x, const Run& y) { return x.value > y.value; };
        std::vector<Run> heap;
        for (std::size_t f = 0; f < fixedOnes.size(); ++f) {
            const std::int64_t x = runsOverB ? b.value(fixedOnes[f]) : a.value(fixedOnes[f]);
            bool backwards = false;
            switch (kind) {
            case Node::Kind::Subtract:
                backwards = !runsOverB;  // x - b falls as b rises
                break;
            case Node::Kind::Multiply:
            case Node::Kind::Divide:
                backwards = x < 0;
                break;
            default:
                break;
            }
            Run run{f, 0, backwards, 0};
            if (settle(run))
                heap.push_back(run);
        }
        std::make_heap(heap.begin(), heap.end(), later);
        std::size_t consumed = 0;
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            Run& run = heap.back();
            if (out.at.empty() || out.at.back() != run.value) {
                if (out.at.size() == mostTotals)
                    tooMany(static_cast<double>(mostTotals) * pairs / static_cast<double>(consumed), column);
                out.at.push_back(run.value);
                cells(static_cast<double>(out.w.size() + out.rows), column);
                out.w.resize(out.w.size() + out.rows, 0.0);
                carry.resize(out.w.size(), 0.0);
            }
            const auto [i, j] = pairOf(run);
            pairRows(i, j);
            addRows(out.at.size() - 1);
            ++consumed;
            ++run.at;
            if (settle(run))
                std::push_heap(heap.begin(), heap.end(), later);
            else
                heap.pop_back();
        }
        for (std::size_t k = 0; k < out.w.size(); ++k)
            out.w[k] += carry[k];
        // Evenly spaced values, not too thinly, go back to a dense grid.
        if (out.at.size() > 1) {
            std::uint64_t gap = 0;
            for (const std::int64_t v : out.at)
                gap = std::gcd(gap, static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(out.at.front()));
            const std::uint64_t span =
                (static_cast<std::uint64_t>(out.at.back()) - static_cast<std::uint64_t>(out.at.front())) / gap + 1;
            if (span <= 2 * out.at.size() && span <= mostTotals) {
                cells(static_cast<double>(span) * static_cast<double>(out.rows), column);
                Grid dense;
                dense.e0 = out.e0;
                dense.rows = out.rows;
                dense.v0 = out.at.front();
                dense.step = static_cast<std::int64_t>(gap);
                dense.w.assign(static_cast<std::size_t>(span) * out.rows, 0.0);
                for (std::size_t c = 0; c < out.at.size(); ++c) {
                    const auto col = static_cast<std::size_t>(
                        (static_cast<std::uint64_t>(out.at[c]) - static_cast<std::uint64_t>(dense.v0)) / gap);
                    std::copy_n(out.w.begin() + static_cast<std::ptrdiff_t>(c * out.rows), out.rows,
                                dense.w.begin() + static_cast<std::ptrdiff_t>(col * out.rows));
                }
                out = std::move(dense);
            }
        } else if (out.at.size() == 1) {
            out.v0 = out.at.front();
            out.at.clear();
        }
    }
    trim(out, 0);
    std::size_t nonzero = 0;
    for (std::size_t c = 0; c < out.cols(); ++c)
        nonzero += out.columnMass(c) > 0 ? 1 : 0;
    if (nonzero > mostTotals)
        tooMany(static_cast<double>(nonzero), column);
    if (out.dense() && out.cols() > mostTotals) {
        Grid sparse;
        sparse.e0 = out.e0;
        sparse.rows = out.rows;
        for (std::size_t c = 0; c < out.cols(); ++c) {
            if (out.columnMass(c) == 0)
                continue;
            sparse.at.push_back(out.value(c));
            sparse.w.insert(sparse.w.end(), out.w.begin() + static_cast<std::ptrdiff_t>(c * out.rows),
                            out.w.begin() + static_cast<std::ptrdiff_t>((c + 1) * out.rows));
        }
        out = std::move(sparse);
    }
    return out;
}

// A binary node: its left operand is rolled first, so a roll that the left
// refuses or cuts stays so; of the rest, the right's refusals and cuts, then
// the pair's own: too many dice in all, or a 0 to divide by.
Value Engine::combine(const Node& node, const Value& a, const Value& b, std::int64_t maxE)
{
    Value out;
    const double okA = a.part.ok.mass();
    out.part.cut = a.part.cut + okA * b.part.cut;
    out.part.dice = a.part.dice + okA * b.part.dice;
    // By how many more extra throws: the left's stay as they are, the right's
    // lose the left's throws, and this node's own count from its limit.
    std::size_t slacks = 1;
    if (tracking_)
        slacks = std::max(
            {a.divided.size(), b.divided.size(), static_cast<std::size_t>(std::max<std::int64_t>(0, maxE)) + 1});
    out.divided.assign(slacks, 0.0);
    const auto addDivided = [&](const std::vector<double>& from, std::size_t shift, double weight) {
        for (std::size_t s = 0; s < from.size(); ++s) {
            if (from[s] == 0)
                continue;
            if (!tracking_)
                out.divided[0] += from[s] * weight;
            else if (s >= shift && s - shift < out.divided.size())
                out.divided[s - shift] += from[s] * weight;
            else
                out.part.dice += from[s] * weight;
        }
    };
    addDivided(a.divided, 0, 1.0);
    // The right's divisions by 0 came after the left's throws.
    if (!b.divided.empty()) {
        if (!tracking_) {
            addDivided(b.divided, 0, okA);
        } else {
            const std::vector<double> rows = rowMasses(a.part.ok);
            for (std::size_t r = 0; r < rows.size(); ++r)
                addDivided(b.divided, static_cast<std::size_t>(a.part.ok.e0) + r, rows[r]);
        }
    }
    const Grid& x = a.part.ok;
    const Grid& y = b.part.ok;
    double over = 0;
    const bool sum = node.kind == Node::Kind::Add || node.kind == Node::Kind::Subtract;
    const bool lined = x.dense() && y.dense() && (x.step == y.step || x.cols() == 1 || y.cols() == 1);
    if (sum && lined) {
        const double totals = static_cast<double>(x.cols() + y.cols()) - 1;
        if (totals > static_cast<double>(mostTotals))
            tooMany(totals, node.column);
        out.part.ok = convolve(x, node.kind == Node::Kind::Add ? y : negated(y), maxE, over, node.column);
    } else {
        out.part.ok = pairwise(x, y, node.kind, maxE, over, out.divided, node.column);
    }
    out.part.dice += over;
    out.part.cut += cutTails(out.part.ok);
    return out;
}

Odds Engine::run()
{
    const std::vector<Node>& nodes = tree_.nodes;
    // The dice of the notation up to the end of each node: the tree is stored
    // children first, left before right, as the roll throws them.
    std::vector<std::size_t> staticEnd(nodes.size());
    std::vector<std::size_t> termEnd(tree_.dice.size());
    std::size_t running = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kind == Node::Kind::Dice) {
            running += tree_.dice[nodes[i].dice].count;
            termEnd[nodes[i].dice] = running;
        }
        staticEnd[i] = running;
    }
    // The one term whose throws vary, if only one does, and whether a division
    // by a thrown divisor comes after it.
    std::vector<bool> hasDice(nodes.size(), false);
    std::size_t varying = 0;
    std::size_t varyingNode = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        if (node.kind == Node::Kind::Dice) {
            hasDice[i] = true;
            const DiceTerm& term = tree_.dice[node.dice];
            if (term.explode != Explode::None || term.reroll != Reroll::None) {
                ++varying;
                varyingNode = i;
            }
        } else if (node.kind != Node::Kind::Number) {
            hasDice[i] = hasDice[node.left]
                || (node.kind != Node::Kind::Negate && node.kind != Node::Kind::Group && hasDice[node.right]);
        }
    }
    bool divisionAfter = false;
    for (std::size_t i = varyingNode + 1; i < nodes.size(); ++i)
        divisionAfter = divisionAfter || (nodes[i].kind == Node::Kind::Divide && hasDice[nodes[i].right]);
    const bool lastAlone = varying == 1 && !divisionAfter;
    std::vector<Model> models;
    models.reserve(tree_.dice.size());
    for (std::size_t t = 0; t < tree_.dice.size(); ++t) {
        const bool last = lastAlone && nodes[varyingNode].dice == t;
        models.push_back(model(tree_.dice[t], last ? running : termEnd[t], last));
    }
    tracking_ = needsTracking(models);
    if (!tracking_) {
        // One row: the extra throws need not be followed.
        for (Model& m : models) {
            for (Part* p : {&m.die, &m.stops, &m.explodes}) {
                Grid& g = p->ok;
                if (g.rows == 1 && g.e0 == 0)
                    continue;
                Grid flat;
                flat.v0 = g.v0;
                flat.step = g.step;
                flat.at = g.at;
                flat.w.assign(g.cols(), 0.0);
                for (std::size_t c = 0; c < g.cols(); ++c)
                    flat.w[c] = g.columnMass(c);
                g = std::move(flat);
            }
        }
    }

    std::vector<std::optional<Value>> values(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        Value v;
        switch (node.kind) {
        case Node::Kind::Number:
            v.part.ok = pointGrid(node.value);
            break;
        case Node::Kind::Dice:
            v.part = termPart(models[node.dice]);
            break;
        case Node::Kind::Group:
            v = std::move(*values[node.left]);
            values[node.left].reset();
            break;
        case Node::Kind::Negate:
            v = std::move(*values[node.left]);
            values[node.left].reset();
            v.part.ok = negated(v.part.ok);
            break;
        case Node::Kind::Add:
        case Node::Kind::Subtract:
        case Node::Kind::Multiply:
        case Node::Kind::Divide:
            v = combine(node, *values[node.left], *values[node.right], maxE(staticEnd[i]));
            values[node.left].reset();
            values[node.right].reset();
            break;
        }
        values[i] = std::move(v);
    }
    const Value& root = *values.back();

    Odds odds;
    const Grid& g = root.part.ok;
    odds.totals.reserve(g.cols());
    for (std::size_t c = 0; c < g.cols(); ++c) {
        const double p = g.columnMass(c);
        if (p > 0)
            odds.totals.push_back({g.value(c), p});
    }
    const double divided = std::accumulate(root.divided.begin(), root.divided.end(), 0.0);
    if (root.part.cut > 0) {
        std::vector<std::string> what;
        if (longestChain_ > 0)
            what.push_back("chains longer than " + std::to_string(longestChain_) + " dice");
        if (extraCut_)
            what.push_back("explosions of more than " + std::to_string(mostExtra_) + " extra dice in a term");
        if (tails_ || what.empty())
            what.emplace_back("totals at the far tails");
        std::string text;
        for (std::size_t i = 0; i < what.size(); ++i)
            text += (i == 0 ? "" : i + 1 == what.size() ? " and " : ", ") + what[i];
        odds.leftOuts.push_back(
            {Odds::Reason::Negligible, root.part.cut, text + " left out: " + percent(root.part.cut, true)});
    }
    if (root.part.dice > 0)
        odds.leftOuts.push_back({Odds::Reason::TooManyDice, root.part.dice,
                                 "refused for passing " + std::to_string(limit_)
                                     + " dice: " + percent(root.part.dice, root.part.dice < 1e-8)});
    if (divided > 0)
        odds.leftOuts.push_back(
            {Odds::Reason::DividesByZero, divided, "divides by 0: " + percent(divided, divided < 1e-8)});
    for (const Odds::LeftOut& l : odds.leftOuts)
        odds.leftOut += l.probability;
    return odds;
}

}  // namespace

OddsError::OddsError(std::size_t column, const std::string& expected, Reason reason)
    : NotationError(column, expected)
    , reason_(reason)
{
}

std::int64_t Odds::lowest() const
{
    return totals.empty() ? 0 : totals.front().total;
}

std::int64_t Odds::highest() const
{
    return totals.empty() ? 0 : totals.back().total;
}

double Odds::probabilityOf(std::int64_t total) const
{
    const auto it = std::lower_bound(totals.begin(), totals.end(), total,
                                     [](const Total& t, std::int64_t v) { return t.total < v; });
    return it != totals.end() && it->total == total ? it->probability : 0.0;
}

double Odds::atLeast(std::int64_t total) const
{
    Sum sum;
    for (auto it = totals.rbegin(); it != totals.rend() && it->total >= total; ++it)
        sum.add(it->probability);
    return sum.value();
}

double Odds::atMost(std::int64_t total) const
{
    Sum sum;
    for (auto it = totals.begin(); it != totals.end() && it->total <= total; ++it)
        sum.add(it->probability);
    return sum.value();
}

double Odds::mean() const
{
    Sum mass;
    Sum sum;
    for (const Total& t : totals) {
        mass.add(t.probability);
        sum.add(t.probability * static_cast<double>(t.total));
    }
    return mass.value() > 0 ? sum.value() / mass.value() : 0.0;
}

double Odds::standardDeviation() const
{
    const double m = mean();
    Sum mass;
    Sum sum;
    for (const Total& t : totals) {
        const double d = static_cast<double>(t.total) - m;
        mass.add(t.probability);
        sum.add(t.probability * d * d);
    }
    return mass.value() > 0 ? std::sqrt(sum.value() / mass.value()) : 0.0;
}

Odds oddsOf(const Notation& notation)
{
    return detail::oddsOf(notation, maxDice);
}

namespace detail {

Odds oddsOf(const Notation& notation, std::size_t mostDice)
{
    if (!notation.tree())
        throw NotationError(1, "a notation with at least one die was expected");
    return Engine(*notation.tree(), mostDice).run();
}

}  // namespace detail

}  // namespace roller::notation
