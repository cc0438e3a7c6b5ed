#include "engine/vcf.h"

#include "engine/pitch.h"
#include "engine/filter.h"
#include "engine/rate_tables.h"
#include "support/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kTop = pitch::kMaxPitch;
const double kRates[] = {44100.0, 48000.0};

std::string rateName(double fs) { return std::to_string(int(fs)) + " Hz"; }

// A filter as the voice leaves it after its parameters and a note-on.
VCF makeVcf(double fs, int cutoff, double resonance, bool fourPole)
{
    VCF v;
    v.setSampleRate(fs);
    v.setResonance(resonance);
    v.setFourPole(fourPole);
    v.setCutoff(cutoff);
    v.unsmooth();
    return v;
}

// The expected coefficients, computed here from the pitch scale and not
// read back from the filter's tables.
struct Coefficients {
    double G, E, G4, k, gain, c;
};

double resoScalerAt(double f)
{
    return f < 500.0 ? 4.1 : f > 2000.0 ? 4.005 : (f - 500.0) * (-0.09499999999999975) / 1500.0 + 4.1;
}

double stageFrequency(double fs, int index)   // g = f pi / fs
{
    return pitch::convert2Hz(std::clamp(index, 0, kTop)) * kPi / fs;
}

Coefficients expected(double fs, int index, double h, bool fourPole)
{
    const double g = stageFrequency(fs, index);
    const double r = resoScalerAt(pitch::convert2Hz(std::clamp(index, 0, kTop)));
    Coefficients c;
    double feedback;
    if (fourPole) {
        const double t = 2.0 * std::abs(h - 0.5);
        c.gain = 2.0 - t * t;
        feedback = h;
    } else {
        c.gain = h * h + 1.0;
        feedback = 0.75 * (h * h);
    }
    c.k = r * feedback;
    const double m = 1.0 / (2.0 + g);
    c.E = (g - 2.0) * m;
    c.G = g * m;
    c.G4 = (c.G * c.G) * (c.G * c.G);
    c.c = 1.0 / (c.G4 * c.k + 1.0);
    return c;
}

double saturation(double B)   // the feedback curve, written out independently
{
    const double z = 0.2 * B;
    if (z < -3.0)
        return -5.0;
    if (z > 3.0)
        return 5.0;
    return (z * z + 27.0) * (z * 5.0) / (z * z * 9.0 + 27.0);
}

double offsetOrZero(double v, double d) { return std::isnormal(v) ? v - d : 0.0; }

// One sample of the ladder written out independently, from the states and offset
// of `before` and the given coefficients and tap.
double referenceStep(const VCF& before, const Coefficients& q, bool fourPole, double x)
{
    const double d = before.dc;
    const double in = offsetOrZero(x, d);
    double s1 = offsetOrZero(before.s1, d), s2 = offsetOrZero(before.s2, d);
    double s3 = offsetOrZero(before.s3, d), s4 = offsetOrZero(before.s4, d);
    const double S = ((s1 * q.G + s2) * q.G + s3) * q.G + s4;
    const double B = (in * q.G4 + S) * q.c;
    const double a1 = (in - q.k * saturation(B)) * q.G;
    const double y1 = s1 + a1;
    const double y2 = s2 + q.G * y1;
    return (fourPole ? B : y2) * q.gain;
}

void expectCoefficients(const VCF& v, const Coefficients& q, const std::string& name)
{
    EXPECT_DOUBLE_EQ(v.G, q.G) << name;
    EXPECT_DOUBLE_EQ(v.E, q.E) << name;
    EXPECT_DOUBLE_EQ(v.G4, q.G4) << name;
    EXPECT_DOUBLE_EQ(v.k, q.k) << name;
    EXPECT_DOUBLE_EQ(v.gain, q.gain) << name;
    EXPECT_DOUBLE_EQ(v.c, q.c) << name;
}

// One stage G (1 + z^-1) / (1 + E z^-1) at angular frequency w (radians per sample).
std::complex<double> stage(double G, double E, double w)
{
    const std::complex<double> zi = std::polar(1.0, -w);
    return G * (1.0 + zi) / (1.0 + E * zi);
}

