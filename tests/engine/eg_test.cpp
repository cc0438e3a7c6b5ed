#include "engine/eg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kAttackTarget = 10.0 / 9.0;
constexpr double kReleaseTarget = -1.0 / 9.0;

EG envelopeAt(double fs)
{
    EG eg;
    eg.setSampleRate(fs);
    return eg;
}

// Runs the envelope until it leaves `segment`; returns the number of samples,
// or -1 when it is still there after `limit` samples.
int samplesInSegment(EG& eg, int segment, int limit)
{
    for (int n = 1; n <= limit; ++n) {
        eg.update();
        if (eg.segment != segment)
            return n;
    }
    return -1;
}

// An envelope resting in its decay segment at `level` (used as the sustain
// level, reached through a 1 ms decay that has long settled).
EG restingAt(double fs, double level)
{
    EG eg = envelopeAt(fs);
    eg.setSustain(level);
    eg.start();
    for (int n = 0; n < 20000; ++n)
        eg.update();
    return eg;
}

// --- Segment lengths in samples -------------------------------------------

enum class Run { Attack, Release };

struct CountCase {
    const char* name;
    double fs;
    Run run;
    double time;      // normalised attack or release time
    double from;      // starting level
    int samples;      // updates until the end point is reached
};

// The 48 kHz rows and those from 0.6: the remaining distance to the target
// shrinks by 1 - ln 10 / (fs T) per sample, and the end point is reached when
// it has shrunk from (10/9 - from) or (from + 1/9) to 1/9. For 1 ms at 48 kHz
// that is ln 10 / -ln(1 - 0.04797) = 46.8, so the 47th sample arrives; for
// 5 ms, 238.8 -> 239. From 0.6 at 44.1 kHz: attack ln(0.2174) / ln(0.94779) =
// 28.5 -> 29, release ln(0.1563) / ln(0.94779) = 34.6 -> 35.
const CountCase kCounts[] = {
    {"attack 0 from 0 at 44100", 44100, Run::Attack, 0.0, 0.0, 43},
    {"attack 1/15 from 0 at 44100", 44100, Run::Attack, 1.0 / 15, 0.0, 220},
    {"release 0 from 1 at 44100", 44100, Run::Release, 0.0, 1.0, 43},
    {"attack 0 from 0 at 48000", 48000, Run::Attack, 0.0, 0.0, 47},
    {"attack 1/15 from 0 at 48000", 48000, Run::Attack, 1.0 / 15, 0.0, 239},
    {"release 1/15 from 1 at 48000", 48000, Run::Release, 1.0 / 15, 1.0, 239},
    {"attack 0 from 0.6 at 44100", 44100, Run::Attack, 0.0, 0.6, 29},
    {"release 0 from 0.6 at 44100", 44100, Run::Release, 0.0, 0.6, 35},
};

TEST(EG, SegmentsReachTheirEndPointsAfterTheExpectedSampleCounts)
{
    for (const CountCase& c : kCounts) {
        SCOPED_TRACE(c.name);
        EG eg = c.from == 0.0 ? envelopeAt(c.fs) : restingAt(c.fs, c.from);
        ASSERT_NEAR(eg.level, c.from, 1e-12);
        if (c.run == Run::Attack) {
            eg.setAttack(c.time);
            eg.start();
            EXPECT_EQ(samplesInSegment(eg, EG::Attack, 100000), c.samples);
            EXPECT_EQ(eg.level, 1.0);
            EXPECT_EQ(eg.segment, EG::Decay);
        } else {
            eg.setRelease(c.time);
            eg.stop();
            EXPECT_EQ(samplesInSegment(eg, EG::Release, 100000), c.samples);
            EXPECT_EQ(eg.level, 0.0);
            EXPECT_EQ(eg.segment, EG::Off);
            EXPECT_FALSE(eg.isOn());
        }
    }
}

// --- Segment times --------------------------------------------------------

struct TimingCase {
    const char* name;
    double fs;
    double x;
    double seconds;
};

const TimingCase kTimings[] = {
    {"0.5 (7.5 on the panel)", 44100, 0.5, 0.095},
    {"7.5 / 15", 44100, 7.5 / 15, 0.095},
    {"1", 44100, 1.0, 15.0},
    {"0", 44100, 0.0, 0.001},
    {"below 0", 44100, -0.4, 0.001},
    {"far below 0", 44100, -1e9, 0.001},
    {"above 1", 44100, 1.3, 15.0},
    {"infinity", 44100, std::numeric_limits<double>::infinity(), 15.0},
    // Not a number must neither index the table nor reach the level.
    {"not a number", 44100, std::nan(""), 0.001},
    {"1/15, a table entry", 44100, 1.0 / 15, 0.005},
    {"3.75 / 15, between entries", 44100, 0.25, 0.0275},
    {"14.5 / 15, between the last entries", 44100, 14.5 / 15, 9.0},
    {"0.5 at 48000", 48000, 0.5, 0.095},
    {"1 at 48000", 48000, 1.0, 15.0},
};

