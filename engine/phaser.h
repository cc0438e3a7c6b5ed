#pragma once

#include "engine/stereo.h"

// The stereo phaser: per channel, four identical first-order all-pass stages
// in series inside a feedback loop solved without a unit delay (zero-delay
// feedback), mixed with the dry input. The stages' break frequency sweeps
// 0..12 kHz, set once per control tick from the modulation plus `offset`.
class Phaser {
public:
    // The sweep's ceiling at the rate; reset() clears coefficients and states.
    void setSampleRate(double fs);
    void reset();
    void update(double modulation);

    // One stereo sample, dry and wet already mixed.
    stereo process(stereo in)
    {
        stereo out;
        process(&in, &out, 1);
        return out;
    }

    // `frames` samples, each exactly as the one-sample call would give it.
    void process(const stereo* in, stereo* out, int frames);

    double offset = 0.02;
    double feedback = 0.0;     // -1..1
    double mix = 0.0;          // 0 dry .. 1 all-pass output only
    double wmax = 1.7097102876679147;    // 2 pi 12000 / 44100
    double G = 0.0;            // g1 g2 g3 g4, the loop's instantaneous gain
    double g1 = 0.0;
    double g2 = 0.0;
    double g3 = 0.0;
    double g4 = 0.0;
    double k = 0.0;            // defined before the first update
    double c = 0.0;
    struct Stages {
        double s1 = 0.0;
        double s2 = 0.0;
        double s3 = 0.0;
        double s4 = 0.0;
    };
    Stages left;
    Stages right;
    double dcLeft = 1e-13;     // anti-denormal offsets, sign alternating every sample
    double dcRight = 1e-13;

};
