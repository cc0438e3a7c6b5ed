#pragma once

#include <string>

namespace host {

// The host's own top-level window on the X server named by DISPLAY, which a
// plug-in's editor embeds itself in, with the pointer and keys a user would
// use on it (XTest) and a picture of what it shows. Positions are pixels
// inside the window. Kept free of X types, so tests and tools that include it
// need no X headers.
class HostWindow {
public:
    HostWindow(int x, int y, int width, int height, const std::string& title = "Morvax Host");
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool ok() const { return display != nullptr; }
    // The window id as a plug-in's `attached` takes it.
    void* parent() const;
    unsigned long id() const { return window; }
    int windowWidth() const { return width; }
    int windowHeight() const { return height; }
    void* xDisplay() const { return display; }

    void show();
    void hide();
    void resize(int width, int height);
    // The host destroys its window (and every window inside it) and makes a
    // new one where the old one was.
    void replace();

    // XTest, as the user's hand: the pointer to a position in the window,
    // buttons (1 left, 2 middle, 3 right, 4 and 5 the wheel) and keys.
    void moveTo(int x, int y);
    void button(int number, bool down);
    // False for a key name X does not know ("plus", "Return", "a", ...).
    bool key(const std::string& keysymName, bool down);
    void key(unsigned long keysym, bool down);

    // Writes what the screen shows where the window is (the plug-in's window
    // inside it, and menus or dialogs over it), or the whole screen, as a PNG;
    // false with `error` when it cannot.
    bool savePng(const std::string& path, std::string& error, bool wholeScreen = false);

private:
    void create();
    void sync();

    void* display = nullptr; // Display*
    unsigned long window = 0;
    int x, y, width, height;
    std::string title;
};

} // namespace host
