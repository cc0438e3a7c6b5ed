#pragma once

// The editor as a Linux host embeds it: a view the host asks for, attaches to
// a window of its own and drives through the run loop its frame offers.
// Creating a view costs nothing; the window, the connection and the editor
// exist only between `attached` and `removed`, and of all the views of one
// plug-in only one is attached at a time.

#include "platform/graphics/editor_window.h"
#include "platform/graphics/x11_window.h"
#include "platform/vst3/vst3_interfaces.h"

#include <atomic>
#include <functional>
#include <optional>

namespace vst3 {

class EditorView final : public IPlugView,
                         public IPlugViewContentScaleSupport,
                         public IEventHandler,
                         public ITimerHandler {
public:
    // Every size keeps the layout's proportions, between a quarter and twice
    // the layout's size (times the desktop's scale).
    static constexpr int kLayoutWidth = 2064;
    static constexpr int kLayoutHeight = 1176;
    static constexpr double kMinScale = 0.25;
    static constexpr double kMaxScale = 2.0;
    // The drawing timer: about a frame at 60 a second.
    static constexpr uint64 kTimerMs = 16;

    // `owner` (the controller) is kept alive as long as the view.
    EditorView(iplug::igraphics::EditorHost& editor, FUnknown* owner);

    // Called with the frame's run loop once the view is attached, so the
    // plug-in can run its own idle work from it too.
    void setRunLoopListener(std::function<void(IRunLoop*)> listener) { runLoopListener = std::move(listener); }

    // FUnknown
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // IPlugView
    tresult isPlatformTypeSupported(FIDString type) override;
    tresult attached(void* parent, FIDString type) override;
    tresult removed() override;
    tresult onWheel(float distance) override;
    tresult onKeyDown(char16_t key, int16 keyCode, int16 modifiers) override;
    tresult onKeyUp(char16_t key, int16 keyCode, int16 modifiers) override;
    tresult getSize(ViewRect* size) override;
    tresult onSize(ViewRect* newSize) override;
    tresult onFocus(TBool state) override;
    tresult setFrame(IPlugFrame* frame) override;
    tresult canResize() override;
    tresult checkSizeConstraint(ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    tresult setContentScaleFactor(float factor) override;

    // IEventHandler: the connection has events.
    void onFDIsSet(int fd) override;
    // ITimerHandler: the drawing timer.
    void onTimer() override;

    // The nearest size that keeps the proportions and the scale limits,
    // following the side that moved most from the current size.
    static void fitSize(int& width, int& height, int currentWidth, double contentScale);

private:
    struct Size {
        int width = 0, height = 0;
        bool operator==(const Size&) const = default;
    };

    ~EditorView();
    Size currentSize() const;
    tresult hostKey(bool down, char16_t key, int16 keyCode, int16 modifiers);
    void ownResize(int width, int height);
    void tearDown();

    std::atomic<uint32> refCount{1};
    iplug::igraphics::EditorHost& editor;
    FUnknown* owner;
    IPlugFrame* frame = nullptr;
    IRunLoop* runLoop = nullptr;
    bool handlerRegistered = false, timerRegistered = false;
    std::function<void(IRunLoop*)> runLoopListener;
    iplug::igraphics::X11Window window;
    iplug::igraphics::WindowClient* client = nullptr;
    bool isAttached = false;
    double contentScale = 1.0;
    // A size for the host's frame, told from the next timer tick: never from
    // inside the client's own calls or the host's onSize.
    std::optional<Size> frameSizeDue;
    // The last wrong size the host gave and what it became.
    struct Correction {
        Size from, to;
    };
    std::optional<Correction> lastCorrection;
};

// What a controller's createView gives: our view for "editor" when the
// plug-in has an editor, else none.
EditorView* createEditorView(FIDString name, iplug::igraphics::EditorHost* editor, FUnknown* owner);

} // namespace vst3
