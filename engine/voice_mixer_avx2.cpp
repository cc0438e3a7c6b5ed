// The voice mixer's kernel for processors with AVX2, 4 doubles per vector.
#define MIXER_LANES 4
#define MIXER_KERNEL renderAvx2
#include "engine/voice_mixer_kernel.h"
