#pragma once

// The lane kernel of the voice mixer. Included by one source file per
// instruction set, which defines MIXER_LANES (doubles per vector) and
// MIXER_KERNEL (the name of its entry point in voice_mixer::detail);
// everything else here has internal linkage, so the builds never mix.
//
// Each lane runs the voice's own steps (voice_step.h), the very source
// Voice::process runs, so the results are the scalar voice's bit for bit.
// What is here is the scheduling, which makes it fast:
// - one vector operation serves a whole group of voices, and up to four
//   groups run side by side, so their long chains of dependent operations
//   overlap;
// - a run is rendered in passes. The first advances envelopes and
//   oscillators, with only the envelope running from one sample to the next;
//   the second looks up the filter coefficients, with nothing running from
//   sample to sample; the third runs the ladder, whose feedback is the one
//   chain that cannot be broken.

#include "engine/lanes.h"
#include "engine/voice.h"
#include "engine/voice_step.h"
#include "engine/wavetables.h"

#include <cstring>

#if !defined(MIXER_LANES) || !defined(MIXER_KERNEL)
#error "MIXER_LANES and MIXER_KERNEL must be defined by the including file"
#endif

namespace {

constexpr int kLanes = MIXER_LANES;
constexpr int kMaxGroups = 4;
constexpr int kChunk = 16;     // samples per pass: the buffers of four groups stay in L1

using V = double __attribute__((vector_size(8 * kLanes)));
using M = lanes::Mask<V>;

// out[0 .. kLanes) += v, lane by lane.
void addTo(double* out, V v)
{
    V sum;
    std::memcpy(&sum, out, sizeof sum);
    sum += v;
    std::memcpy(out, &sum, sizeof sum);
}

// A group's voices lane by lane, under the voice's names and with the voice's
// description of its state, which makes the loads and stores.
struct VoiceLanes {
    EnvelopeState<V> eg1, eg2;
    OscillatorState<V> dco1, dco2;
    LadderState<V> vcf;
    V egIntensity, filterBase;
    M vcaUsesEG2;

    template <typename A, typename B, typename F>
    static void forEachState(A& a, B& b, F visit)
    {
        Voice::forEachState(a, b, visit);
    }
};

// What the ladder needs of one sample.
struct LadderInput {
    LadderCoefficients<V> coefficients;
    V x, amplitude;
};

// One lane group. Unused lanes repeat the group's first voice, so that they
// compute ordinary numbers; they are never stored back or summed.
struct Group {
    VoiceLanes voice;
    const LadderStage* stages[kLanes];
    const double* waves;

    void load(Voice* voices, const int* members, int count)
    {
        const char* objects[kLanes];
        for (int lane = 0; lane < kLanes; ++lane) {
            const Voice& v = voices[members[lane < count ? lane : 0]];
            objects[lane] = reinterpret_cast<const char*>(&v);
            stages[lane] = v.vcf.tables().stages;
        }
        lanes::loadLanes(voice, voices[members[0]], objects);
        waves = voices[members[0]].dco1.waves();
    }

    void store(Voice* voices, const int* members, int count) const
    {
        for (int lane = 0; lane < count; ++lane)
            lanes::storeLane(voice, lane, voices[members[lane]]);
    }

    // Pass one: everything that runs from one sample to the next. Leaves the
    // unrounded cutoff index.
    void advance(LadderInput& in, V& cutoffIndex, bool secondRead1, bool secondRead2)
    {
        const VoiceSource<V> s = voiceSource<V>(voice, waves, secondRead1, secondRead2);
        in.x = s.x;
        cutoffIndex = s.cutoffIndex;
        in.amplitude = amplitude<V>(voice);
    }

    // Pass two: the coefficients for one sample.
    void lookUp(V cutoffIndex, LadderInput& in)
    {
        lookUpCoefficients(voice.vcf, lanes::rounded(cutoffIndex), stages);
        // Vector by vector: a copy of the whole struct goes through general
        // registers, each read waiting on the vector store before it.
        const LadderCoefficients<V>& c = voice.vcf;
        in.coefficients = {c.G4, c.G, c.E, c.k, c.gain, c.c};
    }

