#pragma once

#include "engine/params.h"
#include "engine/properties.h"

// What the program browser's program list shows: the instrument's own
// programs, a factory bank's or a program or bank file's.
enum BrowserSource : int { InternalPrograms = 0, FactoryBanks = 1, ProgramFiles = 2 };

// The option-menu commands that Synth::saveConfig writes one setting for.
namespace File {
enum Command : int {
    // Each item's number is its position in the option menu; a submenu's
    // items count on from the submenu's offset. Separators and submenu
    // titles have numbers but no names.
    CmdCopyProgram = 0,
    CmdPasteProgram = 1,
    CmdInitProgram = 2,
    CmdSaveProgram = 5,
    CmdSaveBank = 7,
    CmdSelectStartupBank = 9,
    CmdLoadStartupBank = 10,
    CmdUnselectStartupBank = 11,
    CmdProgramPath = 13,
    CmdReloadConfig = 15,
    CmdSaveConfig = 16,
    CmdShowAllParameters = 18,
    CmdOpenAltView = 19,
    CmdSaveWindowSize = 21,
    CmdMidiThru = 24,
    CmdIgnoreProgramChange = 25,
    CmdCheckForUpdate = 26,
    CmdOpenWebSite = 27,
    CmdLoadProgram = 28,
    CmdRestoreFactoryProgram = 30, // plus a Properties::FactoryBank
    CmdLoadBank = 33,
    CmdRestoreFactorySounds = 35,  // plus a Properties::FactoryBank
    // The submenus' offsets.
    kGlobalMidiOffset = 24,
    kGoOnlineOffset = 26,
    kLoadProgramOffset = 28,
    kLoadBankOffset = 33,
    kLastCommand = 37,
};
} // namespace File

// The window sizes the size menus offer.
namespace GUI {
enum GUISize : int { Size50 = 0, Size75, Size100, Size200, Size400, Size800 };
} // namespace GUI
