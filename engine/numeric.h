#pragma once

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

// Small numeric rules shared by the signal paths.
namespace numeric {

// Neither zero, denormal, infinite nor not-a-number: the exponent field lies
// in 1..2046, tested with one unsigned comparison.
inline bool isNormal(double v)
{
    return ((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7FF) - 1 < 0x7FE;
}

// Zero for denormal, infinite and not-a-number values, so that a recursive
// path never runs in denormal arithmetic or stays poisoned by a bad sample.
inline double flushed(double v)
{
    return isNormal(v) ? v : 0.0;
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
