#pragma once

#include <cmath>

// The sample rates the engine accepts. A host's rate outside this range is
// clamped (one that is not a number becomes the default), so that no table,
// delay line or coefficient is ever built from a rate that makes no sense.
namespace sample_rate {

inline constexpr double kDefault = 44100.0;
inline constexpr double kMinimum = 1000.0;
inline constexpr double kMaximum = 768000.0;

inline double sanitized(double fs)
{
    if (std::isnan(fs))
        return kDefault;
    return fs < kMinimum ? kMinimum : (fs > kMaximum ? kMaximum : fs);
}

} // namespace sample_rate
