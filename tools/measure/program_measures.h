#pragma once
// What a program does with the check phrase, rendered through the bundle:
// level, loudness, tuning, brightness, width, envelope, and a fingerprint by
// which two programs are compared.
#include "host/plugin_host.h"
#include "measure/check_phrase.h"

#include <cstdint>
#include <vector>

namespace measure {

// Spectra of the held C3 and of the three-note chord in third-octave bands,
// and the level in frames of 20 ms over the phrase, all in dB relative to
// their own total or highest level, so that a louder copy is the same sound.
struct Fingerprint {
    std::vector<double> spectrum;
    std::vector<double> envelope;
};

struct ProgramMeasures {
    bool restored = false;
    long nonFinite = 0;
    double phrasePeakDb = -300.0;   // the whole phrase, both channels
    double bigChordPeakDb = -300.0; // the four-note chord
    double loudness = -300.0;       // integrated, LUFS, over the phrase and its release
    double pitchCents = 0.0;        // of the held C3
    double brightnessHz = 0.0;      // spectral centroid of the held C3
    double width = 0.0;             // side against mid level over the phrase
    double attackMs = 0.0;          // until the held C3 comes within 6 dB of its highest level
    double releaseSeconds = 0.0;    // after the phrase's last note-off until 60 dB below its highest level
    Fingerprint print;

    double peakDb() const { return phrasePeakDb > bigChordPeakDb ? phrasePeakDb : bigChordPeakDb; }
};

// Restores `hostState` into a fresh instance of the module's instrument,
// plays `phrase` through it at the phrase's rate and measures the result.
ProgramMeasures measureProgram(host::Module& module, const std::vector<uint8_t>& hostState, const CheckPhrase& phrase);

// How far apart two fingerprints are: the root-mean-square difference in dB
// of the spectra and of the envelopes.
struct Likeness {
    double spectrumDb = 0.0;
    double envelopeDb = 0.0;
    double distance() const { return spectrumDb > envelopeDb ? spectrumDb : envelopeDb; }
};
Likeness compare(const Fingerprint& a, const Fingerprint& b);

// Two programs whose spectra and envelopes both lie this close sound alike.
constexpr double kNearDuplicateDb = 2.5;

} // namespace measure
