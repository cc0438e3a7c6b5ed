/*
 * Runs one plug-in instance for the host, as component, audio processor and edit controller in a
 * single object. For each block, process gathers notes and parameter points into midiIn and
 * automation, renders the block in parts cut at the automation changes, and then hands audio,
 * parameter changes and MIDI back to the host. setupProcessing has to come first, because it sizes
 * the buffers that rendering writes. The controller methods work on the same instrument and share
 * the stored MIDI controller values with the audio side. Changes made by the instrument itself
 * reach the host through HostLink once a handler is set.
 */
#include "platform/vst3/vst3_plugin.h"

#include "platform/vst3/vst3_strings.h"
#include "platform/vst3/vst3_view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xmmintrin.h>

namespace vst3 {

namespace {

// Room for what one block can bring and take; beyond it events are dropped
// rather than allocated on the audio thread.
constexpr size_t kMaxEvents = 4096;

// Hosts that report a failed read while still delivering bytes.
bool readsPastFailures(FUnknown* context)
{
    IHostApplication* app = nullptr;
    // Three ways to have no application: no context, a refused query, or a success that delivers
    // null. Only past this test is there a reference to release.
    if (!context || context->queryInterface(reinterpret_cast<const char*>(iid::IHostApplication.bytes), reinterpret_cast<void**>(&app)) != kResultOk ||
        !app)
        return false;
    // Zeroed because the result of getName is not looked at; an untouched buffer then reads as an
    // empty name.
    String128 name = {};
    app->getName(name);
    app->release();
    std::string text = fromUtf16(name);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // A name holding the longer text also holds the shorter one, so the second search takes it out
    // again.
    return text.find("wavelab") != std::string::npos && text.find("wavelab elements") == std::string::npos;
}

int midiVelocity(float v)
{
    // Scales 0 to 1 onto the seven MIDI bits: 0.5 gives 63.5, which rounds to 64. Values outside
    // the range are held at 0 or 127.
    return std::clamp(int(std::lround(double(v) * 127.0)), 0, 127);
}

// A velocity 0 would turn a note-on into a note-off: however softly a key
// goes down, it sounds.
int noteOnVelocity(float v)
{
    // A velocity of 0.001 would scale to 0.127 and round to 0; it is raised to 1. Zero and
    // negative values stay 0.
    return v > 0 ? std::max(midiVelocity(v), 1) : 0;
}

std::string shownText(const iplug::IParam& p, double normalized)
{
    WDL_String text;
    p.GetDisplay(normalized, true, text);
    // Returned as a std::string copy, since the buffer of the local WDL_String ends with this
    // function.
    return text.Get();
}

// The number a value text shows; a text that shows none ("-oo") is the
// bottom of the range.
double shownNumber(const iplug::IParam& p, double normalized)
{
    const std::string text = shownText(p, normalized);
    char* end = nullptr;
    // strtod reads the leading number and ignores what follows, so "-6.0 dB" gives -6.
    const double v = std::strtod(text.c_str(), &end);
    // end still at the start means that no number was read. Negative infinity compares below every
    // finite number, which keeps the bisection in valueOfText ordered at the bottom of the range.
    return end == text.c_str() || std::isnan(v) ? -HUGE_VAL : v;
}

// The normalised value a value text stands for, read through the texts the
// parameter shows: a stepped parameter's text is looked up among its steps;
// a continuous one whose display function rises with the value (dB, cents)
// is searched by the number its text shows. Anything else is an item text or
// a plain value.
bool valueOfText(const iplug::IParam& p, const std::string& text, double& normalized)
{
    const int steps = p.GetStepCount();
    // The test for steps > 0 skips the loop for continuous parameters, where i / steps would
    // divide by zero. With 4 steps the five positions 0, 0.25, 0.5, 0.75 and 1 are tried; if two
    // show the same text, the lower one wins.
    for (int i = 0; i <= steps && steps > 0; ++i) {
        if (shownText(p, double(i) / steps) == text) {
            normalized = double(i) / steps;
            return true;
        }
    }
    // Without a display function the shown text is left to StringToValue below.
    if (steps == 0 && p.GetDisplayFunc()) {
        // The ends are compared as text first, because they may show something that is no number,
        // such as "-oo".
        for (double end : {0.0, 1.0}) {
            if (shownText(p, end) == text) {
                normalized = end;
                return true;
            }
        }
        char* numberEnd = nullptr;
        const double wanted = std::strtod(text.c_str(), &numberEnd);
        // Text without a number, and "inf" or "nan", which strtod accepts, fall through to
        // StringToValue.
        if (numberEnd != text.c_str() && std::isfinite(wanted)) {
            // The values that show `wanted` lie between the first that shows
            // at least it and the last that shows at most it.
            double lo = 0.0, hi = 1.0;
            // Bisection for the lower edge: lo stays below the wanted number and hi at or above
            // it. Sixty halvings narrow the range to 2^-60, finer than doubles near 1 can resolve.
            // If nothing shows so large a number, hi stays at 1, the top of the range.
            for (int i = 0; i < 60; ++i) {
                const double mid = 0.5 * (lo + hi);
                (shownNumber(p, mid) >= wanted ? hi : lo) = mid;
            }
            const double first = hi;
            lo = 0.0;
            hi = 1.0;
            // The same search for the upper edge, with equality now moving lo upwards, so lo ends
            // at the last value that shows at most the wanted number.
            for (int i = 0; i < 60; ++i) {
                const double mid = 0.5 * (lo + hi);
                (shownNumber(p, mid) <= wanted ? lo : hi) = mid;
            }
            const double last = lo;
            // A rounded display shows one number over a stretch of values: if 0.50 to 0.52 all
            // show it, the result is 0.51. If no value shows it exactly, first lies beyond last
            // and first is taken.
            normalized = first <= last ? 0.5 * (first + last) : first;
            // Prefers a value that shows precisely the given text, trying the middle and then the
            // two edges. If none does, the middle or first chosen above stays. The list holds
            // copies, so assigning normalized inside the loop is harmless.
            for (double candidate : {normalized, first, last}) {
                if (shownText(p, candidate) == text) {
                    normalized = candidate;
                    break;
                }
            }
            return true;
        }
    }
    double plain = 0;
    // normalized is left untouched when the text cannot be read.
    if (!p.StringToValue(text.c_str(), plain))
        return false;
    normalized = p.ToNormalized(plain);
    return true;
}

} // namespace

// Controllers and pressure rest at 0, the bend wheel at its centre.
double PluginInstance::midiParamDefault(int controller)
{
    return controller == kPitchBend ? 0.5 : 0.0;
}

PluginInstance::PluginInstance(iplug::IPlugVST3* instrument) : plug(instrument)
{
    // Sets the rest positions, so the host can read a controller before it has ever moved.
    for (int i = 0; i < kMidiParams; ++i)
        midiParamValues[size_t(i)].store(midiParamDefault(i));
    // The instrument gets the address of a member, which is valid only as long as this instance
    // exists.
    plug->setHost(&host);
    // Storage is allocated here instead of during process. midiIn and automation are filled by
    // push_back up to kMaxEvents, so capacity is enough; midiOut and paramsOut are written through
    // raw pointers and need real elements.
    midiIn.reserve(kMaxEvents);
    automation.reserve(kMaxEvents);
    midiOut.resize(kMaxEvents);
    paramsOut.resize(kMaxEvents);
}

PluginInstance::~PluginInstance() = default;

// --- FUnknown -----------------------------------------------------------------

tresult PluginInstance::queryInterface(const TUID queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    void* found = nullptr;
    // Every cast picks the exact base, because each interface has its own address within the
    // object. The bases that occur more than once are answered through IComponent, so asking for
    // FUnknown always yields the same pointer.
    if (iid::FUnknown.matches(queried) || iid::IPluginBase.matches(queried) || iid::IComponent.matches(queried))
        found = static_cast<IComponent*>(this);
    else if (iid::IAudioProcessor.matches(queried))
        found = static_cast<IAudioProcessor*>(this);
    else if (iid::IEditController.matches(queried))
        found = static_cast<IEditController*>(this);
    else if (iid::IMidiMapping.matches(queried))
        found = static_cast<IMidiMapping*>(this);
    else if (iid::IUnitInfo.matches(queried))
        found = static_cast<IUnitInfo*>(this);
    else if (iid::IProcessContextRequirements.matches(queried))
        found = static_cast<IProcessContextRequirements*>(this);
    *obj = found;
    if (!found)
        return kNoInterface;
    // This reference belongs to the caller, who releases it.
    addRef();
    return kResultOk;
}

uint32 PluginInstance::addRef()
{
    return ++refCount;
}

uint32 PluginInstance::release()
{
    // Read into a local because the member is gone after the delete.
    const uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

// --- IPluginBase --------------------------------------------------------------

// Hosts initialise the component and the controller, the same object, one
// after the other: both calls are taken, the second does nothing.
tresult PluginInstance::initialize(FUnknown* context)
{
    // The host is identified on the first call only, since the second initialize may come with a
    // different context.
    if (!initialized)
        plug->setHostId(readsPastFailures(context) ? iplug::IPlugVST3::kHostWaveLab : iplug::IPlugVST3::kHostUnknown);
    initialized = true;
    return kResultOk;
}

tresult PluginInstance::terminate()
{
    // Lets a later initialize identify the host anew.
    initialized = false;
    return kResultOk;
}

// --- IComponent ---------------------------------------------------------------

tresult PluginInstance::getControllerClassId(TUID)
{
    return kNotImplemented;     // the component is its own controller
}

tresult PluginInstance::setIoMode(int32)
{
    return kResultOk;
}

// One stereo audio output, one event input, one event output for MIDI thru.
int32 PluginInstance::getBusCount(int32 type, int32 dir)
{
    // There is no audio input, and events have one bus in each direction. Unknown types count
    // zero, which makes getBusInfo and activateBus refuse them.
    if (type == kAudio)
        return dir == kOutput ? 1 : 0;
    if (type == kEvent)
        return 1;
    return 0;
}

tresult PluginInstance::getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus)
{
    if (index != 0 || getBusCount(type, dir) == 0)
        return kInvalidArgument;
    bus = {};
    bus.mediaType = type;
    bus.direction = dir;
    // Follows the arrangement accepted last: two speaker bits give 2 channels, one gives 1. Event
    // buses report 16 for the MIDI channels.
    bus.channelCount = type == kAudio ? std::popcount(outputArrangement.load()) : 16;
    toUtf16(type == kAudio ? "Output" : dir == kInput ? "MIDI In" : "MIDI Out", bus.name, 128);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PluginInstance::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

tresult PluginInstance::activateBus(int32 type, int32 dir, int32 index, TBool)
{
    // Confirms that the bus exists; the on or off state itself is not recorded.
    return index == 0 && getBusCount(type, dir) > 0 ? kResultOk : kInvalidArgument;
}

tresult PluginInstance::setActive(TBool state)
{
    plug->SetActive(state != 0);
    return kResultOk;
}

tresult PluginInstance::saveState(IBStream* stream)
{
    if (!stream)
        return kInvalidArgument;
    // A missing stream is an invalid argument, while a failure to write the state is kResultFalse.
    return plug->getState(stream) ? kResultOk : kResultFalse;
}

tresult PluginInstance::restoreState(IBStream* stream)
{
    if (!stream)
        return kInvalidArgument;
    if (!iplug::IPlugVST3State::SetState(plug.get(), stream))
        return kResultFalse;
    // The host is told only once the whole state has been taken over, so that it reads the new
    // values.
    plug->InformHostOfPresetChange();
    return kResultOk;
}

// --- IAudioProcessor ----------------------------------------------------------

// The output is stereo or, on a mono track, the one channel of any single
// speaker; a refused arrangement leaves the one in use.
tresult PluginInstance::setBusArrangements(SpeakerArrangement*, int32 numIns, SpeakerArrangement* outputs,
                                           int32 numOuts)
{
    // Any audio input is refused, as is every output mask other than stereo or one single bit. Two
    // speakers that are not the stereo pair are therefore refused too.
    if (numIns != 0 || numOuts != 1 || !outputs || (outputs[0] != kStereo && std::popcount(outputs[0]) != 1))
        return kResultFalse;
    // From here on getBusInfo derives its channel count from this mask.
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
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with zero and negative rates. The second test catches infinity.
    if (!(setup.sampleRate > 0) || !std::isfinite(setup.sampleRate) ||
        (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64))
        return kInvalidArgument;
    sampleSize = setup.symbolicSampleSize;
    // At least 1, so the render buffers are never empty. process limits each block to this size.
    maxBlock = std::max(setup.maxSamplesPerBlock, 1);
    // Rendering is always done in double precision; sampleSize only decides the conversion in
    // deliverOutputs. Allocating here keeps it out of process.
    renderLeft.assign(size_t(maxBlock), 0.0);
    renderRight.assign(size_t(maxBlock), 0.0);
    plug->SetupProcessing(setup.sampleRate, maxBlock);
    return kResultOk;
}

tresult PluginInstance::setProcessing(TBool state)
{
    plug->SetProcessing(state != 0);
    return kResultOk;
}

uint32 PluginInstance::getTailSamples()
{
    return 0;
}

uint32 PluginInstance::getProcessContextRequirements()
{
    // No bits set: the instrument asks the host for no transport or tempo data.
    return 0;
}

namespace {

// The envelopes settle on the smallest numbers a double holds, so they need
// gradual underflow: a host that flushes denormals to zero on its audio
// thread gets its setting back after the block.
class GradualUnderflow {
public:
    // Clears both flush bits in the SSE control register and remembers the whole register. The
    // destructor writes it back when the scope is left.
    GradualUnderflow() : saved(_mm_getcsr()) { _mm_setcsr(saved & ~(kFlushToZero | kDenormalsAreZero)); }
    ~GradualUnderflow() { _mm_setcsr(saved); }
    // Not copyable, because a copy would write the saved register back a second time.
    GradualUnderflow(const GradualUnderflow&) = delete;
    GradualUnderflow& operator=(const GradualUnderflow&) = delete;

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved;
};

} // namespace

tresult PluginInstance::process(ProcessData& data)
{
    // Whatever the block does, a program change included, it does as the
    // audio thread.
    plug->startBlock();
    const GradualUnderflow underflow;
    // A negative count becomes 0 and a longer block than announced is cut: with maxBlock 512, a
    // block of 600 renders 512 frames.
    const int frames = std::min(std::max(data.numSamples, 0), maxBlock);
    // The order matters: collectEvents clears midiIn, collectParameterChanges adds controller
    // messages to it and sorts, and renderSegments then walks both lists from front to back.
    collectEvents(data, frames);
    collectParameterChanges(data, frames);
    renderSegments(frames);
    deliverOutputs(data, frames);
    return kResultOk;
}

// Notes from the host's events, each at its sample inside the block.
void PluginInstance::collectEvents(ProcessData& data, int frames)
{
    // Cleared even when the host sends no event list, so notes of the last block are not played
    // again.
    midiIn.clear();
    if (!data.inputEvents)
        return;
    const int32 count = data.inputEvents->getEventCount();
    for (int32 i = 0; i < count && midiIn.size() < kMaxEvents; ++i) {
        Event e{};
        if (data.inputEvents->getEvent(i, e) != kResultOk)
            continue;
        // Keeps late or negative offsets inside the block: with 512 frames, 600 becomes 511. The
        // inner max keeps the bounds valid when there are no frames.
        const int offset = std::clamp(e.sampleOffset, 0, std::max(frames - 1, 0));
        // Pitches outside 0 to 127 are skipped, as they would not fit a MIDI data byte. The status
        // byte joins type and channel: a note-on for channel index 2 is 0x92. Other event types
        // are ignored.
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
            // A point that cannot be read or is not finite is skipped on its own; the rest of its
            // queue still counts.
            if (queue->getPoint(p, offset, value) != kResultOk || !std::isfinite(value))
                continue;
            offset = std::clamp(offset, 0, std::max(frames - 1, 0));
            value = std::clamp(value, 0.0, 1.0);
            // Program changes travel in the same list as instrument parameters, so their order and
            // sample position are kept; renderSegments tells them apart by id.
            if (id < ParamID(plug->NParams()) || id == kProgramParamId) {
                if (automation.size() < kMaxEvents)
                    automation.push_back({offset, int(id), value});
            } else if (id == kBypassParamId) {
                // Bypass is not placed at its sample: it applies at once, and the last point read
                // decides for the block.
                plug->setBypassed(value >= 0.5);
            } else if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParams && midiIn.size() < kMaxEvents) {
                const int controller = int(id - kMidiParamBase);
                // The value getParamNormalized reports, kept in step with what the instrument is
                // sent.
                midiParamValues[size_t(controller)].store(value);
                if (controller < 128) {
                    // The host's parameter carries no channel, so the message goes out on the
                    // first one. A value of 0.5 becomes 64.
                    midiIn.push_back({offset, 0xB0, uint8_t(controller), uint8_t(std::lround(value * 127))});
                } else if (controller == kAfterTouch) {
                    // Channel pressure has a single data byte; the second is filled with 0.
                    midiIn.push_back({offset, 0xD0, uint8_t(std::lround(value * 127)), 0});
                } else {
                    // Pitch bend has 14 bits, split with the low seven first. The rest value 0.5
                    // gives 8191.5, rounded to 8192: low byte 0, high byte 64, the centre of the
                    // wheel.
                    const int bend = int(std::lround(value * 16383));
                    midiIn.push_back({offset, 0xE0, uint8_t(bend & 0x7F), uint8_t(bend >> 7)});
                }
            }
        }
    }
    // Notes first at an equal offset, as the host sent them.
    std::stable_sort(midiIn.begin(), midiIn.end(),
                     [](const iplug::IMidiMsg& a, const iplug::IMidiMsg& b) { return a.mOffset < b.mOffset; });
    // Stable, so several points at the same sample keep the order in which they were read. The
    // queues come one per parameter, so only this sort brings their points into time order.
    std::stable_sort(automation.begin(), automation.end(),
                     [](const Automation& a, const Automation& b) { return a.offset < b.offset; });
}

