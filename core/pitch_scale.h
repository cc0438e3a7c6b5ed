#pragma once

#include "engine/pitch.h"

struct MTSClient;

// Turns a played note into a pitch (engine/pitch.h), following an MTS-ESP
// tuning master while one is connected. Each instance registers its own
// tuning client.
class PitchScale {
public:
    PitchScale();
    ~PitchScale();
    PitchScale(const PitchScale&) = delete;
    PitchScale& operator=(const PitchScale&) = delete;

    // Linear in hertz between the semitones of two fixed tables (not
    // exponential inside a semitone), constant beyond +-17280.
    static double convert2Hz(int p) { return pitch::convert2Hz(p); }

    // The pitch at which a voice plays MIDI note `note`; the note may lie
    // outside 0..127 once a chord offset has been added.
    int getFrequency(int note) const;

    // True when the connected tuning master wants the note left silent.
    bool noteShouldBeSkipped(int note) const;

private:
    MTSClient* mtsClient;
};
