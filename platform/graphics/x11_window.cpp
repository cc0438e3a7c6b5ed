#include "platform/graphics/x11_window.h"

#include "platform/graphics/double_click.h"
#include "platform/graphics/ipopup_menu.h"
#include "platform/graphics/keysym_text.h"
#include "platform/graphics/x11_file_dialog.h"
#include "platform/graphics/x11_message_box.h"
#include "platform/graphics/x11_modal.h"
#include "platform/graphics/x11_popup_menu.h"
#include "platform/graphics/x11_text_entry.h"
#include "platform/graphics/repaint_pacer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <poll.h>
#include <cstdlib>
#include <thread>
#include <vector>

// Xlib's Status macro would hide the file dialog's own Status.
#undef Status

namespace iplug::igraphics {

namespace {

// Xlib's default error handler ends the process, and the host with it. While
// our code talks to the server, errors on our own connections (a host that
// destroyed its window before telling us, a parent id that is no window) are
// counted and dropped; errors on any other connection go to the handler that
// was there before.
std::vector<Display*> ourDisplays;
XErrorHandler handlerBefore = nullptr;
int trapDepth = 0;
int ourErrors = 0;

int onXError(Display* display, XErrorEvent* error)
{
    if (std::find(ourDisplays.begin(), ourDisplays.end(), display) != ourDisplays.end()) {
        ++ourErrors;
        return 0;
    }
    return handlerBefore ? handlerBefore(display, error) : 0;
}

class ErrorTrap {
public:
    ErrorTrap()
    {
        if (trapDepth++ == 0)
            handlerBefore = XSetErrorHandler(onXError);
    }
    ~ErrorTrap()
    {
        if (--trapDepth == 0)
            XSetErrorHandler(handlerBefore);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
};

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                            StructureNotifyMask;

constexpr unsigned kButtonMasks = Button1Mask | Button2Mask | Button3Mask;

// A server busy accepting other clients refuses a connection now and then
// (its backlog is full); a moment later it takes it.
Display* openDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    for (int attempt = 1; !display && attempt <= 8 && std::getenv("DISPLAY"); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt));
        display = XOpenDisplay(nullptr);
    }
    return display;
}

// Errors still on their way back are taken as ours until the connection
// has closed; the caller holds an ErrorTrap.
void closeConnection(Display* display)
{
    XSync(display, False);
    XCloseDisplay(display);
    ourDisplays.erase(std::find(ourDisplays.begin(), ourDisplays.end(), display));
}

// Hosts that embed by the XEmbed protocol look for this property on the
// child (protocol version 0, mapped); plain parents ignore it.
void announceEmbedding(Display* display, Window window)
{
    const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
    const unsigned long versionAndFlags[2] = {0, 1};
    XChangeProperty(display, window, info, info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(versionAndFlags), 2);
}

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

template <typename XInputEvent>
void setModifiers(PointerEvent& event, const XInputEvent& x)
{
    event.shift = x.state & ShiftMask;
    event.control = x.state & ControlMask;
    event.alt = x.state & Mod1Mask;
}

unsigned buttonBit(int button)
{
    return 1u << (button - 1);
}

std::function<void()>& modalObserver()
{
    static std::function<void()> observer;
    return observer;
}

} // namespace

struct X11Window::Connection {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    cairo_surface_t* target = nullptr; // the window, as cairo draws into it
    cairo_surface_t* image = nullptr;  // the client's pixels at the window's size
    bool imagePainted = false;
    bool mustRepaint = true;           // a new or resized window shows nothing yet
    std::array<::Cursor, 3> cursors{};
    int cursorShown = -1;
    DoubleClickDetector clicks;
    RepaintPacer pacer;
    unsigned held = 0; // buttons 1 to 3 pressed in our window, one bit each
    bool inside = false;
    XIM inputMethod = nullptr; // opened at the first text entry, when there is one
    bool inputMethodTried = false;
};

X11Window::X11Window() = default;

X11Window::~X11Window()
{
    close();
}

