#include "engine/mg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Outputs {
    double unipolar;
    double bipolar;
    double phase;
};

struct TraceRow {
    int updates;          // MG::update calls so far
    Outputs expected;
};

void expectTrace(MG& mg, const TraceRow* rows, int count, double tolerance)
{
    int done = 0;
    for (int r = 0; r < count; ++r) {
        const TraceRow& row = rows[r];
        while (done < row.updates) {
            mg.update();
            ++done;
        }
        SCOPED_TRACE(testing::Message() << "after " << row.updates << " updates");
        EXPECT_NEAR(mg.unipolar, row.expected.unipolar, tolerance);
        EXPECT_NEAR(mg.bipolar, row.expected.bipolar, tolerance);
        EXPECT_NEAR(mg.phase, row.expected.phase, tolerance);
    }
}

// The outputs come from the phase before the step: the first update shows
// the top of the triangle even though the generator stands still.
const TraceRow kStill[] = {
    {0, {0.0, 0.0, -1.0}},
    {1, {1.0, 1.0, -1.0}},
    {2, {1.0, 1.0, -1.0}},
};

TEST(MG, StandsAtTheTopAfterConstructionAndOneUpdate)
{
    MG mg;
    EXPECT_EQ(mg.increment, 0.0);
    expectTrace(mg, kStill, 3, 0.0);
}

// At 1 Hz the phase moves 0.002 per tick: top at the first update, bottom 500
// ticks later, top again after 1000 ticks.
const TraceRow kOneHertz[] = {
    {1, {1.0, 1.0, -0.998}},
    {2, {0.998, 0.996, -0.996}},
    {251, {0.5, 0.0, -0.498}},
    {501, {0.0, -1.0, 0.002}},
    {751, {0.5, 0.0, 0.502}},
    {1000, {0.998, 0.996, 1.0 - 2.0}},
    {1001, {1.0, 1.0, -0.998}},
};

TEST(MG, OneHertzTrace)
{
    MG mg;
    mg.setRateHz(1.0);
    EXPECT_DOUBLE_EQ(mg.increment, 0.002);
    expectTrace(mg, kOneHertz, int(std::size(kOneHertz)), 1e-12);
}

// At 62.5 Hz the step is 0.125, exact in binary, so the phase lands on 1
// exactly after 16 ticks: 1 already counts as past the end and wraps to -1.
const TraceRow kExactWrap[] = {
    {1, {1.0, 1.0, -0.875}},
    {8, {0.125, -0.75, 0.0}},
    {15, {0.75, 0.5, 0.875}},
    {16, {0.875, 0.75, -1.0}},
    {17, {1.0, 1.0, -0.875}},
    {32, {0.875, 0.75, -1.0}},
};

TEST(MG, PhaseThatReachesOneExactlyWrapsToMinusOne)
{
    MG mg;
    mg.setRateHz(62.5);
    ASSERT_EQ(mg.increment, 0.125);
    expectTrace(mg, kExactWrap, int(std::size(kExactWrap)), 0.0);
}

// Measured over ten cycles: the wrap comes every 1000 ticks, and within each
// cycle the lowest output comes 500 ticks after the highest.
TEST(MG, OneHertzCycleIsAThousandTicksWithTheBottomHalfWay)
{
    MG mg;
    mg.setRateHz(1.0);
    std::vector<double> out;
    std::vector<int> wraps;
    for (int t = 0; t < 10000; ++t) {
        const double before = mg.phase;
        mg.update();
        out.push_back(mg.bipolar);
        if (mg.phase < before)
            wraps.push_back(t);
    }
    ASSERT_EQ(wraps.size(), 10u);
    for (size_t i = 1; i < wraps.size(); ++i)
        EXPECT_EQ(wraps[i] - wraps[i - 1], 1000) << "cycle " << i;
    for (int cycle = 0; cycle < 10; ++cycle) {
        int top = cycle * 1000, bottom = cycle * 1000;
        for (int t = cycle * 1000; t < (cycle + 1) * 1000; ++t) {
            if (out[t] > out[top])
                top = t;
            if (out[t] < out[bottom])
                bottom = t;
        }
        EXPECT_EQ(bottom - top, 500) << "cycle " << cycle;
        EXPECT_NEAR(out[top], 1.0, 1e-12);
        EXPECT_NEAR(out[bottom], -1.0, 1e-12);
    }
}

