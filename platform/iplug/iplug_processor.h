#pragma once

#include "platform/iplug/config.h"
#include "platform/iplug/imidimsg.h"

#include <array>

namespace iplug {

// The plug-in's audio side: the hooks the host's audio thread drives, the
// current sample rate and block size, and MIDI output.
class IPlugProcessor {
public:
    explicit IPlugProcessor(const Config& config);
    virtual ~IPlugProcessor() = default;

    virtual void ProcessBlock(double** inputs, double** outputs, int nFrames) { (void)inputs, (void)outputs, (void)nFrames; }
    virtual void ProcessMidiMsg(const IMidiMsg& msg) { (void)msg; }
    // After a new sample rate or block size, and when processing stops.
    virtual void OnReset() {}
    virtual void OnActivate(bool active) { (void)active; }

    double GetSampleRate() const { return sampleRate; }
    int GetBlockSize() const { return blockSize; }

    // Queues a message for the host's MIDI output at the end of the block;
    // false (dropped) when the block's output is full.
    bool SendMidiMsg(const IMidiMsg& msg);
    // Takes the block's MIDI output; audio thread only.
    int takeMidiOutput(IMidiMsg* out, int capacity);

protected:
    void setTiming(double rate, int maxBlockSize)
    {
        sampleRate = rate;
        blockSize = maxBlockSize;
    }

private:
    static constexpr int kMaxMidiOut = 1024;

    double sampleRate = 44100.0;
    int blockSize = 1024;
    std::array<IMidiMsg, kMaxMidiOut> midiOut{};
    int nMidiOut = 0;
};

} // namespace iplug