TEST(EG, TimingIsLn10PerSampleOverTheTableTime)
{
    for (const TimingCase& c : kTimings) {
        SCOPED_TRACE(c.name);
        const EG eg = envelopeAt(c.fs);
        const double k = kLn10 / c.fs;
        EXPECT_DOUBLE_EQ(eg.getTiming(c.x), k / c.seconds);
        EXPECT_NEAR(k / eg.getTiming(c.x), c.seconds, 1e-12 * c.seconds);
    }
}

enum class Seg { Attack, Decay, Release };

struct SegmentTimeCase {
    const char* name;
    double fs;
    Seg segment;
    double x;
    double seconds;
};

const SegmentTimeCase kSegmentTimes[] = {
    {"decay 0 at 44100", 44100, Seg::Decay, 0.0, 0.001},
    {"decay 0.5 at 44100", 44100, Seg::Decay, 0.5, 0.095},
    {"decay 8/15 at 48000", 48000, Seg::Decay, 8.0 / 15, 0.12},
    {"decay 10/15 at 44100", 44100, Seg::Decay, 10.0 / 15, 0.35},
    {"decay 12/15 at 96000", 96000, Seg::Decay, 12.0 / 15, 1.2},
    {"attack 9/15 at 44100", 44100, Seg::Attack, 9.0 / 15, 0.2},
    {"release 11/15 at 48000", 48000, Seg::Release, 11.0 / 15, 0.7},
    {"release 1 at 44100", 44100, Seg::Release, 1.0, 15.0},
};

// One segment time covers 90 % of the way to the segment's target: measured
// from the rendered levels, not from the coefficient.
TEST(EG, SegmentTimeCoversNinetyPercentOfTheWay)
{
    for (const SegmentTimeCase& c : kSegmentTimes) {
        SCOPED_TRACE(c.name);
        EG eg = envelopeAt(c.fs);
        const double sustain = 0.25;
        eg.setSustain(sustain);
        double from = 0.0;
        double to = kAttackTarget;
        if (c.segment == Seg::Attack) {
            eg.setAttack(c.x);
            eg.start();
        } else {
            eg.setDecay(c.x);
            eg.start();
            ASSERT_GT(samplesInSegment(eg, EG::Attack, 1000), 0);
            from = 1.0;
            to = sustain;
            if (c.segment == Seg::Release) {
                eg.setRelease(c.x);
                eg.stop();
                to = kReleaseTarget;
            }
        }
        const double mark = from + 0.9 * (to - from);
        int n = 0;
        while (to > from ? eg.level < mark : eg.level > mark) {
            eg.update();
            ++n;
            ASSERT_LT(n, int(c.fs * c.seconds * 2) + 10);
        }
        // The discrete approach arrives a little more than one sample early.
        EXPECT_NEAR(n / c.fs, c.seconds, 2.0 / c.fs);
    }
}

// --- The segment machine --------------------------------------------------

TEST(EG, ConstructionLeavesTheEnvelopeOff)
{
    EG eg;
    EXPECT_FALSE(eg.isOn());
    EXPECT_EQ(eg.segment, EG::Off);
    EXPECT_EQ(eg.level, 0.0);
    EXPECT_DOUBLE_EQ(eg.k, kLn10 / 1000.0);
    eg.update();
    EXPECT_EQ(eg.level, 0.0);
    EXPECT_FALSE(eg.isOn());
}

// Envelopes standing in each segment at a level strictly between 0 and 1.
enum class Where { Off, MidAttack, Decay, MidRelease };

struct Placed {
    const char* name;
    Where where;
};

const Placed kPlaces[] = {
    {"off", Where::Off},
    {"half-way through the attack", Where::MidAttack},
    {"in the decay", Where::Decay},
    {"half-way through the release", Where::MidRelease},
};

EG placed(Where where)
{
    EG eg = envelopeAt(44100);
    eg.setAttack(0.3);
    eg.setDecay(0.3);
    eg.setSustain(0.5);
    eg.setRelease(0.3);
    if (where == Where::Off)
        return eg;
    eg.start();
    if (where == Where::MidAttack) {
        while (eg.level < 0.5)
            eg.update();
        return eg;
    }
    while (eg.segment == EG::Attack)
        eg.update();
    for (int n = 0; n < 200; ++n)
        eg.update();
    if (where == Where::MidRelease) {
        eg.stop();
        for (int n = 0; n < 200; ++n)
            eg.update();
    }
    return eg;
}

