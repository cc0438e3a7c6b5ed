#pragma once

#include "engine/stereo.h"

#include <bit>
#include <cfloat>

// Left and right in the two lanes of one SSE2 register, for the effects:
// both channels run the same operations, so one vector operation serves both
// and each lane rounds exactly as the scalar code would.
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

inline S2 both(double left, double right)
{
    return S2{left, right};
}

inline S2 absolute(S2 v)
{
    return (S2)((Mask)v & 0x7FFFFFFFFFFFFFFFLL);
}

inline Mask isNormal(S2 v)
{
    const S2 a = absolute(v);
    return (a >= DBL_MIN) & (a <= DBL_MAX);
}

// Neither infinite nor not a number; zero and denormals count as finite.
inline Mask isFinite(S2 v)
{
    return absolute(v) <= DBL_MAX;
}

inline bool bothSet(Mask m)
{
    return (m[0] & m[1]) != 0;
}

// Zero for a lane that is denormal, infinite or not a number.
inline S2 flushed(S2 v)
{
    return isNormal(v) ? v : S2{};
}

} // namespace stereo_lanes
