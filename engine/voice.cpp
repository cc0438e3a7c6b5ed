#include "engine/voice.h"

#include "engine/voice_owner.h"

#include <algorithm>
#include <cmath>

namespace {

// DCO2's interval in semitones for the items "1", "-3", "3", "4", "5".
const int Interval[5] = {0, 3, 4, 5, 7};

// Far beyond the tables (which clamp to 0..17280) yet far from int overflow
// when the detune is added.
constexpr int kPitchLimit = 1 << 24;

constexpr double kVoiceSampleRate = 44100.0;

} // namespace

Voice::Voice()
{
    setSampleRate(kVoiceSampleRate);
    reset();
}

void Voice::clearNoteState()
{
    active = keyDown = sustainPedal = false;
    note = 60;
    serial = 0;
    keyTrack = 0.0;
}

void Voice::setSampleRate(double fs)
{
    dco1.setSampleRate(fs);
    dco2.setSampleRate(fs);
    vcf.setSampleRate(fs);
    eg1.setSampleRate(fs);
    eg2.setSampleRate(fs);
}

// Silences the voice at once; `held` keeps its value. Each oscillator draws
// its start phase from rand, DCO1 first.
void Voice::reset()
{
    clearNoteState();
    dco1.reset();
    dco2.reset();
    vcf.reset();
    eg1.reset();
    eg2.reset();
}

// Velocity has no effect on the sound. A note-on on a sounding voice restarts
// both envelopes from their current levels.
void Voice::setNoteOn(int note, int, int serial)
{
    pitch = owner->getFrequency(note);
    held = active = keyDown = true;
    this->note = note;
    this->serial = serial;
    eg1.start();
    eg2.start();
    keyTrack = note * 128.0 - 6144.0;
    update(true);
}

void Voice::release()
{
    held = false;
    eg1.stop();
    eg2.stop();
}

void Voice::setNoteOff(bool force)
{
    keyDown = false;
    if (force || !sustainPedal)
        release();
}

void Voice::setSustain(bool on)
{
    sustainPedal = on;
    if (!keyDown && !on)
        release();
}

void Voice::update(bool force)
{
    if (!active && !force)
        return;
    if (force)
        vcf.unsmooth();
    const int p = std::clamp(numeric::truncToInt(static_cast<double>(unisonDetune) + pitch + owner->pitchMod),
                             -kPitchLimit, kPitchLimit);
    dco1.update(p, 1.0 - owner->pulseWidthMod);
    dco2.update(p + dco2Detune, 1.0);     // DCO2 never plays a pulse
    filterBase = kbdTrack * keyTrack + owner->cutoffMod;
    // A voice whose amplifier envelope has finished is skipped until its next note.
    active = amplifier().isOn();
}

void Voice::setParam(int index, double value, double normalised)
{
    // A value that is not a number would poison the signal path: ignore it.
    if (!std::isfinite(value) || !std::isfinite(normalised))
        return;
    const int r = numeric::roundToInt(value);
    switch (index) {
    case kDCO1Octave: dco1.setOctave(static_cast<Properties::Octave>(r)); break;
    case kDCO1Waveform: dco1.setWaveForm(static_cast<Properties::WaveForm>(r)); break;
    case kDCO2Octave: dco2.setOctave(static_cast<Properties::Octave>(r)); break;
    case kDCO2Waveform: dco2.setWaveForm(static_cast<Properties::WaveForm>(r)); break;
    case kDCO2Interval: dco2.setTranspose(Interval[std::clamp(r, 0, 4)]); break;
    case kDCO2Detune: dco2Detune = std::clamp(numeric::truncToInt(value), -kPitchLimit, kPitchLimit); break;
    case kVCFCutoff: vcf.setCutoff(numeric::truncToInt(value)); break;
    case kVCFResonance: vcf.setResonance(normalised); break;
    case kVCFKBDTrack: kbdTrack = value; break;
    case kVCFEGIntensity: egIntensity = value; break;
    case kVCFType: vcf.setFourPole(normalised > 0.5); break;
    case kEG1Attack: eg1.setAttack(normalised); break;
    case kEG1Decay: eg1.setDecay(normalised); break;
    case kEG1Sustain: eg1.setSustain(normalised); break;
    case kEG1Release: eg1.setRelease(normalised); break;
    case kVCAEGMode: vcaUsesEG2 = normalised < 0.5; break;   // item "EG2" is value 0
    case kEG2Attack: eg2.setAttack(normalised); break;
    case kEG2Decay: eg2.setDecay(normalised); break;
    case kEG2Sustain: eg2.setSustain(normalised); break;
    case kEG2Release: eg2.setRelease(normalised); break;
    default: break;
    }
}
