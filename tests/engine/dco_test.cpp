#include "engine/dco.h"

#include "engine/pitch.h"
#include "engine/rate_tables.h"
#include "support/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

using Properties::WaveForm;

constexpr int kCycle = 1 << 27;          // one cycle in phase units
constexpr int kNyquistStep = 1 << 26;    // a step of half a cycle per sample

// An oscillator at `fs` with no octave shift (Feet8), so that the pitch passed
// to update is the pitch it plays.
DCO oscillator(double fs, WaveForm w)
{
    DCO d;
    d.setSampleRate(fs);
    d.setOctave(Properties::Feet8);
    d.setTranspose(0);
    d.setWaveForm(w);
    return d;
}

std::vector<double> render(DCO& d, int n)
{
    std::vector<double> out(n);
    for (double& x : out)
        x = d.process();
    return out;
}

double stepHz(int phaseInc, double fs)
{
    return phaseInc * fs / kCycle;
}

const Wavetables& waves()
{
    return Wavetables::instance();
}

// Level of the component near `hz`: the energy of the Hann main lobe summed
// over +-2 bins, which does not depend on where the line falls between bins.
double lineLevel(const spectrum::Spectrum& s, double hz)
{
    const int centre = s.binOf(hz);
    double energy = 0.0;
    for (int k = std::max(0, centre - 2); k <= std::min(int(s.magnitude.size()) - 1, centre + 2); ++k)
        energy += s.magnitude[k] * s.magnitude[k];
    return std::sqrt(energy / 1.5);   // 1.5 = the Hann window's noise bandwidth in bins
}

// --- Band map ----------------------------------------------------------------

// Rows of the band map (q = phaseInc >> 16); the
// first row is the phaseInc < 131072 rule.
struct BandRow {
    int qLow;
    int qHigh;
    int band;
};
const BandRow kBandRows[] = {
    {0, 1, 0},        {2, 2, 3},        {3, 3, 4},        {4, 5, 5},        {6, 7, 6},
    {8, 11, 7},       {12, 15, 8},      {16, 22, 9},      {23, 31, 10},     {32, 45, 11},
    {46, 63, 12},     {64, 90, 13},     {91, 127, 14},    {128, 181, 15},   {182, 255, 16},
    {256, 362, 17},   {363, 511, 18},   {512, 724, 19},   {725, 1023, 20},  {1024, 2047, 21},
};

TEST(DCO, ChoosesBandFromPhaseIncrement)
{
    for (const BandRow& row : kBandRows) {
        const int first = row.qLow << 16;
        const int last = (row.qHigh << 16) | 0xFFFF;
        EXPECT_EQ(DCO::bandFor(first), row.band) << "first step of row q " << row.qLow << ".." << row.qHigh;
        EXPECT_EQ(DCO::bandFor(last), row.band) << "last step of row q " << row.qLow << ".." << row.qHigh;
        for (int q = row.qLow; q <= row.qHigh; ++q) {
            ASSERT_EQ(DCO::bandFor(q << 16), row.band) << "q " << q;
            ASSERT_EQ(DCO::bandFor((q << 16) | 0x8000), row.band) << "q " << q << " + half";
        }
    }
}

struct StepCase {
    int phaseInc;
    int band;
};
const StepCase kBandEdges[] = {
    {0, 0},         {1, 0},         {65535, 0},     {65536, 0},      {131071, 0},
    {131072, 3},    {196607, 3},    {196608, 4},    {262144, 5},     {393216, 6},
    {524288, 7},    {786432, 8},    {1048576, 9},   {1507328, 10},   {2097152, 11},
    {3014656, 12},  {4194304, 13},  {5963776, 14},  {8388608, 15},   {11927552, 16},
    {16777216, 17}, {23789568, 18}, {33554432, 19}, {47513600, 20},  {67108863, 20},
    {67108864, 21}, {kCycle - 1, 21}, {RateTables::kMaxPhaseInc, 21},
};

TEST(DCO, BandEdgesAndTheTwoPositionRule)
{
    for (const StepCase& c : kBandEdges)
        EXPECT_EQ(DCO::bandFor(c.phaseInc), c.band) << "phaseInc " << c.phaseInc;
}

struct PitchCase {
    int pitch;
    int phaseInc;
    int band;
};
const PitchCase kPitchesAt44100[] = {
    {0, 24883, 0}, {3072, 99531, 0}, {7680, 796255, 8}, {8832, 1339133, 9}, {17280, 60602277, 20},
};

