#pragma once

#include "platform/dialogs/file_dialog.h"
#include "platform/services/child_process.h"

#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

// A file dialog shown by a desktop helper program (zenity, kdialog) that
// prints the chosen path and exits 0, or exits 1 when cancelled. The UI
// thread pumps its own events while it waits; when the pump says stop (the
// editor closes), the helper is ended and the dialog counts as cancelled.
class HelperFileDialog : public FileDialogBackend {
public:
    FileDialogResult run(const FileDialogRequest& request) override;
    virtual std::vector<std::string> arguments(const FileDialogRequest& request) const = 0;

    // True when an executable of that name is on PATH.
    static bool onPath(const std::string& program);
    // The desktop's dialog: kdialog first on KDE, else zenity, else kdialog;
    // none when neither is installed or no desktop display is set.
    static std::unique_ptr<HelperFileDialog> forDesktop(ChildProcess::Pump pump);

protected:
    explicit HelperFileDialog(ChildProcess::Pump pump) : pump(std::move(pump)) {}

private:
    ChildProcess::Pump pump;
};

} // namespace iplug::igraphics
