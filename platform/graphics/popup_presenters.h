#pragma once

// Connects a graphics context's menus and text entries to the popups of
// the window it is shown in, and message boxes to the same window.

#include "platform/dialogs/file_dialog.h"
#include "platform/graphics/window_popups.h"

namespace iplug::igraphics {

class IGraphics;

// Installed when the editor opens in a window that has popups, removed
// before it closes.
void installPopupPresenters(IGraphics& graphics, WindowPopups& popups);
void removePopupPresenters(IGraphics& graphics);

// The window's message box as the services ask for one. The context, when
// given, is kept alive by its owner while the box is shown.
class PopupMessageBoxes final : public MessageBoxPresenter {
public:
    explicit PopupMessageBoxes(WindowPopups& popups, IGraphics* graphics = nullptr)
        : popups(popups), graphics(graphics) {}
    int ShowMessageBox(const char* text, const char* caption, int type) override;

private:
    WindowPopups& popups;
    IGraphics* graphics;
};

} // namespace iplug::igraphics
