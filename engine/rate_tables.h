#pragma once

#include "engine/ladder_stage.h"
#include "engine/pitch.h"

// The pitch-indexed tables that depend on the sample rate: the oscillators'
// phase increments, the filter's stage frequencies and its coefficients. One
// set per rate, shared by every oscillator and filter at that rate, built
// once and never rewritten; a set stays valid for the whole process, so
// readers hold a plain pointer and never take a lock.
class RateTables {
public:
    static constexpr int kSize = pitch::kTableSize;
    // The largest step that a phase below one cycle (2^27) can add without
    // leaving the int range.
    static constexpr int kMaxPhaseInc = (1 << 30) - (1 << 27) + (1 << 30);

    // The set for `sampleRate` (sanitised), built on first request. Safe to
    // call from several threads; never call it from the audio thread.
    static const RateTables& forRate(double sampleRate);

    double sampleRate;
    int freq2PhInc[kSize];      // phase step per sample, 2^27 units per cycle
    double freq2rad[kSize];     // f * pi / sampleRate, the ladder's stage frequency
    LadderStage stages[kSize];  // the ladder's coefficients of each cutoff

    RateTables(const RateTables&) = delete;
    RateTables& operator=(const RateTables&) = delete;

private:
    explicit RateTables(double sampleRate);
};
