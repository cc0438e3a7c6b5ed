#pragma once

// The lane kernel of the voice mixer. Included by one source file per
// instruction set, which defines MIXER_LANES (doubles per vector) and
// MIXER_KERNEL (the name of its entry point in voice_mixer::detail);
// everything else here has internal linkage, so the builds never mix.
//
// Each lane repeats Voice::process operation for operation, so the results
// are the scalar voice's bit for bit. Two things make it fast:
// - one vector operation serves a whole group of voices, and up to four
//   groups run side by side, so their long chains of dependent operations
//   overlap;
// - a run is rendered in passes. The first advances envelopes and
//   oscillators, with only the envelope running from one sample to the next;
//   the second looks up the filter coefficients, with nothing running from
//   sample to sample; the third runs the ladder, whose feedback is the one
//   chain that cannot be broken.

#include "engine/rate_tables.h"
#include "engine/voice.h"
#include "engine/wavetables.h"

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__AVX__)
#include <immintrin.h>
#endif

#if !defined(MIXER_LANES) || !defined(MIXER_KERNEL)
#error "MIXER_LANES and MIXER_KERNEL must be defined by the including file"
#endif

namespace {

constexpr int kLanes = MIXER_LANES;
constexpr int kMaxGroups = 4;
constexpr int kChunk = 16;     // samples per pass: the buffers of four groups stay in L1

using V = double __attribute__((vector_size(8 * kLanes)));
using M = long long __attribute__((vector_size(8 * kLanes)));    // lane masks: all ones or zero
using I = int __attribute__((vector_size(4 * kLanes)));

// A vector of f(0) .. f(kLanes - 1), built whole: a vector read of separate
// scalar stores would stall on store forwarding.
template <typename F, size_t... L>
V lanesOf(F f, std::index_sequence<L...>)
{
    return V{f(int(L))...};
}

template <typename F>
V lanesOf(F f)
{
    return lanesOf(f, std::make_index_sequence<kLanes>());
}

V splat(double x)
{
    return V{} + x;
}

// Whether any or all lanes of a mask are set: one mask test where the
// processor has it, rather than a lane-by-lane reduction.
bool any(M m)
{
#if defined(__AVX512F__) && MIXER_LANES == 8
    return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) != 0;
#elif defined(__AVX__) && MIXER_LANES == 4
    return !_mm256_testz_si256((__m256i)m, (__m256i)m);
#else
    long long r = 0;
    for (int lane = 0; lane < kLanes; ++lane)
        r |= m[lane];
    return r != 0;
#endif
}

bool all(M m)
{
#if defined(__AVX512F__) && MIXER_LANES == 8
    return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) == 0xFF;
#elif defined(__AVX__) && MIXER_LANES == 4
    return _mm256_movemask_pd((__m256d)m) == 0xF;
#else
    long long r = -1;
    for (int lane = 0; lane < kLanes; ++lane)
        r &= m[lane];
    return r != 0;
#endif
}

// out[0 .. kLanes) += v, lane by lane.
void addTo(double* out, V v)
{
    V sum;
    std::memcpy(&sum, out, sizeof sum);
    sum += v;
    std::memcpy(out, &sum, sizeof sum);
}

V absolute(V v)
{
    return (V)((M)v & 0x7FFFFFFFFFFFFFFFLL);
}

M isNormal(V v)
{
    const V a = absolute(v);
    return (a >= DBL_MIN) & (a <= DBL_MAX);
}

V normalOrZero(V v)
{
    return isNormal(v) ? v : V{};
}

// `a < b ? a : b` and `a > b ? a : b` lane by lane, NaN included: the
// instructions give their second operand where the comparison is false. The
// AVX-512 forms are the masked ones with all lanes set: the plain ones start
// from an undefined vector that the compiler warns about.
V minimum(V a, V b)
{
#if defined(__AVX512F__) && MIXER_LANES == 8
    return (V)_mm512_maskz_min_pd(0xFF, (__m512d)a, (__m512d)b);
#elif defined(__AVX__) && MIXER_LANES == 4
    return (V)_mm256_min_pd((__m256d)a, (__m256d)b);
#else
    return a < b ? a : b;
#endif
}

