#pragma once

#include "platform/dialogs/helper_file_dialog.h"

namespace iplug::igraphics {

// GNOME's file chooser through zenity. It is not asked to confirm
// replacing a file: the editor's own prompt asks that.
class ZenityFileDialog : public HelperFileDialog {
public:
    explicit ZenityFileDialog(ChildProcess::Pump pump = {}) : HelperFileDialog(std::move(pump)) {}
    std::vector<std::string> arguments(const FileDialogRequest& request) const override;
};

} // namespace iplug::igraphics
