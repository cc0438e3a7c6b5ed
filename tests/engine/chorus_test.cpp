#include "engine/chorus.h"

#include "engine/sample_rate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The delay is measured from rendered samples: the centroid of a
// smooth pulse (a Gaussian, far below the 7 kHz band limits) moves by the
// system's delay at low frequencies, which is size x rate input samples plus
// the few samples the band limits and the interpolation add.

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Chorus chorusAt(double fs, double offset)
{
    Chorus c;
    c.offset = offset;
    c.init(fs, 0.04);
    return c;
}

bool finite(stereo s)
{
    return std::isfinite(s.left) && std::isfinite(s.right);
}

// Delay of a 7 kHz band limit at 0 Hz, in its own samples: the group delay
// of (b0 + b1 z^-1 + b0 z^-2) / (1 - A1 z^-1 - A2 z^-2) at z = 1.
double bandLimitDelay(const Filter& f)
{
    return 1.0 + (f.A1 + 2.0 * f.A2) / (1.0 - f.A1 - f.A2);
}

// The delay, in input samples, from the centroid of a Gaussian pulse on the
// left channel to the centroid of the left output.
double measuredDelay(Chorus ch)
{
    const double centre = 300.0;
    const double sigma = 8.0;
    const int n = int(ch.size * ch.rate) + 1000;
    double inMass = 0.0, inMoment = 0.0, outMass = 0.0, outMoment = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = (i - centre) / sigma;
        const double x = std::exp(-0.5 * d * d);
        const double y = ch.process({x, 0.0}).left;
        inMass += x;
        inMoment += x * i;
        outMass += y;
        outMoment += y * i;
    }
    EXPECT_NEAR(outMass, inMass, 1e-6 * inMass) << "unit gain at 0 Hz";
    return outMoment / outMass - inMoment / inMass;
}

// Index of the first output sample whose magnitude exceeds `level`, or -1.
int arrival(Chorus ch, const std::vector<stereo>& input, double level)
{
    for (size_t i = 0; i < input.size(); ++i)
        if (std::abs(ch.process(input[i]).left) > level)
            return int(i);
    return -1;
}

std::vector<stereo> noise(size_t n, unsigned seed, double amplitude = 0.5)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-amplitude, amplitude);
    std::vector<stereo> v(n);
    for (auto& s : v)
        s = {u(rng), u(rng)};
    return v;
}

} // namespace

TEST(Chorus, ConstructionMakesA44100Line)
{
    const Chorus c;
    EXPECT_EQ(c.size, 1764);
    EXPECT_EQ(c.line.size(), 1764u);
    EXPECT_EQ(c.writeIdx, 0);
    EXPECT_EQ(c.phase, 0.0);
    EXPECT_EQ(c.offset, 0.0);
    EXPECT_EQ(c.rate, 0.125) << "the rate from offset 0 and modulation 0";
    EXPECT_EQ(c.invRate, 8.0);
    for (const stereo& cell : c.line)
        ASSERT_TRUE(cell.left == 0.0 && cell.right == 0.0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.inHist[i].left, 0.0);
        EXPECT_EQ(c.inHist[i].right, 0.0);
        EXPECT_EQ(c.outHist[i].left, 0.0);
        EXPECT_EQ(c.outHist[i].right, 0.0);
    }
    // The four band limits are 7 kHz low-passes at 44100 Hz.
    for (const Filter* f : {static_cast<const Filter*>(&c.inLeft), static_cast<const Filter*>(&c.inRight),
                            static_cast<const Filter*>(&c.outLeft), static_cast<const Filter*>(&c.outRight)}) {
        EXPECT_NEAR(f->b0, 0.143493466855, 1e-11);
        EXPECT_NEAR(f->b1, 0.28698693371, 1e-11);
        EXPECT_NEAR(f->A1, 0.680740701688, 1e-11);
        EXPECT_NEAR(f->A2, -0.254714569108, 1e-11);
    }
}

