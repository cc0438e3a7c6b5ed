/*
 * Runs a one-line text field in a child window of the editor, holding keyboard and pointer from
 * construction until it ends. Events come in through handle, where the input method filters them
 * first; key presses are looked up and passed to key, which can also be called directly, and the
 * EditLine decides the outcome. Commit and cancel both go through finish, which records the answer
 * and releases the window, while the text stays readable.
 */
#include "platform/graphics/x11_text_entry.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>

namespace iplug::igraphics {

namespace {

constexpr long kEntryEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | FocusChangeMask;

} // namespace

X11TextEntry::X11TextEntry(const X11Place& place, XIM inputMethod, const IText& style, const IRECT& bounds,
                           const std::string& initial, int maxLength)
    : place(place), style(style), line(initial, maxLength)
{
    const int x = int(bounds.L), y = int(bounds.T);
    surface.create(place, X11PopupSurface::Kind::Child, x, y, std::max(1, int(bounds.W())), std::max(1, int(bounds.H())),
                   kEntryEvents);
    context = createInputContext(inputMethod, surface.id());
    long filtered = 0;
    // XGetICValues returns null on success. XSelectInput replaces the whole mask, so the field's
    // own events are named again beside those the input method needs.
    if (context && !XGetICValues(context, XNFilterEvents, &filtered, nullptr))
        XSelectInput(place.display, surface.id(), kEntryEvents | ExposureMask | filtered);
    // Mapping comes before the focus and the grabs: X refuses both for a window that is not
    // viewable.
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

// Reached from finish, the destructor or the owner, and only the first call has anything to free.
// Without a finish before it, accepted stays false and the entry counts as cancelled.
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

bool X11TextEntry::handle(XEvent& e)
{
    if (done)
        return false;
    // The input method sees every event first; what it takes is its own.
    if (context && XFilterEvent(&e, None))
        return true;
    switch (e.type) {
    case Expose:
        // An expose of another window, such as the editor's, is handed back so that its owner can
        // repaint it.
        if (e.xexpose.window != surface.id())
            return false;
        if (e.xexpose.count == 0)
            paint();
        return true;
    case KeyPress: {
        uint32_t sym = 0;
        std::string typed;
        bool control = false;
        lookupKey(e.xkey, context, sym, typed, control);
        key(sym, typed, control);
        return true;
    }
    case KeyRelease:
    case ButtonRelease:
    case MotionNotify:
        return true;
    case ButtonPress: {
        // The grab reports clicks on our other windows relative to those windows, so root
        // positions are compared. For a field 120 wide at root x 300, a click at 419 gives 119 and
        // is inside; 420 gives 120 and cancels.
        const int x = e.xbutton.x_root - rootX, y = e.xbutton.y_root - rootY;
        if (x < 0 || y < 0 || x >= surface.width() || y >= surface.height())
            finish(false);
        else {
            line.unselect();
            paint();
        }
        return true;
    }
    default:
        return e.xany.window == surface.id();
    }
}

void X11TextEntry::key(uint32_t sym, const std::string& typed, bool control)
{
    // Keys that arrive after the field has closed must not change the text the caller is about to
    // read.
    if (done)
        return;
    switch (line.key(sym, typed, control)) {
    case EditLine::Outcome::Commit:
        finish(true);
        break;
    case EditLine::Outcome::Cancel:
        finish(false);
        break;
    case EditLine::Outcome::Changed:
        paint();
        break;
    case EditLine::Outcome::Ignored:
        break;
    }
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
    // The font follows the field's height: 20 pixels give 12, while 10 would give 6 and is raised
    // to 8.
    cairo_t* cr = surface.beginPaint(std::max(8.0, surface.height() * 0.6));
    drawEditLine(cr, line, 0, 0, surface.width(), surface.height(), style.mTextEntryBGColor, style.mTextEntryFGColor,
                 true);
    surface.endPaint(cr);
}

} // namespace iplug::igraphics
