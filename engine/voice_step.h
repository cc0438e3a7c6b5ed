#pragma once

#include "engine/envelope_step.h"
#include "engine/ladder_step.h"
#include "engine/lanes.h"
#include "engine/oscillator_step.h"

// A voice's sample, over one value type, for any object with the voice's
// state under the voice's names (eg1, eg2, dco1, dco2, vcf, egIntensity,
// filterBase, vcaUsesEG2): the voice itself, or voices side by side.

namespace {

// The ladder's input and the unrounded cutoff index of one sample.
template <typename T>
struct VoiceSource {
    T x;
    T cutoffIndex;
};

// Everything that runs from one sample to the next before the ladder: the
// envelopes, the oscillators and the cutoff glide.
template <typename T, typename VoiceState>
inline VoiceSource<T> voiceSource(VoiceState& v, const double* waves, bool secondRead1, bool secondRead2)
{
    envelopeStep(v.eg1);
    envelopeStep(v.eg2);
    const T m = v.egIntensity * v.eg1.level + v.filterBase;
    const T o1 = oscillatorStep(v.dco1, waves, secondRead1);
    const T o2 = oscillatorStep(v.dco2, waves, secondRead2);
    glideStep(v.vcf);
    return {o2 + o1, lanes::real(lanes::truncated(m)) + v.vcf.smoothed};
}

// The level of the envelope the amplifier follows.
template <typename T, typename VoiceState>
inline T amplitude(const VoiceState& v)
{
    return lanes::select(v.vcaUsesEG2, v.eg2.level, v.eg1.level);
}

} // namespace