// The block is cut where the host's parameter changes fall, so each takes
// effect at its sample.
void PluginInstance::renderSegments(int frames)
{
    size_t nextMidi = 0, nextChange = 0;
    midiOutCount = 0;
    // A block without frames still makes one pass, so that its parameter changes reach the
    // instrument. With 512 frames and changes at 0 and 100, the parts are 0 to 100 and 100 to 512.
    for (int start = 0; start < frames || (frames == 0 && start == 0);) {
        iplug::IPlugVST3::ParamPoint points[64];
        int nPoints = 0;
        // Takes every change due by the start of this part. Offsets were clamped into the block,
        // so none is left over after the last part.
        for (; nextChange < automation.size() && automation[nextChange].offset <= start; ++nextChange) {
            const Automation& a = automation[nextChange];
            // A program change acts immediately, while ordinary points wait for ProcessBuffers; a
            // point at the same sample is therefore handed over after the new program is in place.
            if (a.id == int(kProgramParamId)) {
                plug->setChangeOffset(a.offset);
                selectProgram(a.normalized);
            } else if (nPoints < 64)
                points[nPoints++] = {a.id, a.normalized};
        }
        // The loop above has consumed every change up to start, so the next one lies beyond it and
        // each part has at least one frame when the block has any.
        const int end = nextChange < automation.size() ? automation[nextChange].offset : frames;
        const size_t firstMidi = nextMidi;
        // Offsets become relative to this part: a note at sample 130 in a part that starts at 100
        // is passed on as 30.
        while (nextMidi < midiIn.size() && midiIn[nextMidi].mOffset < end)
            midiIn[nextMidi++].mOffset -= start;
        // The parts write one after another into the same buffers, which together form the whole
        // block.
        double* outputs[2] = {renderLeft.data() + start, renderRight.data() + start};
        // The instrument's own changes while it renders (learned controllers)
        // are placed from where this part of the block starts, each at the
        // sample of the tick that makes it.
        plug->setChangeOffset(start);
        plug->ProcessBuffers(outputs, end - start, midiIn.data() + firstMidi, int(nextMidi - firstMidi), points,
                             nPoints);
        // What the instrument sent meanwhile carries offsets in this part of
        // the block; the host wants them in the whole block.
        const int sent = plug->takeMidiOutput(midiOut.data() + midiOutCount, int(midiOut.size()) - midiOutCount);
        for (int i = midiOutCount; i < midiOutCount + sent; ++i)
            midiOut[size_t(i)].mOffset += start;
        // The next part appends after these messages and is offered only the room that remains in
        // midiOut.
        midiOutCount += sent;
        // With no frames, start would stay 0 and the loop condition would hold forever.
        if (frames == 0)
            break;
        start = end;
    }
}

