// The voice mixer's kernel for the baseline x86-64 instruction set, 4 doubles per vector.
#define MIXER_LANES 4
#define MIXER_KERNEL renderGeneric
#include "engine/voice_mixer_kernel.h"
