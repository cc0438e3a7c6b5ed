#pragma once

#include "engine/lanes.h"

// What an oscillator's read of one sample needs, over one value type. The
// row is given as an offset from the start of the wavetable set, so that
// lanes reading different rows read from one table.
template <typename T>
struct OscillatorState {
    static constexpr int kPhaseMask = (1 << 27) - 1;

    lanes::Phase<T> phase1;
    lanes::Phase<T> phase2;
    lanes::Phase<T> step;       // the phase step, 0 for an oscillator that is off: it stands still
    lanes::Phase<T> rowStart;   // the row read, from the wavetable set's start
    T second;                   // weight of the second read: 1 in pulse mode, else 0
    T scale;                    // pulse 0.5, plain 1, off 0

    // Visits each field of a with the same field of b.
    template <typename A, typename B, typename F>
    static void forEachState(A& a, B& b, F visit)
    {
        visit(a.phase1, b.phase1);
        visit(a.phase2, b.phase2);
        visit(a.step, b.step);
        visit(a.rowStart, b.rowStart);
        visit(a.second, b.second);
        visit(a.scale, b.scale);
    }
};

namespace {

// Whether the second read is needed (some lane is in pulse mode).
template <typename T>
inline bool needsSecondRead(const OscillatorState<T>& o)
{
    return lanes::any(o.second != 0.0);
}

// One sample, without interpolation and without a branch on the wave form.
// A plain read minus zero is the read, and an oscillator that is off gives a
// zero; a zero's sign never matters, since the ladder takes any zero input as
// +0. The phases are 27 bits.
template <typename T>
inline T oscillatorStep(OscillatorState<T>& o, const double* waves, bool secondRead)
{
    const T first = lanes::pick(waves, o.rowStart + (o.phase1 >> 16));
    T out = first * o.scale;
    if (secondRead)
        out = (first - lanes::pick(waves, o.rowStart + (o.phase2 >> 16)) * o.second) * o.scale;
    o.phase1 = (o.phase1 + o.step) & OscillatorState<T>::kPhaseMask;
    o.phase2 = (o.phase2 + o.step) & OscillatorState<T>::kPhaseMask;
    return out;
}

} // namespace
