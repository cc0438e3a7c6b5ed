#pragma once

#include "host/host_objects.h"
#include "host/run_loop.h"

#include <memory>
#include <string>
#include <vector>

namespace host {

// A VST3 module loaded only through its exported entry points.
class Module {
public:
    // The bundle folder (Name.vst3); null and an error text when it will not load.
    static std::unique_ptr<Module> load(const std::string& bundle, std::string& error);
    ~Module();

    vst3::IPluginFactory* factory() const { return pluginFactory; }
    // The factory's third form, when it offers it.
    vst3::IPluginFactory3* factory3() const;

private:
    Module() = default;
    void* library = nullptr;
    vst3::IPluginFactory* pluginFactory = nullptr;
};

// One instance of the module's first class, driven the way Linux hosts drive
// an instrument.
class PluginHost {
public:
    struct Note {
        int offset;
        bool on;
        int pitch;
        float velocity = 0.8f;
        int channel = 0;
    };
    struct ParamPoint {
        vst3::ParamID id;
        int offset;
        double value;
    };

    // Where the host offers its run loop: in the context it gives the
    // factory or initialize, through its component handler, or nowhere the
    // plug-in looks without an editor (only an editor's frame would).
    enum class RunLoopAt { editorFrameOnly, factoryContext, initializeContext, componentHandler };

    explicit PluginHost(Module& module, const std::string& hostName = "Morvax Host",
                        RunLoopAt runLoopAt = RunLoopAt::editorFrameOnly);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    bool valid() const { return component && processor && controller; }

    // What start() does beyond setting up: hosts differ in whether they
    // announce processing, and an instance may be driven without activation.
    bool activates = true;
    bool announcesProcessing = true;

    // Set-up, activation and the start of processing, in a host's order.
    // `arrangement` is the output bus's; with one speaker, left() carries the
    // one channel.
    bool start(double sampleRate, int maxBlock, int sampleSize = vst3::kSample32,
               vst3::SpeakerArrangement arrangement = vst3::kStereo);
    void stop();

    // One block: notes and parameter points at their offsets; the two output
    // channels come back as doubles whatever the sample size.
    void process(int frames, const std::vector<Note>& notes = {}, const std::vector<ParamPoint>& params = {});
    const std::vector<double>& left() const { return outLeft; }
    const std::vector<double>& right() const { return outRight; }

    // The id the plug-in maps a MIDI controller (0..127, 128 pressure, 129
    // bend) to, or kNoParamId.
    vst3::ParamID midiParam(int controller);

    bool saveState(std::vector<uint8_t>& out);
    // Restores through a stream whose reads deliver at most `maxRead` bytes
    // and fail from byte `failAt` on.
    vst3::tresult loadState(const std::vector<uint8_t>& state, int maxRead = 1 << 30, size_t failAt = size_t(-1));

    // The values the host's own view shows, by parameter index. Like the
    // host observed, it shows the declared defaults and reads the values only
    // when the plug-in says they changed, never inside setComponentHandler,
    // where it has not read the parameter list yet.
    const std::vector<vst3::ParamValue>& shownValues() const { return shown; }
    // The plug-in's values now, by parameter index, as getParamNormalized
    // gives them.
    std::vector<vst3::ParamValue> currentValues();

    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;
    vst3::IMidiMapping* mapping = nullptr;
    vst3::IUnitInfo* units = nullptr;
    RunLoop runLoop;
    HostApplication application;
    HostApplication factoryContext;     // given to the factory when asked
    ComponentHandler handler;
    // What the plug-in sent out during the last block.
    EventList outputEvents;
    ParameterChanges outputChanges;

private:
    void connectController();
    void showDeclaredDefaults();

    Module& module;
    bool gaveFactoryContext = false;
    bool settingHandler = false;
    std::vector<vst3::ParamValue> shown;
    int sampleSize = vst3::kSample32;
    int maxBlock = 0;
    int channels = 2;
    bool processing = false;
    std::vector<double> outLeft, outRight;
    std::vector<float> floatLeft, floatRight;
};

} // namespace host
