/*
 * Reads a sine scaled to 0..1 from the phase, without advancing it.
 */
#include "engine/mg.h"

#include <cmath>

double MG::sineAt(double offset) const
{
    double w = phase + offset;
    // Phase 0.9 plus 0.667 gives 1.567, which wraps to -0.433.
    if (w >= 1.0)
        w = w - 2.0;
    return std::sin(w * 3.141592653589793) * 0.5 + 0.5;
}
