#include "engine/filter.h"

#include "support/spectrum.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

LowPass lowPass(double fs, double f)
{
    LowPass lp;
    lp.init(fs, f);
    return lp;
}

// Amplitude of a steady sine of `hz` after the filter, by a least-squares fit
// of a cosine and a sine to the rendered output once the transient has died.
double measuredGainDb(Filter& filter, double fs, double hz, int settle, int window)
{
    return spectrum::toDb(spectrum::sineGain([&](double x) { return filter.process(x); }, hz, fs, settle, window));
}

// The cookbook low-pass with Q = 1/sqrt(2) is the bilinear (pre-warped)
// second-order Butterworth: |H|^2 = 1 / (1 + W^4), W = tan(pi f / fs) / tan(pi f0 / fs).
double butterworthDb(double fs, double f0, double f)
{
    const double W = std::tan(kPi * f / fs) / std::tan(kPi * f0 / fs);
    return -10.0 * std::log10(1.0 + W * W * W * W);
}

struct CoefficientCase {
    double fs, f;
    double b0, b1, A1, A2;
};

// Known coefficient figures, to the digits they are known.
const CoefficientCase kCoefficients[] = {
    {44100, 10, 5.0697340857e-07, 1.01394681714e-06, 1.99798508778, -0.997987115677},
    {44100, 7000, 0.143493466855, 0.28698693371, 0.680740701688, -0.254714569108},
};

} // namespace

TEST(LowPass, InitGivesTheCookbookCoefficients)
{
    for (const CoefficientCase& c : kCoefficients) {
        const LowPass lp = lowPass(c.fs, c.f);
        const std::string name = "init(" + std::to_string(c.fs) + ", " + std::to_string(c.f) + ")";
        EXPECT_NEAR(lp.b0, c.b0, 1e-10 * std::abs(c.b0)) << name;
        EXPECT_NEAR(lp.b1, c.b1, 1e-10 * std::abs(c.b1)) << name;
        EXPECT_NEAR(lp.A1, c.A1, 1e-11) << name;
        EXPECT_NEAR(lp.A2, c.A2, 1e-11) << name;
        // b0 serves both the current input and the one two samples back: half of b1.
        EXPECT_EQ(lp.b0 * 2.0, lp.b1) << name;
        // Unit gain at 0 Hz.
        EXPECT_NEAR(2.0 * lp.b0 + lp.b1 + lp.A1 + lp.A2, 1.0, 1e-14) << name;
    }
}

TEST(LowPass, InitClearsTheHistory)
{
    LowPass lp = lowPass(44100, 7000);
    lp.set(3.0);
    lp.process(1.0);
    lp.init(48000, 10);
    EXPECT_EQ(lp.x1, 0.0);
    EXPECT_EQ(lp.x2, 0.0);
    EXPECT_EQ(lp.y1, 0.0);
    EXPECT_EQ(lp.y2, 0.0);
}

// The 10 Hz low-pass is the VCF's cutoff smoother; this is its glide time.
TEST(LowPass, UnitStepReachesNineTenthsAfter1863Samples)
{
    LowPass lp = lowPass(44100, 10);
    int samples = 0;
    double y = 0.0;
    while (y < 0.9 && samples < 100000) {
        y = lp.process(1.0);
        ++samples;
    }
    EXPECT_EQ(samples, 1863);
}

TEST(LowPass, SampleRateOfZeroOrLessGivesSilence)
{
    for (double fs : {0.0, -1.0, -44100.0, -kInf}) {
        LowPass lp;
        lp.set(5.0);
        lp.init(fs, 1000);
        EXPECT_EQ(lp.b0, 0.0) << "fs " << fs;
        EXPECT_EQ(lp.b1, 0.0) << "fs " << fs;
        EXPECT_EQ(lp.A1, 2.0) << "fs " << fs;
        EXPECT_EQ(lp.A2, -1.0) << "fs " << fs;
        for (double x : {1.0, -1.0, 1e6, 0.25, 7.0})
            for (int n = 0; n < 100; ++n)
                ASSERT_EQ(lp.process(x), 0.0) << "fs " << fs << ", input " << x;
    }
}