// A program the host selects by its program parameter, unless it is the
// current one already.
void PluginInstance::selectProgram(double normalized)
{
    const int last = plug->NPresets() - 1;
    // The same rounding as in getParamStringByValue, so the program selected is the one whose name
    // was shown.
    const int program = std::clamp(int(std::lround(normalized * last)), 0, last);
    // The value is stored even when the program stays the same, so the host reads back what it
    // sent.
    plug->setProgramParameter(normalized);
    // The host hears of the change only if the preset was restored. It gets the exact position of
    // the program: with 128 programs, 0.5 selects 64 and 64 / 127, about 0.504, is reported. The
    // max avoids dividing by zero when there is a single program.
    if (program != plug->GetCurrentPresetIdx() && plug->RestorePreset(program))
        plug->InformHostOfParamChange(iplug::IPlugAPIBase::kProgramParamId, double(program) / std::max(last, 1));
}

void PluginInstance::deliverOutputs(ProcessData& data, int frames)
{
    // A host may call without output buffers, for instance to pass parameter changes only; the
    // audio is then skipped but changes and events are still delivered.
    if (data.numOutputs > 0 && data.outputs && data.outputs[0].numChannels >= 1 && data.outputs[0].channelBuffers) {
        AudioBusBuffers& bus = data.outputs[0];
        // Read once, so the whole block is either silent or sounding. Bypass mutes only here; the
        // instrument has rendered the block all the same.
        const bool silent = plug->GetBypassed();
        // A block longer than the largest announced is rendered up to that
        // size; the rest of the host's buffers gets silence, not what they held.
        const int written = std::max(data.numSamples, frames);
        // One channel carries both halves of the stereo sum.
        if (bus.numChannels == 1)
            for (int i = 0; i < frames; ++i)
                renderLeft[size_t(i)] = 0.5 * (renderLeft[size_t(i)] + renderRight[size_t(i)]);
        // Channel 0 gets the left buffer and 1 the right one; any further channel is filled with
        // zeros.
        for (int32 ch = 0; ch < bus.numChannels; ++ch) {
            const double* source = ch == 0 ? renderLeft.data() : renderRight.data();
            if (sampleSize == kSample64) {
                double* out = static_cast<double*>(bus.channelBuffers[ch]);
                // The test against frames is evaluated before source[i] is read, so a longer block
                // never reads past the render buffer.
                for (int i = 0; i < written; ++i)
                    out[i] = silent || ch > 1 || i >= frames ? 0.0 : source[i];
            } else {
                float* out = static_cast<float*>(bus.channelBuffers[ch]);
                for (int i = 0; i < written; ++i)
                    out[i] = silent || ch > 1 || i >= frames ? 0.0f : float(source[i]);
            }
        }
        // No channel is marked silent, even if it holds zeros, so the host must take the samples
        // as they are.
        bus.silenceFlags = 0;
    }
    // Fetched before looking for the host's list, so this happens in every block, whether or not
    // the host wants the changes.
    const int nParams = plug->takeOutputParamChanges(paramsOut.data(), int(paramsOut.size()));
    if (data.outputParameterChanges) {
        for (int i = 0; i < nParams; ++i) {
            int32 index = 0;
            const ParamID id = ParamID(paramsOut[size_t(i)].id);
            // The host may decline to give a queue, in which case this one change is skipped.
            if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData(id, index)) {
                int32 point = 0;
                queue->addPoint(std::clamp(paramsOut[size_t(i)].offset, 0, std::max(frames - 1, 0)),
                                paramsOut[size_t(i)].normalized, point);
            }
        }
    }
    const int nMidi = midiOutCount;
    if (!data.outputEvents)
        return;
    for (int i = 0; i < nMidi; ++i) {
        const iplug::IMidiMsg& m = midiOut[size_t(i)];
        // Zeroed for each message, so fields not set below do not carry over from the one before.
        Event e{};
        e.sampleOffset = std::clamp(m.mOffset, 0, std::max(frames - 1, 0));
        const int16 channel = int16(m.Channel());
        switch (m.StatusMsg()) {
        case iplug::IMidiMsg::kNoteOn:
            e.type = Event::kNoteOnEvent;
            // Tuning comes before velocity here, while the note-off below has velocity first and
            // tuning last. Velocity returns to the 0 to 1 scale, so 64 becomes about 0.504; the
            // note id -1 means that none is given.
            e.noteOn = {channel, int16(m.mData1), 0.0f, float(m.mData2) / 127.0f, 0, -1};
            break;
        case iplug::IMidiMsg::kNoteOff:
            e.type = Event::kNoteOffEvent;
            e.noteOff = {channel, int16(m.mData1), float(m.mData2) / 127.0f, -1, 0.0f};
            break;
        case iplug::IMidiMsg::kControlChange:
            e.type = Event::kLegacyMIDICCOutEvent;
            // Controllers, pressure and bend share one event form: number, channel and two value
            // bytes, the second of which only the bend uses.
            e.midiCCOut = {m.mData1, int8(channel), int8(m.mData2), 0};
            break;
        case iplug::IMidiMsg::kChannelAftertouch:
            e.type = Event::kLegacyMIDICCOutEvent;
            // The pressure is in the first data byte of the message, unlike a controller's value,
            // which is in the second.
            e.midiCCOut = {uint8(kAfterTouch), int8(channel), int8(m.mData1), 0};
            break;
        case iplug::IMidiMsg::kPitchWheel:
            e.type = Event::kLegacyMIDICCOutEvent;
            // Low seven bits first, then the high seven, the same split as in
            // collectParameterChanges.
            e.midiCCOut = {uint8(kPitchBend), int8(channel), int8(m.mData1), int8(m.mData2)};
            break;
        default: continue;     // program changes and the rest have no event form here
        }
        data.outputEvents->addEvent(e);
    }
}

