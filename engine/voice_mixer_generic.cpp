// The voice mixer's kernel for the baseline x86-64 instruction set, 4 doubles per vector.
#define MIXER_LANES 4
#include "engine/voice_mixer_kernel.h"

namespace voice_mixer::detail {

void renderGeneric(Voice* voices, const int* members, int count, const double* panLeft, const double* panRight,
                   int frames, double* left, double* right)
{
    renderLanes(voices, members, count, panLeft, panRight, frames, left, right);
}

} // namespace voice_mixer::detail