TEST(Filter, SetMakesASteadyInputPassAtOnce)
{
    const LowPass kinds[] = {lowPass(44100, 10), lowPass(44100, 7000), lowPass(48000, 10),
                             lowPass(96000, 7000)};
    for (LowPass lp : kinds)
        for (double v : {1.0, -0.5, 8832.0, 17280.0, 1e-3, 0.0}) {
            lp.set(v);
            EXPECT_EQ(lp.x1, v);
            EXPECT_EQ(lp.x2, v);
            EXPECT_EQ(lp.y1, v);
            EXPECT_EQ(lp.y2, v);
            // "Up to rounding": the 10 Hz filter's gain at 0 Hz differs from 1 by
            // the rounding of its coefficients (some 3e-11), which its slow
            // recursion carries into the output; 1e-9 of a cutoff pitch is
            // still far below what could move a rounded cutoff index.
            for (int n = 0; n < 20000; ++n)
                ASSERT_NEAR(lp.process(v), v, 1e-9 * std::max(1.0, std::abs(v)))
                    << "A1 " << lp.A1 << ", value " << v << ", sample " << n;
        }
}

// Step 2 of the algorithm, in its order, on a filter with chosen history.
TEST(Filter, ProcessIsTheBiquadRecursionAndShiftsTheHistory)
{
    LowPass lp = lowPass(44100, 7000);
    lp.x1 = 0.5;
    lp.x2 = -0.25;
    lp.y1 = 0.75;
    lp.y2 = 0.125;
    const double expected = lp.A2 * 0.125 + (lp.A1 * 0.75 + (lp.b1 * 0.5 + lp.b0 * (0.3 + -0.25)));
    EXPECT_EQ(lp.process(0.3), expected);
    EXPECT_EQ(lp.x1, 0.3);
    EXPECT_EQ(lp.x2, 0.5);
    EXPECT_EQ(lp.y1, expected);
    EXPECT_EQ(lp.y2, 0.75);
}

struct BadInputCase {
    const char* name;
    double x;
};
const BadInputCase kBadInputs[] = {
    {"1e-310", 1e-310}, {"-1e-310", -1e-310}, {"largest denormal", std::nextafter(DBL_MIN, 0.0)},
    {"+infinity", kInf}, {"-infinity", -kInf}, {"NaN", kNaN}, {"-NaN", -kNaN},
};

// A bad sample in the middle of a signal acts exactly as a 0 would, and the
// filter goes on filtering.
TEST(Filter, TreatsDenormalInfiniteAndNaNInputAsZero)
{
    for (const BadInputCase& c : kBadInputs) {
        LowPass bad = lowPass(44100, 7000);
        LowPass good = lowPass(44100, 7000);
        for (int n = 0; n < 400; ++n) {
            const double x = std::sin(0.05 * n);
            const double y = bad.process(n == 100 ? c.x : x);
            const double ref = good.process(n == 100 ? 0.0 : x);
            ASSERT_TRUE(std::isfinite(y)) << c.name << ", sample " << n;
            ASSERT_EQ(y, ref) << c.name << ", sample " << n;
        }
        EXPECT_EQ(bad.x1, good.x1) << c.name;
    }
}

TEST(Filter, TheSmallestNormalInputIsNotFlushed)
{
    LowPass lp = lowPass(44100, 7000);
    EXPECT_EQ(lp.process(DBL_MIN), lp.b0 * DBL_MIN);
    EXPECT_EQ(lp.x1, DBL_MIN);
}

struct HistoryCase {
    const char* name;
    double Filter::*slot;
    double bad;
};

