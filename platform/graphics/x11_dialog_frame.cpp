#include "platform/graphics/x11_dialog_frame.h"

#include "platform/graphics/x11_popup_surface.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>

namespace iplug::igraphics {

namespace {

// The host's own top-level window, which our dialogs belong to.
Window topLevelOf(Display* display, Window window)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

void setAtom(Display* d, Window w, const char* property, const char* value)
{
    const Atom a = XInternAtom(d, value, False);
    XChangeProperty(d, w, XInternAtom(d, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&a), 1);
}

void centreOverEditor(const X11Place& place, int width, int height, int& left, int& top)
{
    int ox = 0, oy = 0;
    editorOrigin(place, ox, oy);
    XWindowAttributes editor{};
    XGetWindowAttributes(place.display, place.editor, &editor);
    left = std::clamp(ox + (editor.width - width) / 2, 0, std::max(0, DisplayWidth(place.display, place.screen) - width));
    top = std::clamp(oy + (editor.height - height) / 2, 0,
                     std::max(0, DisplayHeight(place.display, place.screen) - height));
}

Atom describeDialog(const X11Place& place, Window w, const std::string& title, int width, int height)
{
    Display* d = place.display;
    XStoreName(d, w, title.c_str());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XSetTransientForHint(d, w, topLevelOf(d, place.editor));
    setAtom(d, w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    setAtom(d, w, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &deleteWindow, 1);
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(d, w, hints);
    XFree(hints);
    return deleteWindow;
}

} // namespace

Atom openDialog(const X11Place& place, X11PopupSurface& surface, const std::string& title, int width, int height,
                long eventMask)
{
    int left = 0, top = 0;
    centreOverEditor(place, width, height, left, top);
    surface.create(place, X11PopupSurface::Kind::Dialog, left, top, width, height, eventMask);
    return describeDialog(place, surface.id(), title, width, height);
}

cairo_t* beginDialogPaint(X11PopupSurface& surface)
{
    cairo_t* cr = surface.beginPaint(kPopupFontPixels);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_paint(cr);
    return cr;
}

bool isCloseRequest(const XEvent& e, Atom deleteWindow)
{
    return e.type == ClientMessage && e.xclient.format == 32 && Atom(e.xclient.data.l[0]) == deleteWindow;
}

void drawButton(cairo_t* cr, const DialogButton& b, bool focused)
{
    cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    if (focused)
        cairo_set_source_rgb(cr, 0.22, 0.45, 0.85);
    else
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, focused ? 2.0 : 1.0);
    cairo_stroke(cr);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, b.x + (b.w - textWidth(cr, b.label)) / 2, b.y + (b.h + fe.ascent - fe.descent) / 2);
    cairo_show_text(cr, b.label);
}

} // namespace iplug::igraphics
