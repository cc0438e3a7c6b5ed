/*
 * Records each request before answering it from the front of a queue, so unanswered requests are
 * kept too.
 */
#include "platform/dialogs/scripted_file_dialog.h"

namespace iplug::igraphics {

FileDialogResult ScriptedFileDialog::run(const FileDialogRequest& request)
{
    asked.push_back(request);
    if (script.empty())
        return {};
    FileDialogResult next = script.front();
    script.pop_front();
    return next;
}

} // namespace iplug::igraphics
