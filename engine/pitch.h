#pragma once

// Pitches inside the instrument are integers in 1/128 of an equal-tempered
// semitone counted from MIDI note 0 (8.176 Hz): oscillator steps, filter
// cutoffs, detunes and modulation are all sums in this unit.
namespace pitch {

inline constexpr int kUnitsPerSemitone = 128;
inline constexpr int kUnitsPerOctave = 12 * kUnitsPerSemitone;
inline constexpr int kMaxPitch = 17280;             // top of every pitch-indexed table
inline constexpr int kTableSize = kMaxPitch + 1;

// Linear in hertz between the semitones of two fixed tables (not
// exponential inside a semitone), constant beyond +-17280.
double convert2Hz(int pitch);

} // namespace pitch