struct RateCase {
    const char* name;
    bool hertz;
    double x;
    double increment;
    double cyclesPerThousandTicks;
};

const RateCase kRates[] = {
    {"setRate(0)", false, 0.0, 0.0003, 0.15},
    {"setRate(0.5)", false, 0.5, 0.015, 7.5},
    {"setRate(1)", false, 1.0, 0.0297, 14.85},
    {"setRateHz(1)", true, 1.0, 0.002, 1.0},
    {"setRateHz(6.25)", true, 6.25, 0.0125, 6.25},
};

TEST(MG, RatesSetTheIncrementAndTheMeasuredCycleRate)
{
    for (const RateCase& c : kRates) {
        SCOPED_TRACE(c.name);
        MG mg;
        if (c.hertz)
            mg.setRateHz(c.x);
        else
            mg.setRate(c.x);
        EXPECT_DOUBLE_EQ(mg.increment, c.increment);
        // The mean distance between wraps over 200000 ticks (200 nominal seconds).
        int first = -1, last = -1, wraps = 0;
        for (int t = 0; t < 200000; ++t) {
            const double before = mg.phase;
            mg.update();
            if (mg.phase < before) {
                if (first < 0)
                    first = t;
                last = t;
                ++wraps;
            }
        }
        ASSERT_GE(wraps, 20);
        const double ticksPerCycle = double(last - first) / (wraps - 1);
        EXPECT_NEAR(1000.0 / ticksPerCycle, c.cyclesPerThousandTicks, 1e-3 * c.cyclesPerThousandTicks);
    }
}

TEST(MG, RateChangeKeepsThePhase)
{
    MG mg;
    mg.setRate(0.3);
    for (int t = 0; t < 123; ++t)
        mg.update();
    const double phase = mg.phase;
    mg.setRateHz(3.0);
    EXPECT_EQ(mg.phase, phase);
    mg.update();
    EXPECT_DOUBLE_EQ(mg.phase, phase + 0.006);
}

// A rate that is not a number leaves the step as it was; one out of range,
// infinite included, is clamped to the end of the range.
struct BadRateCase {
    const char* name;
    bool hertz;
    double x;
    double increment;     // 0.00912 is the step of setRate(0.3), set before
};

const BadRateCase kBadRates[] = {
    {"setRate(NaN)", false, std::nan(""), 0.00912},
    {"setRate(+inf)", false, HUGE_VAL, 0.0297},
    {"setRate(-inf)", false, -HUGE_VAL, 0.0003},
    {"setRate(1e308)", false, 1e308, 0.0297},
    {"setRate(-3)", false, -3.0, 0.0003},
    {"setRateHz(NaN)", true, std::nan(""), 0.00912},
    {"setRateHz(+inf)", true, HUGE_VAL, 1.0},
    {"setRateHz(-inf)", true, -HUGE_VAL, 0.0},
    {"setRateHz(1e308)", true, 1e308, 1.0},
    {"setRateHz(-1e308)", true, -1e308, 0.0},
    {"setRateHz(-2)", true, -2.0, 0.0},
};

