// The pool of a dice term (odds_engine.h): its N dice, as odds_die.cpp gives
// them, summed, kept or dropped, and exploded.
//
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
#include "odds_engine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace roller::notation::detail {

namespace {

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

}  // namespace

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

}  // namespace roller::notation::detail
