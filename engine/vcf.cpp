#include "engine/vcf.h"

#include "engine/rate_tables.h"
#include "engine/sample_rate.h"

#include <memory>

namespace {

struct ResonanceScale {
    double values[PitchScale::kTableSize];
    ResonanceScale()
    {
        for (int i = 0; i < PitchScale::kTableSize; ++i) {
            const double f = PitchScale::convert2Hz(i);
            values[i] = f < 500.0    ? 4.1
                        : f > 2000.0 ? 4.005
                                     : (f - 500.0) * (-0.09499999999999975) / 1500.0 + 4.1;
        }
    }
};

} // namespace

const double* VCF::resoScaler()
{
    static const std::unique_ptr<const ResonanceScale> table(new ResonanceScale);
    return table->values;
}

VCF::VCF() : rate(&RateTables::forRate(sample_rate::kDefault)), reso(resoScaler())
{
    reset();
}

void VCF::setSampleRate(double fs)
{
    fs = sample_rate::sanitized(fs);
    if (fs != sampleRate) {
        sampleRate = fs;
        rate = &RateTables::forRate(fs);
    }
    reset();
}

void VCF::setResonance(double h)
{
    resonance = std::isnan(h) ? 0.0 : std::clamp(h, 0.0, 1.0);
    cacheValid = false;
    lastIndex = -1;
}

void VCF::setFourPole(bool on)
{
    fourPole = on;
    cacheValid = false;
    lastIndex = -1;
}

// A reset kicks the second and fourth stages, so the first samples after it
// are not silent even with silent input.
void VCF::reset()
{
    smoother.init(sampleRate, 10.0);
    lastIndex = -1;
    cacheValid = false;
    s1 = 0.0;
    s2 = 1.0;
    s3 = 0.0;
    s4 = -1.0;
    G4 = G = E = gain = c = 0.0;
}

void VCF::computeCoefficients(int a)
{
    lastIndex = a;
    cacheValid = true;
    const int i = std::clamp(a, 0, PitchScale::kMaxPitch);
    const double g = rate->freq2rad[i];
    const double r = reso[i];
    const double h = resonance;
    double feedback;
    if (fourPole) {
        const double t = 2.0 * std::abs(h - 0.5);
        gain = 2.0 - t * t;
        feedback = h;
    } else {
        gain = h * h + 1.0;
        feedback = 0.75 * (h * h);
    }
    k = r * feedback;
    const double m = 1.0 / (2.0 + g);
    E = (g - 2.0) * m;
    G = g * m;
    G4 = (G * G) * (G * G);
    c = 1.0 / (G4 * k + 1.0);
}
