#include "engine/rate_tables.h"

#include "engine/pitch.h"
#include "engine/dco.h"
#include "engine/wavetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <limits>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int kSize = RateTables::kSize;
constexpr int kCycle = 1 << 27;

// Entry i of the phase-increment table: multiply, then divide, then
// truncate toward zero.
int expectedPhaseInc(int i, double fs)
{
    return static_cast<int>(pitch::convert2Hz(i) * 134217728.0 / fs);
}

double expectedFreq2Rad(int i, double fs)
{
    return pitch::convert2Hz(i) * 3.141592653589793 / fs;
}

// Compares a set with the defining formulas over the whole table; returns the
// number of entries that differ.
int mismatchesWithFormulas(const RateTables& t, double fs)
{
    int bad = 0;
    for (int i = 0; i < kSize; ++i)
        bad += t.freq2PhInc[i] != expectedPhaseInc(i, fs) || t.freq2rad[i] != expectedFreq2Rad(i, fs);
    return bad;
}

struct PhaseIncRow {
    double fs;
    int pitch;
    int phaseInc;
};
const PhaseIncRow kPhaseIncRows[] = {
    {44100.0, 0, 24883},     {44100.0, 7680, 796255},   {44100.0, 8832, 1339133},
    {44100.0, 17280, 60602277}, {48000.0, 8832, 1230329},
};

TEST(RateTables, PhaseIncrementRowsMatchTheFigures)
{
    for (const PhaseIncRow& r : kPhaseIncRows)
        EXPECT_EQ(RateTables::forRate(r.fs).freq2PhInc[r.pitch], r.phaseInc) << "fs " << r.fs << " pitch " << r.pitch;
}

struct RadRow {
    int pitch;
    double rad;
};
const RadRow kRadRows[] = {
    {0, 0.0005824413046655362}, {8832, 0.031344688607245104}, {17280, 1.4184986825520853},
};

TEST(RateTables, StageFrequencyRowsMatchTheFigures)
{
    for (const RadRow& r : kRadRows)
        EXPECT_EQ(RateTables::forRate(44100.0).freq2rad[r.pitch], r.rad) << "pitch " << r.pitch;
}

// Above about 19.9 kHz no step reaches a cycle, so every entry is the plain formula.
TEST(RateTables, WholeTableFollowsTheFormulas)
{
    for (double fs : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
        const RateTables& t = RateTables::forRate(fs);
        EXPECT_EQ(t.sampleRate, fs);
        EXPECT_EQ(mismatchesWithFormulas(t, fs), 0) << "fs " << fs;
    }
}

// Below that, steps of a cycle or more are kept as the formula gives them
// (the phase is masked to one cycle); only a step that would carry a phase
// sum past the int range, below about 1.33 kHz, is held at the largest safe
// one. The rates and the counts of steps of a cycle or more are the ones a
// cap at one cycle used to change.
struct LowRateRow {
    double fs;
    int stepsOfACycleOrMore;
};
const LowRateRow kLowRateRows[] = {{19000.0, 105}, {8000.0, 2022}, {1330.0, -1}, {1000.0, -1}};

TEST(RateTables, AtLowRatesOnlyStepsThatCouldOverflowAreHeld)
{
    for (const LowRateRow& r : kLowRateRows) {
        const RateTables& t = RateTables::forRate(r.fs);
        int large = 0;
        for (int i = 0; i < kSize; ++i) {
            const double step = pitch::convert2Hz(i) * 134217728.0 / r.fs;
            const int expected = step >= RateTables::kMaxPhaseInc ? RateTables::kMaxPhaseInc : static_cast<int>(step);
            ASSERT_EQ(t.freq2PhInc[i], expected) << "fs " << r.fs << " pitch " << i;
            large += t.freq2PhInc[i] >= kCycle;
        }
        if (r.stepsOfACycleOrMore >= 0) {
            EXPECT_EQ(large, r.stepsOfACycleOrMore) << "fs " << r.fs;
        }
    }
    EXPECT_EQ(RateTables::forRate(1000.0).freq2PhInc[kSize - 1], RateTables::kMaxPhaseInc);
    EXPECT_LT(RateTables::forRate(1340.0).freq2PhInc[kSize - 1], RateTables::kMaxPhaseInc);
}

// At the lowest rate the top pitch steps by the largest safe step: the phase
// sum never leaves the int range, so the phases stay within one cycle.
TEST(RateTables, TopPitchAtTheLowestRateKeepsPhasesInsideACycle)
{
    DCO d;
    d.setSampleRate(1000.0);
    d.setOctave(Properties::Feet4);
    d.setWaveForm(Properties::WaveSquare);
    d.update(pitch::kMaxPitch, 0.5);
    EXPECT_EQ(d.phaseInc, RateTables::kMaxPhaseInc);
    for (int n = 0; n < 256; ++n) {
        ASSERT_TRUE(std::isfinite(d.process()));
        ASSERT_GE(d.phase1, 0);
        ASSERT_LT(d.phase1, kCycle);
        ASSERT_GE(d.phase2, 0);
        ASSERT_LT(d.phase2, kCycle);
    }
}