TEST(EG, StartRestartsTheAttackFromTheCurrentLevel)
{
    for (const Placed& p : kPlaces) {
        SCOPED_TRACE(p.name);
        EG eg = placed(p.where);
        const double before = eg.level;
        eg.setAttack(0.0);
        eg.start();
        EXPECT_EQ(eg.segment, EG::Attack);
        EXPECT_EQ(eg.level, before) << "no reset to zero";
        EXPECT_EQ(eg.target, kAttackTarget);
        EXPECT_DOUBLE_EQ(eg.coefficient, eg.getTiming(0.0));
        eg.update();
        EXPECT_GT(eg.level, before);
        // The 1 ms attack still ends at exactly 1, sooner the higher it started.
        const int n = samplesInSegment(eg, EG::Attack, 1000);
        EXPECT_GT(n, 0);
        EXPECT_LE(n, 43);
        EXPECT_EQ(eg.level, 1.0);
    }
}

TEST(EG, StopAtLevelZeroGoesStraightOff)
{
    EG idle = envelopeAt(44100);
    idle.stop();
    EXPECT_EQ(idle.segment, EG::Off);
    EXPECT_EQ(idle.level, 0.0);

    // Started but not yet stepped: still at 0, so there is nothing to release.
    EG started = envelopeAt(44100);
    started.start();
    started.stop();
    EXPECT_EQ(started.segment, EG::Off);
    EXPECT_EQ(started.level, 0.0);
    EXPECT_FALSE(started.isOn());
}

TEST(EG, StopInAttackOrDecayReleasesFromTheCurrentLevel)
{
    for (const Placed& p : {kPlaces[1], kPlaces[2], kPlaces[3]}) {
        SCOPED_TRACE(p.name);
        EG eg = placed(p.where);
        const double before = eg.level;
        ASSERT_GT(before, 0.0);
        eg.setRelease(0.0);
        eg.stop();
        EXPECT_EQ(eg.segment, EG::Release);
        EXPECT_EQ(eg.level, before);
        EXPECT_EQ(eg.target, kReleaseTarget);
        EXPECT_DOUBLE_EQ(eg.coefficient, eg.getTiming(0.0));
        // From below 1 a 1 ms release ends within its 43 samples.
        const int n = samplesInSegment(eg, EG::Release, 1000);
        EXPECT_GT(n, 0);
        EXPECT_LE(n, 43);
        EXPECT_EQ(eg.level, 0.0);
        EXPECT_FALSE(eg.isOn());
    }
}

TEST(EG, SetSampleRateAndResetTurnTheEnvelopeOffFromAnySegment)
{
    for (const Placed& p : kPlaces) {
        SCOPED_TRACE(p.name);
        EG eg = placed(p.where);
        eg.setSampleRate(48000);
        eg.reset();
        EXPECT_EQ(eg.segment, EG::Off);
        EXPECT_EQ(eg.level, 0.0);
        EXPECT_FALSE(eg.isOn());
        EXPECT_DOUBLE_EQ(eg.k, kLn10 / 48000);
        eg.update();
        EXPECT_EQ(eg.level, 0.0);
        // The stored times survive and use the new rate.
        eg.start();
        EXPECT_DOUBLE_EQ(eg.coefficient, kLn10 / 48000 / 0.035);      // attack 0.3: 4.5 on the panel
    }
}

// --- Setters --------------------------------------------------------------

enum class Setter { Attack, Decay, Sustain, Release };

struct SetterCase {
    const char* name;
    Where where;
    Setter setter;
    bool appliesAtOnce;
};

const SetterCase kSetters[] = {
    {"attack during attack", Where::MidAttack, Setter::Attack, true},
    {"decay during attack", Where::MidAttack, Setter::Decay, false},
    {"sustain during attack", Where::MidAttack, Setter::Sustain, false},
    {"release during attack", Where::MidAttack, Setter::Release, false},
    {"attack during decay", Where::Decay, Setter::Attack, false},
    {"decay during decay", Where::Decay, Setter::Decay, true},
    {"sustain during decay", Where::Decay, Setter::Sustain, true},
    {"release during decay", Where::Decay, Setter::Release, false},
    {"attack during release", Where::MidRelease, Setter::Attack, false},
    {"decay during release", Where::MidRelease, Setter::Decay, false},
    {"sustain during release", Where::MidRelease, Setter::Sustain, false},
    {"release during release", Where::MidRelease, Setter::Release, true},
    {"attack while off", Where::Off, Setter::Attack, false},
    {"release while off", Where::Off, Setter::Release, false},
};

