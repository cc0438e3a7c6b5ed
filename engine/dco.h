#pragma once

#include "engine/oscillator_step.h"
#include "engine/properties.h"
#include "engine/wavetables.h"

class RateTables;

// The oscillator of a voice: a 27-bit phase accumulator that reads the
// band-limited tables without interpolation. Pitch, pulse width and band are
// set once per control tick; each sample is one or two table reads. Pulse
// waves are not stored: they are the difference of two sawtooth reads.
class DCO : public OscillatorState<double> {
public:
    DCO();

    // Tables of the rate; reset() draws new start phases.
    void setSampleRate(double sampleRate);
    void reset();
    void setWaveForm(Properties::WaveForm w);
    void setOctave(Properties::Octave o);
    void setTranspose(int semitones);

    // Once per control tick and at note-on.
    void update(int pitch, double width);

    double process() { return oscillatorStep(*this, waves(), second != 0.0); }
    // The start of the wavetable set, from which every row is read.
    const double* waves() const { return tables->saw[0]; }

    Properties::WaveForm waveForm = Properties::WaveSaw;
    int octaveShift = -1;
    int transpose = 0;
    bool pulseMode = false;
    int pitchOffset = -1536;
    int band = 0;
    int phaseInc = 0;

    double sampleRate() const;

    // The band for a phase step: one band further for every factor of about
    // 1.41 in the step, so higher notes read tables with fewer harmonics. The
    // top harmonic of an odd band, and of band 0 at one to two positions per
    // sample, can pass Nyquist at the top of its range; the map is kept as the
    // instrument has always played.
    static int bandFor(int phaseInc);

private:
    // The read of each sample for the wave form, pulse mode, band and step.
    void planRead();

    const Wavetables* tables;
    const RateTables* rate;
};
