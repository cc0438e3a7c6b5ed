// The instance as the edit controller: its parameters as the host sees
// them, what it tells the host, the MIDI mapping and the program list.
#include "platform/vst3/vst3_plugin.h"

#include "platform/vst3/vst3_strings.h"
#include "platform/vst3/vst3_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace vst3 {

// Controllers and pressure rest at 0, the bend wheel at its centre.
double PluginInstance::midiParamDefault(int controller)
{
    return controller == kPitchBend ? 0.5 : 0.0;
}

// The program a value of the program parameter stands for: the value shown
// as its name is the value that selects it.
int PluginInstance::programAt(double normalized) const
{
    // The inner clamp bounds what the host sends, the outer one the rounded result. With 128
    // programs last is 127, and 0.5 gives 63.5, which rounds to program 64. There must be at least
    // one program, or the clamp bounds would be reversed.
    const int last = plug->NPresets() - 1;
    return std::clamp(int(std::lround(std::clamp(normalized, 0.0, 1.0) * last)), 0, last);
}

// --- IEditController ----------------------------------------------------------

// The component state is the only state: the controller has none of its own.
tresult PluginInstance::setComponentState(IBStream*)
{
    uiTurn(UiCall::plain);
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
    // The 2 are the program and bypass parameters. This sum has to match the index layout that
    // hostParamInfo decodes.
    return plug->NParams() + 2 + kMidiParams;
}

// Describes the parameter at a list position, not by id. With 100 instrument parameters, 0 to 99
// are theirs, 100 is the program, 101 the bypass and 102 the first MIDI controller. Past the end
// it returns false.
bool PluginInstance::hostParamInfo(int32 index, ParameterInfo& info) const
{
    info = {};
    info.unitId = kRootUnitId;
    const int n = plug->NParams();
    if (index >= 0 && index < n) {
        const iplug::IParam* p = plug->GetParam(index);
        // An instrument parameter's id equals its index; the other methods rely on this when they
        // test an id against NParams and pass it to GetParam.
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
        // Steps count the gaps between values, so 128 programs make 127 steps.
        info.stepCount = plug->NPresets() - 1;
        info.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
        return true;
    }
    if (index == n + 1) {
        info.id = kBypassParamId;
        toUtf16("Bypass", info.title, 128);
        toUtf16("Bypass", info.shortTitle, 128);
        // One step means two states, off and on.
        info.stepCount = 1;
        info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
        return true;
    }
    // Removes the instrument's parameters and the two special ones. With 100 parameters, index 176
    // becomes controller 74. A negative index stays negative here and is refused below.
    const int midi = index - n - 2;
    if (midi < 0 || midi >= kMidiParams)
        return false;
    info.id = kMidiParamBase + ParamID(midi);
    char title[32];
    // Numbers below 128 are plain controllers; the ones after them are channel pressure and pitch
    // bend, which get names of their own.
    if (midi < 128)
        std::snprintf(title, sizeof title, "MIDI CC %d", midi);
    else
        std::snprintf(title, sizeof title, "%s", midi == kAfterTouch ? "Channel Pressure" : "Pitch Bend");
    toUtf16(title, info.title, 128);
    toUtf16(title, info.shortTitle, 128);
    info.defaultNormalizedValue = midiParamDefault(midi);
    // Hidden, and without the automation flag: these exist so that getMidiControllerAssignment has
    // ids to hand out.
    info.flags = ParameterInfo::kIsHidden;
    return true;
}

tresult PluginInstance::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    return hostParamInfo(paramIndex, info) ? kResultOk : kInvalidArgument;
}

tresult PluginInstance::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    // Instrument ids are tested first, so the program, bypass and MIDI ids must all lie at or
    // above NParams; otherwise they would be taken for instrument parameters.
    if (id < ParamID(plug->NParams())) {
        WDL_String text;
        plug->GetParam(int(id))->GetDisplay(valueNormalized, true, text);
        toUtf16(text.Get(), string, 128);
        return kResultOk;
    }
    if (id == kProgramParamId) {
        const int program = programAt(valueNormalized);
        // Held until the block ends, so the name is converted into the host's buffer while the
        // presets are still held.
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
    // Only instrument parameters can be read from text; program, bypass and the MIDI controllers
    // are refused.
    if (id >= ParamID(plug->NParams()) || !string)
        return kInvalidArgument;
    double normalized = 0;
    if (!plug->GetParam(int(id))->valueOfText(fromUtf16(string), normalized))
        return kResultFalse;
    // Written on success only, so the host's variable keeps its value when the text is not
    // understood.
    valueNormalized = normalized;
    return kResultOk;
}

