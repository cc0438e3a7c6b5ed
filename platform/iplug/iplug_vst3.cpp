#include "platform/iplug/iplug_vst3.h"

namespace iplug {

IPlugVST3::IPlugVST3(const InstanceInfo&, const Config& config) : IPlugAPIBase(config), IPlugProcessor(config) {}

void IPlugVST3::SetupProcessing(double sampleRate, int maxBlockSize)
{
    setTiming(sampleRate, maxBlockSize);
    OnReset();
}

// Activation recalls the parameters before any renderer can run, and
// deactivation does its work once the renderer has stopped.
void IPlugVST3::SetActive(bool on)
{
    if (!on) {
        active.store(false);
        rendering.store(false);
        followHost();
    }
    OnActivate(on);
    active.store(on);
}

void IPlugVST3::SetProcessing(bool on)
{
    processingOn.store(on);
    followHost();
    if (!on)
        OnReset();
}

void IPlugVST3::startBlock()
{
    enterAudioThread();
    if (active.load() && !rendering.exchange(true))
        followHost();
}

void IPlugVST3::ProcessBuffers(double** outputs, int frames, const IMidiMsg* midi, int nMidi,
                               const ParamPoint* params, int nParams)
{
    startBlock();
    retryDeferredRestore();
    prepareBlock();
    applyDeferredParamChanges();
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
