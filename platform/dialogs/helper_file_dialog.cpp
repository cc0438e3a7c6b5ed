/*
 * Runs a helper program as a dialog and turns its exit status and output into a result; which
 * program to use is decided from the environment and PATH. The subclasses supply only the command
 * line.
 */
#include "platform/dialogs/helper_file_dialog.h"

#include "platform/dialogs/kdialog_file_dialog.h"
#include "platform/dialogs/zenity_file_dialog.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace iplug::igraphics {

FileDialogResult HelperFileDialog::run(const FileDialogRequest& request)
{
    ChildProcess helper;
    // A helper that does not start is Unavailable rather than cancelled, so the prompt can try its
    // next back-end.
    if (!helper.start(arguments(request), true))
        return {FileDialogResult::Status::Unavailable, {}};
    if (!helper.wait(pump)) {
        helper.terminate();
        return {};
    }
    // Any exit status but 0 counts as a cancel, whatever was printed.
    if (helper.exitStatus() != 0)
        return {};
    // One path and its line break; any other byte belongs to the path.
    std::string path = helper.output();
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    return {FileDialogResult::Status::Chosen, path};
}

bool HelperFileDialog::onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        // Empty PATH entries are skipped: "/usr/bin::/bin" tests two folders, not the current one.
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::unique_ptr<HelperFileDialog> HelperFileDialog::forDesktop(ChildProcess::Pump pump)
{
    // The helpers open their own connection to the desktop: without one
    // they could only fail, and that would look like a cancel.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return nullptr;
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    bool kde = desktop && std::strstr(desktop, "KDE");
    // Each branch returns, so the pump is moved from once at most. On KDE without kdialog, zenity
    // is still tried.
    if (kde && onPath("kdialog"))
        return std::make_unique<KdialogFileDialog>(std::move(pump));
    if (onPath("zenity"))
        return std::make_unique<ZenityFileDialog>(std::move(pump));
    if (onPath("kdialog"))
        return std::make_unique<KdialogFileDialog>(std::move(pump));
    return nullptr;
}

} // namespace iplug::igraphics
