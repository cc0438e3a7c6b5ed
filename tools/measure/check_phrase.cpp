/*
 * Builds the check phrase as note events in time order, together with the frames that mark its
 * parts. Writer turns seconds into frames for both, so a marker falls on exactly the same frame as
 * the note it belongs to. The sample rate has to be set in the phrase before the first conversion.
 */
#include "measure/check_phrase.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace measure {

namespace {

constexpr float kVelocity = 100.0f / 127.0f;

// The run: C major from C3 upwards, sixteen notes, each held for most of its step.
constexpr int kRun[16] = {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74};
// At 48 kHz a step is 12000 frames with the note held for 9600, which leaves a gap of 2400 before
// the next.
constexpr double kRunStep = 0.25, kRunGate = 0.2;

class Writer {
public:
    Writer(CheckPhrase& phrase) : p(phrase) {}

    long frame(double seconds) const { return std::lround(seconds * p.sampleRate); }

    void notes(std::initializer_list<int> keys, double on, double off)
    {
        for (const int key : keys) {
            p.events.push_back({frame(on), true, {0, true, key, kVelocity}, {}});
            p.events.push_back({frame(off), true, {0, false, key, 0.0f}, {}});
        }
    }

private:
    CheckPhrase& p;
};

} // namespace

CheckPhrase checkPhrase(double sampleRate)
{
    CheckPhrase p;
    p.sampleRate = sampleRate;
    Writer w(p);
    w.notes({CheckPhrase::kHeldKey}, 0.0, 2.0);
    w.notes({60, 64, 67}, 2.0, 4.0);
    for (int i = 0; i < 16; ++i)
        w.notes({kRun[i]}, 4.0 + i * kRunStep, 4.0 + i * kRunStep + kRunGate);
    w.notes({24}, 8.0, 9.0);
    w.notes({96}, 9.0, 10.0);
    w.notes({60, 64, 67, 72}, 13.0, 15.0);
    // Notes are added as on-off pairs, so the list needs sorting. Stability matters at shared
    // frames: at 2.0 s the held key's off was added before the chord's ons and stays ahead of
    // them.
    std::stable_sort(p.events.begin(), p.events.end(),
                     [](const host::TimedEvent& a, const host::TimedEvent& b) { return a.sample < b.sample; });

    p.heldStart = 0;
    p.heldEnd = w.frame(2.0);
    p.chordStart = w.frame(2.0);
    p.chordEnd = w.frame(4.0);
    p.phraseEnd = w.frame(10.0);
    p.releaseEnd = w.frame(13.0);
    p.bigChordStart = w.frame(13.0);
    p.bigChordEnd = w.frame(15.0);
    p.total = w.frame(18.0);
    return p;
}

} // namespace measure
