#pragma once

// The seam between the window system (an X11 child window inside the host's
// window, driven by the host's run loop) and the headless graphics context
// that owns the editor's controls. Neither side sees the other's types: the
// window turns X events into these plain events and shows what the client
// paints; the client never sees X11.

#include <cstdint>
#include <string>

typedef struct _cairo cairo_t;

namespace iplug::igraphics {

// Positions are in window pixels; the client divides by its scales.
struct PointerEvent {
    enum Kind { Down, Up, Move, DoubleClick, Wheel, Enter, Leave, CaptureLost };
    Kind kind = Move;
    double x = 0.0, y = 0.0;
    int button = 0;          // 1 left, 2 middle, 3 right (Down, Up, DoubleClick)
    double wheelDelta = 0.0; // +1 per notch away from the user
    bool left = false, middle = false, right = false; // buttons held
    bool shift = false, control = false, alt = false;
};

struct KeyEvent {
    bool down = true;
    uint32_t keysym = 0;     // X keysym values, also for keys a host hands over
    std::string text;        // UTF-8 the key produced, empty for none
    bool shift = false, control = false, alt = false;
};

enum class Cursor { Arrow, Hand, ResizeCorner };

class WindowPopups;

// What the graphics context may ask of the window it is shown in.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual void setCursor(Cursor cursor) = 0;
    // The editor wants a new size in window pixels (its own resize).
    virtual void requestResize(int pixelWidth, int pixelHeight) = 0;
    virtual double contentScale() const = 0;
    // Menus, text entry and message boxes shown by the window; none when it
    // cannot show them.
    virtual WindowPopups* popups() { return nullptr; }
};

// What the window calls on the UI thread.
class WindowClient {
public:
    virtual ~WindowClient() = default;
    virtual void onPointer(const PointerEvent& event) = 0;
    virtual bool onKey(const KeyEvent& event) = 0;            // false: not used
    virtual void onWindowResized(int pixelWidth, int pixelHeight) = 0;
    virtual bool needsRepaint() const = 0;
    // Paints the whole editor into cr, which covers the window's pixels.
    virtual void paint(cairo_t* cr) = 0;
    // Called from the window's timer (about every 20 ms and before painting).
    virtual void onTimer() = 0;
};

// What the plug-in offers the view: one editor at a time.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    // The editor's size in window pixels at the current scale, before it opens.
    virtual void editorPixelSize(int& width, int& height) const = 0;
    // Builds the graphics context and runs the layout with the window open.
    virtual WindowClient* openEditor(WindowSystem& window) = 0;
    // Destroys the controls and the context; the client pointer dies here.
    virtual void closeEditor() = 0;
};

} // namespace iplug::igraphics
