#pragma once

// One window of a popup with a cairo surface to draw it: an override-redirect
// window on the root (menus, which may reach beyond the editor), a child of
// the editor's window (the text entry) or a top-level dialog. Only the X11
// window's code includes this.

#include "platform/graphics/icolor.h"
#include "platform/graphics/x11_modal.h"

#include <cstdint>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics {

class X11PopupSurface {
public:
    enum class Kind { Overlay, Child, Dialog };

    X11PopupSurface() = default;
    ~X11PopupSurface() { destroy(); }
    X11PopupSurface(const X11PopupSurface&) = delete;
    X11PopupSurface& operator=(const X11PopupSurface&) = delete;

    // x and y are root positions for Overlay and Dialog, editor pixels for Child.
    void create(const X11Place& place, Kind kind, int x, int y, int width, int height, long eventMask);
    void destroy();
    bool exists() const { return window != 0; }
    Window id() const { return window; }
    int width() const { return w; }
    int height() const { return h; }

    // A context drawing straight into the window, with the popups' font.
    cairo_t* beginPaint(double fontPixels);
    void endPaint(cairo_t* cr);

private:
    Display* display = nullptr;
    Window window = 0;
    cairo_surface_t* surface = nullptr;
    cairo_surface_t* image = nullptr;
    int w = 0, h = 0;
};

// The popups' font (the editor's own family, from the desktop's fonts), and
// its size in the menus and dialogs.
void setPopupFont(cairo_t* cr, double pixels);
constexpr double kPopupFontPixels = 13.0;
double textWidth(cairo_t* cr, const char* utf8);
class EditLine;

// The context a popup's window types through, none without an input method.
XIC createInputContext(XIM inputMethod, Window window);
// A key of a popup: its symbol and the UTF-8 it types, through the input
// method when there is one, else the symbol's own character.
void lookupKey(XKeyEvent& event, XIC context, uint32_t& keysym, std::string& typed, bool& control);
// A line being edited, in the box given: background, text (slid left to
// keep the cursor in view), and the selection or the cursor when focused.
void drawEditLine(cairo_t* cr, const EditLine& line, double x, double y, double w, double h, const IColor& background,
                  const IColor& ink, bool focused);
// The editor window's top-left corner on the root window.
void editorOrigin(const X11Place& place, int& x, int& y);

} // namespace iplug::igraphics
