#pragma once

#include "core/pitch_scale.h"
#include "engine/voice_owner.h"

// A stand-in for the instrument that plays a voice: its own pitch scale (with
// its own tuning client) and modulation sums that a test sets directly.
struct TestOwner {
    PitchScale scale;
    VoiceOwner owner{scale};
};
