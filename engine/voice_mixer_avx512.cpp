// The voice mixer's kernel for processors with AVX-512 F, DQ and VL, 8 doubles per vector.
#define MIXER_LANES 8
#define MIXER_KERNEL renderAvx512
#include "engine/voice_mixer_kernel.h"