TEST(Chorus, InitSizesTheLineFromTheSampleRate)
{
    const struct { double fs; int cells; } cases[] = {
        {44100.0, 1764}, {48000.0, 1920}, {88200.0, 3528}, {96000.0, 3840}, {192000.0, 7680}};
    for (auto k : cases) {
        Chorus c = chorusAt(44100.0, 0.5);
        c.process({0.5, 0.5});
        c.process({0.5, 0.5});
        c.init(k.fs, 0.04);
        EXPECT_EQ(c.size, k.cells) << k.fs << " Hz";
        EXPECT_EQ(c.line.size(), size_t(k.cells)) << k.fs << " Hz";
        EXPECT_EQ(c.writeIdx, 0) << k.fs << " Hz";
        EXPECT_EQ(c.phase, 0.0) << k.fs << " Hz";
        EXPECT_EQ(c.rate, 0.5625) << k.fs << " Hz: the rate comes from the offset";
        bool clear = true;
        for (const stereo& cell : c.line)
            clear = clear && cell.left == 0.0 && cell.right == 0.0;
        EXPECT_TRUE(clear) << k.fs << " Hz";
        EXPECT_EQ(c.inLeft.x1, 0.0) << k.fs << " Hz: the band limits are cleared";
        EXPECT_EQ(c.outRight.y1, 0.0) << k.fs << " Hz: the band limits are cleared";
    }
}

struct RateCase {
    double offset;
    double modulation;
    double rate;
};
const RateCase kRates[] = {
    {0.5, 0.0, 0.5625},   // 22.5 ms
    {0.0, 0.0, 0.125},    // 5 ms
    {0.5, 2.5, 1.0},      // 40 ms
    {0.5, -3.0, 0.125},
    {0.5, 1.0, 0.7375},
    {0.25, 0.0, 0.34375},
    {1.0, 0.0, 1.0},
    {0.5, 100.0, 1.0},
    {0.0, -1e-9, 0.125},
    {0.5, kNaN, 0.125},   // a modulation that is not a number gives the shortest delay
};

TEST(Chorus, UpdateMapsOffsetAndModulationToTheRate)
{
    for (const auto& r : kRates) {
        Chorus c;
        c.offset = r.offset;
        c.update(r.modulation);
        EXPECT_DOUBLE_EQ(c.rate, r.rate) << "offset " << r.offset << ", modulation " << r.modulation;
        EXPECT_DOUBLE_EQ(c.invRate, 1.0 / r.rate) << "offset " << r.offset << ", modulation " << r.modulation;
    }
}

struct DelayCase {
    const char* name;
    double fs;
    double offset;
    double nominal;     // size x rate, in input samples
};
const DelayCase kDelays[] = {
    {"22.5 ms at 44100", 44100.0, 0.5, 992.25},
    {"5 ms at 44100", 44100.0, 0.0, 220.5},
    {"40 ms at 44100", 44100.0, 1.0, 1764.0},
    {"22.5 ms at 48000", 48000.0, 0.5, 1080.0},
    {"5 ms at 96000", 96000.0, 0.0, 480.0},
};

TEST(Chorus, DelayIsSizeTimesRateInputSamples)
{
    for (const auto& d : kDelays) {
        const Chorus c = chorusAt(d.fs, d.offset);
        ASSERT_DOUBLE_EQ(c.size * c.rate, d.nominal) << d.name;
        const double delay = measuredDelay(c);
        // The line itself gives size x rate; the band limits and the two
        // interpolations add a few samples on top.
        EXPECT_GT(delay, d.nominal) << d.name;
        EXPECT_LT(delay, d.nominal + 7.0) << d.name;
        // Exactly: each step samples the input 2 - phase samples back
        // (between inHist[1] and inHist[2]), the output is read 1 - 2 rate
        // samples ahead of that on the line's clock, and the band limits add
        // their own delay, the output pair counted in line steps.
        const double tau = bandLimitDelay(c.inLeft);
        const double expected = d.nominal + 1.0 + 2.0 * c.rate + tau * (1.0 + c.rate);
        EXPECT_NEAR(delay, expected, 1e-3) << d.name;
    }
}

