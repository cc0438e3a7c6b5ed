#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The MIDI-learn state machine. Arming a learn (or an unlearn) waits for a
// controller and a parameter to be seen, from any thread; the learn then
// assigns the controller to the parameter in the controller map, an unlearn
// frees the first of the two it sees.
//
// The whole state is one atomic word, so that arming, cancelling and
// completing each act on all of it at once: a learn completes only from the
// word that was armed, and a cancel that finds a completion under way waits
// for it to end.
class MidiLearn {
public:
    static constexpr int kControllers = 120;
    using ControllerMap = std::array<std::atomic<int>, kControllers>;

    explicit MidiLearn(ControllerMap& map) : map(map) {}

    // Arms (on) or cancels (off) a learn or an unlearn. Once this returns,
    // no learn armed before it writes the controller map any more.
    void arm(bool unlearn, bool on);
    // Ends a learn without completing it; what was seen stays readable.
    void end();
    // Neither a learn nor an unlearn waits any more, both flags cleared in
    // one step; what was seen stays readable.
    void clear();
    // A controller or a parameter seen while armed. Never waits: the audio
    // thread reports controllers.
    void seeController(int cc);
    void seeParameter(int param);

    bool armed() const { return armedIn(word.load()); }
    bool isUnlearn() const { return unlearnIn(word.load()); }
    // The controller and the parameter seen since arming (or by the last
    // learn), -1 for none.
    int controller() const { return controllerIn(word.load()); }
    int parameter() const { return parameterIn(word.load()); }

    // One part of the state, read as a member of its own.
    template <typename T, T (MidiLearn::*part)() const>
    class Part {
    public:
        explicit Part(const MidiLearn& learn) : learn(learn) {}
        T load() const { return (learn.*part)(); }

    private:
        const MidiLearn& learn;
    };

private:
    static bool armedIn(uint32_t word);
    static bool unlearnIn(uint32_t word);
    static int controllerIn(uint32_t word);
    static int parameterIn(uint32_t word);
    template <typename Next>
    void replace(Next next);
    // Records what was seen (either may be nothing new), then completes the
    // learn once it can.
    void see(int cc, int param);
    void complete(bool unlearn, bool ccValid, int cc, int param);

    ControllerMap& map;
    std::atomic<uint32_t> word{0};     // idle, nothing seen
};
