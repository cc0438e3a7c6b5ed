// The instance as the audio processor: set-up, and each block from the
// host's events and parameter changes to the audio, the output changes and
// the MIDI it sends back.
#include "platform/vst3/vst3_plugin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <xmmintrin.h>

namespace vst3 {

namespace {

int midiVelocity(float v)
{
    return std::clamp(int(std::lround(double(v) * 127.0)), 0, 127);
}

// A velocity 0 would turn a note-on into a note-off: however softly a key
// goes down, it sounds.
int noteOnVelocity(float v)
{
    return v > 0 ? std::max(midiVelocity(v), 1) : 0;
}

// The envelopes settle on the smallest numbers a double holds, so they need
// gradual underflow: a host that flushes denormals to zero on its audio
// thread gets its setting back after the block.
class GradualUnderflow {
public:
    GradualUnderflow() : saved(_mm_getcsr()) { _mm_setcsr(saved & ~(kFlushToZero | kDenormalsAreZero)); }
    ~GradualUnderflow() { _mm_setcsr(saved); }
    GradualUnderflow(const GradualUnderflow&) = delete;
    GradualUnderflow& operator=(const GradualUnderflow&) = delete;

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved;
};

// An offset inside a block of `frames` samples.
int32 lastSampleAtMost(int32 offset, int frames)
{
    return std::clamp(offset, 0, std::max(frames - 1, 0));
}

// A message MIDI thru sent as the host's event: notes as note events; a
// controller, channel pressure, pitch bend or program change as a legacy
// controller-out event. False for what has no event form (polyphonic
// pressure, system messages).
bool outputEvent(const iplug::IMidiMsg& m, Event& e)
{
    e = {};
    e.sampleOffset = m.mOffset;
    const int16 channel = int16(m.Channel());
    switch (m.StatusMsg()) {
    case iplug::IMidiMsg::kNoteOn:
        e.type = Event::kNoteOnEvent;
        e.noteOn = {channel, int16(m.mData1), 0.0f, float(m.mData2) / 127.0f, 0, -1};
        return true;
    case iplug::IMidiMsg::kNoteOff:
        e.type = Event::kNoteOffEvent;
        e.noteOff = {channel, int16(m.mData1), float(m.mData2) / 127.0f, -1, 0.0f};
        return true;
    case iplug::IMidiMsg::kControlChange: e.midiCCOut = {m.mData1, int8(channel), int8(m.mData2), 0}; break;
    case iplug::IMidiMsg::kChannelAftertouch:
        e.midiCCOut = {uint8(kAfterTouch), int8(channel), int8(m.mData1), 0};
        break;
    case iplug::IMidiMsg::kPitchWheel:
        e.midiCCOut = {uint8(kPitchBend), int8(channel), int8(m.mData1), int8(m.mData2)};
        break;
    case iplug::IMidiMsg::kProgramChange:
        e.midiCCOut = {uint8(kProgramChangeOut), int8(channel), int8(m.mData1), 0};
        break;
    default: return false;
    }
    e.type = Event::kLegacyMIDICCOutEvent;
    return true;
}

// Sorts `items` by `offsetOf`, equal offsets in the order they came, merging
// runs through `scratch` (at least as long): std::stable_sort would take its
// buffer from the heap, here on the audio thread.
template <typename T, typename OffsetOf>
void stableSortByOffset(std::vector<T>& items, std::vector<T>& scratch, OffsetOf offsetOf)
{
    const auto earlier = [&](const T& a, const T& b) { return offsetOf(a) < offsetOf(b); };
    if (std::is_sorted(items.begin(), items.end(), earlier))
        return;
    const size_t n = items.size();
    T* from = items.data();
    T* to = scratch.data();
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, earlier);
        }
        std::swap(from, to);
    }
    if (from != items.data())
        std::copy(from, from + n, items.data());
}

} // namespace

// The output is stereo or, on a mono track, the one channel of any single
// speaker; a refused arrangement leaves the one in use.
tresult PluginInstance::setBusArrangements(SpeakerArrangement*, int32 numIns, SpeakerArrangement* outputs,
                                           int32 numOuts)
{
    if (numIns != 0 || numOuts != 1 || !outputs || (outputs[0] != kStereo && std::popcount(outputs[0]) != 1))
        return kResultFalse;
    outputArrangement.store(outputs[0]);
    return kResultTrue;
}

tresult PluginInstance::getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr)
{
    if (dir != kOutput || index != 0)
        return kInvalidArgument;
    arr = outputArrangement.load();
    return kResultOk;
}

tresult PluginInstance::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PluginInstance::getLatencySamples()
{
    return 0;
}

