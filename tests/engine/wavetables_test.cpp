#include "engine/wavetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kBands = Wavetables::kBands;
constexpr int kLength = Wavetables::kLength;
constexpr double kPi = 3.141592653589793;

// n_b = 1024 / sqrt(2)^b, halves away from zero.
const int kHarmonics[kBands] = {1024, 724, 512, 362, 256, 181, 128, 91, 64, 45, 32,
                                23,   16,  11,  8,   6,   4,   3,   2,  1,  1,  1};

// Weight of harmonic k in a band of n harmonics (the raised-cosine taper).
double weight(int k, int n)
{
    if (k == 1)
        return 1.0;
    return (std::cos((k - 1) * 1.5707963267948966 / (n - 1)) * 0.46 + 0.54) / k;
}

// The sawtooth of one band, summed in the order the tables are built (same
// operations in the same order, so the result must match bit for bit).
std::vector<double> referenceSaw(int band)
{
    std::vector<double> s(kLength);
    const int n = kHarmonics[band];
    for (int k = 1; k <= n; ++k) {
        const double d = k * 6.283185307179586 * 0.00048828125;
        for (int j = 0; j < kLength; ++j)
            s[j] = k == 1 ? std::sin(j * d) : std::sin(j * d) * weight(k, n) + s[j];
    }
    return s;
}

// Amplitude of harmonic k in a single-cycle table (sine part of its DFT).
double sineAmplitude(const double* table, int k)
{
    static const std::vector<double> sine = [] {
        std::vector<double> t(kLength);
        for (int m = 0; m < kLength; ++m)
            t[m] = std::sin(2.0 * kPi * m / kLength);
        return t;
    }();
    double sum = 0.0;
    for (int j = 0; j < kLength; ++j)
        sum += table[j] * sine[(static_cast<long>(k) * j) % kLength];
    return sum * 2.0 / kLength;
}

const Wavetables& waves()
{
    return Wavetables::instance();
}

TEST(Wavetables, HoldsTheHarmonicCountOfEachBand)
{
    for (int b = 0; b < kBands; ++b)
        EXPECT_EQ(Wavetables::harmonicsInBand(b), kHarmonics[b]) << "band " << b;
}

TEST(Wavetables, IsOneProcessWideSet)
{
    EXPECT_EQ(&Wavetables::instance(), &Wavetables::instance());
    const Wavetables& w = waves();
    EXPECT_EQ(w.wave[Properties::WaveSaw], &w.saw);
    EXPECT_EQ(w.wave[Properties::WaveSquare], &w.sqr);
    EXPECT_EQ(w.wave[Properties::WaveStep16], &w.s16);
    EXPECT_EQ(w.wave[Properties::WaveStep8], &w.s_8);
    EXPECT_EQ(w.wave[Properties::WaveStep4], &w.s_4);
}

TEST(Wavetables, SawtoothEqualsTheAdditiveSum)
{
    for (int b = 0; b < kBands; ++b) {
        const std::vector<double> ref = referenceSaw(b);
        int mismatches = 0;
        for (int j = 0; j < kLength; ++j)
            mismatches += waves().saw[b][j] != ref[j];
        EXPECT_EQ(mismatches, 0) << "band " << b;
    }
}

// The table's own spectrum: harmonic 1 at full weight, harmonic n_b at
// 0.54 / n_b, nothing above n_b. (Band 0's harmonic 1024 sits on the table's
// Nyquist position, where the sine is zero at every index, so it is not read.)
TEST(Wavetables, BandHoldsExactlyItsHarmonics)
{
    for (int b : {0, 3, 7, 12, 15, 18, 21}) {
        const int n = kHarmonics[b];
        EXPECT_NEAR(sineAmplitude(waves().saw[b], 1), 1.0, 1e-12) << "band " << b;
        if (n > 1 && n < kLength / 2) {
            EXPECT_NEAR(sineAmplitude(waves().saw[b], n), 0.54 / n, 1e-12) << "band " << b;
        }
        for (int k = 1; k < kLength / 2; ++k) {
            const double expected = k <= n ? weight(k, n) : 0.0;
            ASSERT_NEAR(sineAmplitude(waves().saw[b], k), expected, 1e-12)
                << "band " << b << " harmonic " << k;
        }
    }
}

