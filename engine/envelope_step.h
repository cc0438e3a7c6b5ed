#pragma once

#include "engine/lanes.h"

struct EnvelopeSegments {
    enum Segment { Off = 0, Attack = 1, Decay = 2, Release = 3 };
};

// What an envelope's step reads and writes, over one value type.
template <typename T>
struct EnvelopeState : EnvelopeSegments {
    T level;
    T target;
    T coefficient;        // per-sample fraction of the remaining distance
    T rate;               // the coefficient while a segment runs, 0 when off
    T decayCoefficient;   // the decay's coefficient, ready for the end of the attack
    T sustainLevel;
    lanes::Whole<T> segment;

    // Visits each field of a with the same field of b.
    template <typename A, typename B, typename F>
    static void forEachState(A& a, B& b, F visit)
    {
        visit(a.level, b.level);
        visit(a.target, b.target);
        visit(a.coefficient, b.coefficient);
        visit(a.rate, b.rate);
        visit(a.decayCoefficient, b.decayCoefficient);
        visit(a.sustainLevel, b.sustainLevel);
        visit(a.segment, b.segment);
    }
};

namespace {

// One sample. An envelope that is off steps at a rate of zero, which leaves
// its level exactly as it is, so the common case is one multiply-add; the end
// of the attack and of decay or release take the slow path.
template <typename T>
inline void envelopeStep(EnvelopeState<T>& e)
{
    using namespace lanes;
    using Seg = EnvelopeSegments;
    e.level = (e.target - e.level) * e.rate + e.level;
    const Mask<T> attackDone = (e.segment == double(Seg::Attack)) & (e.level >= 1.0);
    const Mask<T> ended = (e.segment >= double(Seg::Decay)) & (e.level <= 0.0);
    if (any(attackDone | ended)) [[unlikely]] {
        e.level = select(attackDone, splat<T>(1.0), select(ended, T{}, e.level));
        e.segment = select(attackDone, whole<T>(Seg::Decay), select(ended, whole<T>(Seg::Off), e.segment));
        e.coefficient = select(attackDone, e.decayCoefficient, e.coefficient);
        e.rate = select(attackDone, e.decayCoefficient, select(ended, T{}, e.rate));
        e.target = select(attackDone, e.sustainLevel, e.target);
    }
}

} // namespace
