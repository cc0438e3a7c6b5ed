#pragma once

#include "core/morvax.h"
#include "support/scratch_home.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A host for tests: records what the instrument tells it.
struct RecordingHost : iplug::IHostConnection {
    struct Edit {
        int id;
        double normalized;
    };
    std::vector<Edit> edits;
    int presetChanges = 0;
    // Called with every edit once it is recorded, on the thread that made it.
    std::function<void(int id, double normalized)> onEdit;

    void paramChanged(int id, double normalized) override
    {
        edits.push_back({id, normalized});
        if (onEdit)
            onEdit(id, normalized);
    }
    void presetsChanged() override { ++presetChanges; }
};

// An open editor for tests: records the values its controls receive.
struct RecordingEditor : iplug::IEditorConnection {
    struct Value {
        int paramIdx;
        double normalized;
    };
    std::vector<Value> values;
    int redraws = 0;

    void setControlValue(int paramIdx, double normalized) override { values.push_back({paramIdx, normalized}); }
    void setAllControlsDirty() override { ++redraws; }
};

// One instrument in a scratch home, driven the way a host drives it.
class InstrumentTest : public ::testing::Test {
public:
    // All parameters' plain values.
    using Values = std::array<double, kNumParams>;

protected:
    void SetUp() override { create(); }

    // Constructs a fresh instrument (the INI file is read now).
    void create();
    // Host order: set up processing (reset), activate, start processing.
    void start(double sampleRate = 48000.0, int blockSize = 512);

    // One block of `frames` samples with these MIDI messages (offsets inside
    // the block); returns the two channels.
    struct Block {
        std::vector<double> left, right;
    };
    Block render(int frames, const std::vector<iplug::IMidiMsg>& midi = {});
    // Renders `frames` samples in blocks of `blockSize`, appending to `out`.
    void renderInto(Block& out, int frames, int blockSize, const std::vector<iplug::IMidiMsg>& midiAtStart = {});

    // The parameter set from its plain value, as the editor would (the change
    // applies at once while processing is stopped).
    void setPlain(int paramIdx, double plain);

    // A value inside each parameter's range, `where` of the way up.
    Values spread(double where) const;
    // Exactly these plain values, applied as a program recall applies them.
    void setValues(const Values& v);
    Values values() const;

    static iplug::IMidiMsg noteOn(int key, int velocity = 100, int offset = 0)
    {
        return {offset, 0x90, uint8_t(key), uint8_t(velocity)};
    }
    static iplug::IMidiMsg noteOff(int key, int offset = 0) { return {offset, 0x80, uint8_t(key), 0}; }
    static iplug::IMidiMsg controller(int cc, int value, int offset = 0)
    {
        return {offset, 0xB0, uint8_t(cc), uint8_t(value)};
    }

    ScratchHome scratch;
    RecordingHost host;
    std::unique_ptr<Morvax> plug;
};