// --- IEditController ----------------------------------------------------------

// The component state is the only state: the controller has none of its own.
tresult PluginInstance::setComponentState(IBStream*)
{
    return kResultOk;
}

tresult PluginInstance::setEditorState(IBStream*)
{
    return kResultOk;
}

tresult PluginInstance::getEditorState(IBStream*)
{
    return kResultOk;
}

int32 PluginInstance::getParameterCount()
{
    // Instrument parameters, then program and bypass, then the MIDI controllers; hostParamInfo
    // takes the index apart in this order.
    return plug->NParams() + 2 + kMidiParams;
}

bool PluginInstance::hostParamInfo(int32 index, ParameterInfo& info) const
{
    // Cleared first, so fields a branch does not set are zero and empty.
    info = {};
    info.unitId = kRootUnitId;
    const int n = plug->NParams();
    if (index >= 0 && index < n) {
        const iplug::IParam* p = plug->GetParam(index);
        // Index and id coincide for instrument parameters, so an id can be passed straight to
        // GetParam elsewhere.
        info.id = ParamID(index);
        toUtf16(p->GetName(), info.title, 128);
        toUtf16(p->GetName(), info.shortTitle, 128);
        toUtf16(p->GetLabel(), info.units, 128);
        info.stepCount = p->GetStepCount();
        info.defaultNormalizedValue = p->GetDefault(true);
        info.flags = ParameterInfo::kCanAutomate | (p->Type() == iplug::IParam::kTypeEnum ? ParameterInfo::kIsList : 0);
        return true;
    }
    if (index == n) {
        info.id = kProgramParamId;
        toUtf16("Program", info.title, 128);
        toUtf16("Prog", info.shortTitle, 128);
        // The number of gaps between programs, one less than their count.
        info.stepCount = plug->NPresets() - 1;
        info.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
        return true;
    }
    if (index == n + 1) {
        info.id = kBypassParamId;
        toUtf16("Bypass", info.title, 128);
        toUtf16("Bypass", info.shortTitle, 128);
        info.stepCount = 1;
        info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
        return true;
    }
    // What remains is the controller number: with 50 instrument parameters, index 59 is controller
    // 7. An index outside the list ends up negative or too large and is refused.
    const int midi = index - n - 2;
    if (midi < 0 || midi >= kMidiParams)
        return false;
    info.id = kMidiParamBase + ParamID(midi);
    char title[32];
    if (midi < 128)
        std::snprintf(title, sizeof title, "MIDI CC %d", midi);
    else
        std::snprintf(title, sizeof title, "%s", midi == kAfterTouch ? "Channel Pressure" : "Pitch Bend");
    toUtf16(title, info.title, 128);
    toUtf16(title, info.shortTitle, 128);
    info.defaultNormalizedValue = midiParamDefault(midi);
    info.flags = ParameterInfo::kIsHidden;
    return true;
}