TEST(DCO, UpdateSetsTheExpectedStepAndBand)
{
    DCO d = oscillator(44100.0, Properties::WaveSaw);
    for (const PitchCase& c : kPitchesAt44100) {
        d.update(c.pitch, 1.0);
        EXPECT_EQ(d.phaseInc, c.phaseInc) << "pitch " << c.pitch;
        EXPECT_EQ(d.band, c.band) << "pitch " << c.pitch;
    }
}

// The band map does not keep every band below Nyquist. With
// the top harmonic at n_b * phaseInc / 2^27 * fs, it passes fs / 2 when
// n_b * phaseInc > 2^26, and the map allows that at these q = phaseInc >> 16:
// q 1 reads band 0 (1024 harmonics) at one to two positions per sample, up to
// twice Nyquist; the odd bands overshoot at the top of their rows, where
// n_b * (q + 1) > 1024: band 3 at q 2, band 5 at q 5, band 7 at q 11, band 9
// at q 22, band 11 at q 44..45, band 15 at q 170..181, band 17 at q 341..362
// (by at most 7 %). Every other step keeps the band's top harmonic at or below
// fs / 2. The check covers every table entry at three rates.
bool bandMapMayOvershoot(int q)
{
    return q == 1 || q == 2 || q == 5 || q == 11 || q == 22 || q == 44 || q == 45 ||
           (q >= 170 && q <= 181) || (q >= 341 && q <= 362);
}

TEST(DCO, TopHarmonicStaysBelowNyquistOutsideTheOvershootingSteps)
{
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        const RateTables& t = RateTables::forRate(fs);
        for (int pitch = 0; pitch <= pitch::kMaxPitch; ++pitch) {
            const int inc = t.freq2PhInc[pitch];
            const int band = DCO::bandFor(inc);
            const long long top = static_cast<long long>(Wavetables::harmonicsInBand(band)) * inc;
            if (top <= kNyquistStep)
                continue;
            const int q = inc >> 16;
            ASSERT_TRUE(bandMapMayOvershoot(q))
                << "fs " << fs << " pitch " << pitch << " band " << band << " top harmonic at "
                << double(top) / kNyquistStep << " x Nyquist";
            ASSERT_LE(double(top) / kNyquistStep, band == 0 ? 2.0 : 1.07)
                << "fs " << fs << " pitch " << pitch << " band " << band;
        }
    }
}

// --- Octave, transpose, pitch clamping ------------------------------------------

TEST(DCO, ConstructsWithItsDefaults)
{
    DCO d;
    EXPECT_EQ(d.octaveShift, -1);
    EXPECT_EQ(d.transpose, 0);
    EXPECT_FALSE(d.pulseMode);
    EXPECT_EQ(d.band, 0);
    EXPECT_EQ(d.phase2, 0);
    EXPECT_EQ(d.phaseInc, 0);
    EXPECT_GE(d.phase1, 0);
    EXPECT_LT(d.phase1, kCycle);
    EXPECT_EQ(d.phase1 % 2048, 0);
    EXPECT_EQ(d.sampleRate(), 44100.0);
}

struct OffsetCase {
    Properties::Octave octave;
    int semitones;
    int octaveShift;
    int pitchOffset;
};
const OffsetCase kOffsets[] = {
    {Properties::Feet16, 0, -1, -1536},   {Properties::Feet8, 0, 0, 0},
    {Properties::Feet4, 0, 1, 1536},      {Properties::Feet16, 7, -1, -1536 + 896},
    {Properties::Feet4, -12, 1, 0},       {Properties::Feet8, 5, 0, 640},
    {Properties::Octave(3), 2, 0, 256},   {Properties::Octave(-1), -3, 0, -384},
};

TEST(DCO, OctaveAndTransposeMakeThePitchOffset)
{
    for (const OffsetCase& c : kOffsets) {
        DCO a;
        a.setOctave(c.octave);
        a.setTranspose(c.semitones);
        DCO b;   // the other order gives the same offset
        b.setTranspose(c.semitones);
        b.setOctave(c.octave);
        for (const DCO* d : {&a, &b}) {
            EXPECT_EQ(d->octaveShift, c.octaveShift) << "octave " << c.octave << " semitones " << c.semitones;
            EXPECT_EQ(d->transpose, c.semitones * 128) << "octave " << c.octave << " semitones " << c.semitones;
            EXPECT_EQ(d->pitchOffset, c.pitchOffset) << "octave " << c.octave << " semitones " << c.semitones;
        }
    }
}