TEST(Chorus, StepArrivesAfterTheDelay)
{
    for (const auto& d : kDelays) {
        const Chorus c = chorusAt(d.fs, d.offset);
        const std::vector<stereo> step(size_t(d.nominal) + 200, stereo{1.0, 1.0});
        const int half = arrival(c, step, 0.5);
        EXPECT_GE(half, int(d.nominal)) << d.name;
        EXPECT_LE(half, int(d.nominal) + 7) << d.name;
    }
}

TEST(Chorus, FirstOutputsAfterInitAreZeroUntilTheLineIsFilled)
{
    for (const auto& d : kDelays) {
        // A fresh line, and a line that has been running and is re-created.
        Chorus fresh = chorusAt(d.fs, d.offset);
        Chorus reused = chorusAt(44100.0, 0.3);
        for (const stereo& s : noise(5000, 1))
            reused.process(s);
        reused.offset = d.offset;
        reused.init(d.fs, 0.04);

        const std::vector<stereo> input = noise(size_t(d.nominal) + 100, 2);
        // The histories keep their contents through init, so the re-created
        // line may give its last few values for the first four line steps
        // (at most four samples); from then on the cleared line shows.
        for (int which = 0; which < 2; ++which) {
            Chorus& c = which == 0 ? fresh : reused;
            const int from = which == 0 ? 0 : 4;
            int firstSound = -1;
            for (size_t i = 0; i < input.size(); ++i) {
                const stereo out = c.process(input[i]);
                if (int(i) < from)
                    continue;
                if (out.left != 0.0 || out.right != 0.0) {
                    firstSound = int(i);
                    break;
                }
            }
            const char* what = which == 0 ? "fresh" : "re-created";
            EXPECT_GE(firstSound, int(d.nominal) - 1) << d.name << ", " << what;
            EXPECT_LE(firstSound, int(d.nominal) + 4) << d.name << ", " << what;
        }
    }
}

TEST(Chorus, SilenceInGivesSilenceOut)
{
    // From the start: exactly zero throughout.
    Chorus c = chorusAt(44100.0, 0.5);
    for (int i = 0; i < 5000; ++i) {
        const stereo out = c.process({0.0, 0.0});
        ASSERT_TRUE(out.left == 0.0 && out.right == 0.0) << "sample " << i;
    }
    // After sound: once the line has been passed through and the band limits
    // have rung down into the flushed range, exactly zero again.
    for (const stereo& s : noise(3000, 5))
        c.process(s);
    int lastSound = -1;
    const int n = 6000;
    for (int i = 0; i < n; ++i) {
        const stereo out = c.process({0.0, 0.0});
        if (out.left != 0.0 || out.right != 0.0)
            lastSound = i;
    }
    EXPECT_GE(lastSound, 992);
    EXPECT_LT(lastSound, n - 2000) << "silence must be exact, not a denormal tail";
}

TEST(Chorus, ConstantInputGivesTheSameConstantAfterTheDelay)
{
    const double levels[] = {1.0, -0.25, 0.001};
    for (const auto& d : kDelays) {
        for (double v : levels) {
            Chorus c = chorusAt(d.fs, d.offset);
            const int settled = int(d.nominal) + 200;
            for (int i = 0; i < settled + 2000; ++i) {
                const stereo out = c.process({v, v});
                if (i >= settled) {
                    ASSERT_NEAR(out.left, v, 1e-12 * std::abs(v) + 1e-15) << d.name << ", level " << v << ", sample " << i;
                    ASSERT_NEAR(out.right, v, 1e-12 * std::abs(v) + 1e-15) << d.name << ", level " << v << ", sample " << i;
                }
            }
        }
    }
}

