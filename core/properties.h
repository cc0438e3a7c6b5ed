#pragma once

#include "engine/properties.h"

// The parameters, in the order of the parameter table: also the host's
// parameter ids and the order of values in a program state chunk.
enum EParams : int {
    kVolume = 0,
    kTune,
    kBend,
    kModWheelFrequency,
    kModWheelDestination,
    kMode,
    kVoices,
    kSpread,
    kDCO1Octave,
    kDCO1Waveform,
    kDCO1PWPWM,
    kDCO1PWMFrequency,
    kDCO2Octave,
    kDCO2Waveform,
    kDCO2Interval,
    kDCO2Detune,
    kVCFCutoff,
    kVCFResonance,
    kVCFKBDTrack,
    kVCFEGIntensity,
    kVCFType,
    kEG1Attack,
    kEG1Decay,
    kEG1Sustain,
    kEG1Release,
    kVCAEGMode,
    kEG2Attack,
    kEG2Decay,
    kEG2Sustain,
    kEG2Release,
    kMGFrequency,
    kMGDelay,
    kMGDCO,
    kMGVCF,
    kEffectsMode,
    kEffectsSpeedIntensity,
    kPhaserFeedback,
    kPhaserModAmount,
    kPhaserMix,
    kChorusModAmount,
    kChorusMix,
    kEnsembleRate1,
    kEnsembleRate2,
    kLFO12ModBalance,
    kReserved1,
    kReserved2,
    kReserved3,
    kReserved4,
    kReserved5,
    kReserved6,
    kReserved7,
    kNumParams
};

// What the program browser's program list shows: the instrument's own
// programs, a factory bank's or a program or bank file's.
enum BrowserSource : int { InternalPrograms = 0, FactoryBanks = 1, ProgramFiles = 2 };

// The option-menu commands that Synth::saveConfig writes one setting for.
namespace File {
enum Command : int {
    CmdShowAllParameters = 18,
    CmdOpenAltView = 19,
    CmdSaveWindowSize = 21,
    CmdMidiThru = 24,
    CmdIgnoreProgramChange = 25,
};
} // namespace File

// The window sizes the size menus offer.
namespace GUI {
enum GUISize : int { Size50 = 0, Size75, Size100, Size200, Size400, Size800 };
} // namespace GUI