    // Pass three: the ladder.
    V ladder(const LadderInput& in) { return ladderStep(voice.vcf, in.coefficients, in.x) * in.amplitude; }
};

// Renders `count` voices (at most kLanes x Groups), members[] in voice order,
// and adds them to left and right sample by sample in that order.
template <int Groups>
void renderGroups(Voice* voices, const int* members, int count, const double* panLeft, const double* panRight,
                  int frames, double* left, double* right)
{
    Group groups[Groups];
    int laneCount[Groups];
    for (int g = 0; g < Groups; ++g) {
        laneCount[g] = g + 1 < Groups ? kLanes : count - kLanes * g;
        groups[g].load(voices, members + kLanes * g, laneCount[g]);
    }
    double gainLeft[kMaxGroups * kLanes], gainRight[kMaxGroups * kLanes];
    for (int j = 0; j < count; ++j) {
        gainLeft[j] = panLeft[members[j]];
        gainRight[j] = panRight[members[j]];
    }

    LadderInput inputs[Groups][kChunk];
    V cutoffIndex[Groups][kChunk];
    V outputs[Groups][kChunk];
    for (int start = 0; start < frames; start += kChunk) {
        const int n = frames - start < kChunk ? frames - start : kChunk;
        for (int g = 0; g < Groups; ++g) {
            Group& group = groups[g];
            const bool second1 = needsSecondRead(group.voice.dco1), second2 = needsSecondRead(group.voice.dco2);
            for (int i = 0; i < n; ++i)
                group.advance(inputs[g][i], cutoffIndex[g][i], second1, second2);
            for (int i = 0; i < n; ++i)
                group.lookUp(cutoffIndex[g][i], inputs[g][i]);
        }
        // The groups' ladders are independent chains: interleaved, they overlap.
        for (int i = 0; i < n; ++i)
            for (int g = 0; g < Groups; ++g)
                outputs[g][i] = groups[g].ladder(inputs[g][i]);
        // Voice by voice, kLanes successive samples to a vector; each sample
        // still adds its voices in voice order.
        const int whole = n - n % kLanes;
        for (int j = 0; j < count; ++j) {
            const V* rows = outputs[j / kLanes];
            const int lane = j % kLanes;
            for (int i = 0; i < whole; i += kLanes) {
                const V x = lanes::lanesOf<V>([&](int s) { return rows[i + s][lane]; });
                addTo(left + start + i, x * gainLeft[j]);
                addTo(right + start + i, x * gainRight[j]);
            }
            for (int i = whole; i < n; ++i) {
                const double x = rows[i][lane];
                left[start + i] += x * gainLeft[j];
                right[start + i] += x * gainRight[j];
            }
        }
    }

    for (int g = 0; g < Groups; ++g)
        groups[g].store(voices, members + kLanes * g, laneCount[g]);
}

// Renders a batch of `count` voices (at most kLanes x kMaxGroups) in as few
// groups as hold them.
template <int Groups = 1>
void renderBatch(Voice* voices, const int* members, int count, const double* panLeft, const double* panRight,
                 int frames, double* left, double* right)
{
    if constexpr (Groups < kMaxGroups)
        if (count > kLanes * Groups)
            return renderBatch<Groups + 1>(voices, members, count, panLeft, panRight, frames, left, right);
    renderGroups<Groups>(voices, members, count, panLeft, panRight, frames, left, right);
}

} // namespace

namespace voice_mixer::detail {

// Renders `count` voices, members[] in voice order, in batches of up to
// kMaxGroups groups.
void MIXER_KERNEL(Voice* voices, const int* members, int count, const double* panLeft, const double* panRight,
                  int frames, double* left, double* right)
{
    for (int done = 0; done < count;) {
        const int batch = count - done < kMaxGroups * kLanes ? count - done : kMaxGroups * kLanes;
        renderBatch(voices, members + done, batch, panLeft, panRight, frames, left, right);
        done += batch;
    }
}

} // namespace voice_mixer::detail
