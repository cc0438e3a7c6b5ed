// Changing the current program on the editor's behalf, resetting it, and
// bringing the editor's controls up to date afterwards.
#include "core/synth.h"

#include <algorithm>

double Synth::normalizedValue(int paramIdx) const
{
    return std::clamp(GetParam(paramIdx)->GetNormalized(), 0.0, 1.0);
}

void Synth::pushValuesToUI()
{
    if (!onUIThread() || (isProcessing() && onAudioThread())) {
        uiPushPending.store(true);
        return;
    }
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromDelegate(i, normalizedValue(i), true);
}

void Synth::initPreset()
{
    const Batch batch(*this);
    for (int i = 0; i < NParams(); ++i)
        SetParameterValue(i, GetParam(i)->GetDefault(true));
    ModifyCurrentPreset("Init");
    pushValuesToUI();
}

void Synth::changePreset(int index)
{
    if (index < 0 || index >= NPresets())
        return;
    // The program lock is held from storing the program being left to the
    // restore of the new one. A host that hands the program parameter's edit
    // back to the audio thread in between finds the lock held there; the
    // program change it makes is put off and then found done by the restore
    // below, so the program is applied once.
    const Batch batch(*this);
    ModifyCurrentPreset();
    const double v = index / double(NPresets() - 1);
    setProgramParameter(v);
    InformHostOfParamChange(kProgramParamId, v);
    RestorePreset(index);
    InformHostOfPresetChange();
    pushValuesToUI();
}