struct ClampCase {
    Properties::Octave octave;
    int semitones;
    int pitch;
    int index;   // the freq2PhInc entry that update must read
};
const ClampCase kClamps[] = {
    {Properties::Feet8, 0, -1, 0},                 {Properties::Feet8, 0, INT_MIN, 0},
    {Properties::Feet8, 0, 17281, 17280},          {Properties::Feet8, 0, INT_MAX, 17280},
    {Properties::Feet16, 0, 1000, 0},              {Properties::Feet16, 0, 1536, 0},
    {Properties::Feet16, 0, 1537, 1},              {Properties::Feet16, 0, 8832, 7296},
    {Properties::Feet16, -12, 3072, 0},            {Properties::Feet16, 0, INT_MIN, 0},
    {Properties::Feet4, 0, 15744, 17280},          {Properties::Feet4, 0, 15743, 17279},
    {Properties::Feet4, 0, 17000, 17280},          {Properties::Feet4, 12, INT_MAX, 17280},
    {Properties::Feet4, 7, 8832, 8832 + 1536 + 896}, {Properties::Feet8, -7, 100, 0},
    {Properties::Feet8, 7, 17000, 17280},          {Properties::Feet8, -1, 8960, 8832},
};

TEST(DCO, UpdateClampsThePitchPlusOffsetToTheTable)
{
    const RateTables& t = RateTables::forRate(44100.0);
    for (const ClampCase& c : kClamps) {
        DCO d = oscillator(44100.0, Properties::WaveSaw);
        d.setOctave(c.octave);
        d.setTranspose(c.semitones);
        d.update(c.pitch, 1.0);
        EXPECT_EQ(d.phaseInc, t.freq2PhInc[c.index])
            << "octave " << c.octave << " semitones " << c.semitones << " pitch " << c.pitch;
        EXPECT_EQ(d.band, DCO::bandFor(t.freq2PhInc[c.index])) << "pitch " << c.pitch;
    }
}

// --- Pulse width ----------------------------------------------------------------

TEST(DCO, WidthOfOneOrMoreReadsTheSquareTable)
{
    for (double width : {1.0, 1.5, 1e300, std::numeric_limits<double>::infinity()}) {
        DCO d = oscillator(44100.0, Properties::WaveSquare);
        d.update(8832, width);
        EXPECT_FALSE(d.pulseMode) << "width " << width;
        EXPECT_EQ(d.phase2, (d.phase1 + (1 << 26)) & DCO::kPhaseMask) << "width " << width;
        for (int n = 0; n < 500; ++n) {
            const double expected = waves().sqr[d.band][d.phase1 >> 16];
            ASSERT_EQ(d.process(), expected) << "width " << width << " sample " << n;
        }
    }
}

TEST(DCO, HalfWidthPulseReadsTheSawAQuarterCycleApart)
{
    DCO d = oscillator(44100.0, Properties::WaveSquare);
    d.update(7680, 0.5);
    EXPECT_TRUE(d.pulseMode);
    EXPECT_EQ((d.phase2 - d.phase1) & DCO::kPhaseMask, kCycle / 4);
    for (int n = 0; n < 500; ++n) {
        const double* saw = waves().saw[d.band];
        const double expected = (saw[d.phase1 >> 16] - saw[d.phase2 >> 16]) * 0.5;
        ASSERT_EQ(d.process(), expected) << "sample " << n;
    }
}

TEST(DCO, PulsePhaseOffsetIsWidthHalfCycles)
{
    for (double width : {0.0, 0.1, 0.25, 0.5, 0.75, 0.999}) {
        DCO d = oscillator(44100.0, Properties::WaveSquare);
        d.update(8832, width);
        EXPECT_EQ(d.phase2, static_cast<int>(width * 67108864.0 + d.phase1) & DCO::kPhaseMask)
            << "width " << width;
        EXPECT_TRUE(d.pulseMode) << "width " << width;
    }
}

