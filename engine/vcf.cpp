#include "engine/vcf.h"

#include "engine/rate_tables.h"
#include "engine/sample_rate.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct ResonanceScale {
    double values[pitch::kTableSize];
    ResonanceScale()
    {
        for (int i = 0; i < pitch::kTableSize; ++i) {
            const double f = pitch::convert2Hz(i);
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

VCF::VCF()
    : LadderState<double, LowPass>{}, rate(&RateTables::forRate(sample_rate::kDefault)), reso(resoScaler())
{
    fourPole = true;
    lastIndex = -1;
    dc = 1e-13;
    smoother.init(sampleRate, 10.0);
    reset();
}

void VCF::setSampleRate(double fs)
{
    fs = sample_rate::sanitized(fs);
    if (fs != sampleRate) {
        sampleRate = fs;
        rate = &RateTables::forRate(fs);
    }
    smoother.init(sampleRate, 10.0);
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
    smoother.x1 = smoother.x2 = smoother.y1 = smoother.y2 = 0.0;
    lastIndex = -1;
    cacheValid = false;
    s1 = 0.0;
    s2 = 1.0;
    s3 = 0.0;
    s4 = -1.0;
    G4 = G = E = gain = c = 0.0;
}