V maximum(V a, V b)
{
#if defined(__AVX512F__) && MIXER_LANES == 8
    return (V)_mm512_maskz_max_pd(0xFF, (__m512d)a, (__m512d)b);
#elif defined(__AVX__) && MIXER_LANES == 4
    return (V)_mm256_max_pd((__m256d)a, (__m256d)b);
#else
    return a > b ? a : b;
#endif
}

// std::clamp(v, lo, hi) lane by lane: (v < lo) ? lo : (hi < v) ? hi : v.
V clamped(V v, double lo, double hi)
{
    return minimum(splat(hi), maximum(splat(lo), v));
}

// numeric::truncToInt per lane, kept as a double.
V truncated(V v)
{
    const V t = clamped(v == v ? v : V{}, double(INT_MIN), double(INT_MAX));
    return __builtin_convertvector(__builtin_convertvector(t, I), V);
}

// numeric::roundToInt per lane, kept as a double.
V rounded(V v)
{
    const V whole = truncated(v);
    const V rest = v - whole;
    const M up = (rest >= 0.5) & (whole < double(INT_MAX));
    const M down = (rest <= -0.5) & (whole > double(INT_MIN));
    return up ? whole + 1.0 : (down ? whole - 1.0 : whole);
}

// EG::update on a group of envelopes. An envelope that is off steps with a
// rate of zero, which leaves its level exactly as it is, so the common case
// is one multiply-add; segment changes take the slow path.
struct EnvelopeLanes {
    V level, target, coefficient, rate, segment, decayCoefficient, sustain;

    void load(int lane, const EG& eg)
    {
        level[lane] = eg.level;
        target[lane] = eg.target;
        coefficient[lane] = eg.coefficient;
        rate[lane] = eg.segment == EG::Off ? 0.0 : eg.coefficient;
        segment[lane] = eg.segment;
        decayCoefficient[lane] = eg.getTiming(eg.decay);
        sustain[lane] = eg.sustainLevel;
    }

    void store(int lane, EG& eg) const
    {
        eg.level = level[lane];
        eg.target = target[lane];
        eg.coefficient = coefficient[lane];
        eg.segment = int(segment[lane]);
    }

    void step()
    {
        level = (target - level) * rate + level;
        const M attackDone = (segment == double(EG::Attack)) & (level >= 1.0);
        const M ended = (segment >= double(EG::Decay)) & (level <= 0.0);
        if (any(attackDone | ended)) [[unlikely]]
            changeSegments(attackDone, ended);
    }

    void changeSegments(M attackDone, M ended)
    {
        level = attackDone ? splat(1.0) : (ended ? V{} : level);
        segment = attackDone ? splat(EG::Decay) : (ended ? V{} : segment);
        coefficient = attackDone ? decayCoefficient : coefficient;
        rate = attackDone ? decayCoefficient : (ended ? V{} : rate);
        target = attackDone ? sustain : target;
    }
};

// DCO::process on a group of oscillators, without branches: each lane reads
// its row of the wavetable set through an offset from the set's start, so
// that one gather serves all lanes where the processor has one. An
// oscillator that is off stands still and is scaled to zero; one that is not
// in pulse mode subtracts its second read times zero. Phases stay in vector
// registers: reading table positions back from a vector store would stall.
struct OscillatorLanes {
    const double* base;
    I rowStart, phase1, phase2, phaseInc;
    V second, scale;      // pulse: 1 and 0.5; plain: 0 and 1; off: 0 and 0

