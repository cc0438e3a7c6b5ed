#include "platform/graphics/x11_text_entry.h"

#include "platform/graphics/font_face.h"
#include "platform/graphics/keysym_text.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>

namespace iplug::igraphics {

namespace {

constexpr long kEntryEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | FocusChangeMask;

// Decodes text already made valid UTF-8.
std::u32string decode(const std::string& utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + size_t(k) < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        out += c;
        i += size_t(extra) + 1;
    }
    return out;
}

std::string encode(const std::u32string& chars, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to && i < chars.size(); ++i)
        out += utf8Of(uint32_t(chars[i]));
    return out;
}

void setColour(cairo_t* cr, const IColor& c)
{
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

} // namespace

X11TextEntry::X11TextEntry(const X11Place& place, XIM inputMethod, const IText& style, const IRECT& bounds,
                           const std::string& initial, int maxLength)
    : place(place), style(style), chars(decode(validUtf8(initial.c_str()))), maxLength(maxLength)
{
    if (maxLength > 0 && chars.size() > size_t(maxLength))
        chars.resize(size_t(maxLength));
    cursor = chars.size();
    const int x = int(bounds.L), y = int(bounds.T);
    surface.create(place, X11PopupSurface::Kind::Child, x, y, std::max(1, int(bounds.W())), std::max(1, int(bounds.H())),
                   kEntryEvents);
    if (inputMethod) {
        context = XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                            surface.id(), XNFocusWindow, surface.id(), nullptr);
        long filtered = 0;
        if (context && !XGetICValues(context, XNFilterEvents, &filtered, nullptr))
            XSelectInput(place.display, surface.id(), kEntryEvents | ExposureMask | filtered);
    }
    XMapRaised(place.display, surface.id());
    XSync(place.display, False);
    editorOrigin(place, rootX, rootY);
    rootX += x;
    rootY += y;
    XSetInputFocus(place.display, surface.id(), RevertToParent, CurrentTime);
    XGrabKeyboard(place.display, surface.id(), True, GrabModeAsync, GrabModeAsync, CurrentTime);
    XGrabPointer(place.display, surface.id(), True, ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
                 None, None, CurrentTime);
    if (context)
        XSetICFocus(context);
    paint();
}

X11TextEntry::~X11TextEntry()
{
    release();
}

void X11TextEntry::release()
{
    if (surface.exists()) {
        XUngrabPointer(place.display, CurrentTime);
        XUngrabKeyboard(place.display, CurrentTime);
        if (context)
            XDestroyIC(context);
        context = nullptr;
        surface.destroy();
    }
    done = true;
}

std::string X11TextEntry::text() const
{
    return encode(chars, 0, chars.size());
}

bool X11TextEntry::handle(XEvent& e)
{
    if (done)
        return false;
    // The input method sees every event first; what it takes is its own.
    if (context && XFilterEvent(&e, None))
        return true;
    switch (e.type) {
    case Expose:
        if (e.xexpose.window != surface.id())
            return false;
        if (e.xexpose.count == 0)
            paint();
        return true;
    case KeyPress:
        keyPress(e.xkey);
        return true;
    case KeyRelease:
    case ButtonRelease:
    case MotionNotify:
        return true;
    case ButtonPress: {
        const int x = e.xbutton.x_root - rootX, y = e.xbutton.y_root - rootY;
        if (x < 0 || y < 0 || x >= surface.width() || y >= surface.height())
            finish(false);
        else if (allSelected) {
            allSelected = false;
            cursor = chars.size();
            paint();
        }
        return true;
    }
    default:
        return e.xany.window == surface.id();
    }
}

void X11TextEntry::keyPress(XKeyEvent& event)
{
    char bytes[64] = {};
    KeySym sym = NoSymbol;
    std::string typed;
    if (context) {
        Status status = 0;
        const int n = Xutf8LookupString(context, &event, bytes, sizeof bytes - 1, &sym, &status);
        if ((status == XLookupChars || status == XLookupBoth) && n > 0)
            typed.assign(bytes, size_t(n));
        if (status != XLookupKeySym && status != XLookupBoth)
            sym = NoSymbol;
    } else {
        XLookupString(&event, bytes, sizeof bytes - 1, &sym, nullptr);
    }
    const bool control = event.state & (ControlMask | Mod1Mask);
    // Without an input method (or one that gives a symbol only), the symbol's
    // own character.
    if (typed.empty() && !control)
        if (const uint32_t c = characterOfKeysym(uint32_t(sym)))
            typed = utf8Of(c);
    key(uint32_t(sym), typed, control);
}

void X11TextEntry::key(uint32_t sym, const std::string& typed, bool control)
{
    if (done)
        return;
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
        finish(true);
        return;
    case XK_Escape:
        finish(false);
        return;
    case XK_BackSpace:
    case XK_Delete:
    case XK_KP_Delete:
        if (allSelected) {
            chars.clear();
            cursor = 0;
        } else if (sym == XK_BackSpace && cursor > 0) {
            chars.erase(--cursor, 1);
        } else if (sym != XK_BackSpace && cursor < chars.size()) {
            chars.erase(cursor, 1);
        }
        break;
    case XK_Left:
    case XK_KP_Left:
        cursor = allSelected ? 0 : cursor - (cursor > 0);
        break;
    case XK_Right:
    case XK_KP_Right:
        cursor = allSelected ? chars.size() : std::min(chars.size(), cursor + 1);
        break;
    case XK_Home:
    case XK_KP_Home:
        cursor = 0;
        break;
    case XK_End:
    case XK_KP_End:
        cursor = chars.size();
        break;
    default:
        if (control && (sym == XK_a || sym == XK_A)) {
            allSelected = true;
            paint();
            return;
        }
        if (control || typed.empty())
            return;
        type(typed);
        return;
    }
    allSelected = false;
    paint();
}

// Typing replaces the selection; what would pass the length is dropped.
void X11TextEntry::type(const std::string& utf8)
{
    if (allSelected) {
        chars.clear();
        cursor = 0;
        allSelected = false;
    }
    for (char32_t c : decode(validUtf8(utf8.c_str()))) {
        if (c < 0x20 || c == 0x7F || (maxLength > 0 && chars.size() >= size_t(maxLength)))
            continue;
        chars.insert(cursor++, 1, c);
    }
    paint();
}

void X11TextEntry::finish(bool commit)
{
    accepted = commit;
    release();
}

void X11TextEntry::paint()
{
    if (!surface.exists())
        return;
    const double h = surface.height();
    cairo_t* cr = surface.beginPaint(std::max(8.0, h * 0.6));
    setColour(cr, style.mTextEntryBGColor);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const std::string all = text();
    const double before = textWidth(cr, encode(chars, 0, cursor).c_str());
    const double total = textWidth(cr, all.c_str());
    const double room = surface.width() - 8.0;
    // The cursor stays in view: the text slides left when it would pass the end.
    const double x = 4.0 - std::max(0.0, before - room);
    const double baseline = (h + fe.ascent - fe.descent) / 2;
    if (allSelected && !chars.empty()) {
        setColour(cr, style.mTextEntryFGColor);
        cairo_rectangle(cr, x, (h - fe.height) / 2, total, fe.height);
        cairo_fill(cr);
        setColour(cr, style.mTextEntryBGColor);
    } else {
        setColour(cr, style.mTextEntryFGColor);
        cairo_rectangle(cr, x + before, (h - fe.height) / 2, 1.0, fe.height);
        cairo_fill(cr);
    }
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, all.c_str());
    surface.endPaint(cr);
}

} // namespace iplug::igraphics