tresult PluginInstance::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    return hostParamInfo(paramIndex, info) ? kResultOk : kInvalidArgument;
}

tresult PluginInstance::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    if (id < ParamID(plug->NParams())) {
        WDL_String text;
        plug->GetParam(int(id))->GetDisplay(valueNormalized, true, text);
        toUtf16(text.Get(), string, 128);
        return kResultOk;
    }
    if (id == kProgramParamId) {
        const int last = plug->NPresets() - 1;
        // Clamped before and after rounding, so any finite value from the host names an existing
        // program.
        const int program = std::clamp(int(std::lround(std::clamp(valueNormalized, 0.0, 1.0) * last)), 0, last);
        // The hold lasts until the end of this block and so covers both the lookup of the name and
        // its conversion.
        const auto presets = plug->holdPresets();
        toUtf16(plug->GetPresetName(program), string, 128);
        return kResultOk;
    }
    if (id == kBypassParamId) {
        toUtf16(valueNormalized >= 0.5 ? "On" : "Off", string, 128);
        return kResultOk;
    }
    return kInvalidArgument;
}

tresult PluginInstance::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    // Text entry works for instrument parameters only; the id test also keeps GetParam within its
    // range.
    if (id >= ParamID(plug->NParams()) || !string)
        return kInvalidArgument;
    double normalized = 0;
    if (!valueOfText(*plug->GetParam(int(id)), fromUtf16(string), normalized))
        return kResultFalse;
    valueNormalized = normalized;
    return kResultOk;
}

