#pragma once

#include "engine/filter.h"
#include "engine/stereo.h"

#include <vector>

// One stereo chorus line modelled on a clocked analogue delay line: a fixed
// number of cells stepped at a variable clock, so the delay follows the clock
// rate instead of a moving read position. The input is band-limited to 7 kHz
// and resampled to the clock with Catmull-Rom interpolation; the line's output
// is band-limited again and resampled back to the audio rate. It returns the
// wet signal only.
class Chorus {
public:
    Chorus();

    // Replaces the line with one of seconds x sampleRate cells (at least one),
    // cleared, and restarts the clock. Allocates: never call while processing.
    void init(double sampleRate, double seconds);
    // A line of the current length at this rate (allocates), and its band
    // limits; reset() clears the line and restarts the clock.
    void setSampleRate(double sampleRate);
    void reset();
    void update(double modulation);

    // One sample in, one wet sample out.
    stereo process(stereo in)
    {
        stereo wet;
        process(&in, &wet, 1);
        return wet;
    }

    // `frames` samples, each exactly as the one-sample call would give it.
    void process(const stereo* in, stereo* wet, int frames);

    static stereo catmullRom(const stereo (&p)[4], double t);
    // The band limits' corner frequency at a sample rate.
    static double bandLimit(double sampleRate);

    LowPass inLeft;
    LowPass inRight;
    LowPass outLeft;
    LowPass outRight;
    stereo inHist[4];          // oldest first
    stereo outHist[4];         // oldest first
    std::vector<stereo> line;
    int size = 0;
    int writeIdx = 0;          // walks downward
    double phase = 0.0;        // next line step, in input samples from inHist[1]
    double rate = 1.0;         // input samples per line step, 0.125..1
    double invRate = 1.0;
    double offset = 0.0;
    double lineSeconds = 0.04;
};