// Level of a steady sine of `hz` after the filter, by a least-squares fit of a
// cosine and a sine to the rendered output once the transient has died.
double measuredGainDb(VCF& v, double hz, int settle, int window)
{
    return spectrum::toDb(
        spectrum::sineGain([&](double x) { return v.process(x, 0); }, hz, v.sampleRate, settle, window));
}

// The pitch's share of the feedback at every cutoff, as the tables of rate fs hold it.
std::vector<double> resonanceShares(double fs)
{
    const RateTables& t = RateTables::forRate(fs);
    std::vector<double> r(RateTables::kSize);
    for (int i = 0; i < RateTables::kSize; ++i)
        r[i] = t.stages[i].r;
    return r;
}

} // namespace

// ---------------------------------------------------------------- tables

TEST(VCF, ResoScalerTellingRow)
{
    EXPECT_NEAR(pitch::convert2Hz(10752), 1046.502, 1e-9);
    for (double fs : {44100.0, 48000.0, 96000.0})
        EXPECT_DOUBLE_EQ(resonanceShares(fs)[10752], 4.0653882066666664) << fs;
}

TEST(VCF, ResoScalerHasTwoPlateausJoinedByALineInHertz)
{
    const std::vector<double> r = resonanceShares(44100.0);
    int below = 0, above = 0, between = 0;
    for (int i = 0; i <= kTop; ++i) {
        const double f = pitch::convert2Hz(i);
        if (f < 500.0) {
            ASSERT_EQ(r[i], 4.1) << "index " << i << ", " << f << " Hz";
            ++below;
        } else if (f > 2000.0) {
            ASSERT_EQ(r[i], 4.005) << "index " << i << ", " << f << " Hz";
            ++above;
        } else {
            // On the line through (500 Hz, 4.1) and (2000 Hz, 4.005).
            ASSERT_NEAR(r[i], 4.1 - 0.095 * (f - 500.0) / 1500.0, 1e-14) << "index " << i;
            ++between;
        }
        if (i > 0) {
            ASSERT_LE(r[i], r[i - 1]) << "index " << i;
        }
    }
    EXPECT_GT(below, 0);
    EXPECT_GT(between, 2);
    EXPECT_GT(above, 0);
    // The line meets both plateaus: each end lies within one pitch unit's step of its plateau.
    int first = 0;
    while (pitch::convert2Hz(first) < 500.0)
        ++first;
    int last = first;
    while (pitch::convert2Hz(last + 1) <= 2000.0)
        ++last;
    const double perHz = 0.095 / 1500.0;
    EXPECT_LT(4.1 - r[first], perHz * (pitch::convert2Hz(first) - pitch::convert2Hz(first - 1)));
    EXPECT_LT(r[last] - 4.005, perHz * (pitch::convert2Hz(last + 1) - pitch::convert2Hz(last)));
}

TEST(VCF, ReadsTheTablesOfItsOwnSampleRate)
{
    for (double fs : kRates) {
        const VCF v = makeVcf(fs, 8832, 0.0, true);
        EXPECT_EQ(v.sampleRate, fs);
        EXPECT_EQ(v.tables().sampleRate, fs);
        EXPECT_DOUBLE_EQ(v.tables().freq2rad[8832], 440.0 * kPi / fs) << rateName(fs);
    }
}

// ---------------------------------------------------------------- coefficients

struct CoefficientCase {
    const char* name;
    double resonance;
    bool fourPole;
    int index;
    double k, gain, c;   // c < 0: not a fixed figure, computed
};

