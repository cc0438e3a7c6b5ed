/*
 * Wraps one X window of a popup with the cairo surfaces that paint it, and adds the text and key
 * helpers popups share. The window comes out of create unmapped, so the caller maps it. A paint
 * runs from beginPaint through the caller's drawing to endPaint: the drawing lands in an
 * off-screen image, which endPaint copies whole into the window. For typing, lookupKey turns a key
 * event into a symbol and UTF-8, and drawEditLine shows the line being edited.
 */
#include "platform/graphics/x11_popup_surface.h"

#include "platform/graphics/edit_line.h"
#include "platform/graphics/keysym_text.h"

#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>

namespace iplug::igraphics {

void X11PopupSurface::create(const X11Place& place, Kind kind, int x, int y, int width, int height, long eventMask)
{
    destroy();
    display = place.display;
    // X refuses a window with a zero side, so both sides are at least 1.
    w = std::max(width, 1);
    h = std::max(height, 1);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from placing or framing a menu; a Dialog is left
    // to it.
    attributes.override_redirect = kind == Kind::Overlay;
    attributes.save_under = kind == Kind::Overlay;
    // Exposure is added whatever mask the caller passes, so the popup hears when its pixels are
    // lost.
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
    // The window id marks whether anything is held, so a second call does nothing. While it is set
    // the display connection must still be open, also when the destructor runs.
    if (!window)
        return;
    cairo_surface_destroy(surface);
    if (image)
        cairo_surface_destroy(image);
    image = nullptr;
    XDestroyWindow(display, window);
    XFlush(display);
    surface = nullptr;
    window = 0;
}

// Drawn into an image first, then shown: text drawn straight into an X
// surface leaves glyph caches tied to our connection behind it when the
// connection closes.
cairo_t* X11PopupSurface::beginPaint(double fontPixels)
{
    // The image is kept between paints until destroy, so the last frame is still in it when the
    // next drawing starts.
    if (!image)
        image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(image);
    setPopupFont(cr, fontPixels);
    return cr;
}

void X11PopupSurface::endPaint(cairo_t* cr)
{
    cairo_destroy(cr);
    cairo_surface_flush(image);
    cairo_t* shown = cairo_create(surface);
    cairo_set_operator(shown, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(shown, image, 0, 0);
    cairo_paint(shown);
    cairo_destroy(shown);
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
    // The advance, unlike the ink width, counts trailing spaces, so a cursor placed by it moves
    // when a space is typed.
    return te.x_advance;
}

void editorOrigin(const X11Place& place, int& x, int& y)
{
    Window child = 0;
    x = y = 0;
    XTranslateCoordinates(place.display, place.editor, RootWindow(place.display, place.screen), 0, 0, &x, &y, &child);
}

XIC createInputContext(XIM inputMethod, Window window)
{
    if (!inputMethod)
        return nullptr;
    // With these styles the field draws no preedit or status text itself. The caller owns the
    // context and destroys it.
    return XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                     XNFocusWindow, window, nullptr);
}

void lookupKey(XKeyEvent& event, XIC context, uint32_t& keysym, std::string& typed, bool& control)
{
    char bytes[64] = {};
    KeySym sym = NoSymbol;
    typed.clear();
    if (context) {
        Status status = 0;
        const int n = Xutf8LookupString(context, &event, bytes, sizeof bytes - 1, &sym, &status);
        if ((status == XLookupChars || status == XLookupBoth) && n > 0)
            typed.assign(bytes, size_t(n));
        // Xlib sets the symbol only for these two statuses; otherwise it is not to be read.
        if (status != XLookupKeySym && status != XLookupBoth)
            sym = NoSymbol;
    } else {
        // These bytes are Latin-1, not UTF-8, so they are dropped and the text is made from the
        // symbol below.
        XLookupString(&event, bytes, sizeof bytes - 1, &sym, nullptr);
    }
    // Alt counts as control too, and either one stops the symbol's own character from being typed
    // below.
    control = event.state & (ControlMask | Mod1Mask);
    // An input method that gives the symbol only, or none at all.
    if (typed.empty() && !control)
        if (const uint32_t c = characterOfKeysym(uint32_t(sym)))
            typed = utf8Of(c);
    keysym = uint32_t(sym);
}

namespace {

void setColour(cairo_t* cr, const IColor& c)
{
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

} // namespace

void drawEditLine(cairo_t* cr, const EditLine& line, double x, double y, double w, double h, const IColor& background,
                  const IColor& ink, bool focused)
{
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    setColour(cr, background);
    cairo_paint(cr);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const std::string all = line.text();
    const double before = textWidth(cr, line.beforeCursor().c_str());
    // Slides the text left once the cursor would pass the right margin. With w 100 and 120 pixels
    // before the cursor, the slide is 120 - 92 = 28, so left is x - 24 and the cursor stands at x
    // + 96.
    const double left = x + 4.0 - std::max(0.0, before - (w - 8.0));
    const double top = y + (h - fe.height) / 2;
    // A full selection is shown as a block of ink with the text in the background colour, and no
    // cursor.
    if (focused && line.allSelected()) {
        setColour(cr, ink);
        cairo_rectangle(cr, left, top, textWidth(cr, all.c_str()), fe.height);
        cairo_fill(cr);
        setColour(cr, background);
    } else {
        setColour(cr, ink);
        if (focused) {
            cairo_rectangle(cr, left + before, top, 1.0, fe.height);
            cairo_fill(cr);
        }
    }
    // Centres the font's ascent and descent in the box: h 20, ascent 12 and descent 4 put the
    // baseline at 14, leaving 2 pixels above and below.
    cairo_move_to(cr, left, y + (h + fe.ascent - fe.descent) / 2);
    cairo_show_text(cr, all.c_str());
    cairo_restore(cr);
}

} // namespace iplug::igraphics
