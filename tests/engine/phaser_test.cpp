#include "engine/phaser.h"

#include "support/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The figures are checked as numbers where they are exact;
// the response is measured from rendered samples: with feedback 0 and mix 0.5
// the output is (1 + A^4) / 2 of the input, A the first-order all-pass, so it
// has a notch wherever the four stages together turn the phase by an odd
// multiple of 180 degrees. With feedback the loop u = x - k y, y = A^4 u
// gives the wet path A^4 / (1 + k A^4).

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A phaser at fs whose stages sit at x = modulation + offset, fixed.
Phaser phaserAt(double fs, double x, double mix, double feedback = 0.0)
{
    Phaser p;
    p.setSampleRate(fs);
    p.offset = 0.0;
    p.feedback = feedback;
    p.mix = mix;
    p.update(x);
    return p;
}

// Gain of the left channel for a steady sine of f Hz: the settled output is
// fitted with a sine and a cosine at f (least squares), whose amplitude over
// the input's is the gain. Each call starts from a copy of `proto`.
double gainAt(const Phaser& proto, double fs, double f)
{
    Phaser p = proto;
    return spectrum::sineGain([&](double x) { return p.process({x, x}).left; }, f, fs, 1024, 4096, 0.5);
}

// The frequencies where four all-pass stages of coefficient g give an odd
// multiple of 180 degrees. One stage (g + z^-1) / (1 + g z^-1) lags by
// 2 atan(r tan(w/2)), r = (1 - g) / (1 + g), rising from 0 at 0 Hz to 180
// degrees at Nyquist; four of them pass 180 and 540 degrees, a notch each.
std::vector<double> expectedNotches(double g, double fs)
{
    const double r = (1.0 - g) / (1.0 + g);
    std::vector<double> hz;
    for (int m = 0; (2 * m + 1) * kPi / 4.0 < kPi; ++m) {
        const double stageLag = (2 * m + 1) * kPi / 4.0;
        const double w = 2.0 * std::atan(std::tan(stageLag / 2.0) / r);
        hz.push_back(w * fs / (2.0 * kPi));
    }
    return hz;
}

// The frequency where each stage of coefficient g lags by 90 degrees, so
// that the four together are back in phase (A^4 = 1).
double inPhaseBetweenTheNotches(double g, double fs)
{
    const double r = (1.0 - g) / (1.0 + g);
    return 2.0 * std::atan(1.0 / r) * fs / (2.0 * kPi);
}

// The gain at f of the structure itself, evaluated on the unit circle: four
// all-passes A(z) = (g + z^-1) / (1 + g z^-1) in the loop u = x - k y, y = A^4 u,
// mixed as (1 - mix) x + mix y.
double loopGain(double g, double k, double mix, double f, double fs)
{
    const std::complex<double> zInv = std::polar(1.0, -2.0 * kPi * f / fs);
    const std::complex<double> a = (g + zInv) / (1.0 + g * zInv);
    const std::complex<double> a4 = (a * a) * (a * a);
    return std::abs((1.0 - mix) + mix * a4 / (1.0 + k * a4));
}

// The minimum of the gain in [lo, hi], by golden-section search (the gain is
// unimodal that close to a notch).
double refineMinimum(const Phaser& proto, double fs, double lo, double hi)
{
    const double phi = 0.6180339887498949;
    double a = lo, b = hi;
    double c = b - phi * (b - a), d = a + phi * (b - a);
    double gc = gainAt(proto, fs, c), gd = gainAt(proto, fs, d);
    while (b - a > 0.01) {
        if (gc < gd) {
            b = d;
            d = c;
            gd = gc;
            c = b - phi * (b - a);
            gc = gainAt(proto, fs, c);
        } else {
            a = c;
            c = d;
            gc = gd;
            d = a + phi * (b - a);
            gd = gainAt(proto, fs, d);
        }
    }
    return 0.5 * (a + b);
}

bool allStatesZero(const Phaser::Stages& s)
{
    return s.s1 == 0.0 && s.s2 == 0.0 && s.s3 == 0.0 && s.s4 == 0.0;
}

void expectSameStages(const Phaser::Stages& a, const Phaser::Stages& b, const char* what)
{
    EXPECT_EQ(a.s1, b.s1) << what;
    EXPECT_EQ(a.s2, b.s2) << what;
    EXPECT_EQ(a.s3, b.s3) << what;
    EXPECT_EQ(a.s4, b.s4) << what;
}