TEST(EG, SettersChangeOnlyTheRunningSegment)
{
    const double newValue = 0.9;
    for (const SetterCase& c : kSetters) {
        SCOPED_TRACE(c.name);
        EG eg = placed(c.where);
        const double coefficient = eg.coefficient;
        const double target = eg.target;
        const double level = eg.level;
        switch (c.setter) {
        case Setter::Attack: eg.setAttack(newValue); EXPECT_EQ(eg.attack, newValue); break;
        case Setter::Decay: eg.setDecay(newValue); EXPECT_EQ(eg.decay, newValue); break;
        case Setter::Sustain: eg.setSustain(newValue); EXPECT_EQ(eg.sustainLevel, newValue); break;
        case Setter::Release: eg.setRelease(newValue); EXPECT_EQ(eg.release, newValue); break;
        }
        EXPECT_EQ(eg.level, level);
        if (!c.appliesAtOnce) {
            EXPECT_EQ(eg.coefficient, coefficient);
            EXPECT_EQ(eg.target, target);
        } else if (c.setter == Setter::Sustain) {
            EXPECT_EQ(eg.target, newValue);
            EXPECT_EQ(eg.coefficient, coefficient);
        } else {
            EXPECT_DOUBLE_EQ(eg.coefficient, eg.getTiming(newValue));
            EXPECT_EQ(eg.target, target);
        }
    }
}

// A decay time set during the attack is the one the decay then runs with,
// and a sustain set during the decay is where the level settles.
TEST(EG, DeferredAndImmediateChangesShowInTheRenderedLevel)
{
    EG eg = placed(Where::MidAttack);
    eg.setDecay(8.0 / 15);      // 0.12 s
    ASSERT_GT(samplesInSegment(eg, EG::Attack, 10000), 0);
    int n = 0;
    const double mark = 1.0 + 0.9 * (0.5 - 1.0);
    while (eg.level > mark) {
        eg.update();
        ASSERT_LT(++n, 20000);
    }
    EXPECT_NEAR(n / 44100.0, 0.12, 2.0 / 44100);

    eg.setSustain(0.8);
    for (int i = 0; i < 3 * 44100; ++i)
        eg.update();
    EXPECT_NEAR(eg.level, 0.8, 1e-9);
    EXPECT_EQ(eg.segment, EG::Decay);
}

// --- Sustain extremes -----------------------------------------------------

TEST(EG, SustainOneHoldsAtOne)
{
    EG eg = envelopeAt(44100);
    eg.setSustain(1.0);
    eg.start();
    ASSERT_EQ(samplesInSegment(eg, EG::Attack, 100), 43);
    for (int n = 0; n < 100000; ++n) {
        eg.update();
        ASSERT_EQ(eg.level, 1.0) << "sample " << n;
    }
    EXPECT_EQ(eg.segment, EG::Decay);
}

// The geometric decay toward 0 ends in gradual underflow on a value that no
// longer shrinks: the envelope never reaches 0 and stays on until its release.
TEST(EG, SustainZeroSettlesOnATinyPositiveLevelAndStaysOn)
{
    EG eg = envelopeAt(44100);
    eg.setSustain(0.0);
    eg.setDecay(0.0);
    eg.start();
    for (int n = 0; n < 200000; ++n) {
        eg.update();
        ASSERT_TRUE(eg.isOn()) << "sample " << n;
    }
    EXPECT_GT(eg.level, 0.0);
    // Scaled up, because a tolerance of 0.05e-323 is itself below the smallest double.
    EXPECT_NEAR(eg.level * 1e300 * 1e23, 4.4, 0.05);
    EXPECT_EQ(eg.level, 9 * std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(eg.segment, EG::Decay);
    const double settled = eg.level;
    eg.update();
    EXPECT_EQ(eg.level, settled);

    eg.stop();
    EXPECT_EQ(eg.segment, EG::Release);
    EXPECT_EQ(samplesInSegment(eg, EG::Release, 10), 1);
    EXPECT_EQ(eg.level, 0.0);
}

TEST(EG, StartWhileReleasingFromPointSixAttacksFromPointSix)
{
    EG eg = restingAt(44100, 0.6);
    eg.stop();
    ASSERT_EQ(eg.segment, EG::Release);
    ASSERT_NEAR(eg.level, 0.6, 1e-12);
    eg.start();
    EXPECT_EQ(eg.segment, EG::Attack);
    EXPECT_NEAR(eg.level, 0.6, 1e-12);
    double previous = eg.level;
    int n = 0;
    while (eg.segment == EG::Attack) {
        eg.update();
        ++n;
        ASSERT_GT(eg.level, previous) << "sample " << n;
        previous = eg.level;
        ASSERT_LT(n, 100);
    }
    EXPECT_EQ(n, 29);      // against 43 from 0
}

} // namespace