bool X11Window::open(uintptr_t parentWindow, int width, int height)
{
    close();
    Display* display = openDisplay();
    if (!display)
        return false;
    ourDisplays.push_back(display);
    ErrorTrap trap;
    const int errorsBefore = ourErrors;

    auto c = std::make_unique<Connection>();
    c->display = display;
    width = std::max(width, 1);
    height = std::max(height, 1);
    XWindowAttributes parent{};
    if (parentWindow != 0 && XGetWindowAttributes(display, Window(parentWindow), &parent)) {
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None; // no flash of a background before our first frame
        attributes.border_pixel = 0;
        attributes.event_mask = kEventMask;
        c->window = XCreateWindow(display, Window(parentWindow), 0, 0, unsigned(width), unsigned(height), 0,
                                  CopyFromParent, InputOutput, CopyFromParent,
                                  CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
        c->visual = parent.visual;
        announceEmbedding(display, c->window);
        XMapWindow(display, c->window);
        XSync(display, False);
    }
    if (!c->window || ourErrors != errorsBefore) {
        if (c->window)
            XDestroyWindow(display, c->window);
        closeConnection(display);
        return false;
    }
    c->target = cairo_xlib_surface_create(display, c->window, c->visual, width, height);
    x = std::move(c);
    pixelWidth = width;
    pixelHeight = height;
    return true;
}

void X11Window::close()
{
    if (!x)
        return;
    client = nullptr;
    {
        ErrorTrap trap;
        Display* display = x->display;
        // A popup still shown gives its windows back while the connection
        // is there; its nested loop ends as soon as it regains control.
        if (modal)
            modal->release();
        if (x->inputMethod)
            XCloseIM(x->inputMethod);
        if (x->image)
            cairo_surface_destroy(x->image);
        cairo_surface_destroy(x->target);
        for (::Cursor cursor : x->cursors)
            if (cursor)
                XFreeCursor(display, cursor);
        XDestroyWindow(display, x->window);
        closeConnection(display);
    }
    x.reset();
}

int X11Window::fileDescriptor() const
{
    return x ? ConnectionNumber(x->display) : -1;
}

void X11Window::setClient(WindowClient* newClient)
{
    client = newClient;
    if (!x)
        return;
    // A press held across a change of client belongs to neither.
    x->held = 0;
    x->clicks.reset();
    x->mustRepaint = true;
}

void X11Window::endCapture()
{
    if (!x || x->held == 0)
        return;
    x->held = 0;
    x->clicks.reset();
    PointerEvent event;
    event.kind = PointerEvent::CaptureLost;
    send(event);
}

void X11Window::send(const PointerEvent& event)
{
    if (client)
        client->onPointer(event);
}

void X11Window::processEvents()
{
    if (!x)
        return;
    ErrorTrap trap;
    while (x && XPending(x->display) > 0) {
        XEvent event;
        XNextEvent(x->display, &event);
        // Of a run of motions only the last matters.
        if (event.type == MotionNotify && XEventsQueued(x->display, QueuedAlready) > 0) {
            XEvent next;
            XPeekEvent(x->display, &next);
            if (next.type == MotionNotify && next.xmotion.window == event.xmotion.window &&
                (next.xmotion.state & kButtonMasks) == (event.xmotion.state & kButtonMasks))
                continue;
        }
        handle(&event);
    }
}

void X11Window::handle(const void* raw)
{
    const XEvent& e = *static_cast<const XEvent*>(raw);
    // The keyboard's layout changed: keys are looked up in the new one.
    if (e.type == MappingNotify) {
        XMappingEvent changed = e.xmapping;
        XRefreshKeyboardMapping(&changed);
        return;
    }
    if (modal) {
        XEvent copy = e;
        if (modal->handle(copy))
            return;
        // The editor behind a popup takes no input.
        if (isInputEvent(e.type))
            return;
    }
    if (e.xany.window != x->window)
        return;
    PointerEvent event;
    auto deliver = [&](PointerEvent::Kind kind, const auto& xe) {
        event.kind = kind;
        event.x = xe.x;
        event.y = xe.y;
        setModifiers(event, xe);
        event.left = x->held & buttonBit(1);
        event.middle = x->held & buttonBit(2);
        event.right = x->held & buttonBit(3);
        send(event);
    };
    switch (e.type) {
    case Expose:
        if (e.xexpose.count == 0)
            show();
        break;
    case ButtonPress: {
        const int button = int(e.xbutton.button);
        // The wheel and buttons 1 to 3; nothing uses the horizontal wheel or extra buttons.
        if (button == 4 || button == 5) {
            event.wheelDelta = button == 4 ? 1.0 : -1.0;
            deliver(PointerEvent::Wheel, e.xbutton);
        } else if (button >= 1 && button <= 3) {
            x->held |= buttonBit(button);
            event.button = button;
            deliver(x->clicks.press(button, e.xbutton.time, e.xbutton.x, e.xbutton.y) ? PointerEvent::DoubleClick
                                                                                      : PointerEvent::Down,
                    e.xbutton);
        }
        break;
    }
    case ButtonRelease: {
        const int button = int(e.xbutton.button);
        // A release whose press we never saw, or whose capture already ended.
        if (button < 1 || button > 3 || !(x->held & buttonBit(button)))
            break;
        x->held &= ~buttonBit(button);
        event.button = button;
        deliver(PointerEvent::Up, e.xbutton);
        break;
    }
    case MotionNotify:
        // A button we count as held that the server no longer shows held was
        // released where we could not see it.
        if (x->held && !(e.xmotion.state & kButtonMasks))
            endCapture();
        deliver(PointerEvent::Move, e.xmotion);
        break;
    case EnterNotify:
        if (x->held && !(e.xcrossing.state & kButtonMasks))
            endCapture();
        if (!x->inside) {
            x->inside = true;
            deliver(PointerEvent::Enter, e.xcrossing);
        }
        break;
    case LeaveNotify:
        // Another client took the pointer (a grab), or the host hid its
        // window under a held press: our press will never see its release.
        if (x->held && (e.xcrossing.mode == NotifyGrab || !viewable()))
            endCapture();
        if (x->inside) {
            x->inside = false;
            deliver(PointerEvent::Leave, e.xcrossing);
        }
        break;
    case UnmapNotify:
        endCapture();
        x->inside = false;
        break;
    case KeyPress:
    case KeyRelease: {
        // Key events the host forwards (send_event set) are taken like our own.
        XKeyEvent key = e.xkey;
        char bytes[16];
        KeySym sym = 0;
        XLookupString(&key, bytes, sizeof bytes, &sym, nullptr);
        KeyEvent k;
        k.down = e.type == KeyPress;
        k.keysym = uint32_t(sym);
        k.shift = key.state & ShiftMask;
        k.control = key.state & ControlMask;
        k.alt = key.state & Mod1Mask;
        if (const uint32_t c = characterOfKeysym(uint32_t(sym)); c != 0 && !k.control && !k.alt)
            k.text = utf8Of(c);
        if (client && sym != NoSymbol)
            client->onKey(k);
        break;
    }
    default:
        break;
    }
}

bool X11Window::viewable() const
{
    XWindowAttributes a{};
    return XGetWindowAttributes(x->display, x->window, &a) && a.map_state == IsViewable;
}

void X11Window::onTimer()
{
    if (!x || !client)
        return;
    ErrorTrap trap;
    // Round trips (a resize, a cursor) may have read events off the socket
    // that no fd wake-up will announce.
    processEvents();
    if (!x || !client)
        return;
    client->onTimer();
    if (!x || !client)
        return;
    if ((x->mustRepaint || client->needsRepaint()) && x->pacer.allow(nowMs()))
        repaint();
}

void X11Window::repaint()
{
    if (!x->image)
        x->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    cairo_t* cr = cairo_create(x->image);
    client->paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(x->image);
    x->imagePainted = true;
    x->mustRepaint = false;
    show();
}

// Puts the last painted image on the screen: after a repaint, and when the
// server lost the window's pixels (shown again, uncovered).
void X11Window::show()
{
    if (!x->imagePainted)
        return;
    cairo_t* cr = cairo_create(x->target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, x->image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(x->target);
    XFlush(x->display);
}

void X11Window::setSize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!x) {
        pixelWidth = width;
        pixelHeight = height;
        return;
    }
    if (width == pixelWidth && height == pixelHeight)
        return;
    ErrorTrap trap;
    pixelWidth = width;
    pixelHeight = height;
    XResizeWindow(x->display, x->window, unsigned(width), unsigned(height));
    cairo_xlib_surface_set_size(x->target, width, height);
    if (x->image)
        cairo_surface_destroy(x->image);
    x->image = nullptr;
    x->imagePainted = false;
    x->mustRepaint = true;
    // The window has its size before the host hears of it.
    XSync(x->display, False);
}

