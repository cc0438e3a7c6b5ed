/*
 * Carries parameter changes between the host, the plug-in's hooks, the audio thread and the open
 * editor. Changes that must be deferred wait in a request queue, which beginBlock runs while it
 * holds the presets. What the audio thread changes during processing collects in an array for
 * takeOutputParamChanges, while other changes go straight to the host. Control values from outside
 * the UI thread cross a ring that idle empties. When the request queue or the ring overflows, a
 * flag makes the next drain send the current value of every parameter.
 */
#include "platform/iplug/iplug_api_base.h"

#include <algorithm>

namespace iplug {

IPlugAPIBase::IPlugAPIBase(const Config& config)
    : IPluginBase(config.nParams, config.nPresets, config.uniqueID, config.vendorVersion), plugConfig(config)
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
    // Read back after storing, so the host gets the rounded value: 0.4 on a two-item enumeration
    // is reported as 0.
    InformHostOfParamChange(paramIdx, param->GetNormalized());
    dispatchParamChange(paramIdx, kUI);
}

void IPlugAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
    if (host && hasParam(paramIdx))
        host->beginEdit(paramIdx);
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalized)
{
    if (!hasParam(paramIdx))
        return;
    IParam* param = GetParam(paramIdx);
    param->SetNormalized(normalized);
    if (host)
        host->performEdit(paramIdx, param->GetNormalized());
    dispatchParamChange(paramIdx, kUI);
}

void IPlugAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx)
{
    if (host && hasParam(paramIdx))
        host->endEdit(paramIdx);
}

void IPlugAPIBase::dispatchParamChange(int paramIdx, EParamSource source)
{
    if (!mustDefer()) {
        IPluginBase::dispatchParamChange(paramIdx, source);
        return;
    }
    // Only the index is queued; the hooks read whatever value the parameter holds when the request
    // runs.
    if (!requests.push({kParamRequest, paramIdx}))
        requestsDropped.store(true);
}

bool IPlugAPIBase::deferRequest(int kind, int arg)
{
    if (requests.push({kind, arg}))
        return true;
    requestsDropped.store(true);
    return false;
}

void IPlugAPIBase::beginBlock()
{
    const auto program = holdPresets();
    // Without the lock nothing is popped, so the requests stay queued for a later block.
    if (!program.owns_lock())
        return;
    retryDeferredRestore();
    runRequests();
}

void IPlugAPIBase::runRequests()
{
    RequestQueue::Request r;
    while (requests.pop(r)) {
        if (r.kind == kParamRequest)
            IPluginBase::dispatchParamChange(r.arg, kDelegate);
        else
            runRequest(r.kind, r.arg);
    }
    // The dropped requests were the latest: the current values of
    // everything stand for them.
    if (requestsDropped.exchange(false)) {
        // The flag is already cleared, so a request dropped during this pass sets it again. The
        // base class is called because this class's override could queue the change once more.
        for (int i = 0; i < NParams(); ++i)
            IPluginBase::dispatchParamChange(i, kDelegate);
        requestsLost();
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

// `before` must hold a normalised value for every parameter. Only those that differ are reported,
// which saves room in the block's limited array.
void IPlugAPIBase::presetRestored(const double* before)
{
    if (!(onAudioThread() && isProcessing()))
        return;
    valuesChangedForHost.store(true);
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
    // One slot stays empty, since equal indices mean an empty ring: 4 slots would hold 3 values.
    if (next == editorQueueRead.load(std::memory_order_acquire)) {
        editorQueueOverflow.store(true);
        return;
    }
    editorQueue[size_t(write)] = {paramIdx, n};
    // Release pairs with the acquire load in deliverControlValues, so the reader sees the slot
    // filled before the index moves.
    editorQueueWrite.store(next, std::memory_order_release);
}

void IPlugAPIBase::deliverControlValues()
{
    int read = editorQueueRead.load(std::memory_order_relaxed);
    const int write = editorQueueWrite.load(std::memory_order_acquire);
    for (; read != write; read = (read + 1) % kEditorQueueSize)
        SendParameterValueFromDelegate(editorQueue[size_t(read)].paramIdx, editorQueue[size_t(read)].normalized, true);
    // Moved on only after delivery, so the writer cannot reuse a slot still being read.
    editorQueueRead.store(read, std::memory_order_release);
    // Runs after the queued values, so the current ones are what the controls end up showing.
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
