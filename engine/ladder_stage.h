#pragma once

// What the ladder's coefficients take from the cutoff pitch alone. Kept in a
// table per rate, so that a filter whose cutoff moves every sample divides
// once per sample instead of twice.
struct alignas(32) LadderStage {
    double G;     // g / (2 + g), each stage's gain
    double E;     // (g - 2) / (2 + g)
    double G4;    // G^4, the four stages in a row
    double r;     // the pitch's share of the feedback
};

// From g, the stage frequency (f * pi / fs), and the pitch's share r.
inline LadderStage ladderStage(double g, double r)
{
    const double m = 1.0 / (2.0 + g);
    const double G = g * m;
    return {G, (g - 2.0) * m, (G * G) * (G * G), r};
}

// The pitch-only part of the feedback amount, 4.1 below 500 Hz falling to
// 4.005 above 2 kHz.
inline double resonanceShare(double f)
{
    return f < 500.0 ? 4.1 : f > 2000.0 ? 4.005 : (f - 500.0) * (-0.09499999999999975) / 1500.0 + 4.1;
}
