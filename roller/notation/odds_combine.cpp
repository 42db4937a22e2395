// Arithmetic between terms (odds_engine.h): + and - of terms convolve them;
// * and / combine every pair of values, by a scatter into their span or a
// merge of sorted runs, and a divisor of 0 is counted as a refusal.
#include "odds_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace roller::notation::detail {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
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

}  // namespace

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

}  // namespace roller::notation::detail
