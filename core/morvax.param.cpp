// The parameter table and the value texts of kVolume, kTune and kVoices.
#include "core/morvax.h"

#include <algorithm>
#include <cmath>

namespace {

using iplug::IParam;

// The kVoices setting a value text speaks of: a host may ask about any value.
int voicesSetting(double v)
{
    // NaN is caught first because clamp would pass it through and converting it to int is
    // undefined. Clamping before the cast keeps the result a valid table index from 0 to 7. The
    // cast drops the fraction, so 6.9 reads setting 6.
    return std::isnan(v) ? 0 : int(std::clamp(v, 0.0, 7.0));
}

} // namespace

void Morvax::setDisplayTextForDB(double v, WDL_String& text)
{
    // Zero has no finite logarithm, so it gets its own text. Above it the gain is turned into
    // decibels: 1 gives 0.0 and the default 0.5 gives -6.0.
    if (v <= 0)
        text.Set("-oo");
    else
        text.SetFormatted(8, "%.1f", 20 * std::log10(v));
}

void Morvax::setDisplayTextForTune(double v, WDL_String& text)
{
    // The range -1 to 1 reads as -50 to 50. One 0.01 step moves this by only half a unit, so
    // neighbouring settings can share a text: 0.51 and 0.52 both show 26.
    text.SetFormatted(8, "%.0f", v * 50);
}

void Morvax::setDisplayTextForVoices(double v, WDL_String& text)
{
    // The value is a table position, not a voice count: the default 2 shows whatever nPoly[2]
    // holds.
    text.SetFormatted(32, "Polyphony: %i", nPoly[voicesSetting(v)]);
}

void Morvax::setDisplayTextForChord(double v, WDL_String& text)
{
    text.SetFormatted(32, "Polyphony: %i", nChordPoly[voicesSetting(v)]);
}

void Morvax::setDisplayTextForUnison(double v, WDL_String& text)
{
    // One index serves both tables, so the two numbers shown belong to the same setting.
    const int i = voicesSetting(v);
    text.SetFormatted(32, "Voices: %i / Poly: %i", nUnisonStack[i], nUnisonPoly[i]);
}

void Morvax::setVoicesDisplayText()
{
    // Read once, so both comparisons below judge the same mode even if another thread changes it
    // meanwhile.
    const int mode = playMode.load();
    // Only the text function is swapped; the setting and its 0 to 7 range stay. A mode that is
    // neither Chord nor Unison gets the plain polyphony text.
    GetParam(kVoices)->SetDisplayFunc(mode == Properties::Chord    ? setDisplayTextForChord
                                      : mode == Properties::Unison ? setDisplayTextForUnison
                                                                   : setDisplayTextForVoices);
}

