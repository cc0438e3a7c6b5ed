#include "engine/phaser.h"

#include "engine/sample_rate.h"
#include "engine/stereo_lanes.h"

void Phaser::setSampleRate(double fs)
{
    wmax = 75398.22368615503 / sample_rate::sanitized(fs);
}

// The anti-denormal offsets keep their values.
void Phaser::reset()
{
    G = g1 = g2 = g3 = g4 = c = 0.0;
    left = right = Stages();
}

namespace {

// The parameter handler writes feedback and mix directly; a value outside
// the range (-1..1, 0..1) is clamped to it and one that is not a number counts
// as 0, so that no write can make the loop unstable or poison the output.
double withinRange(double v, double lowest)
{
    return v >= lowest ? (v <= 1.0 ? v : 1.0) : (v < lowest ? lowest : 0.0);
}

} // namespace

void Phaser::update(double modulation)
{
    const double x = modulation + offset;
    // Written so that a modulation that is not a number sweeps to 0.
    const double a = x >= 1.0 ? wmax : (x >= 0.0 ? wmax * x : 0.0);
    const double g = (a - 2.0) * (1.0 / (2.0 + a));
    g1 = g2 = g3 = g4 = g;
    G = ((g * g) * g) * g;
    k = withinRange(feedback, -1.0) * 0.999;
    c = 1.0 / (k * G + 1.0);
}

// Both channels run in the lanes of one vector, each with its own states and
// offset, and the state stays in registers for the whole block.
void Phaser::process(const stereo* in, stereo* out, int frames)
{
    using lanes::isNormal;
    using stereo_lanes::S2;
    S2 s1{left.s1, right.s1}, s2{left.s2, right.s2}, s3{left.s3, right.s3}, s4{left.s4, right.s4};
    S2 dc{dcLeft, dcRight};
    const auto offsetOrZero = [](S2 v, S2 d) { return isNormal(v) ? v + d : S2{}; };
    for (int i = 0; i < frames; ++i) {
        // States are nearly always normal: one test keeps the flush off the feedback chain.
        if (lanes::all(isNormal(s1) & isNormal(s2) & isNormal(s3) & isNormal(s4))) [[likely]] {
            s1 += dc;
            s2 += dc;
            s3 += dc;
            s4 += dc;
        } else {
            s1 = offsetOrZero(s1, dc);
            s2 = offsetOrZero(s2, dc);
            s3 = offsetOrZero(s3, dc);
            s4 = offsetOrZero(s4, dc);
        }
        const S2 S = ((s1 * g2 + s2) * g3 + s3) * g4 + s4;
        const S2 x = offsetOrZero(stereo_lanes::load(in[i]), dc);
        dc = -dc;
        const S2 y = (x * G + S) * c;
        const S2 u = x - k * y;
        const S2 y1 = g1 * u + s1;
        s1 = u - g1 * y1;
        const S2 y2 = g2 * y1 + s2;
        s2 = y1 - g2 * y2;
        const S2 y3 = g3 * y2 + s3;
        s3 = y2 - g3 * y3;
        const S2 y4 = g4 * y3 + s4;
        s4 = y3 - g4 * y4;
        // The output is the loop's solved value; the fourth stage's own result
        // only advances its state. An input near the top of the double range
        // can overflow the loop; such a sample is output as 0, and the flush
        // clears the overflowed states before the next one.
        const S2 o = (y - x) * withinRange(mix, 0.0) + x;
        stereo_lanes::store(out[i], stereo_lanes::isFinite(o) ? o : S2{});
    }
    left = {s1[0], s2[0], s3[0], s4[0]};
    right = {s1[1], s2[1], s3[1], s4[1]};
    dcLeft = dc[0];
    dcRight = dc[1];
}