TEST(Chorus, ChannelsAreIndependent)
{
    const std::vector<stereo> in = noise(3000, 9);
    Chorus a = chorusAt(44100.0, 0.5), b = a, c = a;
    for (size_t i = 0; i < in.size(); ++i) {
        const stereo oa = a.process(in[i]);
        const stereo ob = b.process({in[i].left, 0.0});
        const stereo oc = c.process({0.0, in[i].left});
        ASSERT_EQ(oa.left, ob.left) << "sample " << i;
        ASSERT_EQ(ob.right, 0.0) << "sample " << i;
        ASSERT_EQ(oc.right, ob.left) << "sample " << i;
    }
}

TEST(Chorus, WriteIdxWalksDownwardAndWraps)
{
    Chorus c = chorusAt(44100.0, 1.0);     // rate 1: one line step per sample
    ASSERT_EQ(c.rate, 1.0);
    const std::vector<stereo> in = noise(2 * 1764 + 10, 4);
    int expected = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        c.process(in[i]);
        expected = expected == 0 ? 1763 : expected - 1;
        ASSERT_EQ(c.writeIdx, expected) << "sample " << i;
        // At phase 0 the step writes inHist[1] into the cell it has just read.
        ASSERT_EQ(c.line[c.writeIdx].left, c.inHist[1].left) << "sample " << i;
        ASSERT_EQ(c.line[c.writeIdx].right, c.inHist[1].right) << "sample " << i;
    }

    // At rate 0.125 eight steps per sample, all downward.
    Chorus fast = chorusAt(44100.0, 0.0);
    ASSERT_EQ(fast.rate, 0.125);
    int idx = 0;
    for (int i = 0; i < 600; ++i) {
        fast.process({0.1, 0.1});
        idx = ((idx - 8) % 1764 + 1764) % 1764;
        ASSERT_EQ(fast.writeIdx, idx) << "sample " << i;
    }
}

TEST(Chorus, CatmullRomPassesThroughItsMiddlePoints)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    for (int n = 0; n < 200; ++n) {
        const stereo p[4] = {{u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}};
        const stereo at0 = Chorus::catmullRom(p, 0.0);
        const stereo at1 = Chorus::catmullRom(p, 1.0);
        EXPECT_EQ(at0.left, p[1].left) << "case " << n;
        EXPECT_EQ(at0.right, p[1].right) << "case " << n;
        EXPECT_NEAR(at1.left, p[2].left, 1e-13) << "case " << n;
        EXPECT_NEAR(at1.right, p[2].right, 1e-13) << "case " << n;
    }
}

struct Cubic {
    double a0, a1, a2, a3;
    double operator()(double x) const { return ((a3 * x + a2) * x + a1) * x + a0; }
};
const Cubic kCubics[] = {
    {1.0, 0.0, 0.0, 0.0}, {0.5, -2.0, 0.0, 0.0}, {0.0, 1.0, 3.0, 0.0},
    {-1.0, 0.25, -0.5, 0.0}, {0.0, 0.0, 0.0, 1.0}, {0.3, -1.2, 0.7, 2.5}, {2.0, 0.5, -3.0, -0.75}};