bool allStatesFinite(const Phaser::Stages& s)
{
    return std::isfinite(s.s1) && std::isfinite(s.s2) && std::isfinite(s.s3) && std::isfinite(s.s4);
}

// A phaser with non-zero states in both channels.
Phaser runningPhaser()
{
    Phaser p = phaserAt(44100.0, 0.3, 0.7, 0.6);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < 500; ++i)
        p.process({noise(rng), noise(rng)});
    return p;
}

} // namespace

TEST(Phaser, ConstructionValues)
{
    const Phaser p;
    EXPECT_EQ(p.wmax, 1.7097102876679147);
    EXPECT_NEAR(p.wmax, 2.0 * kPi * 12000.0 / 44100.0, 1e-15);
    EXPECT_EQ(p.G, 0.0);
    EXPECT_EQ(p.g1, 0.0);
    EXPECT_EQ(p.g2, 0.0);
    EXPECT_EQ(p.g3, 0.0);
    EXPECT_EQ(p.g4, 0.0);
    EXPECT_EQ(p.c, 0.0);
    EXPECT_EQ(p.k, 0.0) << "k must be defined before the first update";
    EXPECT_TRUE(allStatesZero(p.left));
    EXPECT_TRUE(allStatesZero(p.right));
    EXPECT_EQ(p.dcLeft, 1e-13);
    EXPECT_EQ(p.dcRight, 1e-13);
}

TEST(Phaser, ProcessingBeforeTheFirstUpdateIsFinite)
{
    Phaser p;
    p.mix = 0.5;
    for (int i = 0; i < 100; ++i) {
        const stereo out = p.process({0.5, -0.5});
        ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << "sample " << i;
    }
}

TEST(Phaser, SetSampleRateSetsWmaxAndResetClearsStatesButKeepsTheOffsets)
{
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    for (double fs : rates) {
        Phaser p = runningPhaser();
        p.process({0.1, 0.1});       // both offsets now at -1e-13
        p.dcRight = 1e-13;           // and different from each other
        ASSERT_EQ(p.dcLeft, -1e-13);
        ASSERT_FALSE(allStatesZero(p.left));
        ASSERT_FALSE(allStatesZero(p.right));

        p.setSampleRate(fs);
        p.reset();
        EXPECT_EQ(p.wmax, 75398.22368615503 / fs) << fs << " Hz";
        EXPECT_NEAR(p.wmax, 2.0 * kPi * 12000.0 / fs, 1e-12) << fs << " Hz";
        EXPECT_EQ(p.G, 0.0) << fs << " Hz";
        EXPECT_EQ(p.g1, 0.0) << fs << " Hz";
        EXPECT_EQ(p.g2, 0.0) << fs << " Hz";
        EXPECT_EQ(p.g3, 0.0) << fs << " Hz";
        EXPECT_EQ(p.g4, 0.0) << fs << " Hz";
        EXPECT_EQ(p.c, 0.0) << fs << " Hz";
        EXPECT_TRUE(allStatesZero(p.left)) << fs << " Hz";
        EXPECT_TRUE(allStatesZero(p.right)) << fs << " Hz";
        EXPECT_EQ(p.dcLeft, -1e-13) << fs << " Hz";
        EXPECT_EQ(p.dcRight, 1e-13) << fs << " Hz";
    }
}

TEST(Phaser, SetSampleRateWithBadRatesGivesAFiniteSweep)
{
    const double rates[] = {0.0, -44100.0, kNaN, kInf, 1e300};
    for (double fs : rates) {
        Phaser p;
        p.setSampleRate(fs);
        EXPECT_TRUE(std::isfinite(p.wmax) && p.wmax > 0.0) << "fs " << fs << ": wmax " << p.wmax;
        p.offset = 0.0;
        p.mix = 0.5;
        p.feedback = 0.9;
        for (double x : {-1.0, 0.5, 2.0}) {
            p.update(x);
            for (int i = 0; i < 200; ++i) {
                const stereo out = p.process({std::sin(0.1 * i), std::cos(0.1 * i)});
                ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right))
                    << "fs " << fs << ", x " << x << ", sample " << i;
            }
        }
    }
}

