#pragma once

// What our dialog windows (the message box, the file dialog) share: their
// place over the editor, what they tell the window manager, their buttons.
// Only the X11 window's code includes this.

#include "platform/graphics/x11_modal.h"

#include <string>

typedef struct _cairo cairo_t;

namespace iplug::igraphics {

// Centred over the editor, kept on the screen; root positions.
void centreOverEditor(const X11Place& place, int width, int height, int& left, int& top);
// Title, owner (the host's top-level window), dialog kind, fixed size, and
// that closing is asked of us; gives the atom closing is asked with.
Atom describeDialog(const X11Place& place, Window dialog, const std::string& title, int width, int height);
bool isCloseRequest(const XEvent& event, Atom deleteWindow);

struct DialogButton {
    const char* label;
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
void drawButton(cairo_t* cr, const DialogButton& button, bool focused);

} // namespace iplug::igraphics
