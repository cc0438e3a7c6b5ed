#pragma once

#include "engine/lanes.h"
#include "engine/stereo.h"

#include <bit>
#include <cfloat>

// Left and right in the two lanes of one SSE2 register, for the effects:
// both channels run the same operations, so one vector operation serves both
// and each lane rounds exactly as the scalar code would. The lane helpers
// (isNormal, flushed, all, ...) are those of lanes.h.
namespace stereo_lanes {

using S2 = double __attribute__((vector_size(16)));
using Mask = long long __attribute__((vector_size(16)));

inline S2 load(const stereo& s)
{
    return std::bit_cast<S2>(s);
}

inline void store(stereo& s, S2 v)
{
    s = std::bit_cast<stereo>(v);
}

// Neither infinite nor not a number; zero and denormals count as finite.
inline Mask isFinite(S2 v)
{
    return lanes::absolute(v) <= DBL_MAX;
}

} // namespace stereo_lanes