const CoefficientCase kCoefficientCases[] = {
    {"resonance 0, 24 dB, 261.6 Hz", 0.0, true, 7680, 0.0, 1.0, 1.0},
    {"resonance 0, 12 dB, 261.6 Hz", 0.0, false, 7680, 0.0, 1.0, 1.0},
    {"resonance 0, 24 dB, index 0", 0.0, true, 0, 0.0, 1.0, 1.0},
    {"resonance 0, 12 dB, index 17280", 0.0, false, kTop, 0.0, 1.0, 1.0},
    {"resonance 0, 24 dB, 2093 Hz", 0.0, true, 12288, 0.0, 1.0, 1.0},
    {"resonance 1, 24 dB, 440 Hz", 1.0, true, 8832, 4.1, 1.0, -1},
    {"resonance 1, 12 dB, 440 Hz", 1.0, false, 8832, 3.075, 2.0, -1},
    {"resonance 1, 24 dB, 8.2 Hz", 1.0, true, 0, 4.1, 1.0, -1},
    {"resonance 1, 12 dB, 261.6 Hz", 1.0, false, 7680, 3.075, 2.0, -1},
    {"resonance 0.5, 24 dB, 440 Hz", 0.5, true, 8832, 2.05, 2.0, -1},
    {"resonance 1, 24 dB, 2093 Hz", 1.0, true, 12288, 4.005, 1.0, -1},
    {"resonance 1, 24 dB, 1046.5 Hz", 1.0, true, 10752, 4.0653882066666664, 1.0, -1},
    {"resonance 0.5, 12 dB, 440 Hz", 0.5, false, 8832, 0.75 * 0.25 * 4.1, 1.25, -1},
};

TEST(VCF, CoefficientsFollowResonanceSlopeAndCutoff)
{
    for (double fs : kRates)
        for (const CoefficientCase& c : kCoefficientCases) {
            VCF v = makeVcf(fs, c.index, c.resonance, c.fourPole);
            v.process(0.0, 0);
            const std::string name = std::string(c.name) + " at " + rateName(fs);
            EXPECT_EQ(v.lastIndex, c.index) << name;
            EXPECT_DOUBLE_EQ(v.k, c.k) << name;
            EXPECT_EQ(v.gain, c.gain) << name;
            if (c.c >= 0) {
                EXPECT_EQ(v.c, c.c) << name;
            }
            expectCoefficients(v, expected(fs, c.index, c.resonance, c.fourPole), name);
        }
}

struct ClampCase {
    double B, sat;
};

TEST(VCF, ClampIsASoftSaturationThatReachesFive)
{
    const ClampCase cases[] = {
        {5, 3.888888888888889}, {-5, -3.888888888888889}, {15, 5}, {16, 5}, {1e6, 5}, {kInf, 5},
        {-15, -5}, {-20, -5}, {-1e300, -5}, {-kInf, -5}, {0, 0},
    };
    for (const ClampCase& c : cases)
        EXPECT_DOUBLE_EQ(VCF::clamp(c.B), c.sat) << "B " << c.B;
    // Continuous at +-15, where the curve meets its limits.
    for (double edge : {15.0, -15.0}) {
        const double limit = edge > 0 ? 5.0 : -5.0;
        EXPECT_NEAR(VCF::clamp(std::nextafter(edge, 0.0)), limit, 1e-12) << "B just inside " << edge;
        EXPECT_NEAR(VCF::clamp(edge * (1 - 1e-6)), limit, 1e-9) << "B just inside " << edge;
        EXPECT_EQ(VCF::clamp(std::nextafter(edge, 2 * edge)), limit) << "B just outside " << edge;
    }
    // Odd, rising, and close to 5 tanh(B / 5).
    for (double B = -30.0; B <= 30.0; B += 0.01) {
        ASSERT_EQ(VCF::clamp(-B), -VCF::clamp(B)) << "B " << B;
        ASSERT_LE(VCF::clamp(B - 0.01), VCF::clamp(B)) << "B " << B;
        ASSERT_NEAR(VCF::clamp(B), 5.0 * std::tanh(B / 5.0), 0.12) << "B " << B;
    }
}

struct IndexCase {
    int cutoff, modulation, usedIndex;
};

// The cutoff index is clamped to the tables, and only the table lookup is
// clamped: a filter beyond an end sounds exactly like one at that end.
TEST(VCF, ClampsTheCutoffIndexToTheTables)
{
    const IndexCase cases[] = {
        {-500, 0, 0},     {0, -1, 0},          {0, -20000, 0},     {-17280, -17280, 0},
        {20000, 0, kTop}, {kTop, 1, kTop},     {kTop, 3000, kTop}, {8832, 100000, kTop},
    };
    for (double fs : kRates)
        for (const IndexCase& c : cases) {
            const std::string name = "cutoff " + std::to_string(c.cutoff) + " + " +
                                     std::to_string(c.modulation) + " at " + rateName(fs);
            VCF beyond = makeVcf(fs, c.cutoff, 0.7, true);
            VCF atEnd = makeVcf(fs, c.usedIndex, 0.7, true);
            for (int n = 0; n < 2000; ++n) {
                const double x = 0.5 * std::sin(0.01 * n);
                ASSERT_EQ(beyond.process(x, c.modulation), atEnd.process(x, 0)) << name << ", sample " << n;
            }
            EXPECT_EQ(beyond.lastIndex, c.cutoff + c.modulation) << name;
            expectCoefficients(beyond, expected(fs, c.usedIndex, 0.7, true), name);
        }
}

