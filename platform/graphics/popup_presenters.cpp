/*
 * Routes the graphics context's menus, text entries and message boxes to the window's popups. The
 * hooks hold popups by reference, so it must outlive them or removePopupPresenters must run first.
 */
#include "platform/graphics/popup_presenters.h"

#include "platform/graphics/igraphics.h"


namespace iplug::igraphics {

void installPopupPresenters(IGraphics& graphics, WindowPopups& popups)
{
    graphics.setMenuPresenter([&popups](IPopupMenu& menu, const IRECT& anchor) { return popups.showMenu(menu, anchor); });
    graphics.setTextEntryPresenter([&popups](const IText& style, const IRECT& bounds, const std::string& initial,
                                             int maxLength, std::string& result) {
        return popups.showTextEntry(style, bounds, initial, maxLength, result);
    });
    graphics.setMessageBoxPresenter([&popups](const char* text, const char* caption, int type) {
        return popups.showMessageBox(text, caption, type);
    });
}

void removePopupPresenters(IGraphics& graphics)
{
    // A null function leaves the hook empty; the URL opener and file prompt are not touched here.
    graphics.setMenuPresenter(nullptr);
    graphics.setTextEntryPresenter(nullptr);
    graphics.setMessageBoxPresenter(nullptr);
}

} // namespace iplug::igraphics