struct UpdateCase {
    const char* name;
    double modulation;
    double offset;
    double a;        // expected stage frequency, wmax = 1.7097102876679147 at 44100
};
const UpdateCase kUpdates[] = {
    {"x = 1 (ceiling)", 0.98, 0.02, 1.7097102876679147},
    {"x = 3 (above)", 3.0, 0.0, 1.7097102876679147},
    {"x = 0.5", 0.5, 0.0, 1.7097102876679147 * 0.5},
    {"x = 0.25", 0.0, 0.25, 1.7097102876679147 * 0.25},
    {"x = 0", 0.0, 0.0, 0.0},
    {"x = -0.02", -0.04, 0.02, 0.0},
    {"x = -5", -5.0, 0.0, 0.0},
};

TEST(Phaser, UpdateMapsTheSweepToTheStageCoefficient)
{
    for (const auto& u : kUpdates) {
        Phaser p;
        p.offset = u.offset;
        p.feedback = 0.5;
        p.update(u.modulation);
        const double g = (u.a - 2.0) / (u.a + 2.0);
        EXPECT_NEAR(p.g1, g, 1e-15) << u.name;
        EXPECT_EQ(p.g2, p.g1) << u.name;
        EXPECT_EQ(p.g3, p.g1) << u.name;
        EXPECT_EQ(p.g4, p.g1) << u.name;
        EXPECT_EQ(p.G, ((p.g1 * p.g1) * p.g1) * p.g1) << u.name;
        EXPECT_EQ(p.k, 0.5 * 0.999) << u.name;
        EXPECT_EQ(p.c, 1.0 / (p.k * p.G + 1.0)) << u.name;
    }
}

TEST(Phaser, HalfSweepAt44100HasTheExpectedFigures)
{
    Phaser p = phaserAt(44100.0, 0.5, 0.5);
    const double g = p.g1;
    const double a = 2.0 * (1.0 + g) / (1.0 - g);       // g = (a - 2) / (a + 2) solved for a
    EXPECT_NEAR(a, 0.854855, 1e-6);
    EXPECT_NEAR(g, -0.401122, 1e-6);
    EXPECT_DOUBLE_EQ(p.G, g * g * g * g);
    EXPECT_EQ(p.k, 0.0);
    EXPECT_EQ(p.c, 1.0);
}

TEST(Phaser, BelowTheSweepEveryStageInvertsExactly)
{
    // g = -1: each stage is -1, four of them are +1, and the states stay 0.
    // The loop is then the plain gain c = 1 / (1 + k), and the all-pass output
    // is the solved x' c rounded once (for these k, c lies within 1/2..2 of 1,
    // so the mix with 1 adds no rounding of its own).
    for (double feedback : {0.0, 0.6, 1.0, -0.4})
        for (double x : {-0.5, -1e-9, kNaN}) {
            SCOPED_TRACE(testing::Message() << "feedback " << feedback << ", x " << x);
            Phaser p = phaserAt(44100.0, x, 1.0, feedback);
            EXPECT_EQ(p.g1, -1.0);
            EXPECT_EQ(p.G, 1.0);
            EXPECT_EQ(p.c, 1.0 / (1.0 + 0.999 * feedback));
            std::mt19937 rng(3);
            std::uniform_real_distribution<double> noise(-1.0, 1.0);
            for (int i = 0; i < 1000; ++i) {
                const double l = noise(rng), r = noise(rng);
                const double dl = p.dcLeft, dr = p.dcRight;
                const stereo out = p.process({l, r});
                ASSERT_EQ(out.left, (l + dl) * p.c) << "sample " << i;
                ASSERT_EQ(out.right, (r + dr) * p.c) << "sample " << i;
                ASSERT_TRUE(allStatesZero(p.left)) << "sample " << i;
                ASSERT_TRUE(allStatesZero(p.right)) << "sample " << i;
            }
        }
}

TEST(Phaser, FeedbackIsScaledBy0999)
{
    const struct { double feedback; double k; } cases[] = {
        {1.0, 0.999}, {-1.0, -0.999}, {0.0, 0.0}, {0.5, 0.4995}};
    for (auto f : cases) {
        Phaser p;
        p.offset = 0.0;
        p.feedback = f.feedback;
        p.update(0.5);
        EXPECT_DOUBLE_EQ(p.k, f.k) << "feedback " << f.feedback;
        EXPECT_DOUBLE_EQ(p.c, 1.0 / (f.k * p.G + 1.0)) << "feedback " << f.feedback;
    }
}

// Feedback and mix as the parameter handler may write them: beyond the range
// they act as its end, and a value that is not a number acts as 0.
struct BadSettingCase {
    double written;
    double feedbackActsAs;
    double mixActsAs;
};
const BadSettingCase kBadSettings[] = {
    {kNaN, 0.0, 0.0},   {-kNaN, 0.0, 0.0},  {kInf, 1.0, 1.0},  {-kInf, -1.0, 0.0},
    {1e300, 1.0, 1.0},  {-1e300, -1.0, 0.0}, {1.5, 1.0, 1.0},   {-2.0, -1.0, 0.0},
};