    void load(int lane, const DCO& dco, const Wavetables& tables)
    {
        const bool off = dco.waveForm == Properties::WaveOff;
        base = tables.saw[0];
        const double* row = (*tables.wave[off || dco.pulseMode ? Properties::WaveSaw : dco.waveForm])[dco.band];
        rowStart[lane] = int((reinterpret_cast<uintptr_t>(row) - reinterpret_cast<uintptr_t>(base)) / sizeof(double));
        phase1[lane] = dco.phase1;
        phase2[lane] = dco.phase2;
        phaseInc[lane] = off ? 0 : dco.phaseInc;
        second[lane] = dco.pulseMode && !off ? 1.0 : 0.0;
        scale[lane] = off ? 0.0 : dco.pulseMode ? 0.5 : 1.0;
    }

    void store(int lane, DCO& dco) const
    {
        dco.phase1 = phase1[lane];
        dco.phase2 = phase2[lane];
    }

    V read(I at) const
    {
#if defined(__AVX512F__) && MIXER_LANES == 8
        return (V)_mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, (__m256i)at, base, 8);
#elif defined(__AVX2__) && MIXER_LANES == 4
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        return (V)_mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, (__m128i)at, all, 8);
#else
        return lanesOf([&](int lane) { return base[at[lane]]; });
#endif
    }

    // Whether some lane is in pulse mode and needs the second read.
    bool pulse() const { return any(second != 0.0); }

    V next(bool pulse)
    {
        const V first = read(rowStart + (phase1 >> 16));
        // Exact as the scalar oscillator: a plain read minus zero is the read,
        // and an oscillator that is off gives a zero that adds nothing. A
        // zero's sign never matters: the ladder takes any zero input as +0.
        V out = first * scale;
        if (pulse)
            out = (first - read(rowStart + (phase2 >> 16)) * second) * scale;
        phase1 = (phase1 + phaseInc) & DCO::kPhaseMask;
        phase2 = (phase2 + phaseInc) & DCO::kPhaseMask;
        return out;
    }
};

// What the ladder needs of one sample.
struct LadderInput {
    V x, G, E, G4, k, c, gain, amplitude;
};

// The control side of Voice::process and VCF::process on a group of voices:
// envelopes, oscillators, cutoff smoothing and the coefficient lookup.
struct ControlLanes {
    EnvelopeLanes eg1, eg2;
    OscillatorLanes dco1, dco2;
    V egIntensity, filterBase;
    M vcaUsesEG2;
    V A1, A2, b0, b1, x1, x2, y1, y2;          // the cutoff smoother
    V cutoff, smoothed, resonance;
    M fourPole, cacheValid;
    V lastIndex, G4, G, E, k, gain, c;
    const double* freq2rad[kLanes];
    const double* reso;

    void load(int lane, const Voice& v, const Wavetables& tables)
    {
        eg1.load(lane, v.eg1);
        eg2.load(lane, v.eg2);
        dco1.load(lane, v.dco1, tables);
        dco2.load(lane, v.dco2, tables);
        egIntensity[lane] = v.egIntensity;
        filterBase[lane] = v.filterBase;
        vcaUsesEG2[lane] = v.vcaUsesEG2 ? -1 : 0;
        const VCF& f = v.vcf;
        A1[lane] = f.smoother.A1;
        A2[lane] = f.smoother.A2;
        b0[lane] = f.smoother.b0;
        b1[lane] = f.smoother.b1;
        x1[lane] = f.smoother.x1;
        x2[lane] = f.smoother.x2;
        y1[lane] = f.smoother.y1;
        y2[lane] = f.smoother.y2;
        cutoff[lane] = f.cutoff;
        smoothed[lane] = f.smoothed;
        resonance[lane] = f.resonance;
        fourPole[lane] = f.fourPole ? -1 : 0;
        cacheValid[lane] = f.cacheValid ? -1 : 0;
        lastIndex[lane] = f.lastIndex;
        G4[lane] = f.G4;
        G[lane] = f.G;
        E[lane] = f.E;
        k[lane] = f.k;
        gain[lane] = f.gain;
        c[lane] = f.c;
        freq2rad[lane] = f.tables().freq2rad;
        reso = VCF::resoScaler();
    }

