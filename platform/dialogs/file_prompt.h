#pragma once

#include "platform/dialogs/file_dialog.h"
#include "platform/wdl/wdl_string.h"

#include <vector>

namespace iplug::igraphics {

// The editor's modal file dialog. It turns the editor's request into one
// for the first back-end that can show a dialog here (the desktop's, else
// our own window's), and applies the rules every caller relies on: a saved
// name gets the extension when it lacks it, and replacing an existing file
// is asked first, here and nowhere else. The save form with the name
// "[file name is ignored]" and the extension " " asks for a folder.
class FilePrompt {
public:
    FilePrompt(std::vector<FileDialogBackend*> backends, MessageBoxPresenter& boxes)
        : backends(std::move(backends)), boxes(boxes) {}

    // fileName: the offered name in, the chosen full path out (empty when
    // cancelled). folder: the start folder in; on confirmation the chosen
    // file's folder, or the chosen folder, with "/" appended.
    void PromptForFile(WDL_String& fileName, WDL_String& folder, EFileAction action, const char* extension);

    static FileDialogRequest requestFor(const WDL_String& fileName, const WDL_String& folder, EFileAction action,
                                        const char* extension);

private:
    FileDialogResult show(const FileDialogRequest& request);
    bool confirmSave(std::string& path, const FileDialogRequest& request);

    std::vector<FileDialogBackend*> backends;
    MessageBoxPresenter& boxes;
};

} // namespace iplug::igraphics