ParamValue PluginInstance::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    if (id < ParamID(plug->NParams()))
        return plug->GetParam(int(id))->FromNormalized(valueNormalized);
    if (id == kProgramParamId)
        return std::lround(std::clamp(valueNormalized, 0.0, 1.0) * (plug->NPresets() - 1));
    return valueNormalized;
}

ParamValue PluginInstance::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    if (id < ParamID(plug->NParams()))
        return plug->GetParam(int(id))->ToNormalized(plainValue);
    if (id == kProgramParamId)
        return std::clamp(plainValue / (plug->NPresets() - 1), 0.0, 1.0);
    return plainValue;
}

ParamValue PluginInstance::getParamNormalized(ParamID id)
{
    if (id < ParamID(plug->NParams()))
        return std::clamp(plug->GetParam(int(id))->GetNormalized(), 0.0, 1.0);
    if (id == kProgramParamId)
        return plug->programParameterValue();
    if (id == kBypassParamId)
        return plug->GetBypassed() ? 1.0 : 0.0;
    if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParams)
        return midiParamValues[id - kMidiParamBase].load();
    return 0.0;
}

// The host sets the controller's view of a parameter; a value that differs
// from the instrument's is applied as an edit.
tresult PluginInstance::setParamNormalized(ParamID id, ParamValue value)
{
    if (!std::isfinite(value))
        return kInvalidArgument;
    value = std::clamp(value, 0.0, 1.0);
    if (id < ParamID(plug->NParams())) {
        iplug::IParam* p = plug->GetParam(int(id));
        if (value != p->GetNormalized()) {
            p->SetNormalized(value);
            plug->dispatchParamChange(int(id), iplug::kHost);
        }
        return kResultOk;
    }
    if (id == kProgramParamId) {
        plug->setProgramParameter(value);
        return kResultOk;
    }
    if (id == kBypassParamId) {
        plug->setBypassed(value >= 0.5);
        return kResultOk;
    }
    // The controller's view only: the instrument hears a controller when the
    // host sends it in a block.
    if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParams) {
        midiParamValues[id - kMidiParamBase].store(value);
        return kResultOk;
    }
    return kInvalidArgument;
}

