#pragma once

// Connects a graphics context's menus, text entries and message boxes to
// the popups of the window it is shown in.

#include "platform/dialogs/file_dialog.h"
#include "platform/graphics/window_popups.h"

namespace iplug::igraphics {

class IGraphics;

// Installed when the editor opens in a window that has popups, removed
// before it closes.
void installPopupPresenters(IGraphics& graphics, WindowPopups& popups);
void removePopupPresenters(IGraphics& graphics);

// The window's message box as the services ask for one.
class PopupMessageBoxes final : public MessageBoxPresenter {
public:
    explicit PopupMessageBoxes(WindowPopups& popups) : popups(popups) {}
    int ShowMessageBox(const char* text, const char* caption, int type) override
    {
        return popups.showMessageBox(text, caption, type);
    }

private:
    WindowPopups& popups;
};

} // namespace iplug::igraphics
