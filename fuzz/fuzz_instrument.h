#pragma once
// One instrument for a whole fuzzing process: built once, in a home of its
// own, holding the first factory bank, and put back to that starting point
// before each input, so that an input does the same from a fresh process.
#include "core/morvax.h"
#include "support/scratch_home.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FuzzInstrument {
public:
    // The process's instrument, constructed at the first call.
    static FuzzInstrument& get();
    // The same, reset for the next input.
    static FuzzInstrument& forNextInput();

    Morvax& plug() { return *instrument; }
    const ScratchHome& home() const { return scratch; }

    // The records, the current program and its sound, the settings and the
    // learn state as they were after construction; processing stopped.
    void reset();

    // Every record, the current program and its sound are as reset() leaves
    // them.
    bool atStart() const;

    // Every parameter's value is a number inside its range.
    bool parametersInRange() const;

    // Writes `bytes` to `path`, replacing the file; false when it cannot.
    static bool writeFile(const std::string& path, const uint8_t* bytes, size_t size);

private:
    FuzzInstrument();

    ScratchHome scratch;
    std::unique_ptr<Morvax> instrument;
    std::vector<iplug::IPreset> records;
    int program = 0;
    iplug::IByteChunk sound;
    mutable iplug::IByteChunk soundNow;     // room kept between calls
    std::array<int, Synth::kLearnableControllers> controllers{};
};