// ---------------------------------------------------------------- start-up and offset

// The reset leaves s2 = 1 and s4 = -1: with silence in and no feedback, the
// first 24 dB output is G^2 - 1, and the first 12 dB output is the kicked
// second stage, 1.
TEST(VCF, StartUpKickMakesTheFirstSamplesSound)
{
    for (double fs : kRates)
        for (int index : {0, 7680, 8832, 12288, kTop}) {
            const std::string name = "index " + std::to_string(index) + " at " + rateName(fs);
            const double G = expected(fs, index, 0.0, true).G;
            VCF four = makeVcf(fs, index, 0.0, true);
            const double first = four.process(0.0, 0);
            EXPECT_NEAR(first, G * G - 1.0, 3e-13) << name;
            EXPECT_LT(first, -0.5) << name;
            VCF two = makeVcf(fs, index, 0.0, false);
            EXPECT_NEAR(two.process(0.0, 0), 1.0, 2e-13) << name;
        }
}

TEST(VCF, ResetKicksAgainAndKeepsTheParameters)
{
    VCF v = makeVcf(44100, 8832, 0.25, false);
    for (int n = 0; n < 5000; ++n)
        v.process(0.0, 0);
    const double dc = v.dc;
    v.setSampleRate(48000);
    v.reset();
    EXPECT_EQ(v.s1, 0.0);
    EXPECT_EQ(v.s2, 1.0);
    EXPECT_EQ(v.s3, 0.0);
    EXPECT_EQ(v.s4, -1.0);
    EXPECT_EQ(v.lastIndex, -1);
    EXPECT_EQ(v.G, 0.0);
    EXPECT_EQ(v.gain, 0.25 * 0.25 + 1.0);   // 12 dB: it follows the resonance alone
    EXPECT_EQ(v.cutoff, 8832);
    EXPECT_EQ(v.smoothed, 8832);
    EXPECT_EQ(v.resonance, 0.25);
    EXPECT_FALSE(v.fourPole);
    EXPECT_EQ(v.dc, dc);
    EXPECT_EQ(v.smoother.b0, [] { LowPass lp; lp.init(48000, 10); return lp.b0; }());
    // The same rate again, and a reset.
    v.process(0.0, 0);
    v.setSampleRate(48000);
    v.reset();
    EXPECT_EQ(v.s2, 1.0);
    EXPECT_EQ(v.s4, -1.0);
}

// 1e-13 is subtracted from the input and from every normal state, with the
// sign turning every sample. With only s4 = 1 and no feedback, the output is
// exactly that state less the offset of the sample.
TEST(VCF, AntiDenormalOffsetAlternatesEverySample)
{
    VCF v = makeVcf(44100, 8832, 0.0, true);
    EXPECT_EQ(v.dc, 1e-13);
    double d = 1e-13;
    for (int n = 0; n < 8; ++n) {
        v.s1 = v.s2 = v.s3 = 0.0;
        v.s4 = 1.0;
        EXPECT_EQ(v.process(0.0, 0), 1.0 - d) << "sample " << n;
        d = -d;
        EXPECT_EQ(v.dc, d) << "sample " << n;
    }
    // No offset on a value that is not normal: silent states and a silent or
    // denormal input stay exactly silent.
    for (double x : {0.0, 1e-310, -1e-310}) {
        v.s1 = v.s2 = v.s3 = v.s4 = 0.0;
        EXPECT_EQ(v.process(x, 0), 0.0) << "input " << x;
        EXPECT_EQ(v.s1, 0.0) << "input " << x;
    }
}

// ---------------------------------------------------------------- changes take effect

