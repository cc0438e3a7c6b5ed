#pragma once

#include "engine/filter.h"
#include "engine/ladder_step.h"
#include "engine/numeric.h"
#include "engine/rate_tables.h"

// The resonant low-pass of a voice: four identical one-pole stages in a
// ladder whose feedback from the fourth stage is solved without a unit delay
// (zero-delay feedback) and saturated softly. The output taps the fourth
// stage (24 dB per octave) or the second (12 dB). The cutoff is a pitch: a
// base that a 10 Hz low-pass glides toward, plus an integer modulation per
// sample; coefficients are looked up by pitch and recomputed only when the
// rounded cutoff index changes.
class VCF : public LadderState<double, LowPass> {
public:
    VCF();

    // Tables and smoother of the rate; reset() clears the state.
    void setSampleRate(double fs);
    void reset();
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
        glideStep(*this);
        lookUpCoefficients(*this, numeric::roundToInt(modulation + smoothed), rate->stages);
        return ladderStep(*this, *this, x);
    }

    // A rational approximation of 5 tanh(B / 5), continuous at |B / 5| = 3
    // where it reaches +-5 exactly, so clamping first changes nothing.
    static double clamp(double B) { return saturate(B); }

    // The pitch-indexed tables of the filter's current rate.
    const RateTables& tables() const { return *rate; }

    double sampleRate = 44100.0;

private:
    const RateTables* rate;
};
