#pragma once

// The option menu's commands: their questions, file dialogs and messages,
// on the editor's UI thread, each run to its end before it returns.

#include "core/properties.h"
#include "platform/wdl/wdl_string.h"

#include <cstddef>

namespace iplug {
class IEditorDelegate;
namespace igraphics {
class IControl;
}
} // namespace iplug

using IGEditorDelegate = iplug::IEditorDelegate;

// The folders the program and bank dialogs and the startup-bank dialog
// start in, shared by every instance in the process: taken from the first
// instance that runs a command, then moved by every confirmed dialog.
extern WDL_String pathToPrograms;
extern WDL_String pathToStartUp;
// Tests only: the next command takes the folders anew from its instance.
void forgetCommandFoldersForTesting();

// Runs one command for the instrument that owns the editor; the control's
// graphics context shows every box and dialog. Window sizes and the web
// site are the option menu's own, and unnamed numbers do nothing.
void runCommand(IGEditorDelegate* delegate, iplug::igraphics::IControl* control, File::Command command);

// Every character a file name may not hold ("*/:<>?\| and the double quote)
// becomes '_', in place.
void replaceIllegalFileChar(char* text);
// folder := path cut before its last '/' or '\' (index 0 is not searched);
// empty when there is none.
void makeNewFilePath(WDL_String& folder, const WDL_String& path);
// Copies at most size - 1 bytes of text, ending on a whole UTF-8 character,
// and terminates; size 0 writes nothing.
void copyWholeCharacters(char* out, size_t size, const char* text);
