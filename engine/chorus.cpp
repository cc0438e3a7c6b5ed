#include "engine/chorus.h"

#include "engine/sample_rate.h"
#include "engine/stereo_lanes.h"

#include <algorithm>
#include <cmath>

namespace {

// Long enough for a second at the highest rate we accept.
constexpr double kMaxCells = 1 << 20;

using stereo_lanes::S2;

// Two band limits, left and right, in the lanes of one vector, for one block:
// the biquad's own step, with the history flushed once at the block's start.
struct LowPassPair : BiquadState<S2> {
    LowPassPair(const Filter& l, const Filter& r)
    {
        lanes::loadLane(static_cast<BiquadState<S2>&>(*this), 0, static_cast<const BiquadState<double>&>(l));
        lanes::loadLane(static_cast<BiquadState<S2>&>(*this), 1, static_cast<const BiquadState<double>&>(r));
        flushHistory<S2>(*this);
    }

    void storeHistory(Filter& l, Filter& r) const
    {
        lanes::storeLane(static_cast<const BiquadState<S2>&>(*this), 0, static_cast<BiquadState<double>&>(l));
        lanes::storeLane(static_cast<const BiquadState<S2>&>(*this), 1, static_cast<BiquadState<double>&>(r));
    }

    S2 process(S2 x) { return biquadStepInRun<S2>(*this, x); }
};

struct History {
    S2 p[4];       // oldest first

    explicit History(const stereo (&h)[4])
    {
        for (int i = 0; i < 4; ++i)
            p[i] = stereo_lanes::load(h[i]);
    }

    void store(stereo (&h)[4]) const
    {
        for (int i = 0; i < 4; ++i)
            stereo_lanes::store(h[i], p[i]);
    }

    void push(S2 newest)
    {
        p[0] = p[1];
        p[1] = p[2];
        p[2] = p[3];
        p[3] = newest;
    }

    // Catmull-Rom between p[1] (t = 0) and p[2] (t = 1).
    S2 at(double t) const
    {
        const S2 c1 = (p[2] - p[0]) * 0.5;
        const S2 c2 = (p[2] + p[2]) + (p[1] * (-2.5) + p[0]) - p[3] * 0.5;
        const S2 c3 = (p[3] - p[0]) * 0.5 + (p[1] - p[2]) * 1.5;
        const double t2 = t * t;
        return (c1 * t + (c2 * t2 + (c3 * t) * t2)) + p[1];
    }
};

} // namespace

stereo Chorus::catmullRom(const stereo (&p)[4], double t)
{
    stereo out;
    stereo_lanes::store(out, History(p).at(t));
    return out;
}

// Both channels run in the lanes of one vector, with the state held in
// registers for the whole block.
void Chorus::process(const stereo* in, stereo* wet, int frames)
{
    if (frames <= 0)
        return;     // not even the band limits' history is touched
    LowPassPair inLimit(inLeft, inRight), outLimit(outLeft, outRight);
    History input(inHist), output(outHist);
    stereo* cells = line.data();
    for (int i = 0; i < frames; ++i) {
        input.push(inLimit.process(stereo_lanes::load(in[i])));
        while (phase < 1.0) {
            writeIdx = writeIdx <= 0 ? size - 1 : writeIdx - 1;
            const S2 v = input.at(phase);
            stereo& cell = cells[writeIdx];      // written `size` steps ago
            output.push(outLimit.process(stereo_lanes::load(cell)));
            stereo_lanes::store(cell, v);
            phase = rate + phase;
        }
        phase = phase - 1.0;
        stereo_lanes::store(wet[i], output.at(1.0 - phase * invRate));
    }
    inLimit.storeHistory(inLeft, inRight);
    outLimit.storeHistory(outLeft, outRight);
    input.store(inHist);
    output.store(outHist);
}

Chorus::Chorus()
{
    init(sample_rate::kDefault, 0.04);
}

void Chorus::init(double sampleRate, double seconds)
{
    lineSeconds = seconds;
    setSampleRate(sampleRate);
    reset();
}

void Chorus::setSampleRate(double sampleRate)
{
    const double fs = sample_rate::sanitized(sampleRate);
    const double cells = lineSeconds * fs;
    // A line needs at least one cell; this also holds for a length that is
    // not a number.
    size = cells >= 1.0 ? static_cast<int>(std::min(cells, kMaxCells)) : 1;
    line.assign(size, stereo{});
    const double limit = bandLimit(fs);
    inLeft.init(fs, limit);
    inRight.init(fs, limit);
    outLeft.init(fs, limit);
    outRight.init(fs, limit);
}

// The histories of the interpolation keep their contents.
void Chorus::reset()
{
    std::fill(line.begin(), line.end(), stereo{});
    writeIdx = 0;
    phase = 0.0;
    rate = 1.0;
    invRate = 1.0;
    for (LowPass* f : {&inLeft, &inRight, &outLeft, &outRight})
        f->x1 = f->x2 = f->y1 = f->y2 = 0.0;
    update(0.0);
}

// 7 kHz, but never at or above Nyquist, where the low-pass turns unstable:
// below about 15.6 kHz it sits at 0.45 of the rate.
double Chorus::bandLimit(double sampleRate)
{
    return std::min(7000.0, 0.45 * sampleRate);
}

void Chorus::update(double modulation)
{
    const double v = modulation * 0.2 + offset;
    // Written so that a value that is not a number gives the shortest delay.
    rate = v >= 0.0 ? std::min(v, 1.0) * 0.875 + 0.125 : 0.125;
    invRate = 1.0 / rate;
}