TEST(Phaser, FeedbackAndMixOutOfRangeActAsTheEndOfTheRangeAndNonNumbersAsZero)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<stereo> input(2000);
    for (stereo& in : input)
        in = {noise(rng), noise(rng)};
    for (const BadSettingCase& c : kBadSettings) {
        SCOPED_TRACE(testing::Message() << "written " << c.written);
        struct Pair {
            const char* what;
            Phaser bad, good;
        };
        Pair pairs[] = {
            {"feedback", phaserAt(44100.0, 0.3, 0.5, c.written), phaserAt(44100.0, 0.3, 0.5, c.feedbackActsAs)},
            {"mix", phaserAt(44100.0, 0.3, c.written, -0.7), phaserAt(44100.0, 0.3, c.mixActsAs, -0.7)},
        };
        for (Pair& pair : pairs) {
            EXPECT_TRUE(std::isfinite(pair.bad.k) && std::isfinite(pair.bad.c)) << pair.what;
            for (size_t i = 0; i < input.size(); ++i) {
                const stereo o = pair.bad.process(input[i]);
                const stereo e = pair.good.process(input[i]);
                ASSERT_TRUE(std::isfinite(o.left) && std::isfinite(o.right)) << pair.what << ", sample " << i;
                ASSERT_EQ(o.left, e.left) << pair.what << ", sample " << i;
                ASSERT_EQ(o.right, e.right) << pair.what << ", sample " << i;
            }
        }
    }
}

// Input at the top of the double range overflows the loop's sums. Every
// output sample stays finite, and once ordinary input returns the phaser
// plays on with finite states and output.
TEST(Phaser, HugeInputGivesFiniteOutputAndTheLoopPlaysOn)
{
    const double huge[] = {DBL_MAX, -DBL_MAX, 1e300};
    for (double feedback : {1.0, -1.0, 0.6})
        for (double x : {-1.0, 0.0, 0.5, 1.0})
            for (double h : huge) {
                SCOPED_TRACE(testing::Message() << "feedback " << feedback << ", x " << x << ", input " << h);
                Phaser p = phaserAt(44100.0, x, 0.5, feedback);
                for (int i = 0; i < 500; ++i) {
                    // Steady, alternating, and on one channel only.
                    const double v = i < 200 ? h : (i % 2 == 0 ? h : -h);
                    const stereo o = p.process({v, i < 400 ? v : 0.25});
                    ASSERT_TRUE(std::isfinite(o.left) && std::isfinite(o.right)) << "sample " << i;
                }
                for (int i = 0; i < 2000; ++i) {
                    const stereo o = p.process({std::sin(0.05 * i), std::cos(0.07 * i)});
                    ASSERT_TRUE(std::isfinite(o.left) && std::isfinite(o.right)) << "sample " << i;
                }
                EXPECT_TRUE(allStatesFinite(p.left));
                EXPECT_TRUE(allStatesFinite(p.right));
            }
}

TEST(Phaser, MixZeroReturnsTheFlushedInput)
{
    // Input plus the offset of the sample, which alternates from +1e-13;
    // values that are not normal doubles are flushed to 0 and get no offset.
    const struct { double in; double flushed; } cases[] = {
        {0.5, 0.5}, {-0.25, -0.25}, {1.0, 1.0}, {1e-300, 1e-300},
        {0.0, 0.0}, {1e-310, 0.0}, {kNaN, 0.0}, {kInf, 0.0}, {-kInf, 0.0}};
    for (auto c : cases) {
        Phaser p = runningPhaser();
        p.mix = 0.0;
        p.dcLeft = p.dcRight = 1e-13;
        for (int i = 0; i < 6; ++i) {
            const double dc = i % 2 == 0 ? 1e-13 : -1e-13;
            const double expected = c.flushed == 0.0 ? 0.0 : c.flushed + dc;
            const stereo out = p.process({c.in, c.in});
            EXPECT_EQ(out.left, expected) << "input " << c.in << ", sample " << i;
            EXPECT_EQ(out.right, expected) << "input " << c.in << ", sample " << i;
        }
    }
}