ParamValue PluginInstance::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    if (id < ParamID(plug->NParams()))
        return plug->GetParam(int(id))->FromNormalized(valueNormalized);
    // The plain value of the program parameter is the program's index: with 5 programs, 0.5
    // becomes 2.
    if (id == kProgramParamId)
        return std::lround(std::clamp(valueNormalized, 0.0, 1.0) * (plug->NPresets() - 1));
    // For bypass and the MIDI controllers the plain and the normalized value are the same number.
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
    uiTurn(UiCall::plain);
    if (id < ParamID(plug->NParams()))
        return std::clamp(plug->GetParam(int(id))->GetNormalized(), 0.0, 1.0);
    if (id == kProgramParamId)
        return plug->programParameterValue();
    if (id == kBypassParamId)
        return plug->GetBypassed() ? 1.0 : 0.0;
    // The range test guards the array: subtracting the base from an id inside it gives an index
    // below kMidiParams.
    if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParams)
        return midiParamValues[id - kMidiParamBase].load();
    // There is no error result to return here, so an unknown id reads as 0.
    return 0.0;
}

// The host sets the controller's view of a parameter; a value that differs
// from the instrument's is applied as an edit.
tresult PluginInstance::setParamNormalized(ParamID id, ParamValue value)
{
    uiTurn(UiCall::plain);
    // This has to come before the clamp, which lets NaN through because every comparison with it
    // is false.
    if (!std::isfinite(value))
        return kInvalidArgument;
    value = std::clamp(value, 0.0, 1.0);
    if (id < ParamID(plug->NParams())) {
        iplug::IParam* p = plug->GetParam(int(id));
        // A host that writes back the value the instrument already has causes no second change
        // notice. The new value is stored before the dispatch, so whoever is notified reads the
        // new one.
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
        // The same threshold at which getParamStringByValue shows "On".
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
    // The handler may be null; the HostLink methods test for it before each call. It is in place
    // before uiTurn runs.
    host.handler = handler;
    uiTurn(UiCall::plain);
    return kResultOk;
}

IPlugView* PluginInstance::createView(FIDString name)
{
    EditorView* view = createEditorView(name, plug->GetEditorHost(), static_cast<IEditController*>(this));
    // Some hosts offer their run loop only through an editor's frame: from
    // the first opening on, it keeps the idle call going.
    if (view)
        view->setRunLoopListener([this](IRunLoop* loop) { offerRunLoop(loop); });
    return view;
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
    // A single change has no gesture around it, so it is sent as a complete one: begin, one value,
    // end.
    handler->beginEdit(ParamID(id));
    handler->performEdit(ParamID(id), normalized);
    handler->endEdit(ParamID(id));
}

// An edit from the editor reaches the host as the gesture it was, so a drag
// is one undo step and one automation touch.
void PluginInstance::HostLink::beginEdit(int id)
{
    if (handler)
        handler->beginEdit(ParamID(id));
}

void PluginInstance::HostLink::performEdit(int id, double normalized)
{
    // Expects to lie between a beginEdit and an endEdit for the same id; nothing here adds the
    // missing halves.
    if (handler)
        handler->performEdit(ParamID(id), normalized);
}

void PluginInstance::HostLink::endEdit(int id)
{
    if (handler)
        handler->endEdit(ParamID(id));
}

// --- IMidiMapping -------------------------------------------------------------

tresult PluginInstance::getMidiControllerAssignment(int32 busIndex, int16, CtrlNumber controller, ParamID& id)
{
    // The channel is ignored, so all channels share one parameter per controller. Numbers from 128
    // up to kMidiParams are valid too, for pressure and bend.
    if (busIndex != 0 || controller < 0 || controller >= kMidiParams)
        return kResultFalse;
    // The same base and offset as in hostParamInfo: controller 74 becomes kMidiParamBase + 74.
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
    // Ties the program list to the root unit, where hostParamInfo also places the program
    // parameter.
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
    // The index is checked against the current count before the presets are held and the name is
    // looked up.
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
    // No program has names for single pitches, so the name query below is not implemented.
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
    // Only the root unit exists, so selecting it succeeds without any change of state.
    return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
}

tresult PluginInstance::getUnitByBus(int32, int32, int32, int32, int32& unitId)
{
    // Every bus belongs to the root unit; the bus arguments are not checked.
    unitId = kRootUnitId;
    return kResultOk;
}

tresult PluginInstance::setUnitProgramData(int32, int32, IBStream*)
{
    return kNotImplemented;
}

} // namespace vst3
