#pragma once

// What a voice reads from the instrument that plays it: the pitch of a note
// at note-on, and once per control tick the three modulation sums that the
// instrument computes for all voices.
//
// The tuning is whatever the instrument gives (any object with
// `int getFrequency(int note) const`), reached through one plain function
// pointer, so the engine needs to know nothing of where tunings come from.
class VoiceOwner {
public:
    template <typename Tuning>
    explicit VoiceOwner(const Tuning& tuning)
        : tuningObject(&tuning), pitchOfNote([](const void* t, int note) {
              return static_cast<const Tuning*>(t)->getFrequency(note);
          })
    {
    }

    int getFrequency(int note) const { return pitchOfNote(tuningObject, note); }

    double pitchMod = 0.0;         // pitch units
    double cutoffMod = 0.0;        // pitch units
    double pulseWidthMod = 0.0;    // 0..0.85, subtracted from DCO1's width

private:
    const void* tuningObject;
    int (*pitchOfNote)(const void*, int);
};
