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

void IPlugVST3::prepareBlock()
{
    startBlock();
    beginBlock();
}

void IPlugVST3::ProcessBuffers(double** outputs, int frames, const IMidiMsg* midi, int nMidi,
                               const ParamPoint* params, int nParams)
{
    prepareBlock();
    renderPart(outputs, frames, midi, nMidi, params, nParams);
}

void IPlugVST3::renderPart(double** outputs, int frames, const IMidiMsg* midi, int nMidi, const ParamPoint* params,
                           int nParams)
{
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

namespace {

// The host's stream as a restore reads it.
struct StateStream {
    vst3::IBStream* stream;
    // WaveLab reports reads as failed that still deliver their bytes.
    bool readsPastFailures;

    bool took(vst3::tresult result, vst3::int32 delivered) const
    {
        return delivered > 0 && (result == vst3::kResultOk || readsPastFailures);
    }

    // Where the stream stood when the state was handed over, or -1: the
    // state need not start at the stream's first byte.
    vst3::int64 position() const
    {
        vst3::int64 at = 0;
        return stream->tell(&at) == vst3::kResultOk && at >= 0 ? at : -1;
    }

    // Blocks of 128 bytes until a read delivers nothing or fails.
    IByteChunk readAll() const
    {
        IByteChunk chunk;
        for (;;) {
            char block[kStateBlock];
            vst3::int32 delivered = 0;
            const vst3::tresult result = stream->read(block, kStateBlock, &delivered);
            if (!took(result, delivered))
                return chunk;
            chunk.PutBytes(block, std::min(delivered, kStateBlock));
        }
    }

    // Leaves the stream right after the bypass word at `wordPos` from
    // `start`, reading the word there again; a stream that cannot be sought
    // keeps `held`, the word as the whole read gave it.
    int32_t settleAfterBypassWord(vst3::int64 start, int wordPos, int32_t held) const
    {
        if (start < 0 || stream->seek(start + wordPos, vst3::IBStream::kIBSeekSet, nullptr) != vst3::kResultOk)
            return held;
        int32_t bypass = 0;
        auto* word = reinterpret_cast<char*>(&bypass);
        for (vst3::int32 have = 0; have < vst3::int32(sizeof bypass);) {
            vst3::int32 delivered = 0;
            const vst3::tresult result = stream->read(word + have, vst3::int32(sizeof bypass) - have, &delivered);
            if (!took(result, delivered))
                return held;
            have += std::min(delivered, vst3::int32(sizeof bypass) - have);
        }
        return bypass;
    }
};

} // namespace

bool IPlugVST3State::SetState(IPlugVST3* plug, vst3::IBStream* state)
{
    const StateStream stream{state, plug->GetHost() == IPlugVST3::kHostWaveLab};
    const vst3::int64 start = stream.position();
    const IByteChunk chunk = stream.readAll();
    // The bytes read hold the chunk and the bypass word, or the state is
    // refused here, before anything of it is applied.
    const int end = plug->stateEnd(chunk, 0);
    int32_t bypass = 0;
    if (end < 0 || chunk.Get(&bypass, end) < 0 || plug->unserializeBrasswickState(chunk, 0) < 0)
        return false;
    bypass = stream.settleAfterBypassWord(start, end, bypass);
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
