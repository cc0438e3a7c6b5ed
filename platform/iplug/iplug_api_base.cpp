#include "platform/iplug/iplug_api_base.h"

#include <algorithm>
#include <bit>

namespace iplug {

IPlugAPIBase::IPlugAPIBase(const Config& config)
    : IPluginBase(config.nParams, config.nPresets, config.uniqueID, config.vendorVersion), plugConfig(config),
      deferredParams(size_t((config.nParams + 63) / 64))
{
}

bool IPlugAPIBase::onAudioThread() const
{
    return audioThread.load() == std::this_thread::get_id();
}

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
    if (paramIdx < 0 || paramIdx >= NParams())
        return;
    IParam* param = GetParam(paramIdx);
    param->SetNormalized(normalizedValue);
    InformHostOfParamChange(paramIdx, param->GetNormalized());
    dispatchParamChange(paramIdx, kUI);
}

void IPlugAPIBase::dispatchParamChange(int paramIdx, EParamSource source)
{
    if (!mustDefer()) {
        IPluginBase::dispatchParamChange(paramIdx, source);
        return;
    }
    deferredParams[size_t(paramIdx / 64)].fetch_or(uint64_t(1) << (paramIdx % 64));
}

void IPlugAPIBase::applyDeferredParamChanges()
{
    if (batchDepth.load() > 0)
        return;
    for (size_t word = 0; word < deferredParams.size(); ++word) {
        for (uint64_t marked = deferredParams[word].exchange(0); marked; marked &= marked - 1) {
            const int paramIdx = int(word * 64) + std::countr_zero(marked);
            IPluginBase::dispatchParamChange(paramIdx, kDelegate);
        }
    }
}

void IPlugAPIBase::InformHostOfParamChange(int id, double normalizedValue)
{
    if (onAudioThread() && isProcessing()) {
        if (nOutputChanges < kMaxOutputChanges)
            outputChanges[size_t(nOutputChanges++)] = {changeOffset, id, normalizedValue};
        return;
    }
    if (host)
        host->paramChanged(id, normalizedValue);
}

// The host connection belongs to the controller's threads; what the audio
// thread changes goes out with its block.
void IPlugAPIBase::InformHostOfPresetChange()
{
    if (host && !(onAudioThread() && isProcessing()))
        host->presetsChanged();
}

void IPlugAPIBase::presetRestored(const double* before)
{
    if (!(onAudioThread() && isProcessing()))
        return;
    for (int i = 0; i < NParams(); ++i) {
        const double now = std::clamp(GetParam(i)->GetNormalized(), 0.0, 1.0);
        if (now != before[i])
            InformHostOfParamChange(i, now);
    }
}

int IPlugAPIBase::takeOutputParamChanges(OutputParamChange* out, int capacity)
{
    const int n = std::min(capacity, nOutputChanges);
    std::copy_n(outputChanges.begin(), n, out);
    nOutputChanges = 0;
    return n;
}

void IPlugAPIBase::SendParameterValueFromAPI(int paramIdx, double value, bool normalized)
{
    if (!editor() || paramIdx < 0 || paramIdx >= NParams())
        return;
    const double n = normalized ? value : GetParam(paramIdx)->ToNormalized(value);
    if (onUIThread()) {
        SendParameterValueFromDelegate(paramIdx, n, true);
        return;
    }
    const int write = editorQueueWrite.load(std::memory_order_relaxed);
    const int next = (write + 1) % kEditorQueueSize;
    if (next == editorQueueRead.load(std::memory_order_acquire)) {
        editorQueueOverflow.store(true);
        return;
    }
    editorQueue[size_t(write)] = {paramIdx, n};
    editorQueueWrite.store(next, std::memory_order_release);
}

void IPlugAPIBase::deliverControlValues()
{
    int read = editorQueueRead.load(std::memory_order_relaxed);
    const int write = editorQueueWrite.load(std::memory_order_acquire);
    for (; read != write; read = (read + 1) % kEditorQueueSize)
        SendParameterValueFromDelegate(editorQueue[size_t(read)].paramIdx, editorQueue[size_t(read)].normalized, true);
    editorQueueRead.store(read, std::memory_order_release);
    if (editorQueueOverflow.exchange(false))
        for (int i = 0; i < NParams(); ++i)
            SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IPlugAPIBase::idle()
{
    deliverControlValues();
    OnIdle();
}

} // namespace iplug
