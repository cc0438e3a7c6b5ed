#pragma once

#include "engine/filter.h"
#include "engine/numeric.h"

#include <algorithm>
#include <cmath>

class RateTables;

// The resonant low-pass of a voice: four identical one-pole stages in a
// ladder whose feedback from the fourth stage is solved without a unit delay
// (zero-delay feedback) and saturated softly. The output taps the fourth
// stage (24 dB per octave) or the second (12 dB). The cutoff is a pitch: a
// base that a 10 Hz low-pass glides toward, plus an integer modulation per
// sample; coefficients are looked up by pitch and recomputed only when the
// rounded cutoff index changes.
class VCF {
public:
    VCF();

    void setSampleRate(double fs);
    void setCutoff(int pitch) { cutoff = pitch; }
    // Jump to the cutoff target, as at note-on.
    void unsmooth()
    {
        smoother.set(cutoff);
        smoothed = cutoff;
    }
    void setResonance(double h);
    void setFourPole(bool on);

    double process(double x, int modulation)
    {
        if (smoothed != cutoff)
            smoothed = smoother.process(cutoff);
        const int a = numeric::roundToInt(modulation + smoothed);
        if (!cacheValid || a != lastIndex)
            computeCoefficients(a);
        const double d = dc;
        dc = -dc;
        const double in = offsetOrZero(x, d);
        using numeric::isNormal;
        // States are nearly always normal: one test keeps the flush off the feedback chain.
        if (isNormal(s1) & isNormal(s2) & isNormal(s3) & isNormal(s4)) [[likely]] {
            s1 -= d;
            s2 -= d;
            s3 -= d;
            s4 -= d;
        } else {
            s1 = offsetOrZero(s1, d);
            s2 = offsetOrZero(s2, d);
            s3 = offsetOrZero(s3, d);
            s4 = offsetOrZero(s4, d);
        }
        const double S = ((s1 * G + s2) * G + s3) * G + s4;
        const double B = (in * G4 + S) * c;
        const double sat = clamp(B);
        const double a1 = (in - k * sat) * G;
        const double y1 = s1 + a1;
        s1 = a1 - E * y1;
        const double a2 = G * y1;
        const double y2 = s2 + a2;
        s2 = a2 - E * y2;
        const double a3 = G * y2;
        const double y3 = s3 + a3;
        s3 = a3 - E * y3;
        const double a4 = G * y3;
        const double y4 = s4 + a4;
        s4 = a4 - E * y4;
        // The 24 dB output is the linear estimate; the states advance with the
        // saturated feedback.
        return (fourPole ? B : y2) * gain;
    }

    // A rational approximation of 5 tanh(B / 5), continuous at |B / 5| = 3
    // where it reaches +-5 exactly, so clamping first changes nothing.
    static double clamp(double B)
    {
        const double z = std::clamp(0.2 * B, -3.0, 3.0);
        return (z * z + 27.0) * (z * 5.0) / (z * z * 9.0 + 27.0);
    }

    // The pitch-only part of the feedback amount, 4.1 below 500 Hz falling to
    // 4.005 above 2 kHz.
    static const double* resoScaler();

    // The pitch-indexed tables of the filter's current rate.
    const RateTables& tables() const { return *rate; }

    double sampleRate = 44100.0;
    LowPass smoother;
    bool fourPole = true;
    double cutoff = 0.0;       // target, pitch units
    double resonance = 0.0;
    double G4 = 0.0;
    double G = 0.0;
    double E = 0.0;
    double k = 0.0;
    double gain = 0.0;
    double c = 0.0;
    int lastIndex = -1;        // cutoff index of the cached coefficients
    // Kept apart from lastIndex: -1 is also a cutoff a modulated filter reaches.
    bool cacheValid = false;
    double s1 = 0.0;
    double s2 = 0.0;
    double s3 = 0.0;
    double s4 = 0.0;
    double smoothed = 0.0;
    double dc = 1e-13;         // anti-denormal offset, sign alternating every sample

private:
    static double offsetOrZero(double v, double d) { return numeric::isNormal(v) ? v - d : 0.0; }
    void computeCoefficients(int index);
    void reset();

    const RateTables* rate;
    const double* reso;
};
