#pragma once

#include "core/pitch_scale.h"

// What a voice reads from the instrument that plays it: the pitch of a note
// at note-on, and once per control tick the three modulation sums that the
// instrument computes for all voices.
class VoiceOwner {
public:
    explicit VoiceOwner(const PitchScale& scale) : scale(&scale) {}

    int getFrequency(int note) const { return scale->getFrequency(note); }

    double pitchMod = 0.0;         // pitch units
    double cutoffMod = 0.0;        // pitch units
    double pulseWidthMod = 0.0;    // 0..0.85, subtracted from DCO1's width

private:
    const PitchScale* scale;
};
