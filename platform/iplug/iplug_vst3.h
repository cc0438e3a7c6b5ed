#pragma once

#include "platform/iplug/iplug_api_base.h"
#include "platform/iplug/iplug_processor.h"

namespace iplug {

// What the host tells a new instance; nothing that the plug-in reads yet.
struct InstanceInfo {
};

// The plug-in class a VST3 instrument derives from. The VST3 module drives
// it through the calls below, in the order a host makes them; headless tests
// drive it the same way.
class IPlugVST3 : public IPlugAPIBase, public IPlugProcessor {
public:
    IPlugVST3(const InstanceInfo& info, const Config& config);

    // A new sample rate and largest block: OnReset.
    void SetupProcessing(double sampleRate, int maxBlockSize);
    // Activation and deactivation: OnActivate.
    void SetActive(bool active);
    // Processing starts or stops; stopping runs OnReset.
    void SetProcessing(bool on);

    // One parameter change from the host inside a block.
    struct ParamPoint {
        int id;
        double normalized;
    };

    // One block on the audio thread: the work other threads asked for (see
    // IPlugAPIBase::beginBlock), then the host's parameter changes, then its
    // MIDI events (each through ProcessMidiMsg), then ProcessBlock into the
    // two output channels.
    void ProcessBuffers(double** outputs, int frames, const IMidiMsg* midi, int nMidi, const ParamPoint* params,
                        int nParams);
};

} // namespace iplug