TEST(VCF, ResonanceOrSlopeChangeTakesEffectAtTheNextSample)
{
    for (double fs : kRates) {
        const std::string name = rateName(fs);
        VCF v = makeVcf(fs, 8832, 0.3, true);
        int n = 0;
        auto x = [&n] { return 0.4 * std::sin(0.03 * n); };
        for (; n < 500; ++n)
            v.process(x(), 0);

        VCF before = v;
        v.setResonance(0.8);
        double y = v.process(x(), 0);
        EXPECT_DOUBLE_EQ(y, referenceStep(before, expected(fs, 8832, 0.8, true), true, x())) << name;
        EXPECT_NE(y, referenceStep(before, expected(fs, 8832, 0.3, true), true, x())) << name;
        EXPECT_DOUBLE_EQ(v.k, 4.1 * 0.8) << name;
        EXPECT_DOUBLE_EQ(v.gain, 2.0 - 0.6 * 0.6) << name;
        for (++n; n < 1000; ++n)
            v.process(x(), 0);

        // Slope: gain, feedback and output tap together.
        before = v;
        v.setFourPole(false);
        y = v.process(x(), 0);
        EXPECT_DOUBLE_EQ(y, referenceStep(before, expected(fs, 8832, 0.8, false), false, x())) << name;
        EXPECT_NE(y, referenceStep(before, expected(fs, 8832, 0.8, true), true, x())) << name;
        EXPECT_DOUBLE_EQ(v.k, 4.1 * 0.75 * 0.64) << name;
        EXPECT_DOUBLE_EQ(v.gain, 1.64) << name;
        for (++n; n < 1500; ++n)
            v.process(x(), 0);

        before = v;
        v.setFourPole(true);
        y = v.process(x(), 0);
        EXPECT_DOUBLE_EQ(y, referenceStep(before, expected(fs, 8832, 0.8, true), true, x())) << name;
    }
}

// ---------------------------------------------------------------- the mended cache marker

// -1 marked an invalid cache and is also the cutoff index of a filter
// modulated one unit below 0. Such a filter must not keep the reset's
// G = 0, gain = 0 (silence): it sounds exactly like one at index 0.
TEST(VCF, FirstIndexOfMinusOneStillComputesTheCoefficients)
{
    for (double fs : kRates) {
        struct Way { const char* name; int cutoff, modulation; };
        for (Way way : {Way{"modulation -1", 0, -1}, Way{"cutoff -1", -1, 0}}) {
            const std::string name = std::string(way.name) + " at " + rateName(fs);
            VCF v = makeVcf(fs, way.cutoff, 0.0, true);
            VCF atZero = makeVcf(fs, 0, 0.0, true);
            const double first = v.process(0.0, way.modulation);
            EXPECT_EQ(v.lastIndex, -1) << name;
            expectCoefficients(v, expected(fs, 0, 0.0, true), name);
            const double G = expected(fs, 0, 0.0, true).G;
            EXPECT_NEAR(first, G * G - 1.0, 3e-13) << name;
            EXPECT_EQ(first, atZero.process(0.0, 0)) << name;
            double energy = 0.0;
            for (int n = 1; n < 4000; ++n) {
                const double x = std::sin(2 * kPi * 3.0 * n / fs);
                const double y = v.process(x, way.modulation);
                ASSERT_EQ(y, atZero.process(x, 0)) << name << ", sample " << n;
                energy += y * y;
            }
            EXPECT_GT(energy, 100.0) << name;
        }
    }
}

