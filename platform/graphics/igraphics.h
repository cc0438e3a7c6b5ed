#pragma once

#include "platform/dialogs/file_dialog.h"
#include "platform/graphics/editor_window.h"
#include "platform/graphics/font_face.h"
#include "platform/graphics/ibitmap.h"
#include "platform/graphics/icolor.h"
#include "platform/graphics/icontrol.h"
#include "platform/graphics/irect.h"
#include "platform/graphics/itext.h"
#include "platform/iplug/connections.h"
#include "platform/wdl/wdl_string.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace iplug {
class IEditorDelegate;
}

namespace iplug::igraphics {

class ICornerResizerControl;
class IPopupMenu;

// The cursors a control may ask for, numbered as the controls name them.
enum ECursor { ARROW = 0, IBEAM, WAIT, CROSS, UPARROW, SIZENWSE, SIZENESW, SIZEWE, SIZENS, SIZEALL, INO, HAND };

// What dragging the corner does: scale the whole layout, or change its size.
enum class EUIResizerMode { Scale, Size };

// The editor's graphics context: it owns the controls, draws them through
// cairo, turns the window's plain events into the controls' mouse and key
// hooks, and shows the plug-in's values. Sizes are layout units; the window
// shows them at the draw scale times the desktop's content scale. Made,
// used and destroyed on the UI thread.
class IGraphics : public WindowClient, public IEditorConnection {
public:
    IGraphics(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
    ~IGraphics() override;
    IGraphics(const IGraphics&) = delete;
    IGraphics& operator=(const IGraphics&) = delete;

    // The window the context is shown in; none while closed.
    void openWindow(WindowSystem* window);
    void closeWindow();
    bool WindowIsOpen() const { return window != nullptr; }

    // Resources, by file name inside the folder given.
    void SetResourcePath(const std::string& folder) { resourcePath = folder; }
    const std::string& GetResourcePath() const { return resourcePath; }
    // An invalid bitmap when the file is missing or unreadable.
    IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false);
    bool LoadFont(const char* fontID, const char* fileName);

    // Controls, in attach order: later ones lie on top.
    IControl* AttachControl(IControl* control, int tag = -1, const char* group = "");
    void AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode = EUIResizerMode::Scale,
                             bool layoutOnResize = false);
    IControl* GetControlWithTag(int tag) const;
    IControl* GetControl(int index) const;
    int NControls() const { return int(controls.size()); }
    ICornerResizerControl* GetCornerResizer() const { return cornerResizer.get(); }
    void RemoveAllControls();
    void SetAllControlsDirty();
    void EnableMouseOver(bool enable) { mouseOverEnabled = enable; }
    bool MouseOverEnabled() const { return mouseOverEnabled; }
    void EnableTooltips(bool enable) { tooltipsEnabled = enable; }
    bool TooltipsEnabled() const { return tooltipsEnabled; }
    bool PlatformSupportsMultiTouch() const { return false; }
    void EnableMultiTouch(bool enable) { (void)enable; }

    // Size and scale.
    void SetScaleConstraints(float lo, float hi);
    float GetMinScale() const { return minScale; }
    float GetMaxScale() const { return maxScale; }
    // The layout's size and its draw scale, kept within the constraints;
    // with needsPlatformResize the window is asked for the new size.
    void Resize(int w, int h, float scale, bool needsPlatformResize = true);
    int Width() const { return width; }
    int Height() const { return height; }
    float GetDrawScale() const { return drawScale; }
    float GetScreenScale() const;
    float GetTotalScale() const { return drawScale * GetScreenScale(); }
    int FPS() const { return fps; }
    // The window's size in pixels at the current scales.
    void windowPixelSize(int& w, int& h) const;
    bool CornerResizeInProgress() const { return cornerResizing; }
    EUIResizerMode CornerResizerMode() const { return resizerMode; }
    // The corner resizer's drag, which changes the draw scale as it goes.
    void StartDragResize();
    void SetMouseCursor(ECursor cursor);
    ECursor GetMouseCursor() const { return cursor; }
    IEditorDelegate* GetDelegate() const { return &delegate; }