TEST(MG, BadRatesKeepTheOutputsInRangeAndAValidRateTakesOverAgain)
{
    for (const BadRateCase& c : kBadRates) {
        SCOPED_TRACE(c.name);
        MG mg;
        mg.setRate(0.3);
        for (int t = 0; t < 123; ++t)
            mg.update();
        if (c.hertz)
            mg.setRateHz(c.x);
        else
            mg.setRate(c.x);
        EXPECT_DOUBLE_EQ(mg.increment, c.increment);
        for (int t = 0; t < 3000; ++t) {
            mg.update();
            ASSERT_GE(mg.unipolar, 0.0) << "tick " << t;
            ASSERT_LE(mg.unipolar, 1.0) << "tick " << t;
            ASSERT_GE(mg.phase, -1.0) << "tick " << t;
            ASSERT_LT(mg.phase, 1.0) << "tick " << t;
            ASSERT_TRUE(std::isfinite(mg.getPos120())) << "tick " << t;
        }
        // Back at 1 Hz: a step of 0.002 a tick, one wrap in 1000 ticks.
        mg.setRateHz(1.0);
        int wraps = 0;
        for (int t = 0; t < 1000; ++t) {
            const double before = mg.phase;
            mg.update();
            ASSERT_EQ(mg.unipolar, std::abs(before)) << "tick " << t;
            if (mg.phase < before) {
                ++wraps;
                ASSERT_DOUBLE_EQ(mg.phase, before + 0.002 - 2.0) << "tick " << t;
            } else {
                ASSERT_DOUBLE_EQ(mg.phase, before + 0.002) << "tick " << t;
            }
        }
        EXPECT_EQ(wraps, 1);
    }
}

struct TapCase {
    double phase;
    double pos360, pos120, pos240;
};

// The offsets are 0.667 and 1.333, not exact thirds: at phase 0 exact thirds
// would give 0.9330127 and 0.0669873 for the two shifted taps. At phase 0.5
// the shifted taps wrap to w = -0.833 and w = -0.167.
const TapCase kTaps[] = {
    {-0.5, 0.0, 0.750453312680355, 0.7504533126803551},
    {0.5, 1.0, 0.2495466873196449, 0.24954668731964502},
    {0.0, 0.5, 0.9327506651265094, 0.06724933487349055},
    {-1.0, 0.5, 0.06724933487349055, 0.9327506651265094},
};

TEST(MG, SineTapsAtKnownPhases)
{
    for (const TapCase& c : kTaps) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase);
        MG mg;
        mg.phase = c.phase;
        EXPECT_NEAR(mg.getPos360(), c.pos360, 1e-12);
        EXPECT_NEAR(mg.getPos120(), c.pos120, 1e-12);
        EXPECT_NEAR(mg.getPos240(), c.pos240, 1e-12);
    }
}

// Over whole cycles at several rates: unipolar is |phase| before the step,
// bipolar is 2u - 1, the phase stays in [-1, 1) and wraps once per cycle.
TEST(MG, TriangleFollowsThePhaseAndWrapsOnceIntoRange)
{
    for (double x : {0.0, 0.37, 1.0}) {
        SCOPED_TRACE(testing::Message() << "setRate(" << x << ")");
        MG mg;
        mg.setRate(x);
        const int ticks = int(std::ceil(5.5 * 2.0 / mg.increment));    // five and a half cycles
        int wraps = 0;
        for (int t = 0; t < ticks; ++t) {
            const double before = mg.phase;
            mg.update();
            ASSERT_EQ(mg.unipolar, std::abs(before)) << "tick " << t;
            ASSERT_EQ(mg.bipolar, mg.unipolar + mg.unipolar - 1.0) << "tick " << t;
            ASSERT_GE(mg.unipolar, 0.0);
            ASSERT_LE(mg.unipolar, 1.0);
            ASSERT_GE(mg.phase, -1.0) << "tick " << t;
            ASSERT_LT(mg.phase, 1.0) << "tick " << t;
            if (mg.phase < before) {
                ++wraps;
                ASSERT_DOUBLE_EQ(mg.phase, before + mg.increment - 2.0);
            } else {
                ASSERT_DOUBLE_EQ(mg.phase, before + mg.increment);
            }
        }
        EXPECT_EQ(wraps, 5);
    }
}

// Falling from the top at phase -1 to the bottom at phase 0, then rising.
TEST(MG, TriangleFallsThenRisesOverACycle)
{
    MG mg;
    mg.setRateHz(1.0);
    double previous = 2.0;
    for (int t = 0; t <= 500; ++t) {
        mg.update();
        ASSERT_LT(mg.bipolar, previous) << "tick " << t;
        previous = mg.bipolar;
    }
    for (int t = 501; t < 1000; ++t) {
        mg.update();
        ASSERT_GT(mg.bipolar, previous) << "tick " << t;
        previous = mg.bipolar;
    }
}

} // namespace