TEST(VCF, ResonanceOrSlopeChangeAtIndexMinusOneApplies)
{
    for (double fs : kRates) {
        const std::string name = rateName(fs);
        VCF v = makeVcf(fs, 0, 0.0, true);
        VCF atZero = makeVcf(fs, 0, 0.0, true);
        int n = 0;
        auto x = [&n] { return 0.5 * std::sin(0.002 * n); };
        auto run = [&](int until) {
            for (; n < until; ++n)
                ASSERT_EQ(v.process(x(), -1), atZero.process(x(), 0)) << name << ", sample " << n;
        };
        run(300);

        VCF before = v;
        v.setResonance(1.0);
        atZero.setResonance(1.0);
        EXPECT_DOUBLE_EQ(v.process(x(), -1), referenceStep(before, expected(fs, 0, 1.0, true), true, x()))
            << name;
        atZero.process(x(), 0);
        EXPECT_EQ(v.lastIndex, -1) << name;
        EXPECT_EQ(v.k, 4.1) << name;
        EXPECT_EQ(v.gain, 1.0) << name;
        ++n;
        run(600);

        before = v;
        v.setFourPole(false);
        atZero.setFourPole(false);
        EXPECT_DOUBLE_EQ(v.process(x(), -1), referenceStep(before, expected(fs, 0, 1.0, false), false, x()))
            << name;
        atZero.process(x(), 0);
        EXPECT_DOUBLE_EQ(v.k, 3.075) << name;
        EXPECT_EQ(v.gain, 2.0) << name;
        ++n;
        run(900);

        v.setResonance(0.5);
        atZero.setResonance(0.5);
        run(1200);
        EXPECT_DOUBLE_EQ(v.k, 4.1 * 0.75 * 0.25) << name;
        EXPECT_EQ(v.gain, 1.25) << name;
    }
}

// ---------------------------------------------------------------- cutoff smoothing

// After unsmooth the smoother is not run at all: its history stays as it is
// (here a marker value that would move the cutoff if it were used).
TEST(VCF, UnsmoothStopsTheSmootherUntilTheTargetChanges)
{
    for (double fs : kRates) {
        const std::string name = rateName(fs);
        VCF v = makeVcf(fs, 8832, 0.5, true);
        EXPECT_EQ(v.smoothed, 8832.0) << name;
        EXPECT_EQ(v.smoother.y1, 8832.0) << name;
        v.smoother.x1 = v.smoother.x2 = v.smoother.y1 = v.smoother.y2 = -777.0;
        for (int n = 0; n < 3000; ++n) {
            const int mod = (n % 7) - 3;
            v.process(0.1, mod);
            ASSERT_EQ(v.smoothed, 8832.0) << name << ", sample " << n;
            ASSERT_EQ(v.lastIndex, 8832 + mod) << name << ", sample " << n;
        }
        EXPECT_EQ(v.smoother.x1, -777.0) << name;
        EXPECT_EQ(v.smoother.y1, -777.0) << name;
        // Setting the same target changes nothing.
        v.setCutoff(8832);
        v.process(0.1, 0);
        EXPECT_EQ(v.smoother.x1, -777.0) << name;
        // A new target runs it again.
        v.setCutoff(9000);
        v.process(0.1, 0);
        EXPECT_EQ(v.smoother.x1, 9000.0) << name;
        EXPECT_NE(v.smoothed, 8832.0) << name;
    }
}

TEST(VCF, LaterTargetChangeGlidesWithTheTenHertzLowPass)
{
    for (double fs : kRates) {
        const std::string name = rateName(fs);
        VCF v = makeVcf(fs, 7680, 0.5, true);
        for (int n = 0; n < 1000; ++n)
            v.process(0.1, 0);
        v.setCutoff(8832);
        LowPass glide;
        glide.init(fs, 10.0);
        glide.set(7680);
        int reachedNineTenths = -1;
        for (int n = 1; n <= 20000; ++n) {
            const double expectedCutoff = glide.process(8832);
            v.process(0.1, 5);
            ASSERT_EQ(v.smoothed, expectedCutoff) << name << ", sample " << n;
            ASSERT_EQ(v.lastIndex, int(std::lround(expectedCutoff + 5))) << name << ", sample " << n;
            if (reachedNineTenths < 0 && expectedCutoff >= 7680 + 0.9 * 1152)
                reachedNineTenths = n;
        }
        // The glide time of the 10 Hz low-pass (1863 samples at 44.1 kHz).
        if (fs == 44100) {
            EXPECT_EQ(reachedNineTenths, 1863) << name;
        }
        EXPECT_NEAR(reachedNineTenths, 1863 * fs / 44100, 3) << name;
        EXPECT_NEAR(v.smoothed, 8832.0, 1e-3) << name;
        EXPECT_EQ(v.lastIndex, 8837) << name;
    }
}

// ---------------------------------------------------------------- measured response

struct SlopeCase {
    bool fourPole;
    int order;
};