void X11Window::setCursor(Cursor cursor)
{
    if (!x)
        return;
    const int index = int(cursor);
    if (index < 0 || index >= int(x->cursors.size()) || index == x->cursorShown)
        return;
    static constexpr unsigned kShapes[] = {XC_left_ptr, XC_hand2, XC_bottom_right_corner};
    ErrorTrap trap;
    if (!x->cursors[size_t(index)])
        x->cursors[size_t(index)] = XCreateFontCursor(x->display, kShapes[index]);
    XDefineCursor(x->display, x->window, x->cursors[size_t(index)]);
    XFlush(x->display);
    x->cursorShown = index;
}

void X11Window::requestResize(int width, int height)
{
    if (onResizeRequest)
        onResizeRequest(width, height);
}

// --- Popups ----------------------------------------------------------------

void X11Window::setModalObserver(std::function<void()> observer)
{
    modalObserver() = std::move(observer);
}

// Runs until the popup has its answer or the window closes. The editor
// repaints as it needs; its timer work (and so any further popup) waits.
void X11Window::runModal(X11Modal& popup)
{
    modal = &popup;
    while (x && !popup.finished()) {
        pollfd wait{ConnectionNumber(x->display), POLLIN, 0};
        XFlush(x->display);
        poll(&wait, 1, 8);
        processEvents();
        if (!x || popup.finished())
            break;
        if (client && (x->mustRepaint || client->needsRepaint()) && x->pacer.allow(nowMs())) {
            ErrorTrap trap;
            repaint();
        }
        if (modalObserver())
            modalObserver()();
    }
    modal = nullptr;
}