TEST(Phaser, OffsetsAlternateEverySamplePerChannel)
{
    Phaser p = phaserAt(44100.0, 0.5, 0.0);
    p.dcRight = -1e-13;      // the channels keep their own signs
    for (int i = 0; i < 10; ++i) {
        const double l = p.dcLeft, r = p.dcRight;
        EXPECT_EQ(l, i % 2 == 0 ? 1e-13 : -1e-13) << "sample " << i;
        EXPECT_EQ(r, -l) << "sample " << i;
        // Every sample flips them, whatever the input.
        const double in = i % 3 == 0 ? kNaN : 0.75;
        const stereo out = p.process({in, in});
        if (in == 0.75) {
            EXPECT_EQ(out.left, 0.75 + l) << "sample " << i;
            EXPECT_EQ(out.right, 0.75 + r) << "sample " << i;
        }
    }
}

TEST(Phaser, BadInputIsTreatedAsZeroAndLeavesTheStatesIntact)
{
    const double bad[] = {kNaN, -kNaN, kInf, -kInf, 1e-310, -4e-320};
    for (double b : bad) {
        Phaser withBad = runningPhaser();
        Phaser withZero = withBad;
        // Left bad, right good; then both bad.
        for (int i = 0; i < 3; ++i) {
            const stereo o1 = withBad.process({b, 0.3});
            const stereo o2 = withZero.process({0.0, 0.3});
            EXPECT_EQ(o1.left, o2.left) << "input " << b << ", sample " << i;
            EXPECT_EQ(o1.right, o2.right) << "input " << b << ", sample " << i;
        }
        for (int i = 0; i < 3; ++i) {
            const stereo o1 = withBad.process({b, b});
            const stereo o2 = withZero.process({0.0, 0.0});
            EXPECT_EQ(o1.left, o2.left) << "input " << b << ", sample " << i;
            EXPECT_EQ(o1.right, o2.right) << "input " << b << ", sample " << i;
            EXPECT_TRUE(std::isfinite(o1.left) && std::isfinite(o1.right)) << "input " << b;
        }
        expectSameStages(withBad.left, withZero.left, "left");
        expectSameStages(withBad.right, withZero.right, "right");
        EXPECT_TRUE(allStatesFinite(withBad.left)) << "input " << b;
        EXPECT_TRUE(allStatesFinite(withBad.right)) << "input " << b;
        // Not reset either: the loop rings on from where it was.
        EXPECT_FALSE(allStatesZero(withBad.left)) << "input " << b;
        // And it goes on exactly like the phaser that never saw the bad samples.
        for (int i = 0; i < 100; ++i) {
            const stereo in{std::sin(0.05 * i), std::cos(0.07 * i)};
            const stereo o1 = withBad.process(in);
            const stereo o2 = withZero.process(in);
            ASSERT_EQ(o1.left, o2.left) << "input " << b << ", sample " << i;
            ASSERT_EQ(o1.right, o2.right) << "input " << b << ", sample " << i;
        }
    }
}

struct NotchCase {
    double fs;
    double x;
};
const NotchCase kNotchCases[] = {
    {44100.0, 0.5}, {44100.0, 0.2}, {44100.0, 1.0}, {48000.0, 0.35}, {96000.0, 0.8}};

TEST(Phaser, MeasuredNotchesSitWhereTheStagesGiveOddMultiplesOf180Degrees)
{
    for (const auto& nc : kNotchCases) {
        const Phaser proto = phaserAt(nc.fs, nc.x, 0.5);
        const std::vector<double> expected = expectedNotches(proto.g1, nc.fs);
        ASSERT_EQ(expected.size(), 2u);

        // A grid of steady sines up to 20 kHz; the notches are its deep local minima.
        const double step = 50.0;
        std::vector<double> hz, gain;
        for (double f = 50.0; f <= 20000.0; f += step) {
            hz.push_back(f);
            gain.push_back(gainAt(proto, nc.fs, f));
        }
        std::vector<double> found;
        for (size_t i = 1; i + 1 < gain.size(); ++i)
            if (gain[i] < gain[i - 1] && gain[i] <= gain[i + 1] && spectrum::toDb(gain[i]) < -20.0)
                found.push_back(refineMinimum(proto, nc.fs, hz[i] - step, hz[i] + step));

        const std::string name = std::to_string(int(nc.fs)) + " Hz, x " + std::to_string(nc.x);
        ASSERT_EQ(found.size(), expected.size()) << name;
        for (size_t n = 0; n < found.size(); ++n) {
            EXPECT_NEAR(found[n], expected[n], 0.5) << name << ", notch " << n;
            EXPECT_LT(spectrum::toDb(gainAt(proto, nc.fs, found[n])), -60.0) << name << ", notch " << n;
        }
        // Between and below the notches the stages are back in phase (0 and
        // 360 degrees): no dip there, the response returns to unity.
        EXPECT_NEAR(gainAt(proto, nc.fs, 20.0), 1.0, 0.01) << name;
        double peak = 0.0;
        for (size_t i = 0; i < hz.size(); ++i)
            if (hz[i] > expected[0] && hz[i] < expected[1])
                peak = std::max(peak, gain[i]);
        EXPECT_GT(peak, 0.99) << name;
    }
}

