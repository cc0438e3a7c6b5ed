#pragma once

// What our dialog windows (the message box, the file dialog) share: their
// place over the editor, what they tell the window manager, their buttons.
// Only the X11 window's code includes this.

#include "platform/graphics/x11_modal.h"

#include <string>

typedef struct _cairo cairo_t;

namespace iplug::igraphics {

class X11PopupSurface;

// Creates the dialog's window, centred over the editor and kept on the
// screen, and tells the window manager its title, owner (the host's
// top-level window), kind, fixed size, and that closing is asked of us;
// gives the atom closing is asked with. The caller maps it.
Atom openDialog(const X11Place& place, X11PopupSurface& surface, const std::string& title, int width, int height,
                long eventMask);
// A context painting the dialog, at the dialogs' font, its background laid.
cairo_t* beginDialogPaint(X11PopupSurface& surface);
bool isCloseRequest(const XEvent& event, Atom deleteWindow);

struct DialogButton {
    const char* label;
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
void drawButton(cairo_t* cr, const DialogButton& button, bool focused);

} // namespace iplug::igraphics