    void store(int lane, Voice& v) const
    {
        eg1.store(lane, v.eg1);
        eg2.store(lane, v.eg2);
        dco1.store(lane, v.dco1);
        dco2.store(lane, v.dco2);
        VCF& f = v.vcf;
        f.smoother.x1 = x1[lane];
        f.smoother.x2 = x2[lane];
        f.smoother.y1 = y1[lane];
        f.smoother.y2 = y2[lane];
        f.smoothed = smoothed[lane];
        f.cacheValid = cacheValid[lane] != 0;
        f.lastIndex = int(lastIndex[lane]);
        f.G4 = G4[lane];
        f.G = G[lane];
        f.E = E[lane];
        f.k = k[lane];
        f.gain = gain[lane];
        f.c = c[lane];
    }

    void glide()
    {
        const M moving = smoothed != cutoff;
        if (!any(moving))
            return;
        const V x = normalOrZero(cutoff);
        const V px1 = normalOrZero(x1), px2 = normalOrZero(x2), py1 = normalOrZero(y1), py2 = normalOrZero(y2);
        const V y = A2 * py2 + (A1 * py1 + (b1 * px1 + b0 * (x + px2)));
        x2 = moving ? px1 : x2;
        x1 = moving ? x : x1;
        y2 = moving ? py1 : y2;
        y1 = moving ? y : y1;
        smoothed = moving ? y : smoothed;
    }

    // Recomputing a lane whose index did not change yields the values it
    // holds, so the whole group is computed together.
    void computeCoefficients(V a)
    {
        const I index = __builtin_convertvector(clamped(a, 0.0, PitchScale::kMaxPitch), I);
        const V g = lanesOf([&](int lane) { return freq2rad[lane][index[lane]]; });
        const V r = lanesOf([&](int lane) { return reso[index[lane]]; });
        const V h = resonance;
        const V t = 2.0 * absolute(h - 0.5);
        gain = fourPole ? 2.0 - t * t : h * h + 1.0;
        const V feedback = fourPole ? h : 0.75 * (h * h);
        k = r * feedback;
        const V m = 1.0 / (2.0 + g);
        E = (g - 2.0) * m;
        G = g * m;
        G4 = (G * G) * (G * G);
        c = 1.0 / (G4 * k + 1.0);
        lastIndex = a;
        cacheValid = M{} == M{};
    }

    // Everything that runs from one sample to the next: envelopes,
    // oscillators and the cutoff glide. Leaves the unrounded cutoff index.
    void advance(LadderInput& out, V& cutoffIndex, bool pulse1, bool pulse2)
    {
        eg1.step();
        eg2.step();
        const V m = egIntensity * eg1.level + filterBase;
        const V o1 = dco1.next(pulse1);
        const V o2 = dco2.next(pulse2);
        glide();
        cutoffIndex = truncated(m) + smoothed;
        out.x = o2 + o1;
        out.amplitude = vcaUsesEG2 ? eg2.level : eg1.level;
    }

    // The coefficients for one sample.
    void lookUp(V cutoffIndex, LadderInput& out)
    {
        const V a = rounded(cutoffIndex);
        if (any(~cacheValid | (a != lastIndex)))
            computeCoefficients(a);
        out.G = G;
        out.E = E;
        out.G4 = G4;
        out.k = k;
        out.c = c;
        out.gain = gain;
    }
};

// The ladder of VCF::process on a group of voices.
struct LadderLanes {
    V s1, s2, s3, s4, dc;
    M fourPole;

    void load(int lane, const VCF& f)
    {
        s1[lane] = f.s1;
        s2[lane] = f.s2;
        s3[lane] = f.s3;
        s4[lane] = f.s4;
        dc[lane] = f.dc;
        fourPole[lane] = f.fourPole ? -1 : 0;
    }

