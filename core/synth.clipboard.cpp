// The program clipboard: one program's sound, copied and pasted whole.
#include "core/synth.h"

#include <cstring>

void Synth::copyPreset()
{
    // No restore may change the sound while it is copied.
    const auto program = holdPresets();
    clipboardIndex = GetCurrentPresetIdx();
    clipboardChunk.Clear();
    SerializeState(clipboardChunk);
}

void Synth::pastePreset()
{
    if (clipboardChunk.Size() == 0)
        return;
    const Batch batch(*this);
    UnserializeState(clipboardChunk, 0);
    char name[iplug::MAX_PRESET_NAME_LEN] = {};
    {
        const auto presets = holdPresets();
        std::strncpy(name, GetPresetName(clipboardIndex), sizeof name - 1);
    }
    ModifyCurrentPreset(name);
    pushValuesToUI();
}
