/*
 * Loads a plug-in bundle with dlopen and drives the first class of its factory from creation to
 * teardown. The constructor creates and initializes the component, then queries the other
 * interfaces from it. start() configures the processor and sizes the buffers, process() fills them
 * block by block, and stop() ends the run. The Module is held by reference and must outlive the
 * host, whose destructor still calls into the library.
 */
#include "host/plugin_host.h"

#include <algorithm>
#include <bit>
#include <dlfcn.h>
#include <filesystem>

namespace host {

namespace {

using vst3::query;

// Nulls the caller's own pointer through the reference, so dropping it twice releases once.
template <typename Interface>
void drop(Interface*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

} // namespace

std::unique_ptr<Module> Module::load(const std::string& bundle, std::string& error)
{
    const std::filesystem::path path(bundle);
    // For /x/Name.vst3 the library is /x/Name.vst3/Contents/x86_64-linux/Name.so. The path must
    // not end in a slash, which would leave filename() empty.
    const std::string name = path.filename().replace_extension("").string();
    const std::string so = (path / "Contents" / "x86_64-linux" / (name + ".so")).string();
    std::unique_ptr<Module> module(new Module);
    // RTLD_NOW makes an unresolved symbol fail here, with a dlerror text, instead of at some later
    // call. RTLD_LOCAL keeps the plug-in's symbols out of the lookups of libraries loaded
    // afterwards.
    module->library = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->library) {
        error = dlerror();
        return nullptr;
    }
    using Entry = bool (*)(void*);
    using GetFactory = vst3::IPluginFactory* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module->library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(module->library, "GetPluginFactory"));
    // The order of the tests matters: the entry function runs only once both symbols are found,
    // and before the factory is requested.
    if (!entry || !getFactory || !entry(module->library)) {
        error = "the module lacks its entry points";
        return nullptr;
    }
    module->pluginFactory = getFactory();
    if (!module->pluginFactory) {
        error = "the module gives no factory";
        return nullptr;
    }
    return module;
}

// The caller owns the returned reference and must release it.
vst3::IPluginFactory3* Module::factory3() const
{
    return query<vst3::IPluginFactory3>(pluginFactory, vst3::iid::IPluginFactory3);
}

Module::~Module()
{
    // The factory's code lives in the library, so it is released first and dlclose comes last.
    if (pluginFactory)
        pluginFactory->release();
    if (library) {
        if (auto exit = reinterpret_cast<bool (*)()>(dlsym(library, "ModuleExit")))
            exit();
        dlclose(library);
    }
}

PluginHost::PluginHost(Module& loaded, const std::string& hostName, RunLoopAt runLoopAt)
    : application(hostName), factoryContext(hostName), module(loaded)
{
    if (runLoopAt == RunLoopAt::initializeContext)
        application.runLoop = &runLoop;
    if (runLoopAt == RunLoopAt::componentHandler)
        handler.runLoop = &runLoop;
    if (runLoopAt == RunLoopAt::factoryContext) {
        factoryContext.runLoop = &runLoop;
        // The context is given before createInstance, so the plug-in can find the run loop while
        // it is being constructed. A factory without the third form gets none, and
        // gaveFactoryContext stays false.
        if (vst3::IPluginFactory3* factory = module.factory3()) {
            factory->setHostContext(&factoryContext);
            factory->release();
            gaveFactoryContext = true;
        }
    }
    vst3::PClassInfo info{};
    // Failure here or in createInstance leaves the interface pointers null, so valid() is false
    // and start() refuses.
    if (module.factory()->getClassInfo(0, &info) != vst3::kResultOk)
        return;
    void* object = nullptr;
    if (module.factory()->createInstance(info.cid, reinterpret_cast<const char*>(vst3::iid::IComponent.bytes),
                                         &object) != vst3::kResultOk)
        return;
    component = static_cast<vst3::IComponent*>(object);
    component->initialize(&application);
    processor = query<vst3::IAudioProcessor>(component, vst3::iid::IAudioProcessor);
    // The controller is looked for on the component itself; no separate controller class is
    // created.
    controller = query<vst3::IEditController>(component, vst3::iid::IEditController);
    mapping = query<vst3::IMidiMapping>(component, vst3::iid::IMidiMapping);
    units = query<vst3::IUnitInfo>(component, vst3::iid::IUnitInfo);
    if (controller)
        connectController();
}

void PluginHost::connectController()
{
    controller->initialize(&application);
    handler.onRestart = [this](vst3::int32 flags) {
        if ((flags & vst3::kParamValuesChanged) && !settingHandler)
            shown = currentValues();
    };
    // A restart the plug-in sends from inside setComponentHandler arrives in onRestart before that
    // call returns; the flag makes the lambda ignore it.
    settingHandler = true;
    controller->setComponentHandler(&handler);
    settingHandler = false;
    showDeclaredDefaults();
}

void PluginHost::showDeclaredDefaults()
{
    shown.clear();
    for (vst3::int32 i = 0; i < controller->getParameterCount(); ++i) {
        vst3::ParameterInfo info{};
        controller->getParameterInfo(i, info);
        shown.push_back(info.defaultNormalizedValue);
    }
}

std::vector<vst3::ParamValue> PluginHost::currentValues()
{
    std::vector<vst3::ParamValue> values;
    for (vst3::int32 i = 0; i < controller->getParameterCount(); ++i) {
        vst3::ParameterInfo info{};
        controller->getParameterInfo(i, info);
        // Read by id, because ids need not match indices; the result still follows the index
        // order.
        values.push_back(controller->getParamNormalized(info.id));
    }
    return values;
}

