#include "engine/dco.h"

#include "engine/rate_tables.h"
#include "engine/sample_rate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

DCO::DCO()
    : OscillatorState<double>{}, tables(&Wavetables::instance()), rate(&RateTables::forRate(sample_rate::kDefault))
{
    reset();
}

void DCO::setSampleRate(double fs)
{
    if (sample_rate::sanitized(fs) != rate->sampleRate)
        rate = &RateTables::forRate(fs);
}

double DCO::sampleRate() const
{
    return rate->sampleRate;
}

void DCO::setWaveForm(Properties::WaveForm w)
{
    // Anything but a known code is silence, never a read outside the tables.
    waveForm = (w >= Properties::WaveSaw && w <= Properties::WaveOff) ? w : Properties::WaveOff;
    planRead();
}

void DCO::setOctave(Properties::Octave o)
{
    octaveShift = o == Properties::Feet16 ? -1 : (o == Properties::Feet4 ? 1 : 0);
    pitchOffset = octaveShift * pitch::kUnitsPerOctave + transpose;
}

void DCO::setTranspose(int semitones)
{
    transpose = semitones * pitch::kUnitsPerSemitone;
    pitchOffset = transpose + octaveShift * pitch::kUnitsPerOctave;
}

void DCO::update(int pitch, double width)
{
    const long long index = std::clamp<long long>(static_cast<long long>(pitch) + pitchOffset, 0,
                                                  pitch::kMaxPitch);
    phaseInc = rate->freq2PhInc[index];
    // Larger-then-smaller: a width that is not a number counts as 0.
    const double w = std::min(1.0, std::max(0.0, width));
    pulseMode = w < 1.0 && waveForm == Properties::WaveSquare;
    phase2 = static_cast<int>(w * 67108864.0 + phase1) & kPhaseMask;
    band = bandFor(phaseInc);
    planRead();
}

void DCO::planRead()
{
    const bool off = waveForm == Properties::WaveOff;
    const double* row = (*tables->wave[off || pulseMode ? Properties::WaveSaw : waveForm])[band];
    rowStart = int((reinterpret_cast<uintptr_t>(row) - reinterpret_cast<uintptr_t>(waves())) / sizeof(double));
    step = off ? 0 : phaseInc;
    second = pulseMode && !off ? 1.0 : 0.0;
    scale = off ? 0.0 : (pulseMode ? 0.5 : 1.0);
}

namespace {

// The constant is slightly above 1/sqrt(2), so every power of two lands one
// band higher than the exact ratio would give; bands 1 and 2 are never chosen.
constexpr int bandOfWholeSteps(int q)
{
    double c = static_cast<double>(q);
    int m = 0;
    do {
        c = c * 0.7071067811865476;
        ++m;
    } while (c > 1.0);
    return m < Wavetables::kBands - 1 ? m : Wavetables::kBands - 1;
}

// From 1024 whole table positions per sample on, every step reads the top band.
constexpr int kStepsBelowTopBand = 1024;

// The band of every step below that, worked out once by the same rule.
constexpr auto kBandOfWholeSteps = [] {
    std::array<unsigned char, kStepsBelowTopBand> bands{};
    for (int q = 0; q < kStepsBelowTopBand; ++q)
        bands[size_t(q)] = static_cast<unsigned char>(bandOfWholeSteps(q));
    return bands;
}();

} // namespace

int DCO::bandFor(int phaseInc)
{
    if (phaseInc < 131072)
        return 0;
    const int q = phaseInc >> 16;
    return q < kStepsBelowTopBand ? kBandOfWholeSteps[size_t(q)] : Wavetables::kBands - 1;
}

// A random start with the low 11 bits clear; the instrument never seeds rand.
void DCO::reset()
{
    phase1 = (std::rand() % 65536) * 2048;
    phase2 = 0;
    phaseInc = 0;
    planRead();
}