TEST(DCO, WidthZeroOrLessIsSilenceInPulseMode)
{
    for (double width : {0.0, -0.0, -0.5, -1e300, -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        DCO d = oscillator(44100.0, Properties::WaveSquare);
        d.update(8832, width);
        EXPECT_TRUE(d.pulseMode) << "width " << width;
        EXPECT_EQ(d.phase2, d.phase1) << "width " << width;
        for (int n = 0; n < 500; ++n) {
            const double x = d.process();
            ASSERT_TRUE(std::isfinite(x)) << "width " << width;
            ASSERT_EQ(x, 0.0) << "width " << width << " sample " << n;
        }
    }
}

TEST(DCO, PulseModeIsOnlyForTheSquare)
{
    for (WaveForm w : {Properties::WaveSaw, Properties::WaveStep16, Properties::WaveStep8,
                       Properties::WaveStep4}) {
        DCO d = oscillator(44100.0, w);
        d.update(8832, 0.5);
        EXPECT_FALSE(d.pulseMode) << "wave " << w;
        for (int n = 0; n < 200; ++n) {
            const double expected = (*waves().wave[w])[d.band][d.phase1 >> 16];
            ASSERT_EQ(d.process(), expected) << "wave " << w << " sample " << n;
        }
    }
}

// A new wave form is read at the next process; pulse mode follows at the next update.
TEST(DCO, WaveFormChangesAtProcessPulseModeAtUpdate)
{
    DCO d = oscillator(44100.0, Properties::WaveSaw);
    d.update(8832, 0.5);
    d.setWaveForm(Properties::WaveStep8);
    int position = d.phase1 >> 16;
    EXPECT_EQ(d.process(), waves().s_8[d.band][position]);
    d.setWaveForm(Properties::WaveSquare);
    EXPECT_FALSE(d.pulseMode);
    position = d.phase1 >> 16;
    EXPECT_EQ(d.process(), waves().sqr[d.band][position]);
    d.update(8832, 0.5);
    EXPECT_TRUE(d.pulseMode);
}

// --- Off, phase reset, phase range -------------------------------------------------

TEST(DCO, WaveOffReturnsZeroAndKeepsThePhases)
{
    DCO d = oscillator(44100.0, Properties::WaveSaw);
    d.update(8832, 0.3);
    for (int n = 0; n < 17; ++n)
        d.process();
    d.setWaveForm(Properties::WaveOff);
    d.update(8832, 0.3);
    const int p1 = d.phase1, p2 = d.phase2;
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(d.process(), 0.0) << "sample " << n;
    EXPECT_EQ(d.phase1, p1);
    EXPECT_EQ(d.phase2, p2);
}

TEST(DCO, SetSampleRateAndResetDrawNewPhasesAlsoAtTheRateInUse)
{
    for (double fs : {44100.0, 48000.0, 48000.0, 44100.0}) {
        DCO d = oscillator(48000.0, Properties::WaveSquare);
        d.update(9000, 0.4);
        for (int n = 0; n < 33; ++n)
            d.process();
        ASSERT_NE(d.phaseInc, 0);
        // phase1 is the next rand() value mod 65536, times 2048.
        std::srand(1234u);
        const int expected = (std::rand() % 65536) * 2048;
        std::srand(1234u);
        d.setSampleRate(fs);
        d.reset();
        EXPECT_EQ(d.phase1, expected) << "fs " << fs;
        EXPECT_EQ(d.phase1 % 2048, 0) << "fs " << fs;
        EXPECT_GE(d.phase1, 0) << "fs " << fs;
        EXPECT_LT(d.phase1, kCycle) << "fs " << fs;
        EXPECT_EQ(d.phase2, 0) << "fs " << fs;
        EXPECT_EQ(d.phaseInc, 0) << "fs " << fs;
        EXPECT_EQ(d.sampleRate(), fs);
    }
    EXPECT_EQ(&RateTables::forRate(48000.0), &RateTables::forRate(48000.0));
}

TEST(DCO, PhasesStayInsideOneCycleWhileRunning)
{
    for (double fs : {1000.0, 8000.0, 44100.0, 192000.0}) {
        DCO d = oscillator(fs, Properties::WaveSquare);
        for (int pitch : {0, 8832, 16000, 17280}) {
            d.update(pitch, 0.7);
            for (int n = 0; n < 3000; ++n) {
                const int p1 = d.phase1, p2 = d.phase2;
                d.process();
                ASSERT_EQ(d.phase1, (p1 + d.phaseInc) & DCO::kPhaseMask) << "fs " << fs << " pitch " << pitch;
                ASSERT_EQ(d.phase2, (p2 + d.phaseInc) & DCO::kPhaseMask) << "fs " << fs << " pitch " << pitch;
                ASSERT_GE(d.phase1, 0);
                ASSERT_LT(d.phase1, kCycle);
                ASSERT_GE(d.phase2, 0);
                ASSERT_LT(d.phase2, kCycle);
            }
        }
    }
}

// --- Bad sample rates ----------------------------------------------------------------

TEST(DCO, BadSampleRatesGiveFiniteOutputAndStepsThatCannotOverflow)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double fs : {0.0, -0.0, -1.0, -44100.0, -inf, std::numeric_limits<double>::quiet_NaN(), inf,
                      1e-300, 1.0, 999.0, 1e7, 1e300, std::numeric_limits<double>::max()}) {
        DCO d = oscillator(fs, Properties::WaveSaw);
        EXPECT_TRUE(std::isfinite(d.sampleRate()) && d.sampleRate() > 0.0) << "fs " << fs;
        EXPECT_EQ(d.phaseInc, 0) << "fs " << fs;
        for (WaveForm w : {Properties::WaveSaw, Properties::WaveSquare, Properties::WaveStep16}) {
            d.setWaveForm(w);
            for (int pitch : {0, 8832, 17280}) {
                d.update(pitch, 0.5);
                EXPECT_GE(d.phaseInc, 0) << "fs " << fs << " pitch " << pitch;
                EXPECT_LE(d.phaseInc, RateTables::kMaxPhaseInc) << "fs " << fs << " pitch " << pitch;
                for (int n = 0; n < 256; ++n) {
                    const double x = d.process();
                    ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 4.0) << "fs " << fs << " pitch " << pitch;
                    ASSERT_TRUE(d.phase1 >= 0 && d.phase1 < kCycle) << "fs " << fs << " pitch " << pitch;
                }
            }
        }
    }
}