TEST(Chorus, CatmullRomOnACubicsSamples)
{
    // Samples of the cubic at -1, 0, 1, 2 on the left and of its mirror on the
    // right. Catmull-Rom reproduces them at t = 0 and t = 1, reproduces
    // quadratics everywhere between, and misses a cubic term a3 x^3 by exactly
    // a3 t (t - 1) (2t - 1): nothing at t = 0, 1/2 and 1.
    for (size_t n = 0; n < std::size(kCubics); ++n) {
        const Cubic q = kCubics[n];
        const Cubic m{-q.a0, -q.a1, -q.a2, -q.a3};
        const stereo p[4] = {{q(-1.0), m(-1.0)}, {q(0.0), m(0.0)}, {q(1.0), m(1.0)}, {q(2.0), m(2.0)}};
        for (double t = 0.0; t <= 1.0; t += 0.0625) {
            const stereo r = Chorus::catmullRom(p, t);
            const double miss = q.a3 * t * (t - 1.0) * (2.0 * t - 1.0);
            EXPECT_NEAR(r.left, q(t) + miss, 1e-13) << "cubic " << n << ", t " << t;
            EXPECT_NEAR(r.right, m(t) - miss, 1e-13) << "cubic " << n << ", t " << t;
        }
        EXPECT_NEAR(Chorus::catmullRom(p, 0.5).left, q(0.5), 1e-13) << "cubic " << n;
    }
}

TEST(Chorus, LineTooShortForACellKeepsOne)
{
    const struct { const char* name; double fs; double seconds; } cases[] = {
        {"0 seconds", 44100.0, 0.0},
        {"half a cell", 44100.0, 0.5 / 44100.0},
        {"a rate giving less than a cell", 1000.0, 0.0005},
        {"negative seconds", 44100.0, -1.0},
        {"NaN seconds", 44100.0, kNaN},
        {"-inf seconds", 44100.0, -kInf},
    };
    for (const auto& k : cases) {
        Chorus c;
        c.offset = 0.5;
        c.init(k.fs, k.seconds);
        EXPECT_EQ(c.size, 1) << k.name;
        ASSERT_EQ(c.line.size(), 1u) << k.name;
        for (double offset : {0.0, 0.5, 1.0}) {
            c.offset = offset;
            c.update(0.0);
            for (int i = 0; i < 500; ++i) {
                const stereo out = c.process({std::sin(0.03 * i), std::cos(0.05 * i)});
                ASSERT_TRUE(finite(out)) << k.name << ", sample " << i;
                ASSERT_EQ(c.writeIdx, 0) << k.name << ", sample " << i;
            }
        }
    }
}

TEST(Chorus, VeryLongLinesAreBounded)
{
    for (double seconds : {1e9, kInf}) {
        Chorus c;
        c.init(44100.0, seconds);
        EXPECT_GE(c.size, 1) << seconds << " s";
        EXPECT_LE(c.size, 1 << 20) << seconds << " s";
        EXPECT_EQ(c.line.size(), size_t(c.size)) << seconds << " s";
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(finite(c.process({0.5, -0.5}))) << seconds << " s, sample " << i;
    }
}

TEST(Chorus, CopyHasItsOwnLine)
{
    const std::vector<stereo> warmup = noise(2000, 31);
    const std::vector<stereo> more = noise(3000, 32);
    const std::vector<stereo> other = noise(3000, 33);

    auto source = std::make_unique<Chorus>(chorusAt(44100.0, 0.5));
    for (const stereo& s : warmup)
        source->process(s);
    Chorus reference = *source;       // follows `more`, as the copy will
    Chorus copy(*source);
    EXPECT_NE(copy.line.data(), source->line.data());
    EXPECT_EQ(copy.size, source->size);

    // The source goes its own way, then is destroyed first.
    for (const stereo& s : other)
        source->process(s);
    source->init(48000.0, 0.04);
    source.reset();

    for (size_t i = 0; i < more.size(); ++i) {
        const stereo a = copy.process(more[i]);
        const stereo b = reference.process(more[i]);
        ASSERT_EQ(a.left, b.left) << "sample " << i;
        ASSERT_EQ(a.right, b.right) << "sample " << i;
    }
}

