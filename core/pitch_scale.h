#pragma once

struct MTSClient;

// Pitches inside the instrument are integers in 1/128 of an equal-tempered
// semitone counted from MIDI note 0 (8.176 Hz). This class turns them into
// hertz and turns a played note into one, following an MTS-ESP tuning master
// while one is connected. Each instance registers its own tuning client.
class PitchScale {
public:
    static constexpr int kUnitsPerSemitone = 128;
    static constexpr int kUnitsPerOctave = 12 * kUnitsPerSemitone;
    static constexpr int kMaxPitch = 17280;             // top of every pitch-indexed table
    static constexpr int kTableSize = kMaxPitch + 1;

    PitchScale();
    ~PitchScale();
    PitchScale(const PitchScale&) = delete;
    PitchScale& operator=(const PitchScale&) = delete;

    // Linear in hertz between the semitones of two fixed tables (not
    // exponential inside a semitone), constant beyond +-17280.
    static double convert2Hz(int pitch);

    // The pitch at which a voice plays MIDI note `note`; the note may lie
    // outside 0..127 once a chord offset has been added.
    int getFrequency(int note) const;

    // True when the connected tuning master wants the note left silent.
    bool noteShouldBeSkipped(int note) const;

private:
    MTSClient* mtsClient;
};
