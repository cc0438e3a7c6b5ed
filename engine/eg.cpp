#include "engine/eg.h"

#include "engine/sample_rate.h"

#include <cmath>

namespace {

// Segment times in seconds for the positions 0..15 of the time parameters.
const double legacyTime[16] = {0.001, 0.005, 0.01, 0.02, 0.03, 0.04, 0.05, 0.07,
                               0.12,  0.2,   0.35, 0.7,  1.2,  2.0,  3.0,  15.0};

constexpr double kAttackTarget = 1.1111111111111112;     // 10/9
constexpr double kReleaseTarget = -0.1111111111111111;   // -1/9

} // namespace

EG::EG() : EnvelopeState<double>{}
{
    decayCoefficient = getTiming(decay);
}

void EG::setSampleRate(double fs)
{
    k = 2.302585092994046 / sample_rate::sanitized(fs);
    decayCoefficient = getTiming(decay);
}

void EG::reset()
{
    segment = Off;
    rate = 0.0;
    level = 0.0;
}

// The per-sample fraction of the remaining distance, such that one segment
// time covers 90 % of the way to the target.
double EG::getTiming(double x) const
{
    // Written so that a value that is not a number counts as 0.
    const double t = x >= 1.0 ? 15.0 : (x > 0.0 ? 15.0 * x : 0.0);
    const double i = std::floor(t);
    const double j = std::ceil(t);
    const int lo = static_cast<int>(i);
    const double time = i == j ? legacyTime[lo]
                               : (legacyTime[lo + 1] - legacyTime[lo]) * (t - i) + legacyTime[lo];
    return k / time;
}

void EG::runSegment(Segment s, double newTarget, double newCoefficient)
{
    segment = s;
    target = newTarget;
    coefficient = rate = newCoefficient;
}

// A new attack starts wherever the envelope stands: no click from a reset.
void EG::start()
{
    runSegment(Attack, kAttackTarget, getTiming(attack));
}

void EG::stop()
{
    if (level > 0.0) {
        runSegment(Release, kReleaseTarget, getTiming(release));
    } else {
        segment = Off;
        rate = 0.0;
        level = 0.0;
    }
}

void EG::setAttack(double x)
{
    attack = x;
    if (segment == Attack)
        coefficient = rate = getTiming(attack);
}

void EG::setDecay(double x)
{
    decay = x;
    decayCoefficient = getTiming(decay);
    if (segment == Decay)
        coefficient = rate = decayCoefficient;
}

void EG::setSustain(double x)
{
    sustainLevel = x;
    if (segment == Decay)
        target = sustainLevel;
}

void EG::setRelease(double x)
{
    release = x;
    if (segment == Release)
        coefficient = rate = getTiming(release);
}
