#include "platform/iplug/iplug_vst3.h"

#include "platform/vst3/vst3_interfaces.h"

#include <algorithm>

namespace iplug {

namespace {

constexpr vst3::int32 kStateBlock = 128;

} // namespace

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
        runRequestsIfStopped();
    }
    OnActivate(on);
    active.store(on);
}

void IPlugVST3::SetProcessing(bool on)
{
    processingOn.store(on);
    followHost();
    if (!on) {
        runRequestsIfStopped();
        OnReset();
    }
}

// What was asked for since the last block is done now: with no renderer
// running, work applies on the calling thread.
void IPlugVST3::runRequestsIfStopped()
{
    if (isProcessing())
        return;
    const auto program = holdPresets();
    runRequests();
}

void IPlugVST3::startBlock()
{
    enterAudioThread();
    // What the block start does (a program change retried) is reported at
    // its first sample.
    setChangeFrame(0);
    if (active.load() && !rendering.exchange(true))
        followHost();
}

void IPlugVST3::ProcessBuffers(double** outputs, int frames, const IMidiMsg* midi, int nMidi,
                               const ParamPoint* params, int nParams)
{
    startBlock();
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

bool IPlugVST3::getState(vst3::IBStream* state) const
{
    IByteChunk chunk;
    if (!SerializeState(chunk))
        return false;
    int32_t bypass = GetBypassed() ? 1 : 0;
    const auto wrote = [state](void* bytes, vst3::int32 n) {
        vst3::int32 written = 0;
        return state->write(bytes, n, &written) == vst3::kResultOk && written == n;
    };
    const bool chunkWritten = wrote(chunk.GetData(), chunk.Size());
    return wrote(&bypass, vst3::int32(sizeof bypass)) && chunkWritten;
}

bool IPlugVST3State::SetState(IPlugVST3* plug, vst3::IBStream* state)
{
    // WaveLab reports reads as failed that still deliver their bytes.
    const bool readsPastFailures = plug->GetHost() == IPlugVST3::kHostWaveLab;
    const auto took = [&](vst3::tresult result, vst3::int32 delivered) {
        return delivered > 0 && (result == vst3::kResultOk || readsPastFailures);
    };
    IByteChunk chunk;
    for (;;) {
        char block[kStateBlock];
        vst3::int32 delivered = 0;
        const vst3::tresult result = state->read(block, kStateBlock, &delivered);
        if (!took(result, delivered))
            break;
        chunk.PutBytes(block, std::min(delivered, kStateBlock));
    }
    const int end = plug->stateEnd(chunk, 0);
    if (end < 0 || chunk.Size() - end < int(sizeof(int32_t)))
        return false;
    const int pos = plug->unserializeBrasswickState(chunk, 0);
    if (pos < 0)
        return false;
    state->seek(pos, vst3::IBStream::kIBSeekSet, nullptr);
    // Read on while the stream hands the word over in parts.
    int32_t bypass = 0;
    auto* word = reinterpret_cast<char*>(&bypass);
    for (vst3::int32 have = 0; have < vst3::int32(sizeof bypass);) {
        vst3::int32 delivered = 0;
        const vst3::tresult result = state->read(word + have, vst3::int32(sizeof bypass) - have, &delivered);
        if (!took(result, delivered))
            return false;
        have += std::min(delivered, vst3::int32(sizeof bypass) - have);
    }
    IPlugVST3ControllerBase::UpdateParams(plug, bypass);
    plug->OnRestoreState();
    return true;
}

void IPlugVST3ControllerBase::UpdateParams(IPlugVST3* plug, int bypass)
{
    plug->setBypassed(bypass != 0);
    // The program parameter follows the program the state made current.
    plug->setProgramParameter(double(plug->GetCurrentPresetIdx()) / std::max(plug->NPresets() - 1, 1));
}

} // namespace iplug
