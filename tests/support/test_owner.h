#pragma once

#include "engine/pitch.h"
#include "engine/voice_owner.h"

// A stand-in for the instrument that plays a voice: equal temperament, as the
// instrument plays without a tuning master, and modulation sums that a test
// sets directly.
struct TestOwner {
    struct EqualTemperament {
        int getFrequency(int note) const { return note * pitch::kUnitsPerSemitone; }
    };
    EqualTemperament tuning;
    VoiceOwner owner{tuning};
};
