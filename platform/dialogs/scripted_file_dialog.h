#pragma once

#include "platform/dialogs/file_dialog.h"

#include <deque>
#include <vector>

namespace iplug::igraphics {

// A file dialog answered from a script, for tests of the commands that ask
// for files: each run takes the next answer (cancel once the script is
// used up) and keeps the request it was given.
class ScriptedFileDialog : public FileDialogBackend {
public:
    void choose(std::string path) { script.push_back({FileDialogResult::Status::Chosen, std::move(path)}); }
    void cancel() { script.push_back({FileDialogResult::Status::Cancelled, {}}); }
    // As when the back-end cannot show a dialog on this desktop.
    void beUnavailable() { script.push_back({FileDialogResult::Status::Unavailable, {}}); }

    FileDialogResult run(const FileDialogRequest& request) override;
    const std::vector<FileDialogRequest>& requests() const { return asked; }
    size_t answersLeft() const { return script.size(); }

private:
    std::deque<FileDialogResult> script;
    std::vector<FileDialogRequest> asked;
};

} // namespace iplug::igraphics
