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
    void update(double modulation);

    stereo process(stereo in)
    {
        const stereo limited{inLeft.process(in.left), inRight.process(in.right)};
        shift(inHist, limited);
        while (phase < 1.0)
            stepLine();
        phase = phase - 1.0;
        return catmullRom(outHist, 1.0 - phase * invRate);
    }

    static stereo catmullRom(const stereo (&p)[4], double t);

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

private:
    static void shift(stereo (&hist)[4], stereo newest)
    {
        hist[0] = hist[1];
        hist[1] = hist[2];
        hist[2] = hist[3];
        hist[3] = newest;
    }

    void stepLine()
    {
        writeIdx = writeIdx <= 0 ? size - 1 : writeIdx - 1;
        const stereo v = catmullRom(inHist, phase);
        stereo& cell = line[writeIdx];      // written `size` steps ago
        shift(outHist, {outLeft.process(cell.left), outRight.process(cell.right)});
        cell = v;
        phase = rate + phase;
    }
};

inline stereo Chorus::catmullRom(const stereo (&p)[4], double t)
{
    const auto channel = [t](double p0, double p1, double p2, double p3) {
        const double c1 = (p2 - p0) * 0.5;
        const double c2 = (p2 + p2) + (p1 * (-2.5) + p0) - p3 * 0.5;
        const double c3 = (p3 - p0) * 0.5 + (p1 - p2) * 1.5;
        const double t2 = t * t;
        return (c1 * t + (c2 * t2 + (c3 * t) * t2)) + p1;
    };
    return {channel(p[0].left, p[1].left, p[2].left, p[3].left),
            channel(p[0].right, p[1].right, p[2].right, p[3].right)};
}
