#pragma once

class Voice;

// Renders the voices in use and sums them into the stereo bus.
//
// A voice's signal path is one long chain of dependent operations per sample
// (ladder, saturation, envelopes), so one voice at a time leaves most of the
// processor idle. The mixer runs four or eight voices side by side in SIMD lanes,
// with every lane doing exactly the operations of Voice::process in the same
// order, and adds the results in voice order: the sums are bit for bit those
// of a loop over Voice::process.
namespace voice_mixer {

// For each of `frames` samples i: left[i] += v_j * panLeft[j] and
// right[i] += v_j * panRight[j] for j = 0 .. count - 1 in order, where v_j is
// the next sample of voices[j]. Voices that are not active add nothing and
// cost nothing. Allocation- and lock-free.
void mix(Voice* voices, int count, const double* panLeft, const double* panRight, int frames, double* left,
         double* right);

// The kernels, one per instruction set, in order: a processor that runs one
// runs those before it. All give the same bits.
enum class InstructionSet { Generic, Avx2, Avx512 };

// The widest set this processor runs; the mixer uses it.
InstructionSet bestInstructionSet();

// Tests only: run the kernel of `set` (which the processor must support).
// Must not run while another thread mixes.
void useInstructionSetForTesting(InstructionSet set);

} // namespace voice_mixer
