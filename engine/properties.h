#pragma once

// Codes shared by the engine, the instrument and its programs. Each has int
// as its underlying type, so any stored number is a value that can be checked.
namespace Properties {

enum PlayMode : int { Poly = 0, Chord = 1, Unison = 2 };

enum WaveForm : int {
    WaveSaw = 0,
    WaveSquare = 1,
    WaveStep16 = 2,
    WaveStep8 = 3,
    WaveStep4 = 4,
    WaveOff = 5,
};

enum Octave : int { Feet16 = 0, Feet8 = 1, Feet4 = 2 };

enum FactoryBank : int { Kavor9Bank = 0, BrasswickBank = 1, SolvaneBank = 2 };

} // namespace Properties
