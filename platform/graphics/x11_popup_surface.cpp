#include "platform/graphics/x11_popup_surface.h"

#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>

namespace iplug::igraphics {

void X11PopupSurface::create(const X11Place& place, Kind kind, int x, int y, int width, int height, long eventMask)
{
    destroy();
    display = place.display;
    w = std::max(width, 1);
    h = std::max(height, 1);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = kind == Kind::Overlay;
    attributes.save_under = kind == Kind::Overlay;
    attributes.event_mask = eventMask | ExposureMask;
    attributes.background_pixel = WhitePixel(display, place.screen);
    attributes.border_pixel = BlackPixel(display, place.screen);
    const Window parent = kind == Kind::Child ? place.editor : RootWindow(display, place.screen);
    window = XCreateWindow(display, parent, x, y, unsigned(w), unsigned(h), kind == Kind::Overlay ? 1 : 0,
                           CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWSaveUnder | CWEventMask | CWBackPixel | CWBorderPixel, &attributes);
    surface = cairo_xlib_surface_create(display, window, DefaultVisual(display, place.screen), w, h);
}

void X11PopupSurface::destroy()
{
    if (!window)
        return;
    cairo_surface_destroy(surface);
    XDestroyWindow(display, window);
    XFlush(display);
    surface = nullptr;
    window = 0;
}

cairo_t* X11PopupSurface::beginPaint(double fontPixels)
{
    cairo_t* cr = cairo_create(surface);
    setPopupFont(cr, fontPixels);
    return cr;
}

void X11PopupSurface::endPaint(cairo_t* cr)
{
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    XFlush(display);
}

void setPopupFont(cairo_t* cr, double pixels)
{
    cairo_select_font_face(cr, "Roboto", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, pixels);
}

double textWidth(cairo_t* cr, const char* utf8)
{
    cairo_text_extents_t te;
    cairo_text_extents(cr, utf8, &te);
    return te.x_advance;
}

void editorOrigin(const X11Place& place, int& x, int& y)
{
    Window child = 0;
    x = y = 0;
    XTranslateCoordinates(place.display, place.editor, RootWindow(place.display, place.screen), 0, 0, &x, &y, &child);
}

} // namespace iplug::igraphics
