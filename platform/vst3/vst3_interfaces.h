/*
 * Declares the calls that pass between host and module. The module's side is the factory, the
 * component, processor and controller interfaces and the editor view; streams, event lists,
 * parameter queues, the component handler, the frame and the run loop are the host's side. All of
 * them derive from FUnknown, so an object can be asked for another of its interfaces, and query
 * wraps that request. Inserting, removing or reordering a virtual method shifts the slots behind
 * it and breaks calls across the boundary.
 */
#pragma once

// The VST3 interfaces our module implements and calls, as abstract classes
// whose virtual slots follow the binary interface's order. No virtual
// destructors: objects live and die by their reference counts.

#include "platform/vst3/vst3_types.h"

namespace vst3 {

// The root of every interface here. It has no virtual destructor, so nobody outside may delete an
// object through it; giving up a reference is the only way to let go.
class FUnknown {
public:
    // On success obj holds a pointer that is already referenced for the caller, who must release
    // it.
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    // Returns the references left. The caller must not touch the object afterwards, as this call
    // may have destroyed it.
    virtual uint32 release() = 0;
};

// Both IComponent and IEditController derive from this, so an object that implements both, as
// PluginInstance does, can be initialized and terminated once through each.
class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and iid are char pointers but carry the raw bytes of an id, not terminated text; Factory
    // compares them as ids.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Later factory versions extend the earlier ones, so their new slots follow the old and a pointer
// to the newest can be used as any older version.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    // The context may be null, which clears the one given before.
    virtual tresult setHostContext(FUnknown* context) = 0;
};

class IBStream : public FUnknown {
public:
    enum { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
    // The result and numBytesRead are separate answers: some hosts report a failure while the
    // count shows that bytes were delivered.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;
};

class IComponent : public IPluginBase {
public:
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(int32 mode) = 0;
    virtual int32 getBusCount(int32 type, int32 dir) = 0;
    virtual tresult getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(int32 type, int32 dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    // IEditController declares the same two signatures. In a class deriving from both, one
    // override would answer for both, so PluginInstance keeps its component state and editor state
    // methods under different names.
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};

class IAudioProcessor : public FUnknown {
public:
    // Arrangements are bit masks with one bit per speaker, so the number of set bits is the
    // channel count.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    // Has to precede process: PluginInstance sizes its render buffers and picks the sample format
    // here.
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;
};

class IProcessContextRequirements : public FUnknown {
public:
    virtual uint32 getProcessContextRequirements() = 0;
};

class IComponentHandler : public FUnknown {
public:
    // An edit is a bracket: beginEdit, any number of performEdit calls, then endEdit, all with the
    // same id.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    // The flags are bits and can be combined, as presetsChanged does for values and titles.
    virtual tresult restartComponent(int32 flags) = 0;
};

class IPlugView;

class IEditController : public IPluginBase {
public:
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    // Takes a position in the list, while the methods below take the id that this one reports in
    // info.
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createView(FIDString name) = 0;
};

class IMidiMapping : public FUnknown {
public:
    // A controller without a parameter is answered with a result other than kResultTrue, and
    // PluginInstance then leaves id untouched.
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;
};

// The slots for program attributes and pitch names must exist even though PluginInstance only
// answers that it has none.
class IUnitInfo : public FUnknown {
public:
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(int32 listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(int32 listId, int32 programIndex, FIDString attributeId, String128 value) = 0;
    virtual tresult hasProgramPitchNames(int32 listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(int32 listId, int32 programIndex, int16 midiPitch, String128 name) = 0;
    virtual int32 getSelectedUnit() = 0;
    virtual tresult selectUnit(int32 unitId) = 0;
    virtual tresult getUnitByBus(int32 type, int32 dir, int32 busIndex, int32 channel, int32& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

// Serves both directions: process reads the input list with getEvent and fills the output list
// with addEvent.
class IEventList : public FUnknown {
public:
    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
};

// One parameter's changes within one block, each point a sample offset and a normalized value.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 getParameterCount() = 0;
    // Queues come back as plain pointers that the processing code never releases, and it tests
    // both this one and addParameterData's for null.
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

class IHostApplication : public FUnknown {
public:
    // The buffer is a String128, so there is room for 128 UTF-16 units including the terminator.
    virtual tresult getName(String128 name) = 0;
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
};

// --- Editor and the host's run loop on Linux -------------------------------

class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // parent is an untyped window handle whose meaning depends on type.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16_t key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16_t key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    virtual tresult setContentScaleFactor(float factor) = 0;
};

class IEventHandler : public FUnknown {
public:
    virtual void onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
public:
    virtual void onTimer() = 0;
};

// Calls handlers registered by the module from the host's own loop. The loop keeps using a handler
// until it is unregistered, so the handler must live at least that long.
class IRunLoop : public FUnknown {
public:
    virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

// What `object` answers for `iid`, referenced for the caller; none when it
// answers nothing (or there is no object).
template <typename Interface>
Interface* query(FUnknown* object, const Uid& iid)
{
    // The cast from void is right only if iid is the id of Interface, since the compiler cannot
    // check that the two belong together.
    void* out = nullptr;
    if (!object || object->queryInterface(reinterpret_cast<const char*>(iid.bytes), &out) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(out);
}

} // namespace vst3
