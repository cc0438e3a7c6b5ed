#pragma once

#include "engine/numeric.h"
#include "engine/stereo.h"

#include <cmath>

// The stereo phaser: per channel, four identical first-order all-pass stages
// in series inside a feedback loop solved without a unit delay (zero-delay
// feedback), mixed with the dry input. The stages' break frequency sweeps
// 0..12 kHz, set once per control tick from the modulation plus `offset`.
class Phaser {
public:
    void setSampleRate(double fs);
    void update(double modulation);

    stereo process(stereo in) { return {processChannel(in.left, left, dcLeft), processChannel(in.right, right, dcRight)}; }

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

private:
    static double offsetOrZero(double v, double d) { return numeric::isNormal(v) ? v + d : 0.0; }

    double processChannel(double x, Stages& s, double& dc)
    {
        using numeric::isNormal;
        // States are nearly always normal: one test keeps the flush off the feedback chain.
        if (isNormal(s.s1) & isNormal(s.s2) & isNormal(s.s3) & isNormal(s.s4)) [[likely]] {
            s.s1 += dc;
            s.s2 += dc;
            s.s3 += dc;
            s.s4 += dc;
        } else {
            s.s1 = offsetOrZero(s.s1, dc);
            s.s2 = offsetOrZero(s.s2, dc);
            s.s3 = offsetOrZero(s.s3, dc);
            s.s4 = offsetOrZero(s.s4, dc);
        }
        const double S = ((s.s1 * g2 + s.s2) * g3 + s.s3) * g4 + s.s4;
        const double in = offsetOrZero(x, dc);
        dc = -dc;
        const double y = (in * G + S) * c;
        const double u = in - k * y;
        const double y1 = g1 * u + s.s1;
        s.s1 = u - g1 * y1;
        const double y2 = g2 * y1 + s.s2;
        s.s2 = y1 - g2 * y2;
        const double y3 = g3 * y2 + s.s3;
        s.s3 = y2 - g3 * y3;
        const double y4 = g4 * y3 + s.s4;
        s.s4 = y3 - g4 * y4;
        // The output is the loop's solved value; the fourth stage's own result
        // only advances its state.
        return (y - in) * mix + in;
    }
};
