#pragma once

// What the window offers the graphics context beyond drawing: a popup menu,
// a text entry field, a message box and a file dialog, each shown until the user answers
// while the editor behind keeps repainting but takes no input. Positions in
// window pixels.

#include "platform/dialogs/file_dialog.h"
#include "platform/graphics/irect.h"
#include "platform/graphics/itext.h"

#include <string>

namespace iplug::igraphics {

class IPopupMenu;

class WindowPopups {
public:
    virtual ~WindowPopups() = default;
    // The menu that holds the chosen item (its chosen index set), none when
    // dismissed or when the window closed first.
    virtual IPopupMenu* showMenu(IPopupMenu& menu, const IRECT& anchor) = 0;
    // True with the text when committed; false when cancelled.
    virtual bool showTextEntry(const IText& style, const IRECT& bounds, const std::string& initial, int maxLength,
                               std::string& result) = 0;
    // Types 0 OK and 4 Yes/No; answers 1 OK, 6 Yes and 7 No. A box closed
    // without a choice answers No, or OK when OK is all it offers.
    virtual int showMessageBox(const char* text, const char* caption, int type) = 0;
    // Our own file dialog (the desktop's helpers are tried first elsewhere).
    virtual FileDialogResult showFileDialog(const FileDialogRequest& request) = 0;
    // Ends whatever is shown as if dismissed.
    virtual void closePopups() = 0;
};

} // namespace iplug::igraphics