tresult PluginInstance::setupProcessing(ProcessSetup& setup)
{
    if (!(setup.sampleRate > 0) || !std::isfinite(setup.sampleRate) ||
        (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64))
        return kInvalidArgument;
    uiTurn(UiCall::honoursRestart);
    sampleSize = setup.symbolicSampleSize;
    maxBlock = std::max(setup.maxSamplesPerBlock, 1);
    renderLeft.assign(size_t(maxBlock), 0.0);
    renderRight.assign(size_t(maxBlock), 0.0);
    plug->SetupProcessing(setup.sampleRate, maxBlock);
    return kResultOk;
}

tresult PluginInstance::setProcessing(TBool state)
{
    uiTurn(UiCall::honoursRestart);
    plug->SetProcessing(state != 0);
    return kResultOk;
}

uint32 PluginInstance::getTailSamples()
{
    return 0;
}

uint32 PluginInstance::getProcessContextRequirements()
{
    return 0;
}

tresult PluginInstance::process(ProcessData& data)
{
    // Whatever the block does, a program change included, it does as the
    // audio thread; what other threads asked for is done first, once.
    plug->prepareBlock();
    const GradualUnderflow underflow;
    const int frames = std::min(std::max(data.numSamples, 0), maxBlock);
    collectEvents(data, frames);
    collectParameterChanges(data, frames);
    renderSegments(frames);
    deliverAudio(data, frames);
    deliverParameterChanges(data, frames);
    deliverMidi(data, frames);
    return kResultOk;
}

// Notes from the host's events, each at its sample inside the block.
void PluginInstance::collectEvents(ProcessData& data, int frames)
{
    midiIn.clear();
    if (!data.inputEvents)
        return;
    const int32 count = data.inputEvents->getEventCount();
    for (int32 i = 0; i < count && midiIn.size() < kMaxEvents; ++i) {
        Event e{};
        if (data.inputEvents->getEvent(i, e) != kResultOk)
            continue;
        const int offset = lastSampleAtMost(e.sampleOffset, frames);
        if (e.type == Event::kNoteOnEvent && e.noteOn.pitch >= 0 && e.noteOn.pitch < 128)
            midiIn.push_back({offset, uint8_t(0x90 | (e.noteOn.channel & 0x0F)), uint8_t(e.noteOn.pitch),
                              uint8_t(noteOnVelocity(e.noteOn.velocity))});
        else if (e.type == Event::kNoteOffEvent && e.noteOff.pitch >= 0 && e.noteOff.pitch < 128)
            midiIn.push_back({offset, uint8_t(0x80 | (e.noteOff.channel & 0x0F)), uint8_t(e.noteOff.pitch),
                              uint8_t(midiVelocity(e.noteOff.velocity))});
    }
}

// Parameter points become changes at their sample; the controllers, channel
// pressure and pitch bend the host sends as parameters become MIDI messages.
void PluginInstance::collectParameterChanges(ProcessData& data, int frames)
{
    automation.clear();
    IParameterChanges* changes = data.inputParameterChanges;
    if (!changes)
        return;
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue)
            continue;
        const ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        for (int32 p = 0; p < points; ++p) {
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint(p, offset, value) != kResultOk || !std::isfinite(value))
                continue;
            offset = lastSampleAtMost(offset, frames);
            value = std::clamp(value, 0.0, 1.0);
            if (id < ParamID(plug->NParams()) || id == kProgramParamId) {
                if (automation.size() < kMaxEvents)
                    automation.push_back({offset, int(id), value});
            } else if (id == kBypassParamId) {
                plug->setBypassed(value >= 0.5);
            } else if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParams && midiIn.size() < kMaxEvents) {
                const int controller = int(id - kMidiParamBase);
                midiParamValues[size_t(controller)].store(value);
                if (controller < 128) {
                    midiIn.push_back({offset, 0xB0, uint8_t(controller), uint8_t(std::lround(value * 127))});
                } else if (controller == kAfterTouch) {
                    midiIn.push_back({offset, 0xD0, uint8_t(std::lround(value * 127)), 0});
                } else {
                    const int bend = int(std::lround(value * 16383));
                    midiIn.push_back({offset, 0xE0, uint8_t(bend & 0x7F), uint8_t(bend >> 7)});
                }
            }
        }
    }
    // Notes first at an equal offset, as the host sent them.
    stableSortByOffset(midiIn, midiInScratch, [](const iplug::IMidiMsg& m) { return m.mOffset; });
    stableSortByOffset(automation, automationScratch, [](const Automation& a) { return a.offset; });
}