tresult PluginInstance::setComponentHandler(IComponentHandler* handler)
{
    host.handler = handler;
    return kResultOk;
}

IPlugView* PluginInstance::createView(FIDString name)
{
    return createEditorView(name, plug->GetEditorHost(), static_cast<IEditController*>(this));
}

// Whatever changed the program, the bank or the whole state, the host reads
// every value and every program name again.
void PluginInstance::HostLink::presetsChanged()
{
    if (handler)
        handler->restartComponent(kParamValuesChanged | kParamTitlesChanged);
}

void PluginInstance::HostLink::paramChanged(int id, double normalized)
{
    if (!handler)
        return;
    handler->beginEdit(ParamID(id));
    handler->performEdit(ParamID(id), normalized);
    handler->endEdit(ParamID(id));
}

// --- IMidiMapping -------------------------------------------------------------

tresult PluginInstance::getMidiControllerAssignment(int32 busIndex, int16, CtrlNumber controller, ParamID& id)
{
    if (busIndex != 0 || controller < 0 || controller >= kMidiParams)
        return kResultFalse;
    id = kMidiParamBase + ParamID(controller);
    return kResultTrue;
}

// --- IUnitInfo ----------------------------------------------------------------

int32 PluginInstance::getUnitCount()
{
    return 1;
}

