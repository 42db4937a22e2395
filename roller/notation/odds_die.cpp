// One die of a dice term, as the engine holds it (odds_engine.h): its faces,
// compounded and rerolled, or, where each die explodes, the die that stops its
// chain and the one that explodes; and its value mapped to what it adds to its
// term.
//
//   one die       its raw faces; compounded, its chain followed depth by depth;
//                 then each value that a reroll matches is replaced by a fresh
//                 throw (once), or by a throw of the faces that do not match
//                 after a geometric number of throws (until), which makes the
//                 value independent of the throws it took
//   >=N fN        each die's value mapped to +1, 0 or -1 before it is summed or kept
#include "odds_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace roller::notation::detail {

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

}  // namespace roller::notation::detail
