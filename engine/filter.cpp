/*
 * Derives low-pass coefficients from rate and cutoff and clears the history, so any set() must
 * come after init().
 */
#include "engine/filter.h"

#include <cmath>

void LowPass::init(double fs, double f)
{
    // A rate of zero or below gives w = 0, hence b0 = b1 = 0.
    const double w = fs > 0.0 ? (6.283185307179586 / fs) * f : 0.0;
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double alpha = s / 1.4142135623730951;
    const double a = 1.0 / (alpha + 1.0);
    b0 = a * (0.5 * (1.0 - c));
    b1 = a * (1.0 - c);
    A1 = (c + c) * a;
    A2 = (alpha - 1.0) * a;
    x1 = x2 = y1 = y2 = 0.0;
}