TEST(Chorus, CopyAssignmentReplacesTheLine)
{
    Chorus small;
    small.init(1000.0, 0.01);          // 10 cells
    Chorus big = chorusAt(96000.0, 0.5);
    for (const stereo& s : noise(4000, 41))
        big.process(s);
    {
        Chorus reference = big;
        small = big;
        EXPECT_EQ(small.size, 3840);
        EXPECT_EQ(small.line.size(), 3840u);
        EXPECT_NE(small.line.data(), big.line.data());
        big.init(44100.0, 0.0);        // shrink the source under the copy
        for (const stereo& s : noise(5000, 42)) {
            const stereo a = small.process(s);
            const stereo b = reference.process(s);
            ASSERT_EQ(a.left, b.left);
            ASSERT_EQ(a.right, b.right);
        }
    }
    // Both still process and are destroyed at the end of the test.
    for (const stereo& s : noise(100, 43)) {
        ASSERT_TRUE(finite(big.process(s)));
        ASSERT_TRUE(finite(small.process(s)));
    }
}

TEST(Chorus, MoveKeepsTheStateAndLeavesNoSharedLine)
{
    const std::vector<stereo> warmup = noise(2500, 51);
    const std::vector<stereo> more = noise(3000, 52);

    auto source = std::make_unique<Chorus>(chorusAt(48000.0, 0.5));
    for (const stereo& s : warmup)
        source->process(s);
    Chorus reference = *source;

    Chorus moved(std::move(*source));
    EXPECT_EQ(moved.size, 1920);
    EXPECT_EQ(moved.line.size(), 1920u);
    source.reset();                    // the moved-from object is destroyed first

    for (size_t i = 0; i < 1000; ++i) {
        const stereo a = moved.process(more[i]);
        const stereo b = reference.process(more[i]);
        ASSERT_EQ(a.left, b.left) << "sample " << i;
        ASSERT_EQ(a.right, b.right) << "sample " << i;
    }

    // Move assignment over a chorus that has a line of its own.
    auto assigned = std::make_unique<Chorus>(chorusAt(96000.0, 0.0));
    *assigned = std::move(moved);
    EXPECT_EQ(assigned->size, 1920);
    EXPECT_EQ(assigned->line.size(), 1920u);
    moved = chorusAt(44100.0, 0.5);    // the moved-from object takes a new value and works
    for (size_t i = 1000; i < more.size(); ++i) {
        const stereo a = assigned->process(more[i]);
        const stereo b = reference.process(more[i]);
        ASSERT_EQ(a.left, b.left) << "sample " << i;
        ASSERT_EQ(a.right, b.right) << "sample " << i;
        ASSERT_TRUE(finite(moved.process(more[i]))) << "sample " << i;
    }
    EXPECT_NE(moved.line.data(), assigned->line.data());
    assigned.reset();
    for (const stereo& s : more)
        ASSERT_TRUE(finite(moved.process(s)));
}

TEST(Chorus, BadInputSamplesGiveFiniteOutput)
{
    const double bad[] = {kNaN, kInf, -kInf, 1e-310};
    for (double b : bad) {
        Chorus withBad = chorusAt(44100.0, 0.5);
        for (const stereo& s : noise(1500, 61))
            withBad.process(s);
        Chorus withZero = withBad;
        // A burst of bad samples on one side, then on both, then normal input:
        // the band limit reads them as 0.
        std::vector<stereo> in = noise(3000, 62);
        for (size_t i = 0; i < in.size(); ++i) {
            stereo bi = in[i], zi = in[i];
            if (i >= 100 && i < 200) {
                bi.left = b;
                zi.left = 0.0;
            }
            if (i >= 300 && i < 310)
                bi = {b, b}, zi = {0.0, 0.0};
            const stereo ob = withBad.process(bi);
            const stereo oz = withZero.process(zi);
            ASSERT_TRUE(finite(ob)) << "input " << b << ", sample " << i;
            ASSERT_EQ(ob.left, oz.left) << "input " << b << ", sample " << i;
            ASSERT_EQ(ob.right, oz.right) << "input " << b << ", sample " << i;
        }
    }
}

