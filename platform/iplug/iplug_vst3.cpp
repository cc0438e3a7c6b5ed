#include "platform/iplug/iplug_vst3.h"

namespace iplug {

IPlugVST3::IPlugVST3(const InstanceInfo&, const Config& config) : IPlugAPIBase(config), IPlugProcessor(config) {}

void IPlugVST3::SetupProcessing(double sampleRate, int maxBlockSize)
{
    setTiming(sampleRate, maxBlockSize);
    OnReset();
}

void IPlugVST3::SetActive(bool active)
{
    OnActivate(active);
}

void IPlugVST3::SetProcessing(bool on)
{
    setProcessing(on);
    if (!on) {
        // What was asked for since the last block is done now: with no
        // renderer running, work applies on the calling thread.
        {
            const auto program = holdPresets();
            runRequests();
        }
        OnReset();
    }
}

void IPlugVST3::ProcessBuffers(double** outputs, int frames, const IMidiMsg* midi, int nMidi,
                               const ParamPoint* params, int nParams)
{
    enterAudioThread();
    beginBlock();
    for (int i = 0; i < nParams; ++i) {
        const ParamPoint& p = params[i];
        if (p.id < 0 || p.id >= NParams())
            continue;
        GetParam(p.id)->SetNormalized(p.normalized);
        dispatchParamChange(p.id, kHost);
    }
    for (int i = 0; i < nMidi; ++i)
        ProcessMidiMsg(midi[i]);
    ProcessBlock(nullptr, outputs, frames);
}

} // namespace iplug