// --- Measured from rendered audio ------------------------------------------------------

struct FundamentalCase {
    double fs;
    int pitch;
    double hz;
};
const FundamentalCase kFundamentals[] = {
    {44100.0, 8832, 440.0},  {48000.0, 8832, 440.0},   {96000.0, 8832, 440.0},
    {44100.0, 7680, 261.626}, {48000.0, 4224, 55.0},   {44100.0, 11904, 1760.0},
    {48000.0, 12544, 2349.318},
};

// The fundamental by FFT (32768 samples, peak refined by interpolation)
// within 0.05 Hz, under 0.2 cent at 440 Hz.
TEST(DCOSpectrum, SawtoothFundamentalIsThePitch)
{
    for (const FundamentalCase& c : kFundamentals) {
        DCO d = oscillator(c.fs, Properties::WaveSaw);
        d.update(c.pitch, 1.0);
        const spectrum::Spectrum s = spectrum::analyse(render(d, 32768), c.fs);
        const double peak = s.peakHz(0.7 * c.hz, 1.3 * c.hz);
        // The step's own frequency is within fs / 2^27 (< 0.001 Hz) of the pitch;
        // the rest of the tolerance is the peak interpolation's (about 1/60 bin).
        EXPECT_NEAR(peak, c.hz, 0.05) << "fs " << c.fs << " pitch " << c.pitch;
    }
}

// Rendered sawtooths across the keyboard, at pitches whose band holds no
// harmonic above fs / 2. Every bin that is not within a few main-lobe widths
// of a harmonic k * f, k = 0..n_b, must lie well below the fundamental: a
// harmonic folded back from above Nyquist would show there, and so would
// content above the band's top harmonic.
//
// The floor is the table lookup's: process() reads without interpolation, so
// the phase is truncated to 1/2048 of a cycle, and that error (at most one
// position) adds spurs at about 20 log10(1/2048) = -66 dB re the fundamental.
// From band 4 up they measure -63.4 to -66.5 dB over 2048 start phases, so
// the limit there is -60 dB, which still catches a fold from any of those
// bands (their quietest harmonic, the top one at 0.54 / n_b, is -53.5 dB or
// louder). Bands 0 and 3 (below about 65 Hz) hold hundreds of harmonics, each
// with its own spurs, and band 0 holds table positions for more than one
// sample; the worst there is -58 dB, so their limit is -55 dB.
double lookupFloorDb(int band)
{
    return band <= 3 ? -55.0 : -60.0;
}

struct BandLimitCase {
    double fs;
    int note;
};
const BandLimitCase kBandLimitCases[] = {
    {44100.0, 12},  {44100.0, 31},  {44100.0, 36},  {44100.0, 48},  {44100.0, 60},
    {44100.0, 69},  {44100.0, 84},  {44100.0, 96},  {44100.0, 104}, {44100.0, 108},
    {44100.0, 115}, {44100.0, 120}, {44100.0, 124}, {44100.0, 127}, {44100.0, 130},
    {44100.0, 133}, {44100.0, 135}, {48000.0, 40},  {48000.0, 64},  {48000.0, 76},
    {48000.0, 90},  {48000.0, 100}, {48000.0, 112}, {48000.0, 122}, {48000.0, 128},
    {48000.0, 134},
};

