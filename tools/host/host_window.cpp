/*
 * Opens a connection to the X server with one top-level window, plays pointer and key input on it
 * through XTest, and reads the screen back into a PNG. Without a connection `display` stays null
 * and `ok()` is false; the other operations need it set. Calls that change the window or send
 * input end in `sync()`, so the server has taken them before the next step. The stored size
 * follows each resize and is used again when the window is replaced or pictured.
 */
#include "host/host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace host {

namespace {

constexpr int kLargestSide = 32767;

Display* xOf(void* display)
{
    return static_cast<Display*>(display);
}

// A request that fails (a picture of a window partly off the screen, say)
// is reported by the call that made it, never by ending the process.
int lastXError = 0;
// Xlib's default handler would exit the process. This one only keeps the code for `savePng`, and
// Xlib ignores what it returns.
int recordXError(Display*, XErrorEvent* e)
{
    lastXError = e->error_code;
    return 0;
}

// The position of a channel's mask and its width in bits.
struct Channel {
    int shift = 0;
    double scale = 1.0;
    explicit Channel(unsigned long mask)
    {
        // An empty mask has no lowest bit to find, so the loop below would not end; such a channel
        // reads as 0.
        if (!mask)
            return;
        // The mask 0xF800 gives shift 11 and leaves 31, so the scale is 255/31. A pixel of 0x8000
        // then holds 16, which becomes 132.
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        scale = 255.0 / double(mask);
    }
    uint32_t value(unsigned long pixel, unsigned long mask) const
    {
        return uint32_t(double((pixel & mask) >> shift) * scale + 0.5);
    }
};

} // namespace

HostWindow::HostWindow(int x, int y, int width, int height, const std::string& title)
    : x(x), y(y), width(width), height(height), title(title)
{
    // A busy server refuses a connection now and then.
    Display* d = XOpenDisplay(nullptr);
    // Up to eight more tries, waiting 1 ms, then 2, up to 8: at most about 36 ms of waiting in
    // all.
    for (int attempt = 1; !d && attempt <= 8; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt));
        d = XOpenDisplay(nullptr);
    }
    if (!d)
        return;
    display = d;
    create();
}

HostWindow::~HostWindow()
{
    if (!display)
        return;
    XDestroyWindow(xOf(display), window);
    XCloseDisplay(xOf(display));
}

void HostWindow::create()
{
    Display* d = xOf(display);
    window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), 0, 0, 0x202020);
    XStoreName(d, window, title.c_str());
    XMapWindow(d, window);
    sync();
}

void* HostWindow::parent() const
{
    // The pointer carries the window's id as a number and must not be dereferenced.
    return reinterpret_cast<void*>(uintptr_t(window));
}

void HostWindow::sync()
{
    // XSync sends what is buffered and waits until the server has processed it; False keeps the
    // events already queued.
    XSync(xOf(display), False);
}

void HostWindow::show()
{
    XMapWindow(xOf(display), window);
    sync();
}

void HostWindow::hide()
{
    XUnmapWindow(xOf(display), window);
    sync();
}

// X refuses sizes of no pixels and beyond 16 bits, ending the process: a
// plug-in asking for one gets the nearest it can have.
void HostWindow::resize(int w, int h)
{
    // The clamped size is what `windowWidth()` and `windowHeight()` then report: a request for 0
    // by 40000 gives 1 by 32767.
    width = std::clamp(w, 1, kLargestSide);
    height = std::clamp(h, 1, kLargestSide);
    XResizeWindow(xOf(display), window, unsigned(width), unsigned(height));
    sync();
}

void HostWindow::replace()
{
    // The new window has a new id, so a `parent()` taken earlier no longer names a window.
    XDestroyWindow(xOf(display), window);
    create();
}

void HostWindow::moveTo(int px, int py)
{
    Display* d = xOf(display);
    int rootX = 0, rootY = 0;
    Window unused = 0;
    // XTest moves the pointer in screen coordinates, so the window's place is asked for on each
    // move, wherever it is by then.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), px, py, &rootX, &rootY, &unused);
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, 0);
    sync();
}

void HostWindow::button(int number, bool down)
{
    XTestFakeButtonEvent(xOf(display), unsigned(number), down, 0);
    sync();
}

bool HostWindow::key(const std::string& keysymName, bool down)
{
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    // A known name can still have no key in the current keyboard mapping, and that is refused too.
    if (keysym == NoSymbol || !XKeysymToKeycode(xOf(display), keysym))
        return false;
    key(keysym, down);
    return true;
}

void HostWindow::key(unsigned long keysym, bool down)
{
    // Only the key itself is sent; a symbol that needs Shift needs Shift pressed by a call of its
    // own.
    XTestFakeKeyEvent(xOf(display), XKeysymToKeycode(xOf(display), keysym), down, 0);
    sync();
}

bool HostWindow::savePng(const std::string& path, std::string& error, bool wholeScreen)
{
    Display* d = xOf(display);
    const Window root = DefaultRootWindow(d);
    int left = 0, top = 0;
    unsigned w = unsigned(DisplayWidth(d, DefaultScreen(d))), h = unsigned(DisplayHeight(d, DefaultScreen(d)));
    if (!wholeScreen) {
        Window unused = 0;
        XTranslateCoordinates(d, window, root, 0, 0, &left, &top, &unused);
        w = unsigned(width);
        h = unsigned(height);
    }
    // Syncing before the handler changes leaves errors of earlier requests to the previous
    // handler. The sync after XGetImage brings in the picture's own errors before that handler is
    // put back.
    sync();
    lastXError = 0;
    const auto previous = XSetErrorHandler(recordXError);
    XImage* image = XGetImage(d, root, left, top, w, h, AllPlanes, ZPixmap);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!image || lastXError) {
        if (image)
            XDestroyImage(image);
        error = "the window cannot be read (is it wholly on the screen?)";
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
    const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < image->height; ++row) {
        // Cairo's RGB24 pixel is a 32-bit word with red in bits 16 to 23, green in 8 to 15 and
        // blue in the lowest 8. Rows are found by the stride, which may exceed the width's bytes.
        auto* out = reinterpret_cast<uint32_t*>(data + row * stride);
        for (int col = 0; col < image->width; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            out[col] = red.value(p, image->red_mask) << 16 | green.value(p, image->green_mask) << 8 |
                       blue.value(p, image->blue_mask);
        }
    }
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace host
