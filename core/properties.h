#pragma once

#include "engine/params.h"
#include "engine/properties.h"

// The option-menu commands that Synth::saveConfig writes one setting for.
namespace File {
enum Command : int {
    CmdShowAllParameters = 18,
    CmdOpenAltView = 19,
    CmdSaveWindowSize = 21,
    CmdMidiThru = 24,
    CmdIgnoreProgramChange = 25,
};
} // namespace File

// The window sizes the size menus offer.
namespace GUI {
enum GUISize : int { Size50 = 0, Size75, Size100, Size200, Size400, Size800 };
} // namespace GUI
