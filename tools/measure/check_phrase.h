#pragma once
// The phrase every factory program is judged by: a held C3, a C4-E4-G4 chord,
// a run of sixteen notes, a low C1 and a high C7, all at velocity 100, then a
// release; after that, on its own, the four-note chord C4-E4-G4-C5 with its
// release. The measures read the parts by the frames below.
#include "host/midi_file.h"

#include <vector>

namespace measure {

struct CheckPhrase {
    double sampleRate = 48000.0;
    std::vector<host::TimedEvent> events;

    // Frames where the parts begin and end.
    long heldStart = 0, heldEnd = 0;         // the held C3
    long chordStart = 0, chordEnd = 0;       // the three-note chord
    long phraseEnd = 0;                      // the last note-off of the phrase
    long releaseEnd = 0;                     // end of the phrase's release
    long bigChordStart = 0, bigChordEnd = 0; // the four-note chord
    long total = 0;                          // end of the four-note chord's release

    static constexpr int kHeldKey = 48; // C3
};

CheckPhrase checkPhrase(double sampleRate = 48000.0);

} // namespace measure