// Steady sines at resonance 0, measured from the rendered output. Cutoff
// index 5376 (92.5 Hz in the table; each stage's corner lies at about half
// of that, 46 Hz, since g = f pi / fs is not pre-warped).
TEST(VCF, MagnitudeResponseFallsFourOrTwoStagesSteep)
{
    const int index = 5376;
    for (double fs : kRates)
        for (SlopeCase slope : {SlopeCase{true, 4}, SlopeCase{false, 2}}) {
            const std::string name = std::string(slope.fourPole ? "24 dB" : "12 dB") + " at " + rateName(fs);
            const Coefficients q = expected(fs, index, 0.0, slope.fourPole);
            const double corner = pitch::convert2Hz(index) / 2.0;
            auto level = [&](double hz) {
                VCF v = makeVcf(fs, index, 0.0, slope.fourPole);
                return measuredGainDb(v, hz, 20000, 1 << 16);
            };
            auto theory = [&](double hz) {
                return spectrum::toDb(std::pow(std::abs(stage(q.G, q.E, 2 * kPi * hz / fs)), slope.order));
            };
            for (double ratio : {0.05, 0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 40.0}) {
                const double hz = ratio * corner;
                EXPECT_NEAR(level(hz), theory(hz), 0.01) << name << ", " << hz << " Hz";
            }
            // Passband.
            EXPECT_NEAR(level(0.05 * corner), 0.0, 0.1) << name;
            EXPECT_NEAR(level(corner), -3.01 * slope.order, 0.05 * slope.order) << name << ", corner";
            // The fall per octave approaches 6 dB per stage far above the corner.
            const double nearOctave = level(2 * corner) - level(corner);
            const double farOctave = level(20 * corner) - level(10 * corner);
            const double target = -6.0206 * slope.order;
            EXPECT_NEAR(farOctave, target, 0.05 * slope.order) << name;
            EXPECT_LT(std::abs(farOctave - target), std::abs(nearOctave - target)) << name;
            // A constant input comes out as itself.
            VCF v = makeVcf(fs, index, 0.0, slope.fourPole);
            double y = 0.0;
            for (int n = 0; n < 20000; ++n)
                y = v.process(0.5, 0);
            EXPECT_NEAR(y, 0.5, 1e-9) << name;
        }
}

// The frequency at which four stages G (1 + z^-1) / (1 + E z^-1) turn the
// phase by -180 degrees in total, found by bisection.
double minus180Hz(double G, double E, double fs)
{
    double lo = 0.0, hi = kPi * (1.0 - 1e-9);
    for (int i = 0; i < 200; ++i) {
        const double w = 0.5 * (lo + hi);
        (4.0 * std::arg(stage(G, E, w)) > -kPi ? lo : hi) = w;
    }
    return 0.5 * (lo + hi) * fs / (2.0 * kPi);
}

// At full resonance the 24 dB ladder oscillates on its own, from the start-up
// kick with silent input, at the frequency of -180 degrees round the loop.
TEST(VCF, SelfOscillatesAtFullResonanceAtTheMinus180DegreePitch)
{
    constexpr int kFft = 1 << 16;
    for (double fs : kRates)
        for (int index : {6912, 7680, 8832, 10752, 12288}) {
            const std::string name = "index " + std::to_string(index) + " at " + rateName(fs);
            const Coefficients q = expected(fs, index, 1.0, true);
            const double expectedHz = minus180Hz(q.G, q.E, fs);
            VCF v = makeVcf(fs, index, 1.0, true);
            const int settle = int(2 * fs);
            std::vector<double> out(settle + kFft);
            for (double& y : out) {
                y = v.process(0.0, 0);
                ASSERT_TRUE(std::isfinite(y)) << name;
            }
            const std::vector<double> tail(out.end() - kFft, out.end());
            const double firstSecond = spectrum::rms(out, size_t(fs / 2), size_t(fs));
            const double late = spectrum::rms(tail);
            // Silence would be below 1e-6; the steady level is about 1.2 RMS
            // where k = 4.1 and 0.27 where k = 4.005 (2093 Hz), barely above
            // the loop's threshold of 4.
            EXPECT_GT(late, 0.2) << name << ": it must keep ringing";
            EXPECT_GT(late, 0.5 * firstSecond) << name << ": it must not decay";
            const spectrum::Spectrum s = spectrum::analyse(tail, fs);
            const double peak = s.peakHz(10.0, fs / 2 - 100);
            // Within 0.1 % (under two cents).
            EXPECT_NEAR(peak, expectedHz, 0.001 * expectedHz) << name;
        }
}

