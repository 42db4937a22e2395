// The odds' distributions: a grid of weights over (extra throws, value), and
// what is done to a grid alone: its cuts and its reshapes. Private to the
// odds' own files (odds_engine.h includes it); the engine's sums of grids,
// which count against its budget, are in odds_grid.cpp beside these.
//
// Exactness: every weight is a sum of products of probabilities, so that
// rounding errors stay relative; the sums where many like terms meet (a die's
// faces merged, pairs on one total, the chances before a value) are
// compensated (compensated_sum.h), since a pool raises a die's rounding to
// its thousandth power.
#pragma once

#include "compensated_sum.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace roller::notation::detail {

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

// A grid of the one value, with the given mass.
Grid pointGrid(std::int64_t value, double mass = 1.0);

// The mass of each row (each number of extra throws), compensated.
std::vector<double> rowMasses(const Grid& g);

// Cuts columns at each end, and rows at each end, while what they hold comes
// to at most `threshold` a side (0: only empty ones), and a sparse grid's empty
// columns. Returns the mass cut.
double trim(Grid& g, double threshold);

// The values negated, columns in order again.
Grid negated(const Grid& g);

// The same weights on rows e0' .. e0' + rows' - 1, which hold the old ones.
Grid reRowed(const Grid& g, std::int64_t e0, std::size_t rows);

// A dense grid with its columns widened to hold [low, high].
Grid widened(const Grid& g, std::int64_t low, std::int64_t high);

}  // namespace roller::notation::detail
