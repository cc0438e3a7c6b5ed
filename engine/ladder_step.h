#pragma once

#include "engine/biquad_step.h"
#include "engine/ladder_stage.h"
#include "engine/lanes.h"
#include "engine/pitch.h"

// The coefficients of the ladder for one cutoff index, over one value type.
template <typename T>
struct LadderCoefficients {
    T G4;
    T G;
    T E;
    T k;
    T gain;
    T c;
};

// What the ladder filter's steps read and write, over one value type. The
// cutoff smoother is a biquad (for one filter the LowPass it owns).
template <typename T, typename Smoother = BiquadState<T>>
struct LadderState : LadderCoefficients<T> {
    Smoother smoother;
    T cutoff;                      // target, pitch units
    T smoothed;
    T resonance;
    lanes::Mask<T> fourPole;
    T feedback;                    // the resonance's share of k
    lanes::Whole<T> lastIndex;     // cutoff index of the cached coefficients
    // Kept apart from lastIndex: -1 is also a cutoff a modulated filter reaches.
    lanes::Mask<T> cacheValid;
    T s1;
    T s2;
    T s3;
    T s4;
    T dc;                          // anti-denormal offset, sign alternating every sample

    // Visits each field of a with the same field of b.
    template <typename A, typename B, typename F>
    static void forEachState(A& a, B& b, F visit)
    {
        visit(a.G4, b.G4);
        visit(a.G, b.G);
        visit(a.E, b.E);
        visit(a.k, b.k);
        visit(a.gain, b.gain);
        visit(a.c, b.c);
        visit(a.smoother, b.smoother);
        visit(a.cutoff, b.cutoff);
        visit(a.smoothed, b.smoothed);
        visit(a.resonance, b.resonance);
        visit(a.fourPole, b.fourPole);
        visit(a.feedback, b.feedback);
        visit(a.lastIndex, b.lastIndex);
        visit(a.cacheValid, b.cacheValid);
        visit(a.s1, b.s1);
        visit(a.s2, b.s2);
        visit(a.s3, b.s3);
        visit(a.s4, b.s4);
        visit(a.dc, b.dc);
    }
};

namespace {

// The 10 Hz glide of the cutoff toward its target, while it moves.
template <typename T, typename Smoother>
inline void glideStep(LadderState<T, Smoother>& f)
{
    using namespace lanes;
    const Mask<T> moving = f.smoothed != f.cutoff;
    if (!any(moving))
        return;
    BiquadState<T> next = f.smoother;
    const T y = biquadStep(next, f.cutoff);
    f.smoother.x1 = select(moving, next.x1, f.smoother.x1);
    f.smoother.x2 = select(moving, next.x2, f.smoother.x2);
    f.smoother.y1 = select(moving, next.y1, f.smoother.y1);
    f.smoother.y2 = select(moving, next.y2, f.smoother.y2);
    f.smoothed = select(moving, y, f.smoothed);
}

// The terms that follow the resonance and the slope alone, the output gain
// and the feedback before the pitch's share.
template <typename T, typename Smoother>
inline void resonanceTerms(LadderState<T, Smoother>& f)
{
    using namespace lanes;
    const T h = f.resonance;
    const T t = 2.0 * absolute(h - 0.5);
    f.gain = select(f.fourPole, 2.0 - t * t, h * h + 1.0);
    f.feedback = select(f.fourPole, h, 0.75 * (h * h));
}

// The stage coefficients of one cutoff index, lane by lane: from the table of
// the filter's rate, one per lane.
template <typename T>
struct StageLanes {
    T G, E, G4, r;
};

inline StageLanes<double> stageAt(const LadderStage* table, int i)
{
    const LadderStage& s = table[i];
    return {s.G, s.E, s.G4, s.r};
}
template <size_t N, lanes::Vector I>
inline auto stageAt(const LadderStage* const (&tables)[N], I i)
{
    using V = lanes::ValuesFor<I>;
    const double* rows[N];
    for (size_t lane = 0; lane < N; ++lane)
        rows[lane] = &tables[lane][i[lane]].G;
    const lanes::Columns<V> s = lanes::columns<V>(rows);
    return StageLanes<V>{s.c[0], s.c[1], s.c[2], s.c[3]};
}

// The coefficients for cutoff index a, from the stage table of the filter's
// rate (one per lane).
template <typename T, typename Smoother, typename Rows>
inline void ladderCoefficients(LadderState<T, Smoother>& f, lanes::Whole<T> a, const Rows& stages)
{
    using namespace lanes;
    const auto s = stageAt(stages, indexWithin(a, pitch::kMaxPitch));
    f.k = s.r * f.feedback;
    f.E = s.E;
    f.G = s.G;
    f.G4 = s.G4;
    f.c = 1.0 / (f.G4 * f.k + 1.0);
    f.lastIndex = a;
    f.cacheValid = allSet<T>();
}

// Recomputes the coefficients when the index changed. Recomputing a lane
// whose index did not change yields the values it holds, so lanes side by
// side are computed together.
template <typename T, typename Smoother, typename Rows>
inline void lookUpCoefficients(LadderState<T, Smoother>& f, lanes::Whole<T> a, const Rows& stages)
{
    using namespace lanes;
    if (any(invert(f.cacheValid) | (a != f.lastIndex)))
        ladderCoefficients(f, a, stages);
}

// A rational approximation of 5 tanh(B / 5), continuous at |B / 5| = 3
// where it reaches +-5 exactly, so clamping first changes nothing.
template <typename T>
inline T saturate(T B)
{
    const T z = lanes::clamped(0.2 * B, -3.0, 3.0);
    return (z * z + 27.0) * (z * 5.0) / (z * z * 9.0 + 27.0);
}

template <typename T>
inline T offsetOrZero(T v, T d)
{
    return lanes::select(lanes::isNormal(v), v - d, T{});
}

// One sample of the ladder: four one-pole stages whose feedback from the
// fourth is solved without a unit delay and saturated softly. The 24 dB
// output is the linear estimate; the states advance with the saturated
// feedback.
template <typename T, typename Smoother>
inline T ladderStep(LadderState<T, Smoother>& f, const LadderCoefficients<T>& co, T input)
{
    using namespace lanes;
    const T d = f.dc;
    f.dc = -f.dc;
    const T x = offsetOrZero(input, d);
    T s1 = f.s1, s2 = f.s2, s3 = f.s3, s4 = f.s4;
    // States are nearly always normal: one test keeps the flush off the feedback chain.
    if (all(isNormal(s1) & isNormal(s2) & isNormal(s3) & isNormal(s4))) [[likely]] {
        s1 = s1 - d;
        s2 = s2 - d;
        s3 = s3 - d;
        s4 = s4 - d;
    } else {
        s1 = offsetOrZero(s1, d);
        s2 = offsetOrZero(s2, d);
        s3 = offsetOrZero(s3, d);
        s4 = offsetOrZero(s4, d);
    }
    const T G = co.G, E = co.E;
    const T S = ((s1 * G + s2) * G + s3) * G + s4;
    const T B = (x * co.G4 + S) * co.c;
    const T a1 = (x - co.k * saturate(B)) * G;
    const T y1 = s1 + a1;
    f.s1 = a1 - E * y1;
    const T a2 = G * y1;
    const T y2 = s2 + a2;
    f.s2 = a2 - E * y2;
    const T a3 = G * y2;
    const T y3 = s3 + a3;
    f.s3 = a3 - E * y3;
    const T a4 = G * y3;
    const T y4 = s4 + a4;
    f.s4 = a4 - E * y4;
    return select(f.fourPole, B, y2) * co.gain;
}

} // namespace
