#pragma once

#include "engine/envelope_step.h"

// The ADSR envelope of a voice. Each segment is a one-pole approach stepped
// once per sample. Attack and release aim past their end points (at 10/9 and
// -1/9) so that they arrive at 1 and 0 in finite time, about one segment time
// from the far end; decay aims at the sustain level itself and approaches it
// without arriving. Segment times come from a table of 16 times, addressed by
// the parameter's 0..15 scale with linear interpolation.
class EG : public EnvelopeState<double> {
public:
    EG();

    // Coefficients of the rate; reset() silences the envelope.
    void setSampleRate(double fs);
    void reset();
    double getTiming(double x) const;

    void start();
    void stop();
    void update() { envelopeStep(*this); }
    bool isOn() const { return segment != Off; }

    void setAttack(double x);
    void setDecay(double x);
    void setSustain(double x);
    void setRelease(double x);

    double attack = 0.0;
    double decay = 0.0;
    double release = 0.0;
    double k = 2.302585092994046 / 1000.0;   // ln 10 per sample

private:
    void runSegment(Segment s, double newTarget, double newCoefficient);
};
