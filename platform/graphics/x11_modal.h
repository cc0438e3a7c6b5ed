#pragma once

// The part every popup of the editor's window shares: it is shown on the
// window's own connection, takes the events of its windows (and the pointer
// and keys while it grabs them) in a nested event loop, and says when the
// user has answered. Only the X11 window's code includes this.

#include <X11/Xlib.h>

namespace iplug::igraphics {

struct X11Place {
    Display* display = nullptr;
    Window editor = 0; // the editor's window, the popups' reference
    int screen = 0;
};

// The pointer's and the keyboard's events, which a popup keeps from the
// editor behind it.
inline bool isInputEvent(int type)
{
    return type == ButtonPress || type == ButtonRelease || type == MotionNotify || type == KeyPress ||
           type == KeyRelease || type == EnterNotify || type == LeaveNotify;
}

class X11Modal {
public:
    virtual ~X11Modal() = default;
    // True when the event was the popup's (no one else sees it then).
    virtual bool handle(XEvent& event) = 0;
    virtual bool finished() const = 0;
    // The connection is about to close: give back every window now.
    virtual void release() = 0;
};

} // namespace iplug::igraphics
