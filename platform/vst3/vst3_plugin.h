#pragma once

#include "platform/iplug/connections.h"
#include "platform/iplug/imidimsg.h"
#include "platform/iplug/iplug_vst3.h"
#include "platform/vst3/vst3_interfaces.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace iplug {

// Constructs one instance of the plug-in; supplied by the instrument.
IPlugVST3* MakePlug(const InstanceInfo& info);

} // namespace iplug

namespace vst3 {

// What the module's factory says about the one class it makes; supplied by
// the instrument.
struct PluginDescription {
    uint32 classId[4];
    const char* vendor;
    const char* url;
    const char* email;
    const char* name;
    const char* category;
    const char* subCategories;
    const char* version;
    const char* sdkVersion;
    uint32 classFlags;
};
const PluginDescription& describePlugin();

// The component's and the controller's state calls share their names; these
// two give each its own.
class ComponentSide : public IComponent {
public:
    tresult setState(IBStream* state) final { return restoreState(state); }
    tresult getState(IBStream* state) final { return saveState(state); }
    virtual tresult restoreState(IBStream* state) = 0;
    virtual tresult saveState(IBStream* state) = 0;
};

class EditControllerSide : public IEditController {
public:
    tresult setState(IBStream* state) final { return setEditorState(state); }
    tresult getState(IBStream* state) final { return getEditorState(state); }
    virtual tresult setEditorState(IBStream* state) = 0;
    virtual tresult getEditorState(IBStream* state) = 0;
};

// One instance as the host sees it: a single component that is at once the
// audio processor and the edit controller, with MIDI mapping and the
// program list.
class PluginInstance final : public ComponentSide,
                             public IAudioProcessor,
                             public EditControllerSide,
                             public IMidiMapping,
                             public IUnitInfo,
                             public IProcessContextRequirements {
public:
    // Host-side ids beside the instrument's own parameters 0..n-1.
    static constexpr ParamID kProgramParamId = 65537;
    static constexpr ParamID kBypassParamId = 65536;
    static constexpr ParamID kMidiParamBase = 0x1000;     // + controller 0..127, 128 pressure, 129 bend
    static constexpr int kMidiParams = 130;
    static constexpr int32 kProgramListId = 1;

    // `factoryContext` is what the host gave the factory (setHostContext),
    // if anything.
    PluginInstance(iplug::IPlugVST3* plug, FUnknown* factoryContext);

    // The host's run loop as the editor view's frame answers it: the idle
    // timer starts from there when no other place offered one. UI thread.
    void offerRunLoop(IRunLoop* loop);

    // FUnknown
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // IPluginBase (shared by the component and the controller)
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IComponent
    tresult getControllerClassId(TUID classId) override;
    tresult setIoMode(int32 mode) override;
    int32 getBusCount(int32 type, int32 dir) override;
    tresult getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(int32 type, int32 dir, int32 index, TBool state) override;
    tresult setActive(TBool state) override;
    // The host's state: the program state chunk, then the bypass word.
    tresult restoreState(IBStream* state) override;
    tresult saveState(IBStream* state) override;

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult process(ProcessData& data) override;
    uint32 getTailSamples() override;

    // IProcessContextRequirements
    uint32 getProcessContextRequirements() override;

    // IEditController
    tresult setComponentState(IBStream* state) override;
    tresult setEditorState(IBStream* state) override;
    tresult getEditorState(IBStream* state) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(IComponentHandler* handler) override;
    IPlugView* createView(FIDString name) override;

    // IMidiMapping
    tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                        ParamID& id) override;

    // IUnitInfo
    int32 getUnitCount() override;
    tresult getUnitInfo(int32 unitIndex, UnitInfo& info) override;
    int32 getProgramListCount() override;
    tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
    tresult getProgramName(int32 listId, int32 programIndex, String128 name) override;
    tresult getProgramInfo(int32 listId, int32 programIndex, FIDString attributeId, String128 value) override;
    tresult hasProgramPitchNames(int32 listId, int32 programIndex) override;
    tresult getProgramPitchName(int32 listId, int32 programIndex, int16 midiPitch, String128 name) override;
    int32 getSelectedUnit() override;
    tresult selectUnit(int32 unitId) override;
    tresult getUnitByBus(int32 type, int32 dir, int32 busIndex, int32 channel, int32& unitId) override;
    tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

private:
    ~PluginInstance();

    // The edits the instrument tells its host, through the component handler.
    struct HostLink : iplug::IHostConnection {
        IComponentHandler* handler = nullptr;
        void paramChanged(int id, double normalized) override;
        void beginEdit(int id) override;
        void performEdit(int id, double normalized) override;
        void endEdit(int id) override;
        void presetsChanged() override;
    };

    // One point of a block that changes a parameter of the instrument.
    struct Automation {
        int32 offset;
        int id;
        double normalized;
    };

    // Calls the instrument's idle() every 20 ms on the host's UI thread,
    // from the host's run loop. It is part of the instance and counts
    // references with it, so that it lives until it is unregistered.
    class IdleTimer final : public ITimerHandler {
    public:
        explicit IdleTimer(PluginInstance& owner) : owner(owner) {}
        tresult queryInterface(const TUID iid, void** obj) override;
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }
        void onTimer() override;

    private:
        PluginInstance& owner;
    };

    // What the instance does on the host's UI thread: where the timer
    // comes from, the deferred UI work, and telling the host that values
    // changed at moments it honours it.
    enum class UiCall { plain, honoursRestart, timer };
    void uiTurn(UiCall call);
    void lookForRunLoop(FUnknown* source);
    bool startIdleTimer(IRunLoop* loop);
    void stopIdleTimer();
    void tellHostValuesChanged();
    bool onHostUiThread() const { return uiThread == std::this_thread::get_id(); }

    void collectEvents(ProcessData& data, int frames);
    void collectParameterChanges(ProcessData& data, int frames);
    void renderSegments(int frames);
    void deliverAudio(ProcessData& data, int frames);
    void deliverParameterChanges(ProcessData& data, int frames);
    void deliverMidi(ProcessData& data, int frames);
    void selectProgram(double normalized);
    int programAt(double normalized) const;
    bool hostParamInfo(int32 index, ParameterInfo& info) const;
    static double midiParamDefault(int controller);

    // Room for what one block can bring and take; beyond it events are
    // dropped rather than allocated on the audio thread.
    static constexpr size_t kMaxEvents = 4096;

    std::atomic<uint32> refCount{1};
    std::unique_ptr<iplug::IPlugVST3> plug;
    HostLink host;
    bool initialized = false;
    // UI thread only.
    FUnknown* factoryContext = nullptr;
    IRunLoop* runLoop = nullptr;     // referenced while the timer is registered
    IdleTimer idleTimer{*this};
    std::thread::id uiThread;
    bool valuesAnnounced = false;     // the host was told once that all values changed
    bool inUiTurn = false;
    std::atomic<SpeakerArrangement> outputArrangement{kStereo};
    // The last value the host sent each hidden MIDI parameter.
    std::array<std::atomic<double>, kMidiParams> midiParamValues;
    int32 sampleSize = kSample32;
    int maxBlock = 0;
    std::vector<double> renderLeft, renderRight;
    std::vector<iplug::IMidiMsg> midiIn, midiInScratch;
    std::vector<Automation> automation, automationScratch;
    std::vector<iplug::IMidiMsg> midiOut;
    int midiOutCount = 0;     // of midiOut, sent during the current block
    std::vector<iplug::IPlugAPIBase::OutputParamChange> paramsOut;
};

} // namespace vst3
