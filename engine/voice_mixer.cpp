/*
 * Gathers the indices of the active voices and hands them to a SIMD kernel, which adds their
 * samples to the stereo bus. The kernel pointer is set during static initialisation from the
 * processor's features, so mixing itself tests none. Indices are gathered in ascending order and
 * batches run one after another, which keeps the sums in voice order.
 */
#include "engine/voice_mixer.h"

#include "engine/voice.h"

namespace voice_mixer::detail {

// The lane kernel, built once per instruction set (voice_mixer_*.cpp). Each
// renders members[0 .. count) of `voices`.
using Kernel = void (*)(Voice*, const int*, int, const double*, const double*, int, double*, double*);
void renderAvx512(Voice*, const int*, int, const double*, const double*, int, double*, double*);
void renderAvx2(Voice*, const int*, int, const double*, const double*, int, double*, double*);
void renderGeneric(Voice*, const int*, int, const double*, const double*, int, double*, double*);

} // namespace voice_mixer::detail

namespace {

using voice_mixer::detail::Kernel;

// A multiple of the 16 or 32 voices a kernel renders at once, so a full list leaves no lanes
// unused.
constexpr int kMaxVoices = 64;

Kernel kernelFor(voice_mixer::InstructionSet set)
{
    switch (set) {
    case voice_mixer::InstructionSet::Avx512: return voice_mixer::detail::renderAvx512;
    case voice_mixer::InstructionSet::Avx2: return voice_mixer::detail::renderAvx2;
    // Also takes any unlisted value, so the pointer is never null.
    default: return voice_mixer::detail::renderGeneric;
    }
}

Kernel kernel = kernelFor(voice_mixer::bestInstructionSet());

} // namespace

voice_mixer::InstructionSet voice_mixer::bestInstructionSet()
{
    // All three are required because that kernel is built with F, DQ and VL; a processor with F
    // alone goes on to the AVX2 test.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
        return InstructionSet::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return InstructionSet::Avx2;
    return InstructionSet::Generic;
}

void voice_mixer::useInstructionSetForTesting(InstructionSet set)
{
    kernel = kernelFor(set);
}

void voice_mixer::mix(Voice* voices, int count, const double* panLeft, const double* panRight, int frames,
                      double* left, double* right)
{
    if (frames <= 0)
        return;
    int members[kMaxVoices];
    int n = 0;
    for (int j = 0; j < count; ++j) {
        // A silent voice would add exact zeros to sums that can never be -0.
        if (voices[j].active)
            members[n++] = j;
        // Emptying the list as soon as it fills keeps the next write inside the array. With 70
        // active voices, 64 are rendered here and 6 after the loop.
        if (n == kMaxVoices) {
            kernel(voices, members, n, panLeft, panRight, frames, left, right);
            n = 0;
        }
    }
    if (n > 0)
        kernel(voices, members, n, panLeft, panRight, frames, left, right);
}