TEST(DCOSpectrum, SawtoothHoldsNothingButItsBandsHarmonics)
{
    constexpr int kSamples = 8192;
    for (const BandLimitCase& c : kBandLimitCases) {
        DCO d = oscillator(c.fs, Properties::WaveSaw);
        d.update(c.note * 128, 1.0);
        const int n = Wavetables::harmonicsInBand(d.band);
        ASSERT_LE(static_cast<long long>(n) * d.phaseInc, kNyquistStep)
            << "note " << c.note << " at " << c.fs << " is not a clean case";
        const double f = stepHz(d.phaseInc, c.fs);
        const spectrum::Spectrum s = spectrum::analyse(render(d, kSamples), c.fs);
        const double margin = 12.0 * s.binHz();   // Hann leakage is below -74 dB there
        const double fundamental = lineLevel(s, f);
        double worstDb = -400.0, worstHz = 0.0;
        for (int k = s.binOf(margin); k < int(s.magnitude.size()); ++k) {
            const double hz = s.frequencyOf(k);
            const double h = std::round(hz / f);
            if (h <= n && std::fabs(hz - h * f) < margin)
                continue;
            const double db = spectrum::toDb(s.magnitude[k] / fundamental);
            if (db > worstDb)
                worstDb = db, worstHz = hz;
        }
        EXPECT_LT(worstDb, lookupFloorDb(d.band))
            << "note " << c.note << " at " << c.fs << " Hz (band " << d.band << ", " << n
            << " harmonics of " << f << " Hz): " << worstDb << " dB at " << worstHz << " Hz";
    }
}

// The other side of the band map (see TopHarmonicStaysBelowNyquist...): note
// 106 at 44100 Hz (3729 Hz) plays band 15, whose 6th harmonic at 22376 Hz is
// above Nyquist and folds to fs - 6 f = 21724 Hz at its table weight 0.54 / 6.
TEST(DCOSpectrum, OvershootingBandFoldsItsTopHarmonic)
{
    DCO d = oscillator(44100.0, Properties::WaveSaw);
    d.update(106 * 128, 1.0);
    ASSERT_EQ(d.band, 15);
    const double f = stepHz(d.phaseInc, 44100.0);
    const spectrum::Spectrum s = spectrum::analyse(render(d, 8192), 44100.0);
    const double folded = spectrum::toDb(lineLevel(s, 44100.0 - 6 * f) / lineLevel(s, f));
    EXPECT_NEAR(folded, spectrum::toDb(0.54 / 6), 1.0);
}

// Harmonic k of a band-n square or pulse relative to the fundamental, from
// the sawtooth's weights: 0.5 * (saw(x) - saw(x + w half-cycles)) scales
// harmonic k by |sin(k w pi / 2)|.
double pulseHarmonicDb(int k, int n, double width)
{
    const auto g = [n](int h) {
        return h == 1 ? 1.0 : (std::cos((h - 1) * 1.5707963267948966 / (n - 1)) * 0.46 + 0.54) / h;
    };
    const double pi = 3.141592653589793;
    return spectrum::toDb(g(k) * std::fabs(std::sin(k * width * pi / 2)) / std::sin(width * pi / 2));
}

struct PulseCase {
    double width;
    int missingEvery;   // harmonics that are multiples of this vanish
};
const PulseCase kPulses[] = {{1.0, 2}, {0.5, 4}};

TEST(DCOSpectrum, SquareAndHalfWidthPulseHaveTheirHarmonicPattern)
{
    for (const PulseCase& c : kPulses) {
        DCO d = oscillator(44100.0, Properties::WaveSquare);
        d.update(7680, c.width);   // 261.6 Hz, band 8 (64 harmonics)
        const int n = Wavetables::harmonicsInBand(d.band);
        const double f = stepHz(d.phaseInc, 44100.0);
        const spectrum::Spectrum s = spectrum::analyse(render(d, 16384), 44100.0);
        const double fundamental = lineLevel(s, f);
        for (int k = 2; k <= 24; ++k) {
            const double db = spectrum::toDb(lineLevel(s, k * f) / fundamental);
            if (k % c.missingEvery == 0)
                EXPECT_LT(db, -60.0) << "width " << c.width << " harmonic " << k;
            else
                EXPECT_NEAR(db, pulseHarmonicDb(k, n, c.width), 0.2)
                    << "width " << c.width << " harmonic " << k;
        }
    }
}

} // namespace
