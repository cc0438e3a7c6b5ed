#pragma once

#include "engine/params.h"
#include "engine/properties.h"

// What the program browser's program list shows: the instrument's own
// programs, a factory bank's or a program or bank file's.
enum BrowserSource : int { InternalPrograms = 0, FactoryBanks = 1, ProgramFiles = 2 };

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