// Each call names its parameter index, so a row's position here does not matter. Learned
// controllers set parameters by normalized position, so changing a range or shape also changes the
// value a controller position gives.
void Morvax::initParameters()
{
    const IParam::Shape linear = IParam::ShapeLinear();
    const IParam::Shape power2 = IParam::ShapePowCurve(2.0);
    const auto real = [&](int i, const char* name, double def, double lo, double hi, double step,
                          IParam::Shape shape = IParam::ShapeLinear(), IParam::DisplayFunc f = nullptr) {
        GetParam(i)->InitDouble(name, def, lo, hi, step, "", 0, "", shape, f);
    };
    const auto integer = [&](int i, const char* name, int def, int lo, int hi) {
        GetParam(i)->InitInt(name, def, lo, hi, "", 0, "");
    };
    // The order of the items defines the stored value, and def is a position in it: DCO1 Octave's
    // default 1 is 8'.
    const auto list = [&](int i, const char* name, int def, std::initializer_list<const char*> items) {
        GetParam(i)->InitEnum(name, def, items, 0, "");
    };

    real(kVolume, "Volume", 0.5, 0, 1, 0.01, linear, setDisplayTextForDB);
    real(kTune, "Tune", 0, -1, 1, 0.01, linear, setDisplayTextForTune);
    integer(kBend, "Bend", 2, 0, 12);
    // The squared curve gives low rates more travel: the halfway position yields 0.3 + 0.25 * 14.7
    // = 3.975, not 7.65.
    real(kModWheelFrequency, "Mod.Wheel Frequency", 5.6, 0.3, 15, 0.1, power2);
    list(kModWheelDestination, "Mod.Wheel Destination", 0, {"TO DCO", "TO VCF"});
    list(kMode, "Mode", 0, {"Poly", "Chord", "Unison"});
    integer(kVoices, "Voices", 2, 0, 7);
    // The integer helper takes no display function, so it is set afterwards. This one matches
    // Mode's default, Poly; setVoicesDisplayText replaces it for other modes.
    GetParam(kVoices)->SetDisplayFunc(setDisplayTextForVoices);
    real(kSpread, "Spread", 0, 0, 1, 0.01);
    list(kDCO1Octave, "DCO1 Octave", 1, {"16'", "8'", "4'"});
    list(kDCO1Waveform, "DCO1 Waveform", 0, {"Sawtooth", "PW", "PWM"});
    real(kDCO1PWPWM, "DCO1 PW/PWM", 0, 0, 7, 0.01);
    real(kDCO1PWMFrequency, "DCO1 PWM Frequency", 0, 0, 15, 0.01);
    list(kDCO2Octave, "DCO2 Octave", 1, {"16'", "8'", "4'"});
    list(kDCO2Waveform, "DCO2 Waveform", 0, {"Off", "Sawtooth", "Square"});
    list(kDCO2Interval, "DCO2 Interval", 0, {"1", "-3", "3", "4", "5"});
    real(kDCO2Detune, "DCO2 Detune", 1, 1, 6, 0.01);
    real(kVCFCutoff, "VCF Cutoff", 63, 0, 63, 0.01);
    real(kVCFResonance, "VCF Resonance", 0, 0, 7, 0.01);
    real(kVCFKBDTrack, "VCF KBD Track", 1, 0, 1, 0.01);
    real(kVCFEGIntensity, "VCF EG Intensity", 0, -7, 7, 0.01);
    list(kVCFType, "VCF Type", 0, {"12dB/Oct", "24dB/Oct"});
    real(kEG1Attack, "EG1 Attack", 0, 0, 15, 0.01);
    real(kEG1Decay, "EG1 Decay", 0, 0, 15, 0.01);
    real(kEG1Sustain, "EG1 Sustain", 0, 0, 15, 0.01);
    real(kEG1Release, "EG1 Release", 0, 0, 15, 0.01);
    list(kVCAEGMode, "VCA EG Mode", 0, {"EG2", "EG1"});
    real(kEG2Attack, "EG2 Attack", 0, 0, 15, 0.01);
    real(kEG2Decay, "EG2 Decay", 0, 0, 15, 0.01);
    real(kEG2Sustain, "EG2 Sustain", 15, 0, 15, 0.01);
    real(kEG2Release, "EG2 Release", 1, 0, 15, 0.01);
    real(kMGFrequency, "MG Frequency", 8, 0, 15, 0.01);
    real(kMGDelay, "MG Delay", 0, 0, 3, 0.01);
    real(kMGDCO, "MG DCO", 0, 0, 7, 0.01);
    real(kMGVCF, "MG VCF", 0, 0, 7, 0.01);
    list(kEffectsMode, "Effects Mode", 0, {"Off", "Chorus", "Phaser", "Ensemble"});
    real(kEffectsSpeedIntensity, "Effects Speed/Intensity", 0.15, 0, 1, 0.01);
    real(kPhaserFeedback, "Phaser Feedback", -0.3, -1, 1, 0.005);
    real(kPhaserModAmount, "Phaser Mod. Amount", 0.5, 0, 1, 0.01);
    real(kPhaserMix, "Phaser Mix", 0.5, 0, 1, 0.01);
    real(kChorusModAmount, "Chorus Mod. Amount", 0.25, 0, 1, 0.01);
    real(kChorusMix, "Chorus Mix", 0.5, 0, 1, 0.01);
    real(kEnsembleRate1, "Ensemble Rate 1", 9.2, 0.01, 15, 0.1, power2);
    real(kEnsembleRate2, "Ensemble Rate 2", 1.9, 0.01, 15, 0.1, power2);
    real(kLFO12ModBalance, "LFO 1/2 Mod. Balance", 0.92, 0, 1, 0.01);
    // The loop relies on the reserved indices being consecutive.
    for (int i = kReserved1; i <= kReserved7; ++i)
        integer(i, "reserved", 0, 0, 1);
}