TEST(Phaser, AllPassOutputAloneHasUnitGain)
{
    const Phaser proto = phaserAt(44100.0, 0.5, 1.0);
    for (double f : {100.0, 1000.0, 2457.0, 5000.0, 11246.0, 15000.0, 20000.0})
        EXPECT_NEAR(gainAt(proto, 44100.0, f), 1.0, 1e-6) << f << " Hz";
}

struct FeedbackResponseCase {
    double fs;
    double x;
    double feedback;
    double mix;
};
const FeedbackResponseCase kFeedbackResponses[] = {
    {44100.0, 0.5, 0.6, 0.5},  {44100.0, 0.5, -0.6, 0.5}, {44100.0, 0.2, 0.6, 1.0},
    {44100.0, 0.2, -0.6, 1.0}, {48000.0, 0.8, -0.8, 0.5}, {96000.0, 0.35, 0.8, 0.7},
};

// Measured at the notches of the stages alone (A^4 = -1), where they turn
// back into phase between them (A^4 = 1) and elsewhere; the sign of k decides
// which of them the feedback raises: k < 0 lifts the in-phase peaks above
// unity, k > 0 pulls them below it.
TEST(Phaser, ResponseWithFeedbackIsThatOfTheSolvedLoop)
{
    for (const auto& rc : kFeedbackResponses) {
        SCOPED_TRACE(testing::Message() << rc.fs << " Hz, x " << rc.x << ", feedback " << rc.feedback << ", mix "
                                        << rc.mix);
        const Phaser proto = phaserAt(rc.fs, rc.x, rc.mix, rc.feedback);
        const double g = proto.g1, k = proto.k;
        std::vector<double> hz = expectedNotches(g, rc.fs);
        const double peak = inPhaseBetweenTheNotches(g, rc.fs);
        hz.push_back(peak);
        for (double f : {60.0, 700.0, 3100.0, 9000.0, 17000.0})
            hz.push_back(f);
        for (double f : hz) {
            const double expected = loopGain(g, k, rc.mix, f, rc.fs);
            EXPECT_NEAR(gainAt(proto, rc.fs, f), expected, 1e-5 * std::max(1.0, expected)) << f << " Hz";
        }
        const double peakGain = gainAt(proto, rc.fs, peak);
        if (k < 0.0)
            EXPECT_GT(peakGain, 1.0 + 0.1 * rc.mix);
        else
            EXPECT_LT(peakGain, 1.0 - 0.1 * rc.mix);
    }
}

TEST(Phaser, ChannelsAreIndependent)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> sig(4000), other1(4000), other2(4000);
    for (size_t i = 0; i < sig.size(); ++i) {
        sig[i] = noise(rng);
        other1[i] = noise(rng);
        other2[i] = 0.3 * std::sin(0.01 * i);
    }
    const Phaser proto = phaserAt(44100.0, 0.4, 0.6, 0.7);

    // The same signal on one side gives the same output whatever the other side does.
    Phaser a = proto, b = proto, c = proto;
    for (size_t i = 0; i < sig.size(); ++i) {
        const stereo oa = a.process({sig[i], other1[i]});
        const stereo ob = b.process({sig[i], other2[i]});
        const stereo oc = c.process({other2[i], sig[i]});
        ASSERT_EQ(oa.left, ob.left) << "sample " << i;
        ASSERT_EQ(oa.left, oc.right) << "sample " << i;
    }

    // Silence on one side stays silence, with the other side ringing.
    Phaser d = proto;
    for (size_t i = 0; i < sig.size(); ++i) {
        const stereo o = d.process({sig[i], 0.0});
        ASSERT_EQ(o.right, 0.0) << "sample " << i;
    }
    EXPECT_TRUE(allStatesZero(d.right));
    EXPECT_FALSE(allStatesZero(d.left));
}