// A tiny impulse into a silent ladder at full resonance grows into the same tone.
TEST(VCF, SelfOscillationStartsFromATinyImpulse)
{
    for (double fs : kRates) {
        const std::string name = rateName(fs);
        VCF v = makeVcf(fs, 8832, 1.0, true);
        v.process(0.0, 0);
        v.s1 = v.s2 = v.s3 = v.s4 = 0.0;
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ(v.process(0.0, 0), 0.0) << name << ": silence in, silence out";
        v.process(1e-6, 0);
        // It grows from 1e-6 to full level in about 2.5 s; measure the pitch
        // once the saturation holds the level steady (while it still grows,
        // the loop gain is above 1 and the pitch a little off the -180 point).
        std::vector<double> out(size_t(5 * fs));
        for (double& y : out)
            y = v.process(0.0, 0);
        const std::vector<double> tail(out.end() - (1 << 16), out.end());
        EXPECT_GT(spectrum::rms(tail), 0.3) << name;
        const Coefficients q = expected(fs, 8832, 1.0, true);
        const double expectedHz = minus180Hz(q.G, q.E, fs);
        EXPECT_NEAR(spectrum::analyse(tail, fs).peakHz(10.0, fs / 2 - 100), expectedHz, 0.001 * expectedHz)
            << name;
    }
}

// Below full resonance the kick dies away.
TEST(VCF, RingingDecaysBelowTheOscillationThreshold)
{
    VCF v = makeVcf(44100, 8832, 0.9, true);
    std::vector<double> out(44100);
    for (double& y : out)
        y = v.process(0.0, 0);
    EXPECT_LT(spectrum::rms(out, 40000), 1e-6);
}

// ---------------------------------------------------------------- bad input

TEST(VCF, BadInputSamplesActAsSilenceAndTheFilterRecovers)
{
    const double bad[] = {kNaN, -kNaN, kInf, -kInf, 1e-310, -1e-310};
    for (double fs : kRates)
        for (bool fourPole : {true, false})
            for (double b : bad) {
                const std::string name = std::to_string(b) + (fourPole ? ", 24 dB" : ", 12 dB") + " at " +
                                         rateName(fs);
                VCF hit = makeVcf(fs, 9000, 0.9, fourPole);
                VCF clean = makeVcf(fs, 9000, 0.9, fourPole);
                for (int n = 0; n < 3000; ++n) {
                    const double x = 0.8 * std::sin(0.02 * n);
                    const bool isBad = n >= 1000 && n < 1010;
                    const double y = hit.process(isBad ? b : x, 0);
                    ASSERT_TRUE(std::isfinite(y)) << name << ", sample " << n;
                    ASSERT_EQ(y, clean.process(isBad ? 0.0 : x, 0)) << name << ", sample " << n;
                }
            }
}

TEST(VCF, NaNOrInfiniteResonanceGivesNoNaN)
{
    for (double fs : kRates)
        for (bool fourPole : {true, false})
            for (double h : {kNaN, kInf, -kInf}) {
                const std::string name = "resonance " + std::to_string(h) + (fourPole ? ", 24 dB" : ", 12 dB") +
                                         " at " + rateName(fs);
                VCF v = makeVcf(fs, 8832, 0.5, fourPole);
                for (int n = 0; n < 500; ++n)
                    v.process(0.3 * std::sin(0.05 * n), 0);
                v.setResonance(h);
                for (int n = 0; n < 20000; ++n) {
                    const double y = v.process(0.3 * std::sin(0.05 * n), (n / 100) % 50 - 25);
                    ASSERT_TRUE(std::isfinite(y)) << name << ", sample " << n;
                }
                EXPECT_TRUE(std::isfinite(v.k)) << name;
                EXPECT_TRUE(std::isfinite(v.gain)) << name;
                EXPECT_TRUE(v.resonance >= 0.0 && v.resonance <= 1.0) << name;
            }
}