TEST(Wavetables, OneHarmonicBandsArePureSines)
{
    const Wavetables& w = waves();
    EXPECT_EQ(w.saw[21][512], 1.0);
    EXPECT_EQ(w.sqr[21][512], 1.0);
    EXPECT_EQ(w.s_4[21][512], 0.5);
    for (int b = 19; b < kBands; ++b)
        for (int j = 0; j < kLength; ++j)
            ASSERT_EQ(w.saw[b][j], std::sin(j * (6.283185307179586 * 0.00048828125)))
                << "band " << b << " position " << j;
}

TEST(Wavetables, SawtoothStartsAtZeroInEveryBand)
{
    for (int b = 0; b < kBands; ++b)
        EXPECT_EQ(waves().saw[b][0], 0.0) << "band " << b;
}

// Not normalised: the band-0 sawtooth jumps to about +1.684 just after
// position 0, falls along the ideal ramp (pi - theta) / 2 through 0 at 1024,
// and ends at about -1.684 at 2047.
TEST(Wavetables, BandZeroSawtoothFallsFromPlusToMinusPeak)
{
    const double* s = waves().saw[0];
    const auto [lo, hi] = std::minmax_element(s, s + kLength);
    EXPECT_EQ(hi - s, 1);
    EXPECT_EQ(lo - s, kLength - 1);
    EXPECT_NEAR(*hi, 1.684, 0.0005);
    EXPECT_NEAR(*lo, -1.684, 0.0005);
    EXPECT_NEAR(s[1024], 0.0, 1e-12);
    for (int j = 1; j < kLength; ++j)
        ASSERT_NEAR(s[kLength - j], -s[j], 1e-12) << "odd symmetry at " << j;
    // Away from the jump the taper leaves only a small ripple on the ramp.
    for (int j = 32; j <= kLength - 32; ++j)
        ASSERT_NEAR(s[j], (kPi - 2.0 * kPi * j / kLength) / 2.0, 0.006) << "position " << j;
}

TEST(Wavetables, SquareIsHalfTheSawMinusItselfHalfACycleOn)
{
    const Wavetables& w = waves();
    for (int b = 0; b < kBands; ++b)
        for (int j = 0; j < kLength; ++j)
            ASSERT_EQ(w.sqr[b][j], 0.5 * (w.saw[b][j] - w.saw[b][(j + 1024) % kLength]))
                << "band " << b << " position " << j;
}

// Each staircase is half the band's square plus squares read 2, 4 and 8 times
// faster from the bands 2, 4 and 8 higher (capped at band 21), summed in the
// order they are built.
TEST(Wavetables, StaircasesAddFasterSquaresFromHigherBands)
{
    const Wavetables& w = waves();
    for (int b = 0; b < kBands; ++b) {
        for (int j = 0; j < kLength; ++j) {
            const double t2 = 0.25 * w.sqr[std::min(b, 19) + 2][(2 * j) % kLength];
            const double t4 = 0.125 * w.sqr[std::min(b, 17) + 4][(4 * j) % kLength] + t2;
            const double t8 = 0.0625 * w.sqr[std::min(b, 13) + 8][(8 * j) % kLength] + t4;
            const double base = 0.5 * w.sqr[b][j];
            ASSERT_EQ(w.s_4[b][j], base + t2) << "s_4 band " << b << " position " << j;
            ASSERT_EQ(w.s_8[b][j], base + t4) << "s_8 band " << b << " position " << j;
            ASSERT_EQ(w.s16[b][j], base + t8) << "s16 band " << b << " position " << j;
        }
    }
}

} // namespace
