#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

// Small numeric rules shared by the signal paths.
namespace numeric {

// Zero for denormal, infinite and not-a-number values, so that a recursive
// path never runs in denormal arithmetic or stays poisoned by a bad sample.
inline double flushed(double v)
{
    return std::isnormal(v) ? v : 0.0;
}

// Truncation toward zero that saturates at the int range (and maps NaN to 0)
// instead of overflowing.
inline int truncToInt(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// Round to nearest, halves away from zero, saturating like truncToInt.
inline int roundToInt(double v)
{
    const int whole = truncToInt(v);
    const double rest = v - whole;       // exact: |rest| < 1 within the int range
    if (rest >= 0.5 && whole < INT_MAX)
        return whole + 1;
    if (rest <= -0.5 && whole > INT_MIN)
        return whole - 1;
    return whole;
}

} // namespace numeric
