#pragma once

#include "engine/lanes.h"

// The state of a second-order section with Q = 1/sqrt(2), over one value
// type: double for one filter, a vector for filters side by side.
template <typename T>
struct BiquadState {
    T A1;      // feedback coefficients, stored with the sign that is added
    T A2;
    T b0;      // for the current input and the one two samples back
    T b1;      // for the previous input
    T x1;
    T x2;
    T y1;
    T y2;

    // Visits each field of a with the same field of b.
    template <typename A, typename B, typename F>
    static void forEachState(A& a, B& b, F visit)
    {
        visit(a.A1, b.A1);
        visit(a.A2, b.A2);
        visit(a.b0, b.b0);
        visit(a.b1, b.b1);
        visit(a.x1, b.x1);
        visit(a.x2, b.x2);
        visit(a.y1, b.y1);
        visit(a.y2, b.y2);
    }
};

namespace {

// y from x and the history; moves the history on.
template <typename T>
inline T biquadOutput(BiquadState<T>& f, T x)
{
    const T y = f.A2 * f.y2 + (f.A1 * f.y1 + (f.b1 * f.x1 + f.b0 * (x + f.x2)));
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

// One sample. Denormal, infinite and not-a-number values of the input and the
// history count as zero, so the recursion can neither stall in denormal
// arithmetic nor stay poisoned by one bad sample; one test serves the usual
// case, so the flush stays off the recursion.
template <typename T>
inline T biquadStep(BiquadState<T>& f, T x)
{
    using namespace lanes;
    if (!all(isNormal(x) & isNormal(f.x1) & isNormal(f.x2) & isNormal(f.y1) & isNormal(f.y2))) [[unlikely]] {
        x = flushed(x);
        f.x1 = flushed(f.x1);
        f.x2 = flushed(f.x2);
        f.y1 = flushed(f.y1);
        f.y2 = flushed(f.y2);
    }
    return biquadOutput(f, x);
}

// The same inside a run whose history was flushed before its first sample
// (flushHistory): the older history then holds only what a step flushed or
// produced, so only the input and the last output need the test.
template <typename T>
inline void flushHistory(BiquadState<T>& f)
{
    f.x1 = lanes::flushed(f.x1);
    f.x2 = lanes::flushed(f.x2);
    f.y2 = lanes::flushed(f.y2);
}

template <typename T>
inline T biquadStepInRun(BiquadState<T>& f, T x)
{
    using namespace lanes;
    if (!all(isNormal(x) & isNormal(f.y1))) [[unlikely]] {
        x = flushed(x);
        f.y1 = flushed(f.y1);
    }
    return biquadOutput(f, x);
}

} // namespace