IPopupMenu* X11Window::showMenu(IPopupMenu& menu, const IRECT& anchor)
{
    if (!x || modal)
        return nullptr;
    ErrorTrap trap;
    X11PopupMenu popup(popupPlace(), menu, anchor);
    runModal(popup);
    // Looked up again by position: the menu may have been built anew.
    return x ? X11PopupMenu::resolve(menu, popup.choice()) : nullptr;
}

bool X11Window::showTextEntry(const IText& style, const IRECT& bounds, const std::string& initial, int maxLength,
                              std::string& result)
{
    if (!x || modal)
        return false;
    ErrorTrap trap;
    X11TextEntry field(popupPlace(), openInputMethod(), style, bounds, initial, maxLength);
    entry = &field;
    runModal(field);
    entry = nullptr;
    if (!x || !field.committed())
        return false;
    result = field.text();
    return true;
}

int X11Window::showMessageBox(const char* text, const char* caption, int type)
{
    const int refused = type == 4 ? X11MessageBox::No : X11MessageBox::OK;
    if (!x || modal)
        return refused;
    ErrorTrap trap;
    X11MessageBox box(popupPlace(), text, caption, type);
    runModal(box);
    return x ? box.result() : refused;
}

FileDialogResult X11Window::showFileDialog(const FileDialogRequest& request)
{
    if (!x || modal)
        return {FileDialogResult::Status::Unavailable, {}};
    ErrorTrap trap;
    X11FileDialog dialog(popupPlace(), openInputMethod(), request);
    runModal(dialog);
    return x ? dialog.result() : FileDialogResult{};
}

X11Place X11Window::popupPlace() const
{
    return {x->display, x->window, DefaultScreen(x->display)};
}

// Opened at the first popup that types, when the desktop has one.
XIM X11Window::openInputMethod()
{
    if (!x->inputMethodTried) {
        x->inputMethodTried = true;
        if (XSupportsLocale())
            x->inputMethod = XOpenIM(x->display, nullptr, nullptr, nullptr);
    }
    return x->inputMethod;
}

void X11Window::closePopups()
{
    if (modal) {
        ErrorTrap trap;
        modal->release();
    }
}

bool X11Window::offerKey(const KeyEvent& event)
{
    if (!entry)
        return false;
    if (event.down)
        entry->key(event.keysym, event.text, event.control || event.alt);
    return true;
}

} // namespace iplug::igraphics