TEST(Chorus, BadSampleRatesGiveABoundedLineAndFiniteOutput)
{
    const double rates[] = {0.0, -1.0, -48000.0, kNaN, -kNaN, kInf, -kInf, 1e12, 1e300};
    for (double fs : rates) {
        for (double offset : {0.0, 0.5, 1.0}) {
            Chorus c;
            c.offset = offset;
            c.init(fs, 0.04);
            EXPECT_GE(c.size, 1) << "fs " << fs;
            EXPECT_LE(c.size, 1 << 20) << "fs " << fs;
            EXPECT_EQ(c.line.size(), size_t(c.size)) << "fs " << fs;
            // The line is built for the rate the engine accepts in its place.
            EXPECT_EQ(c.size, int(0.04 * sample_rate::sanitized(fs))) << "fs " << fs;
            const std::vector<stereo> in = noise(size_t(c.size) + 500, 71, 1.0);
            for (size_t i = 0; i < in.size(); ++i) {
                c.update(std::sin(0.001 * i));
                const stereo out = c.process(in[i]);
                ASSERT_TRUE(finite(out)) << "fs " << fs << ", offset " << offset << ", sample " << i;
                ASSERT_LT(std::abs(out.left), 10.0) << "fs " << fs << ", sample " << i;
                ASSERT_LT(std::abs(out.right), 10.0) << "fs " << fs << ", sample " << i;
                ASSERT_TRUE(c.writeIdx >= 0 && c.writeIdx < c.size) << "fs " << fs << ", sample " << i;
            }
        }
    }
}

namespace {

// 20,000 samples of full-scale noise through a line at fs with the rate swept:
// how many output samples are not finite, and the largest magnitude.
struct LineRun {
    int nonFinite = 0;
    double peak = 0.0;
};

LineRun sweep(double fs)
{
    Chorus c = chorusAt(fs, 0.5);
    LineRun r;
    const std::vector<stereo> in = noise(20000, 83, 1.0);
    for (size_t i = 0; i < in.size(); ++i) {
        c.update(std::sin(0.002 * double(i)));
        const stereo out = c.process(in[i]);
        if (!finite(out)) {
            ++r.nonFinite;
            continue;
        }
        r.peak = std::max({r.peak, std::abs(out.left), std::abs(out.right)});
    }
    return r;
}

} // namespace

// A 7 kHz low-pass at or above Nyquist is unstable; at low rates the band
// limits sit below it, so the line stays finite and bounded from the lowest
// rate the engine accepts.
TEST(Chorus, LowSampleRatesGiveFiniteBoundedOutput)
{
    for (double fs : {1000.0, 8000.0, 11025.0, 12000.0, 14000.0, 16000.0, 22050.0}) {
        const LineRun r = sweep(fs);
        EXPECT_EQ(r.nonFinite, 0) << "fs " << fs;
        EXPECT_LT(r.peak, 10.0) << "fs " << fs;
    }
}

TEST(Chorus, BandLimitIsSevenKilohertzUnlessThatPassesNyquist)
{
    const struct {
        double fs, limit;
    } rows[] = {{8000.0, 3600.0}, {12000.0, 5400.0}, {15000.0, 6750.0}, {15600.0, 7000.0},
                {44100.0, 7000.0}, {96000.0, 7000.0}};
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(Chorus::bandLimit(r.fs), r.limit) << "fs " << r.fs;
        Chorus c = chorusAt(r.fs, 0.5);
        LowPass expected;
        expected.init(r.fs, r.limit);
        for (const Filter* f : {static_cast<const Filter*>(&c.inLeft), static_cast<const Filter*>(&c.inRight),
                                static_cast<const Filter*>(&c.outLeft), static_cast<const Filter*>(&c.outRight)}) {
            EXPECT_EQ(f->b0, expected.b0) << "fs " << r.fs;
            EXPECT_EQ(f->A1, expected.A1) << "fs " << r.fs;
            EXPECT_EQ(f->A2, expected.A2) << "fs " << r.fs;
        }
    }
}