    void store(int lane, VCF& f) const
    {
        f.s1 = s1[lane];
        f.s2 = s2[lane];
        f.s3 = s3[lane];
        f.s4 = s4[lane];
        f.dc = dc[lane];
    }

    static V offsetOrZero(V v, V d) { return isNormal(v) ? v - d : V{}; }

    V next(const LadderInput& in)
    {
        const V d = dc;
        dc = -dc;
        const V x = offsetOrZero(in.x, d);
        // States are nearly always normal: keep the test off the feedback chain.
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
        const V G = in.G, E = in.E;
        const V S = ((s1 * G + s2) * G + s3) * G + s4;
        const V B = (x * in.G4 + S) * in.c;
        const V z = clamped(0.2 * B, -3.0, 3.0);
        const V sat = (z * z + 27.0) * (z * 5.0) / (z * z * 9.0 + 27.0);
        const V a1 = (x - in.k * sat) * G;
        const V y1 = s1 + a1;
        s1 = a1 - E * y1;
        const V a2 = G * y1;
        const V y2 = s2 + a2;
        s2 = a2 - E * y2;
        const V a3 = G * y2;
        const V y3 = s3 + a3;
        s3 = a3 - E * y3;
        const V a4 = G * y3;
        const V y4 = s4 + a4;
        s4 = a4 - E * y4;
        return (fourPole ? B : y2) * in.gain * in.amplitude;
    }
};

// One lane group. Unused lanes repeat the group's first voice, so that they
// compute ordinary numbers; they are never stored back or summed.
struct Group {
    ControlLanes control;
    LadderLanes ladder;

    void load(Voice* voices, const int* members, int lanes, const Wavetables& tables)
    {
        for (int lane = 0; lane < kLanes; ++lane) {
            const Voice& v = voices[members[lane < lanes ? lane : 0]];
            control.load(lane, v, tables);
            ladder.load(lane, v.vcf);
        }
    }

    void store(Voice* voices, const int* members, int lanes) const
    {
        for (int lane = 0; lane < lanes; ++lane) {
            control.store(lane, voices[members[lane]]);
            ladder.store(lane, voices[members[lane]].vcf);
        }
    }
};

// Renders `count` voices (at most kLanes x Groups), members[] in voice order,
// and adds them to left and right sample by sample in that order.
template <int Groups>
void renderGroups(Voice* voices, const int* members, int count, const double* panLeft, const double* panRight,
                  int frames, double* left, double* right)
{
    const Wavetables& tables = Wavetables::instance();
    Group groups[Groups];
    int lanes[Groups];
    for (int g = 0; g < Groups; ++g) {
        lanes[g] = g + 1 < Groups ? kLanes : count - kLanes * g;
        groups[g].load(voices, members + kLanes * g, lanes[g], tables);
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
            ControlLanes& control = groups[g].control;
            const bool pulse1 = control.dco1.pulse(), pulse2 = control.dco2.pulse();
            for (int i = 0; i < n; ++i)
                control.advance(inputs[g][i], cutoffIndex[g][i], pulse1, pulse2);
            for (int i = 0; i < n; ++i)
                groups[g].control.lookUp(cutoffIndex[g][i], inputs[g][i]);
        }
        // The groups' ladders are independent chains: interleaved, they overlap.
        for (int i = 0; i < n; ++i)
            for (int g = 0; g < Groups; ++g)
                outputs[g][i] = groups[g].ladder.next(inputs[g][i]);
        // Voice by voice, kLanes successive samples to a vector; each sample
        // still adds its voices in voice order.
        const int whole = n - n % kLanes;
        for (int j = 0; j < count; ++j) {
            const V* rows = outputs[j / kLanes];
            const int lane = j % kLanes;
            for (int i = 0; i < whole; i += kLanes) {
                const V x = lanesOf([&](int s) { return rows[i + s][lane]; });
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
        groups[g].store(voices, members + kLanes * g, lanes[g]);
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
