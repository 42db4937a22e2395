// The grid's arithmetic: the cuts and reshapes of odds_grid.h, and the sums of
// the engine, which count against its budget (odds_engine.h): two independent
// parts added, their grids convolved, by the sums of a sliding window where
// one of them is a plain die; and
//   NdS           the die's distribution convolved N times: by sliding sums
//                 where the die is uniform (plain dice), else by squaring
#include "odds_grid.h"

#include "odds_engine.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace roller::notation::detail {

Grid pointGrid(std::int64_t value, double mass)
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

namespace {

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

}  // namespace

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

}  // namespace roller::notation::detail
