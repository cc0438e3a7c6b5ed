#pragma once

#include "platform/dialogs/file_dialog.h"
#include "platform/graphics/window_popups.h"

namespace iplug::igraphics {

// The file dialog back-end drawn by our own window, last in the list after
// the desktop's helpers: it is always there while the editor is open.
class PopupFileDialog final : public FileDialogBackend {
public:
    explicit PopupFileDialog(WindowPopups& popups) : popups(popups) {}
    FileDialogResult run(const FileDialogRequest& request) override { return popups.showFileDialog(request); }

private:
    WindowPopups& popups;
};

} // namespace iplug::igraphics