    // Drawing, only while painting; coordinates in layout units.
    void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1, const IBlend* blend = nullptr);
    void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr);
    void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
    void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                       const IBlend* blend = nullptr);
    void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                      const IBlend* blend = nullptr);
    void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr, float thickness = 1.f);
    // The advance width of a text in layout units.
    float MeasureText(const IText& text, const char* str);

    // Menus and text entry return at once; the window shows them from the
    // next timer tick, and the control hears of the outcome then (a menu
    // dismissed, none; a text entry cancelled, nothing). Positions in
    // window pixels.
    using MenuPresenter = std::function<IPopupMenu*(IPopupMenu& menu, const IRECT& anchorPixels)>;
    using TextEntryPresenter = std::function<bool(const IText& style, const IRECT& pixels, const std::string& initial,
                                                  int maxLength, std::string& result)>;
    void setMenuPresenter(MenuPresenter p) { menuPresenter = std::move(p); }
    void setTextEntryPresenter(TextEntryPresenter p) { textEntryPresenter = std::move(p); }
    void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& anchor, int valIdx = 0);
    void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str = "",
                         int valIdx = 0);
    // Held while a presenter shows something: the editor may close meanwhile
    // (the window ends what it shows), and its owner then keeps the context
    // until the presenter has returned into it.
    class PresentingScope {
    public:
        explicit PresentingScope(IGraphics& g) : g(g) { ++g.presenting; }
        ~PresentingScope() { --g.presenting; }
        PresentingScope(const PresentingScope&) = delete;
        PresentingScope& operator=(const PresentingScope&) = delete;

    private:
        IGraphics& g;
    };
    bool IsPresenting() const { return presenting > 0; }
    // The window's popups (message boxes go there), none while closed.
    WindowPopups* GetWindowPopups() const { return window ? window->popups() : nullptr; }

    // Modal services, shown through hooks of the window's side: a message
    // box answers kOK, kYes or kNo (kOK without a hook); a URL opened says
    // whether a browser took it (false without a hook).
    enum EMsgBoxType { kMB_OK = 0, kMB_YESNO = 4 };
    enum EMsgBoxResult { kOK = 1, kYES = 6, kNO = 7 };
    using MessageBoxPresenter = std::function<int(const char* text, const char* caption, int type)>;
    using UrlOpener = std::function<bool(const char* url)>;
    void setMessageBoxPresenter(MessageBoxPresenter p) { messageBoxPresenter = std::move(p); }
    void setUrlOpener(UrlOpener o) { urlOpener = std::move(o); }
    int ShowMessageBox(const char* text, const char* caption, int type);
    bool OpenURL(const char* url);

    // Called at every timer tick of the window, for the plug-in's idle work.
    void setIdleHook(std::function<void()> hook) { idleHook = std::move(hook); }

    // The modal file dialog, shown through the window side's file prompt:
    // fileName holds the offered name in and the chosen full path out, empty
    // when cancelled (always, without a prompt).
    using FilePromptPresenter =
        std::function<void(WDL_String& fileName, WDL_String& folder, EFileAction action, const char* extension)>;
    void setFilePromptPresenter(FilePromptPresenter p) { filePromptPresenter = std::move(p); }
    void PromptForFile(WDL_String& fileName, WDL_String& folder, EFileAction action, const char* extension);

    // WindowClient.
    void onPointer(const PointerEvent& event) override;
    bool onKey(const KeyEvent& event) override;
    void onWindowResized(int pixelWidth, int pixelHeight) override;
    bool needsRepaint() const override;
    void paint(cairo_t* cr) override;
    void onTimer() override;

    // IEditorConnection.
    void setControlValue(int paramIdx, double normalized) override;
    void setAllControlsDirty() override { SetAllControlsDirty(); }

    // A control was hidden: it takes no more events.
    void controlHidden(IControl& control);

private:
    IControl* controlAt(float x, float y) const;
    void pointerDown(const PointerEvent& e, float x, float y, bool doubleClick);
    void pointerUp(float x, float y, const IMouseMod& mod);
    void pointerMove(float x, float y, const IMouseMod& mod);
    void trackMouseOver(float x, float y, const IMouseMod& mod);
    void dragResize(float x, float y);
    void rescaleControls();
    template <typename Fill>
    void fillPath(const IColor& color, const IBlend* blend, Fill&& path);
    void setSource(const IColor& color, const IBlend* blend);

    IEditorDelegate& delegate;
    WindowSystem* window = nullptr;
    int width, height;
    int fps;
    float drawScale;
    float minScale = 0.01f, maxScale = 100.f;
    std::string resourcePath;
    std::map<std::string, std::unique_ptr<FontFace>> fonts;
    std::vector<std::unique_ptr<IControl>> controls;
    std::unique_ptr<ICornerResizerControl> cornerResizer;
    EUIResizerMode resizerMode = EUIResizerMode::Scale;
    bool mouseOverEnabled = false;
    bool tooltipsEnabled = true;
    bool allDirty = true;
    ECursor cursor = ARROW;

    // Input state.
    IControl* captured = nullptr;
    int captureButton = 0;
    IControl* mouseOver = nullptr;
    float lastX = 0.f, lastY = 0.f;
    bool cornerResizing = false;
    float resizeStartScale = 1.f;
    float resizeGrabX = 0.f, resizeGrabY = 0.f;

    bool attached(const IControl* control) const;
    void showPendingMenu();
    void showPendingTextEntry();

    struct PendingMenu {
        IControl* control = nullptr;
        IPopupMenu* menu = nullptr;
        IRECT anchor;
        int valIdx = 0;
    } pendingMenu;
    struct PendingEntry {
        IControl* control = nullptr;
        IText style;
        IRECT bounds;
        std::string initial;
        int valIdx = 0;
    } pendingEntry;
    MenuPresenter menuPresenter;
    TextEntryPresenter textEntryPresenter;
    MessageBoxPresenter messageBoxPresenter;
    UrlOpener urlOpener;
    int presenting = 0;

    cairo_t* cr = nullptr;
    std::function<void()> idleHook;
    FilePromptPresenter filePromptPresenter;
};

} // namespace iplug::igraphics
