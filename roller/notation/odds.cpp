// The odds of a notation (odds.h), worked out as distributions, never by listing throws.
//
// What a node of the tree gives is a joint distribution over (the roll's extra
// throws so far, the node's value): the extra throws (explosions and rerolls)
// are followed only where a roll can pass the dice limit with a chance that
// counts, and only as far as later refusals need them; otherwise every
// distribution has a single row. Beside it go the chances that the roll was
// cut (negligible), refused for its dice, or refused for a division by 0, in
// the order that the roller meets them.
//
// Each part of it is worked out in the file that owns it, which states its
// method at its top:
//   odds_engine.h     the engine: what a node gives, the cuts and the budget
//   odds_grid.h/.cpp  the grid of weights, its cuts and its sums (NdS)
//   odds_die.cpp      one die: compounded, rerolled, counted as a success
//   odds_pool.cpp     a term's pool: summed, kept or dropped, exploded
//   odds_combine.cpp  the arithmetic between terms
//   odds.cpp          here: whether the extra throws are followed, the walk of
//                     the tree, the texts of what is left out, and odds.h's
//                     functions
#include "odds.h"

#include "odds_engine.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <numeric>
#include <optional>
#include <sstream>
#include <utility>

namespace roller::notation {

namespace detail {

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

namespace {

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

}  // namespace

// About n, to two figures: "4,000,000".
std::string about(double n)
{
    if (n < 100)
        return withCommas(std::round(n));
    const double scale = std::pow(10.0, std::floor(std::log10(n)) - 1);
    return withCommas(std::round(n / scale) * scale);
}

namespace {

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

}  // namespace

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

}  // namespace detail

using namespace detail;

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
