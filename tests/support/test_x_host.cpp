/*
 * Plays the host and the user around an editor view under X. The run loop turns in short slices
 * until a test's condition holds, while the fake editor stores the events it receives and fills
 * its window with one colour. The screen side looks up the first child of the host's window anew
 * at each call, so a view may be reopened or the parent replaced in between. It reads that child's
 * size, pixels and properties, or sends input either through the host's window or straight to the
 * child.
 */
#include "support/test_x_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>

namespace test {

namespace {

// A steady clock, so a change of the system time cannot stretch or cut a time-out.
double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

Display* xOf(void* display)
{
    return static_cast<Display*>(display);
}

constexpr int kParentX = 40, kParentY = 30, kParentWidth = 1400, kParentHeight = 900;

} // namespace

// --- Run loop ---------------------------------------------------------------

vst3::tresult TestRunLoop::queryInterface(const vst3::TUID iid, void** obj)
{
    if (vst3::iid::IRunLoop.matches(iid) || vst3::iid::FUnknown.matches(iid)) {
        *obj = this;
        // A successful query hands out a reference that the caller must release; release() just
        // counts down and deletes nothing, so a test can compare the count with its start of 1.
        addRef();
        return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
}

bool TestRunLoop::runUntil(const std::function<bool()>& done, int timeoutMs)
{
    const double end = nowMs() + timeoutMs;
    // The condition is asked before the clock, so one that already holds succeeds even with a
    // time-out of 0.
    while (!done()) {
        if (nowMs() >= end)
            return false;
        loop.run(1);
    }
    return true;
}

// --- Editor -------------------------------------------------------------------

bool FakeEditor::Client::onKey(const iplug::igraphics::KeyEvent& event)
{
    owner.keys.push_back(event);
    // The event is recorded either way; the result tells the window whether the editor used the
    // key.
    return event.keysym == owner.usedKeysym;
}

void FakeEditor::Client::paint(cairo_t* cr)
{
    const uint32_t c = owner.colour;
    // Splits 0xRRGGBB into fractions: 0x3366CC gives 0.2, 0.4 and 0.8.
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    cairo_paint(cr);
    owner.dirty = false;
    ++owner.paints;
}

void FakeEditor::editorPixelSize(int& width, int& height) const
{
    width = size.width;
    height = size.height;
}

iplug::igraphics::WindowClient* FakeEditor::openEditor(iplug::igraphics::WindowSystem& w)
{
    ++opens;
    window = &w;
    // Asked before the client exists and before the layout can resize; an empty function must not
    // be called, so it counts as false.
    windowExistedAtLayout = windowExists && windowExists();
    client = std::make_unique<Client>(*this);
    if (layout)
        layout(w);
    dirty = true;
    return client.get();
}

void FakeEditor::closeEditor()
{
    ++closes;
    // The pointer openEditor returned is dead from here on, but the recorded events and counters
    // remain for the test.
    client.reset();
    window = nullptr;
}

// --- Screen -------------------------------------------------------------------

TestScreen::TestScreen() : host(kParentX, kParentY, kParentWidth, kParentHeight), display(host.xDisplay()) {}

void TestScreen::replaceParent()
{
    host.replace();
}

size_t TestScreen::childCount()
{
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned count = 0;
    XSync(xOf(display), False);
    XQueryTree(xOf(display), host.id(), &root, &parentOfParent, &children, &count);
    if (children)
        XFree(children);
    return count;
}

unsigned long TestScreen::child()
{
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned count = 0;
    XSync(xOf(display), False);
    XQueryTree(xOf(display), host.id(), &root, &parentOfParent, &children, &count);
    // XQueryTree lists children bottom first; 0 means there is none.
    const Window first = count ? children[0] : 0;
    if (children)
        XFree(children);
    return first;
}

FakeEditor::Size TestScreen::childSize()
{
    XWindowAttributes a{};
    const Window window = child();
    if (!window || !XGetWindowAttributes(xOf(display), window, &a))
        return {0, 0};
    return {a.width, a.height};
}

uint32_t TestScreen::pixel(int x, int y)
{
    const Window window = child();
    if (!window)
        return 0xFFFFFFFF;
    XImage* image = XGetImage(xOf(display), window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xFFFFFFFF;
    // Masked to 24 bits, a real pixel can never equal the failure value 0xFFFFFFFF, not even
    // white.
    const uint32_t value = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
}

std::vector<long> TestScreen::embedInfo()
{
    const Atom info = XInternAtom(xOf(display), "_XEMBED_INFO", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values{-1, -1};
    if (XGetWindowProperty(xOf(display), child(), info, 0, 2, False, info, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 2) {
        // Xlib returns format 32 data as an array of long, even where long has 64 bits.
        const long* longs = reinterpret_cast<const long*>(data);
        values = {longs[0], longs[1]};
    }
    if (data)
        XFree(data);
    return values;
}

void TestScreen::hideParent()
{
    host.hide();
}

void TestScreen::unmapChild()
{
    XUnmapWindow(xOf(display), child());
    XSync(xOf(display), False);
}

void TestScreen::mapChild()
{
    XMapWindow(xOf(display), child());
    XSync(xOf(display), False);
}

void TestScreen::showParent()
{
    host.show();
}

void TestScreen::moveTo(int x, int y)
{
    host.moveTo(x, y);
}

void TestScreen::parkPointer()
{
    moveTo(kParentWidth - 10, kParentHeight - 10);
}

void TestScreen::button(int number, bool down)
{
    host.button(number, down);
}

void TestScreen::key(unsigned long keysym, bool down)
{
    host.key(keysym, down);
}

void TestScreen::sendButton(int number, bool down, unsigned long timeMs, int x, int y)
{
    XEvent e{};
    e.xbutton.type = down ? ButtonPress : ButtonRelease;
    e.xbutton.display = xOf(display);
    e.xbutton.window = child();
    e.xbutton.root = DefaultRootWindow(xOf(display));
    e.xbutton.time = timeMs;
    e.xbutton.x = x;
    e.xbutton.y = y;
    // X reports the state just before the event, so a release still shows its own button held:
    // button 3 gives Button1Mask << 2, which is Button3Mask.
    e.xbutton.state = down ? 0 : (Button1Mask << (number - 1));
    e.xbutton.button = unsigned(number);
    e.xbutton.same_screen = True;
    XSendEvent(xOf(display), e.xbutton.window, False, down ? ButtonPressMask : ButtonReleaseMask, &e);
    XSync(xOf(display), False);
}

void TestScreen::sendKey(unsigned long keysym, bool down)
{
    XEvent e{};
    e.xkey.type = down ? KeyPress : KeyRelease;
    e.xkey.display = xOf(display);
    e.xkey.window = child();
    e.xkey.root = DefaultRootWindow(xOf(display));
    e.xkey.time = CurrentTime;
    e.xkey.keycode = XKeysymToKeycode(xOf(display), keysym);
    e.xkey.same_screen = True;
    XSendEvent(xOf(display), e.xkey.window, False, down ? KeyPressMask : KeyReleaseMask, &e);
    XSync(xOf(display), False);
}

} // namespace test
