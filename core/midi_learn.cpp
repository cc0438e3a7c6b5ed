#include "core/midi_learn.h"

#include <climits>
#include <thread>

namespace {

// The state word: the phase, whether the armed operation is an unlearn, and
// the controller and parameter seen since arming, each stored plus one so
// that none (-1) is 0.
constexpr uint32_t kPhaseMask = 3;
constexpr uint32_t kIdle = 0;
constexpr uint32_t kArmed = 1;
// A completion writes the controller map; nothing else may change the
// state meanwhile.
constexpr uint32_t kCompleting = 2;
constexpr uint32_t kUnlearnBit = 4;
constexpr int kKeep = INT_MIN;

constexpr uint32_t learnWord(uint32_t phase, bool unlearn, int cc, int param)
{
    return phase | (unlearn ? kUnlearnBit : 0) | uint32_t(cc + 1) << 8 | uint32_t(param + 1) << 16;
}

uint32_t phaseOf(uint32_t word)
{
    return word & kPhaseMask;
}

} // namespace

bool MidiLearn::armedIn(uint32_t word)
{
    return phaseOf(word) == kArmed;
}

bool MidiLearn::unlearnIn(uint32_t word)
{
    return (word & kUnlearnBit) != 0;
}

int MidiLearn::controllerIn(uint32_t word)
{
    return int(word >> 8 & 0xFF) - 1;
}

int MidiLearn::parameterIn(uint32_t word)
{
    return int(word >> 16) - 1;
}

void MidiLearn::arm(bool unlearn, bool on)
{
    const uint32_t next = learnWord(on ? kArmed : kIdle, unlearn, -1, -1);
    replace([next](uint32_t) { return next; });
}

void MidiLearn::end()
{
    replace([](uint32_t w) { return w & ~kPhaseMask; });
}

void MidiLearn::clear()
{
    replace([](uint32_t w) { return w & ~(kPhaseMask | kUnlearnBit); });
}

void MidiLearn::seeController(int cc)
{
    see(cc, kKeep);
}

void MidiLearn::seeParameter(int param)
{
    see(kKeep, param);
}

// On the UI thread (and the host's for a reset), which may wait for a
// completion on another thread. `next` makes the new word from the current
// one.
template <typename Next>
void MidiLearn::replace(Next next)
{
    uint32_t w = word.load();
    for (;;) {
        if (phaseOf(w) == kCompleting) {
            std::this_thread::yield();
            w = word.load();
        } else if (word.compare_exchange_weak(w, next(w))) {
            return;
        }
    }
}

// Learn completes once both a controller and a parameter have been seen;
// unlearn with the first of the two. The completion is claimed by one
// exchange of the whole word, so a cancel or a new arming either comes
// before it (and nothing is written) or waits until the map is written.
void MidiLearn::see(int seenCC, int seenParam)
{
    uint32_t w = word.load();
    for (;;) {
        if (phaseOf(w) != kArmed)
            return;
        const bool unlearn = unlearnIn(w);
        const int cc = seenCC == kKeep ? controllerIn(w) : seenCC;
        const int param = seenParam == kKeep ? parameterIn(w) : seenParam;
        const bool ccValid = cc >= 0 && cc < kControllers;
        const bool completes = unlearn ? ccValid || param != -1 : ccValid && param != -1;
        const uint32_t seen = learnWord(completes ? kCompleting : kArmed, unlearn, ccValid ? cc : -1, param);
        if (!word.compare_exchange_weak(w, seen))
            continue;
        if (completes)
            complete(unlearn, ccValid, cc, param);
        return;
    }
}

void MidiLearn::complete(bool unlearn, bool ccValid, int cc, int param)
{
    if (unlearn && ccValid) {
        map[size_t(cc)].store(-1);
    } else {
        // A parameter has one controller at most.
        for (std::atomic<int>& entry : map)
            if (entry.load() == param)
                entry.store(-1);
        if (!unlearn)
            map[size_t(cc)].store(param);
    }
    word.store(learnWord(kIdle, false, ccValid ? cc : -1, param));
}
