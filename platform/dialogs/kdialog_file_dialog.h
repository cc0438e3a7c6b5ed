/*
 * Supplies only the argument list for kdialog; starting the program and reading its answer stay in
 * HelperFileDialog::run.
 */
#pragma once

#include "platform/dialogs/helper_file_dialog.h"

namespace iplug::igraphics {

// KDE's file dialog through kdialog.
class KdialogFileDialog : public HelperFileDialog {
public:
    explicit KdialogFileDialog(ChildProcess::Pump pump = {}) : HelperFileDialog(std::move(pump)) {}
    std::vector<std::string> arguments(const FileDialogRequest& request) const override;
};

} // namespace iplug::igraphics
