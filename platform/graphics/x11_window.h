#pragma once

// The editor's window inside a Linux host: our own connection to the X
// server and a child window of the host's window, both used on the UI thread
// only. It turns X events into the plain pointer and key events of the
// seam, keeps a cairo image of the window's pixels that the client paints,
// and shows it. No X type leaves this file pair.

#include "platform/graphics/editor_window.h"
#include "platform/graphics/window_popups.h"

#include <cstdint>
#include <functional>
#include <memory>

struct _XIM;

namespace iplug::igraphics {

class X11Modal;
class X11TextEntry;
struct X11Place;

class X11Window final : public WindowSystem, public WindowPopups {
public:
    X11Window();
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    // Opens the connection and a mapped child window of `parentWindow` at the
    // size; false when either fails, with nothing left open.
    bool open(uintptr_t parentWindow, int pixelWidth, int pixelHeight);
    // Destroys the window and closes the connection; the client gets no
    // further call.
    void close();
    bool isOpen() const { return x != nullptr; }
    // The connection's file descriptor for the host's run loop, -1 closed.
    int fileDescriptor() const;

    // Who gets the events and paints; none while the editor is not built. A
    // press still held is forgotten: end it first with endCapture.
    void setClient(WindowClient* client);
    // Ends a press still held with CaptureLost, so nothing stays pressed.
    void endCapture();
    // Handles every event waiting on the connection.
    void processEvents();
    // The drawing timer: the client's timer work, then a repaint when the
    // client needs one (or the window was resized), at most 60 a second.
    void onTimer();

    // The window's new size in pixels, told by the view.
    void setSize(int pixelWidth, int pixelHeight);
    int width() const { return pixelWidth; }
    int height() const { return pixelHeight; }
    void setContentScale(double scale) { desktopScale = scale; }

    // Where the client's own resizes go (the view tells the host's frame).
    std::function<void(int, int)> onResizeRequest;

    // WindowSystem
    void setCursor(Cursor cursor) override;
    void requestResize(int pixelWidth, int pixelHeight) override;
    double contentScale() const override { return desktopScale; }
    WindowPopups* popups() override { return this; }

    // WindowPopups: each shown in a nested event loop on our connection,
    // in which the editor keeps repainting and takes no input. A popup
    // open when the window closes ends first, as if dismissed.
    IPopupMenu* showMenu(IPopupMenu& menu, const IRECT& anchor) override;
    bool showTextEntry(const IText& style, const IRECT& bounds, const std::string& initial, int maxLength,
                       std::string& result) override;
    int showMessageBox(const char* text, const char* caption, int type) override;
    FileDialogResult showFileDialog(const FileDialogRequest& request) override;
    void closePopups() override;
    bool popupShown() const { return modal != nullptr; }
    // A key the host hands over while a text entry is open goes to it.
    bool offerKey(const KeyEvent& event);
    // Called at each turn of every nested loop (tests act from it).
    static void setModalObserver(std::function<void()> observer);

private:
    struct Connection;

    void handle(const void* xevent);
    void send(const PointerEvent& event);
    bool viewable() const;
    void repaint();
    void show();
    void runModal(X11Modal& popup);
    X11Place popupPlace() const;
    ::_XIM* openInputMethod();

    std::unique_ptr<Connection> x;
    WindowClient* client = nullptr;
    int pixelWidth = 0, pixelHeight = 0;
    double desktopScale = 1.0;
    X11Modal* modal = nullptr;
    X11TextEntry* entry = nullptr;
};

} // namespace iplug::igraphics
