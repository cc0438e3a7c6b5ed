// The instance as a component: its interfaces, its life from initialize to
// terminate, its buses, and the host's state.
#include "platform/vst3/vst3_plugin.h"

#include "platform/vst3/vst3_strings.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <string>

namespace vst3 {

namespace {

// Hosts that report a failed read while still delivering bytes.
bool readsPastFailures(FUnknown* context)
{
    // query gives null both for a missing context and for one that is no host application, so this
    // single test covers both. The reference it adds is dropped again below.
    IHostApplication* app = query<IHostApplication>(context, iid::IHostApplication);
    if (!app)
        return false;
    // The result of getName is ignored, so the buffer starts zeroed: a host that writes nothing
    // leaves an empty name, which matches neither search.
    String128 name = {};
    app->getName(name);
    app->release();
    std::string text = fromUtf16(name);
    // tolower is undefined for negative arguments, hence the unsigned char parameter for names
    // with bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The longer name contains the shorter one, so it has to be excluded explicitly.
    return text.find("wavelab") != std::string::npos && text.find("wavelab elements") == std::string::npos;
}

} // namespace

// Keeps a reference on the factory's context for the instance's whole life, because initialize
// searches it for a run loop long after the factory call has returned.
PluginInstance::PluginInstance(iplug::IPlugVST3* instrument, FUnknown* context)
    : plug(instrument), factoryContext(context)
{
    if (factoryContext)
        factoryContext->addRef();
    // Gives each controller slot its rest value, so getParamNormalized has an answer before the
    // host has written one.
    for (int i = 0; i < kMidiParams; ++i)
        midiParamValues[size_t(i)].store(midiParamDefault(i));
    plug->setHost(&host);
    // midiIn and automation grow by push_back and are therefore only reserved; the resized vectors
    // hold kMaxEvents real elements from the start.
    midiIn.reserve(kMaxEvents);
    midiInScratch.resize(kMaxEvents);
    automation.reserve(kMaxEvents);
    automationScratch.resize(kMaxEvents);
    midiOut.resize(kMaxEvents);
    paramsOut.resize(kMaxEvents);
}

PluginInstance::~PluginInstance()
{
    // The timer stops first, while the context and the members are still there.
    stopIdleTimer();
    if (factoryContext)
        factoryContext->release();
}

// --- FUnknown -----------------------------------------------------------------

tresult PluginInstance::queryInterface(const TUID queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    void* found = nullptr;
    // Each interface is a separate base with its own address, so the pointer is cast to the exact
    // base before it becomes void. FUnknown and IPluginBase are reachable through several bases;
    // answering them through IComponent gives the object one identity.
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
    // An unknown id leaves a null in obj and adds no reference.
    if (!found)
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PluginInstance::addRef()
{
    return ++refCount;
}

uint32 PluginInstance::release()
{
    // The count is kept in a local because refCount no longer exists once the object has deleted
    // itself.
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
    if (initialized)
        return kResultOk;
    plug->setHostId(readsPastFailures(context) ? iplug::IPlugVST3::kHostWaveLab : iplug::IPlugVST3::kHostUnknown);
    initialized = true;
    // The thread of the first initialize is remembered as the UI thread; the early return above
    // keeps a second call from replacing it.
    uiThread = std::this_thread::get_id();
    // The run loop may be offered by either context; the one passed here is looked at before the
    // factory's.
    lookForRunLoop(context);
    lookForRunLoop(factoryContext);
    return kResultOk;
}

tresult PluginInstance::terminate()
{
    stopIdleTimer();
    // Cleared so that a later initialize goes through its whole setup again.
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
    if (type == kAudio)
        return dir == kOutput ? 1 : 0;
    if (type == kEvent)
        return 1;
    return 0;
}

tresult PluginInstance::getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus)
{
    // Any type or direction without a bus counts as zero buses, so this one test also refuses
    // unknown types.
    if (index != 0 || getBusCount(type, dir) == 0)
        return kInvalidArgument;
    bus = {};
    bus.mediaType = type;
    bus.direction = dir;
    // An arrangement has one bit per speaker: stereo gives 2, a single speaker 1. Event buses
    // report the 16 MIDI channels.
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
    // Only checks that the bus exists; the requested state is not stored.
    return index == 0 && getBusCount(type, dir) > 0 ? kResultOk : kInvalidArgument;
}

tresult PluginInstance::setActive(TBool state)
{
    uiTurn(UiCall::honoursRestart);
    plug->SetActive(state != 0);
    return kResultOk;
}

tresult PluginInstance::saveState(IBStream* stream)
{
    uiTurn(UiCall::plain);
    if (!stream)
        return kInvalidArgument;
    // A failure inside the instrument is kResultFalse, distinct from the kInvalidArgument of a
    // missing stream.
    return plug->getState(stream) ? kResultOk : kResultFalse;
}

tresult PluginInstance::restoreState(IBStream* stream)
{
    uiTurn(UiCall::plain);
    if (!stream)
        return kInvalidArgument;
    if (!iplug::IPlugVST3State::SetState(plug.get(), stream))
        return kResultFalse;
    // Reached only after the state was accepted, so a refused stream does not make the host read
    // everything again.
    plug->InformHostOfPresetChange();
    return kResultOk;
}

} // namespace vst3
