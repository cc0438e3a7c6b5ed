#pragma once

#include "engine/properties.h"

// The band-limited single-cycle tables every oscillator reads: 22 bands, each
// with about 1/sqrt(2) of the harmonics of the band before it. Built once per
// process by additive synthesis and never written again, so any number of
// oscillators on any thread read them without a lock.
class Wavetables {
public:
    static constexpr int kBands = 22;
    static constexpr int kLength = 2048;
    using Band = double[kLength];
    using Table = Band[kBands];

    // The process-wide set, built on first use (exactly once, also when two
    // instances start at the same time).
    static const Wavetables& instance();

    // Harmonics held by band b: 1024 / sqrt(2)^b, rounded.
    static int harmonicsInBand(int band);

    Table saw;
    Table sqr;
    Table s16;
    Table s_8;
    Table s_4;
    // Indexed by Properties::WaveForm 0..4.
    const Table* wave[5] = {&saw, &sqr, &s16, &s_8, &s_4};

    Wavetables(const Wavetables&) = delete;
    Wavetables& operator=(const Wavetables&) = delete;

private:
    Wavetables();
    void buildBand(int band);
    void addStaircases();
};