tresult PluginInstance::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (unitIndex != 0)
        return kInvalidArgument;
    info = {};
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    toUtf16("Root", info.name, 128);
    info.programListId = kProgramListId;
    return kResultOk;
}

int32 PluginInstance::getProgramListCount()
{
    return 1;
}

tresult PluginInstance::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex != 0)
        return kInvalidArgument;
    info = {};
    info.id = kProgramListId;
    toUtf16("Programs", info.name, 128);
    info.programCount = plug->NPresets();
    return kResultOk;
}

tresult PluginInstance::getProgramName(int32 listId, int32 programIndex, String128 name)
{
    if (listId != kProgramListId || programIndex < 0 || programIndex >= plug->NPresets())
        return kInvalidArgument;
    const auto presets = plug->holdPresets();
    toUtf16(plug->GetPresetName(programIndex), name, 128);
    return kResultOk;
}

tresult PluginInstance::getProgramInfo(int32, int32, FIDString, String128)
{
    return kNotImplemented;
}

tresult PluginInstance::hasProgramPitchNames(int32, int32)
{
    return kResultFalse;
}

tresult PluginInstance::getProgramPitchName(int32, int32, int16, String128)
{
    return kNotImplemented;
}

int32 PluginInstance::getSelectedUnit()
{
    return kRootUnitId;
}

tresult PluginInstance::selectUnit(int32 unitId)
{
    return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
}

tresult PluginInstance::getUnitByBus(int32, int32, int32, int32, int32& unitId)
{
    unitId = kRootUnitId;
    return kResultOk;
}

tresult PluginInstance::setUnitProgramData(int32, int32, IBStream*)
{
    return kNotImplemented;
}

} // namespace vst3
