#include "engine/vcf.h"

#include "engine/rate_tables.h"
#include "engine/sample_rate.h"

#include <algorithm>
#include <cmath>

VCF::VCF()
    : LadderState<double, LowPass>{}, rate(&RateTables::forRate(sample_rate::kDefault))
{
    fourPole = true;
    resonanceTerms(*this);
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
    resonanceTerms(*this);
    cacheValid = false;
    lastIndex = -1;
}

void VCF::setFourPole(bool on)
{
    fourPole = on;
    resonanceTerms(*this);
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
    G4 = G = E = c = 0.0;
}