// A history value that has gone denormal, infinite or NaN is cleared before it
// is used (the output is that of a 0 there) and the cleared value is what moves on.
TEST(Filter, ClearsBadHistoryBeforeUseAndStoresItBackAsZero)
{
    const HistoryCase cases[] = {
        {"x1 denormal", &Filter::x1, 1e-310}, {"x2 denormal", &Filter::x2, -1e-310},
        {"y1 denormal", &Filter::y1, 1e-310}, {"y2 denormal", &Filter::y2, 4e-320},
        {"x1 infinite", &Filter::x1, kInf},   {"x2 NaN", &Filter::x2, kNaN},
        {"y1 NaN", &Filter::y1, kNaN},        {"y2 infinite", &Filter::y2, -kInf},
    };
    for (const HistoryCase& c : cases) {
        LowPass lp = lowPass(44100, 7000);
        lp.x1 = 0.5;
        lp.x2 = -0.25;
        lp.y1 = 0.75;
        lp.y2 = 0.125;
        LowPass ref = lp;
        lp.*c.slot = c.bad;
        ref.*c.slot = 0.0;
        EXPECT_EQ(lp.process(0.3), ref.process(0.3)) << c.name;
        // What shifted on is the cleared 0, not the bad value.
        EXPECT_EQ(lp.x2, ref.x2) << c.name;
        EXPECT_EQ(lp.y2, ref.y2) << c.name;
        for (int n = 0; n < 50; ++n)
            ASSERT_EQ(lp.process(0.1 * n), ref.process(0.1 * n)) << c.name << ", sample " << n;
    }

    // All history denormal and a silent input: an exact 0 out, and no
    // denormal left behind in any slot.
    LowPass lp = lowPass(44100, 10);
    lp.set(1e-310);
    EXPECT_EQ(lp.process(0.0), 0.0);
    EXPECT_EQ(lp.x1, 0.0);
    EXPECT_EQ(lp.x2, 0.0);
    EXPECT_EQ(lp.y1, 0.0);
    EXPECT_EQ(lp.y2, 0.0);
}

// A decaying output that falls into the denormal range is cut to 0 rather
// than lingering there.
TEST(Filter, DecayNeverLeavesDenormalHistory)
{
    LowPass lp = lowPass(44100, 7000);
    lp.process(1.0);
    for (int n = 0; n < 20000; ++n) {
        lp.process(0.0);
        ASSERT_TRUE(lp.y2 == 0.0 || std::isnormal(lp.y2)) << "sample " << n;
        ASSERT_TRUE(lp.x2 == 0.0 || std::isnormal(lp.x2)) << "sample " << n;
    }
}

// Steady sines through the chorus's 7 kHz low-pass, measured from the rendered
// output against the cookbook (Butterworth) response: -3 dB at 7 kHz.
TEST(LowPass, SevenKilohertzResponseMatchesTheCookbook)
{
    const double fs = 44100, f0 = 7000;
    for (double hz : {100.0, 1000.0, 3500.0, 5000.0, 7000.0, 10000.0, 14000.0, 18000.0}) {
        LowPass lp = lowPass(fs, f0);
        const double db = measuredGainDb(lp, fs, hz, 2000, 1 << 15);
        EXPECT_NEAR(db, butterworthDb(fs, f0, hz), 0.01) << hz << " Hz";
    }
    LowPass lp = lowPass(fs, f0);
    EXPECT_NEAR(measuredGainDb(lp, fs, f0, 2000, 1 << 15), -3.0103, 0.01);
    lp = lowPass(fs, f0);
    EXPECT_NEAR(measuredGainDb(lp, fs, 500, 2000, 1 << 15), 0.0, 0.01) << "passband";
}

struct SlopeCase {
    double fs, f0, lo;
};

// Far above the cutoff and far below the Nyquist frequency the fall per
// octave approaches the second order's -12 dB. (At 44.1 kHz, 7 kHz has no
// such octave above it: the bilinear zero at 22.05 kHz makes the fall
// steeper, -15.2 dB from 7 to 14 kHz, which the test above checks.)
TEST(LowPass, FallsAboutTwelveDecibelsPerOctaveWellAboveTheCutoff)
{
    const SlopeCase cases[] = {
        {44100, 10, 160}, {44100, 10, 320}, {48000, 10, 200}, {384000, 7000, 21000},
        {768000, 7000, 35000},
    };
    for (const SlopeCase& c : cases) {
        LowPass a = lowPass(c.fs, c.f0);
        LowPass b = lowPass(c.fs, c.f0);
        const int settle = int(c.fs);   // the 10 Hz filter rings for a while
        const double slope = measuredGainDb(b, c.fs, 2 * c.lo, settle, 1 << 15) -
                             measuredGainDb(a, c.fs, c.lo, settle, 1 << 15);
        const double expected = butterworthDb(c.fs, c.f0, 2 * c.lo) - butterworthDb(c.fs, c.f0, c.lo);
        const std::string name = std::to_string(c.f0) + " Hz at " + std::to_string(c.fs) +
                                 ", octave from " + std::to_string(c.lo) + " Hz";
        EXPECT_NEAR(slope, expected, 0.02) << name;
        EXPECT_GT(slope, -12.8) << name;
        EXPECT_LT(slope, -11.9) << name;
    }
}