PluginHost::~PluginHost()
{
    // Processing ends before terminate, and terminate comes before the releases, while the
    // interfaces are still held.
    stop();
    if (controller)
        controller->terminate();
    if (component)
        component->terminate();
    drop(units);
    drop(mapping);
    drop(controller);
    drop(processor);
    drop(component);
    // The factory outlives this host, but factoryContext is a member about to be destroyed, so the
    // factory's pointer to it is cleared first.
    if (gaveFactoryContext)
        if (vst3::IPluginFactory3* factory = module.factory3()) {
            factory->setHostContext(nullptr);
            factory->release();
        }
}

bool PluginHost::start(double sampleRate, int block, int size, vst3::SpeakerArrangement arrangement)
{
    if (!valid())
        return false;
    // VST3 expects set-up on an inactive component, so a repeated start() first ends the current
    // run.
    stop();
    sampleSize = size;
    maxBlock = block;
    vst3::ProcessSetup setup{vst3::kRealtime, size, block, sampleRate};
    if (processor->canProcessSampleSize(size) != vst3::kResultTrue || processor->setupProcessing(setup) != vst3::kResultOk)
        return false;
    if (processor->setBusArrangements(nullptr, 0, &arrangement, 1) != vst3::kResultTrue)
        return false;
    // An arrangement is a mask with one bit per speaker: stereo has two bits set and gives 2, a
    // single speaker gives 1. process() supplies two channel buffers, so at most two speakers fit.
    channels = std::popcount(arrangement);
    component->activateBus(vst3::kAudio, vst3::kOutput, 0, 1);
    component->activateBus(vst3::kEvent, vst3::kInput, 0, 1);
    if (activates)
        component->setActive(1);
    if (announcesProcessing)
        processor->setProcessing(1);
    processing = true;
    // Zeroed buffers make a channel the plug-in does not write, such as the right one of a mono
    // bus, read as silence.
    outLeft.assign(size_t(block), 0.0);
    outRight.assign(size_t(block), 0.0);
    floatLeft.assign(size_t(block), 0.0f);
    floatRight.assign(size_t(block), 0.0f);
    return true;
}

// Undoes start() in reverse order. Both flags are read again here, so they must keep the values
// they had at start().
void PluginHost::stop()
{
    if (!processing)
        return;
    if (announcesProcessing)
        processor->setProcessing(0);
    if (activates)
        component->setActive(0);
    processing = false;
}

void PluginHost::process(int frames, const std::vector<Note>& notes, const std::vector<ParamPoint>& params)
{
    // With maxBlock 512, a request for 600 frames renders 512 and one for -1 renders none. A block
    // of 0 frames still delivers its notes and parameter points.
    frames = std::clamp(frames, 0, maxBlock);
    EventList events;
    for (const Note& n : notes) {
        vst3::Event e{};
        e.sampleOffset = n.offset;
        if (n.on) {
            e.type = vst3::Event::kNoteOnEvent;
            // The note id -1 means that none is given, so a note off is matched by channel and
            // pitch.
            e.noteOn = {vst3::int16(n.channel), vst3::int16(n.pitch), 0.0f, n.velocity, 0, -1};
        } else {
            e.type = vst3::Event::kNoteOffEvent;
            e.noteOff = {vst3::int16(n.channel), vst3::int16(n.pitch), n.velocity, -1, 0.0f};
        }
        events.events.push_back(e);
    }
    ParameterChanges changes;
    for (const ParamPoint& p : params)
        changes.add(p.id, p.offset, p.value);
    // Cleared before the call rather than after it, so the plug-in's output stays readable until
    // the next block.
    outputEvents.events.clear();
    outputChanges.clear();

    void* buffers[2];
    if (sampleSize == vst3::kSample64) {
        buffers[0] = outLeft.data();
        buffers[1] = outRight.data();
    } else {
        buffers[0] = floatLeft.data();
        buffers[1] = floatRight.data();
    }
    vst3::AudioBusBuffers output{channels, 0, buffers};
    // Value-initialised, so fields not set below, the input buses among them, reach the plug-in as
    // zero or null.
    vst3::ProcessData data{};
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = frames;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = &events;
    data.outputEvents = &outputEvents;
    processor->process(data);
    // Only the first `frames` samples are widened; later positions keep what earlier blocks left
    // there.
    if (sampleSize != vst3::kSample64)
        for (int i = 0; i < frames; ++i) {
            outLeft[size_t(i)] = floatLeft[size_t(i)];
            outRight[size_t(i)] = floatRight[size_t(i)];
        }
}

vst3::ParamID PluginHost::midiParam(int controller)
{
    vst3::ParamID id = vst3::kNoParamId;
    // Asks for bus 0 and channel 0. A refusal returns kNoParamId even if the plug-in wrote
    // something to id.
    if (!mapping || mapping->getMidiControllerAssignment(0, 0, vst3::CtrlNumber(controller), id) != vst3::kResultTrue)
        return vst3::kNoParamId;
    return id;
}

bool PluginHost::saveState(std::vector<uint8_t>& out)
{
    MemoryStream stream;
    if (component->getState(&stream) != vst3::kResultOk)
        return false;
    // Assigned only on success, so a failed save leaves the caller's bytes alone.
    out = stream.data;
    return true;
}

// Needs a valid() host, as component and controller are used unchecked. The controller is handed
// an empty stream, not the state, even after setState failed; the result is setState's alone.
vst3::tresult PluginHost::loadState(const std::vector<uint8_t>& state, int maxRead, size_t failAt)
{
    MemoryStream stream(state);
    stream.maxRead = maxRead;
    stream.failAt = failAt;
    const vst3::tresult result = component->setState(&stream);
    MemoryStream none;
    controller->setComponentState(&none);
    return result;
}

} // namespace host