// The block is cut where the host's parameter changes fall, so each takes
// effect at its sample.
void PluginInstance::renderSegments(int frames)
{
    size_t nextMidi = 0, nextChange = 0;
    midiOutCount = 0;
    for (int start = 0; start < frames || (frames == 0 && start == 0);) {
        iplug::IPlugVST3::ParamPoint points[64];
        int nPoints = 0;
        for (; nextChange < automation.size() && automation[nextChange].offset <= start; ++nextChange) {
            const Automation& a = automation[nextChange];
            if (a.id == int(kProgramParamId)) {
                plug->setChangeOffset(a.offset);
                selectProgram(a.normalized);
            } else if (nPoints < 64)
                points[nPoints++] = {a.id, a.normalized};
        }
        const int end = nextChange < automation.size() ? automation[nextChange].offset : frames;
        const size_t firstMidi = nextMidi;
        while (nextMidi < midiIn.size() && midiIn[nextMidi].mOffset < end)
            midiIn[nextMidi++].mOffset -= start;
        double* outputs[2] = {renderLeft.data() + start, renderRight.data() + start};
        // The instrument's own changes while it renders (learned controllers)
        // are placed from where this part of the block starts, each at the
        // sample of the tick that makes it.
        plug->setChangeOffset(start);
        plug->renderPart(outputs, end - start, midiIn.data() + firstMidi, int(nextMidi - firstMidi), points,
                             nPoints);
        // What the instrument sent meanwhile carries offsets in this part of
        // the block; the host wants them in the whole block.
        const int sent = plug->takeMidiOutput(midiOut.data() + midiOutCount, int(midiOut.size()) - midiOutCount);
        for (int i = midiOutCount; i < midiOutCount + sent; ++i)
            midiOut[size_t(i)].mOffset += start;
        midiOutCount += sent;
        if (frames == 0)
            break;
        start = end;
    }
}

// A program the host selects by its program parameter, unless it is the
// current one already.
void PluginInstance::selectProgram(double normalized)
{
    const int program = programAt(normalized);
    plug->setProgramParameter(normalized);
    if (program != plug->GetCurrentPresetIdx() && plug->RestorePreset(program))
        plug->InformHostOfParamChange(iplug::IPlugAPIBase::kProgramParamId,
                                      double(program) / std::max(plug->NPresets() - 1, 1));
}

void PluginInstance::deliverAudio(ProcessData& data, int frames)
{
    if (data.numOutputs <= 0 || !data.outputs || data.outputs[0].numChannels < 1 || !data.outputs[0].channelBuffers)
        return;
    AudioBusBuffers& bus = data.outputs[0];
    const bool silent = plug->GetBypassed();
    // A block longer than the largest announced is rendered up to that
    // size; the rest of the host's buffers gets silence, not what they held.
    const int written = std::max(data.numSamples, frames);
    // One channel carries both halves of the stereo sum.
    if (bus.numChannels == 1)
        for (int i = 0; i < frames; ++i)
            renderLeft[size_t(i)] = 0.5 * (renderLeft[size_t(i)] + renderRight[size_t(i)]);
    for (int32 ch = 0; ch < bus.numChannels; ++ch) {
        const double* source = ch == 0 ? renderLeft.data() : renderRight.data();
        if (sampleSize == kSample64) {
            double* out = static_cast<double*>(bus.channelBuffers[ch]);
            for (int i = 0; i < written; ++i)
                out[i] = silent || ch > 1 || i >= frames ? 0.0 : source[i];
        } else {
            float* out = static_cast<float*>(bus.channelBuffers[ch]);
            for (int i = 0; i < written; ++i)
                out[i] = silent || ch > 1 || i >= frames ? 0.0f : float(source[i]);
        }
    }
    bus.silenceFlags = 0;
}

// What the instrument changed itself during the block (learned controllers,
// program changes), at the samples where it changed them.
void PluginInstance::deliverParameterChanges(ProcessData& data, int frames)
{
    const int nParams = plug->takeOutputParamChanges(paramsOut.data(), int(paramsOut.size()));
    if (!data.outputParameterChanges)
        return;
    for (int i = 0; i < nParams; ++i) {
        int32 index = 0;
        const ParamID id = ParamID(paramsOut[size_t(i)].id);
        if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData(id, index)) {
            int32 point = 0;
            queue->addPoint(lastSampleAtMost(paramsOut[size_t(i)].offset, frames), paramsOut[size_t(i)].normalized,
                            point);
        }
    }
}

// What MIDI thru sent during the block, as the host's events.
void PluginInstance::deliverMidi(ProcessData& data, int frames)
{
    if (!data.outputEvents)
        return;
    for (int i = 0; i < midiOutCount; ++i) {
        Event e{};
        if (!outputEvent(midiOut[size_t(i)], e))
            continue;
        e.sampleOffset = lastSampleAtMost(e.sampleOffset, frames);
        data.outputEvents->addEvent(e);
    }
}

} // namespace vst3
