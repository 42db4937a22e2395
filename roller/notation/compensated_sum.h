// The odds' compensated sum, shared by the engine (odds_grid.h) and the odds'
// text (odds_text.cpp), whose tails and moments add up a million chances.
// Its bound holds only where each operation rounds to a double, as with SSE2;
// x87 code that keeps intermediates wider undoes the carry (the 32-bit Windows
// toolchain asks for SSE2 for that reason).
#pragma once

#include <cmath>

namespace roller::notation::detail {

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

}  // namespace roller::notation::detail
