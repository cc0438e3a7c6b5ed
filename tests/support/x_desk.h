#pragma once

// The test's own X connection acting as the user: it finds the popups on
// screen and acts through XTest, and a script of steps run one after
// another from inside the popups' nested loops.

#include "platform/graphics/window_popups.h"
#include "platform/graphics/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace test {

using iplug::igraphics::WindowPopups;
using iplug::igraphics::X11Window;

struct Geometry {
    Window window;
    int x, y, w, h;
};

// The test's own connection: it finds the popups and acts through XTest.
class Desk {
public:
    // A busy server refuses a connection now and then (its backlog is
    // full); a moment later it takes it.
    Desk() : d(XOpenDisplay(nullptr))
    {
        for (int attempt = 1; !d && attempt <= 20; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
            d = XOpenDisplay(nullptr);
        }
    }
    ~Desk()
    {
        if (spare)
            setKey(spare, NoSymbol);
        if (d)
            XCloseDisplay(d);
    }
    bool ok() const { return d != nullptr; }

    // Viewable top-level windows, bottom first: override-redirect ones
    // (menus) or managed ones (dialogs).
    std::vector<Geometry> windows(bool overlay)
    {
        std::vector<Geometry> out;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                bool(a.override_redirect) == overlay && a.width < 1000)
                out.push_back({children[i], a.x, a.y, a.width, a.height});
        }
        if (children)
            XFree(children);
        return out;
    }
    // The windows directly inside `w`, such as a text entry inside its editor.
    size_t childCount(Window w)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(d, w, &root, &parent, &children, &n);
        if (children)
            XFree(children);
        return n;
    }
    void moveTo(int rootX, int rootY)
    {
        XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, 0);
        XSync(d, False);
    }
    void click(int rootX, int rootY)
    {
        moveTo(rootX, rootY);
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
    }
    void tap(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(d, sym);
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
        XSync(d, False);
    }
    // A character no key of the layout types, on a keycode no key uses (the
    // test server runs no input method).
    void typeCharacter(unsigned codePoint)
    {
        mapSpare(codePoint);
        XTestFakeKeyEvent(d, spare, True, 0);
        XTestFakeKeyEvent(d, spare, False, 0);
        XSync(d, False);
    }
    KeyCode mapSpare(unsigned codePoint)
    {
        if (!spare)
            spare = unusedKeycode();
        setKey(spare, KeySym(codePoint < 0x100 ? codePoint : 0x01000000 + codePoint));
        return spare;
    }
    void type(const char* ascii)
    {
        for (; *ascii; ++ascii)
            tap(KeySym(*ascii));
    }
    void closeByWindowManager(Window w)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XSync(d, False);
    }
    Window transientFor(Window w)
    {
        Window owner = 0;
        XGetTransientForHint(d, w, &owner);
        return owner;
    }
    std::string title(Window w)
    {
        char* name = nullptr;
        std::string out;
        if (XFetchName(d, w, &name) && name)
            out = name;
        if (name)
            XFree(name);
        return out;
    }
    Display* display() const { return d; }

private:
    KeyCode unusedKeycode()
    {
        int lo = 0, hi = 0, per = 0;
        XDisplayKeycodes(d, &lo, &hi);
        KeySym* map = XGetKeyboardMapping(d, KeyCode(lo), hi - lo + 1, &per);
        KeyCode found = 0;
        for (int code = hi; code >= lo && !found; --code) {
            bool empty = true;
            for (int k = 0; k < per; ++k)
                empty = empty && map[(code - lo) * per + k] == NoSymbol;
            if (empty)
                found = KeyCode(code);
        }
        XFree(map);
        return found;
    }
    // Both columns: a lone letter would type its lower case unshifted.
    void setKey(KeyCode code, KeySym sym)
    {
        KeySym both[2] = {sym, sym};
        XChangeKeyboardMapping(d, code, 2, both, 1);
        // Our own lookups see the new map too.
        XMappingEvent changed{};
        changed.type = MappingNotify;
        changed.display = d;
        changed.request = MappingKeyboard;
        changed.first_keycode = code;
        changed.count = 1;
        XRefreshKeyboardMapping(&changed);
        XSync(d, False);
    }

    Display* d;
    KeyCode spare = 0;
};

// Steps run one after another from the nested loop, each once its
// condition holds (the popup is on screen), a few turns apart so the
// window has seen the step before.
class Script {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    // A step not ready in time ends the popup (and fails the test).
    Script(std::vector<Step> steps, WindowPopups* popups) : steps(std::move(steps)), popups(popups)
    {
        X11Window::setModalObserver([this] { turn(); });
    }
    ~Script() { X11Window::setModalObserver(nullptr); }
    bool finished() const { return next == steps.size(); }
    size_t stepsDone() const { return next; }

private:
    void turn()
    {
        if (++turns < 4 || next >= steps.size())
            return;
        if (turns > 500) {
            ADD_FAILURE() << "step " << next << " never became ready";
            next = steps.size();
            popups->closePopups();
            return;
        }
        if (steps[next].ready && !steps[next].ready())
            return;
        steps[next++].act();
        turns = 0;
    }
    std::vector<Step> steps;
    WindowPopups* popups;
    size_t next = 0;
    int turns = 0;
};


} // namespace test