TEST(RateTables, OneSetPerRate)
{
    const RateTables& a = RateTables::forRate(44100.0);
    EXPECT_EQ(&a, &RateTables::forRate(44100.0));
    EXPECT_NE(&a, &RateTables::forRate(48000.0));
    EXPECT_EQ(RateTables::forRate(48000.0).sampleRate, 48000.0);
}

TEST(RateTables, BuildingAnotherRateLeavesExistingSetsAlone)
{
    const RateTables& base = RateTables::forRate(44100.0);
    const std::vector<int> steps(base.freq2PhInc, base.freq2PhInc + kSize);
    const std::vector<double> rads(base.freq2rad, base.freq2rad + kSize);
    for (double fs : {12345.678, 50001.0, 176400.0})
        RateTables::forRate(fs);
    EXPECT_TRUE(std::equal(steps.begin(), steps.end(), base.freq2PhInc));
    EXPECT_TRUE(std::equal(rads.begin(), rads.end(), base.freq2rad));
    EXPECT_EQ(base.sampleRate, 44100.0);
}

TEST(RateTables, BadRatesGiveFiniteTablesWithStepsThatCannotOverflow)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double fs : {0.0, -1.0, -inf, inf, std::numeric_limits<double>::quiet_NaN(), 1e-300, 1e12,
                      std::numeric_limits<double>::max()}) {
        const RateTables& t = RateTables::forRate(fs);
        EXPECT_TRUE(std::isfinite(t.sampleRate) && t.sampleRate > 0.0) << "fs " << fs;
        for (int i = 0; i < kSize; ++i) {
            ASSERT_GE(t.freq2PhInc[i], 0) << "fs " << fs << " pitch " << i;
            ASSERT_LE(t.freq2PhInc[i], RateTables::kMaxPhaseInc) << "fs " << fs << " pitch " << i;
            ASSERT_TRUE(std::isfinite(t.freq2rad[i])) << "fs " << fs << " pitch " << i;
        }
    }
}

// Several threads at once construct oscillators and switch them between rates
// (some shared, some only used here, so that they are built while the threads
// race). Each rate must end up with one set, the same object for every thread,
// equal to the formulas; the wavetable set is one instance whatever thread
// first asked for it. Short on purpose: it also runs under ThreadSanitizer.
TEST(RateTablesConcurrency, ThreadsShareOneSetPerRateAndOneWavetableSet)
{
    const double rates[] = {44100.0, 47999.5, 88200.25, 47999.5, 31000.125, 88200.25, 44100.0, 47999.5};
    constexpr int kThreads = 8;
    constexpr int kRounds = 4;
    struct Seen {
        double fs;
        const RateTables* set;
        const Wavetables* waves;
        double oscillatorRate;
        bool finite;
    };
    std::vector<Seen> seen(kThreads * kRounds);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int r = 0; r < kRounds; ++r) {
                const double fs = rates[(t + r) % kThreads];
                DCO d;
                d.setSampleRate(fs);
                d.setOctave(Properties::Feet8);
                d.setWaveForm(Properties::WaveSquare);
                d.update(8832, 0.5);
                bool finite = true;
                for (int n = 0; n < 64; ++n)
                    finite = finite && std::isfinite(d.process());
                seen[t * kRounds + r] = {fs, &RateTables::forRate(fs), &Wavetables::instance(), d.sampleRate(),
                                         finite};
            }
        });
    }
    for (std::thread& th : threads)
        th.join();

    std::map<double, const RateTables*> setOf;
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.finite) << "fs " << s.fs;
        EXPECT_EQ(s.oscillatorRate, s.fs);
        EXPECT_EQ(s.waves, &Wavetables::instance());
        const auto [it, inserted] = setOf.emplace(s.fs, s.set);
        EXPECT_EQ(it->second, s.set) << "two sets for fs " << s.fs;
    }
    for (const auto& [fs, set] : setOf) {
        EXPECT_EQ(set, &RateTables::forRate(fs)) << "fs " << fs;
        EXPECT_EQ(set->sampleRate, fs);
        EXPECT_EQ(mismatchesWithFormulas(*set, fs), 0) << "fs " << fs;
    }
    // The set every thread read is complete: its last band is the plain sine.
    const Wavetables& w = Wavetables::instance();
    for (int j = 0; j < Wavetables::kLength; ++j)
        ASSERT_EQ(w.saw[21][j], std::sin(j * (6.283185307179586 * 0.00048828125))) << "position " << j;
}

} // namespace
