#include "engine/phaser.h"

#include "engine/sample_rate.h"

void Phaser::setSampleRate(double fs)
{
    wmax = 75398.22368615503 / sample_rate::sanitized(fs);
    G = g1 = g2 = g3 = g4 = c = 0.0;
    left = right = Stages();
}

void Phaser::update(double modulation)
{
    const double x = modulation + offset;
    // Written so that a modulation that is not a number sweeps to 0.
    const double a = x >= 1.0 ? wmax : (x >= 0.0 ? wmax * x : 0.0);
    const double g = (a - 2.0) * (1.0 / (2.0 + a));
    g1 = g2 = g3 = g4 = g;
    G = ((g * g) * g) * g;
    k = feedback * 0.999;
    c = 1.0 / (k * G + 1.0);
}
