#pragma once

#include "platform/iplug/iplug_api_base.h"
#include "platform/iplug/iplug_processor.h"

namespace vst3 {
class IBStream;
}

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

    // The start of one block of the host's, once per block, on the audio
    // thread: marks the thread (startBlock), then does the work other
    // threads asked for (see IPlugAPIBase::beginBlock).
    void prepareBlock();
    // One part of a prepared block: the host's parameter changes, then its
    // MIDI events (each through ProcessMidiMsg), then ProcessBlock into the
    // two output channels. A block cut where parameters change is rendered
    // in several parts.
    void renderPart(double** outputs, int frames, const IMidiMsg* midi, int nMidi, const ParamPoint* params,
                    int nParams);
    // A whole block in one part: prepareBlock, then renderPart.
    void ProcessBuffers(double** outputs, int frames, const IMidiMsg* midi, int nMidi, const ParamPoint* params,
                        int nParams);

    // The host's state: the program state chunk (SerializeState), then the
    // bypass word. False when the chunk is not made or a write fails.
    bool getState(vst3::IBStream* state) const;

    // The host's bypass switch; a bypassed instrument is silent.
    bool GetBypassed() const { return bypassed.load(); }
    void setBypassed(bool on) { bypassed.store(on); }

    // Hosts with quirks the platform works around.
    enum EHost { kHostUnknown, kHostWaveLab };
    EHost GetHost() const { return hostId; }
    void setHostId(EHost id) { hostId = id; }

    // The first thing of every block, on the audio thread: marks the thread
    // as the audio thread and, in an active instance, as a renderer that
    // other threads must now leave the engine to.
    void startBlock();

private:
    // Once no renderer runs, the work queued for it runs on the calling thread.
    void runRequestsIfStopped();
    // A renderer runs while the host processes, and in an active instance
    // from its first block on, for hosts that render without announcing
    // processing; until both have stopped.
    void followHost() { setProcessing(processingOn.load() || (active.load() && rendering.load())); }

    std::atomic<bool> active{false};
    std::atomic<bool> processingOn{false};
    std::atomic<bool> rendering{false};     // a block since activation
    std::atomic<bool> bypassed{false};
    EHost hostId = kHostUnknown;
};

// The host's restore of the state getState wrote.
struct IPlugVST3State {
    // Reads the stream in blocks from where it stands, decides from the
    // bytes read whether they hold a whole program state chunk and the bypass
    // word after it, and only then restores the chunk
    // (unserializeBrasswickState) and takes the word, leaving the stream
    // right after it where the stream can seek. True when the state was
    // applied whole; false when it was refused and nothing changed.
    static bool SetState(IPlugVST3* plug, vst3::IBStream* state);
};

// The host-side parameters that a restore changes beside the instrument's
// own: the bypass switch and the program parameter.
struct IPlugVST3ControllerBase {
    static void UpdateParams(IPlugVST3* plug, int bypass);
};

} // namespace iplug
