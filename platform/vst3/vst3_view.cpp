/*
 * Embeds a plug-in's editor in an X11 window inside one the host supplies. Opening takes, in
 * order, a claim on the editor, the run loop, the window, the two registrations and the client,
 * and `tearDown` undoes as much of that as was reached, on failure as well as on closing. In
 * between, the host's run loop drives the view, for window events and for timer ticks. Size
 * changes from either side settle in the window first, and what the host still has to hear waits
 * in `frameSizeDue` for a tick. The host must call `setFrame` before `attached`, because the run
 * loop is queried from the frame.
 */
#include "platform/vst3/vst3_view.h"

#include "platform/graphics/keysym_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace vst3 {

namespace {

constexpr const char* kX11Type = "X11EmbedWindowID";

// The plug-ins whose editor is open: one attached view each.
std::mutex claimsMutex;
// Shared by all views in the process and touched only under `claimsMutex`; the pointers are
// compared, not followed.
std::vector<const iplug::igraphics::EditorHost*> claims;

// Looks and adds under one lock, so two views of the same editor cannot both succeed.
bool claim(const iplug::igraphics::EditorHost* editor)
{
    std::lock_guard lock(claimsMutex);
    if (std::find(claims.begin(), claims.end(), editor) != claims.end())
        return false;
    claims.push_back(editor);
    return true;
}

void unclaim(const iplug::igraphics::EditorHost* editor)
{
    std::lock_guard lock(claimsMutex);
    claims.erase(std::remove(claims.begin(), claims.end(), editor), claims.end());
}

// The keys a host names by virtual key code, as X keysyms.
struct VirtualKey {
    int16 code;
    uint32 keysym;
};
constexpr VirtualKey kVirtualKeys[] = {
    {1, 0xFF08},  // back space
    {2, 0xFF09},  // tab
    {4, 0xFF0D},  // return
    {6, 0xFF1B},  // escape
    {7, 0x0020},  // space
    {8, 0xFF56},  // page down ("next")
    {9, 0xFF57},  // end
    {10, 0xFF50}, // home
    {11, 0xFF51}, // left
    {12, 0xFF52}, // up
    {13, 0xFF53}, // right
    {14, 0xFF54}, // down
    {15, 0xFF55}, // page up
    {16, 0xFF56}, // page down
    {19, 0xFF8D}, // enter (keypad)
    {21, 0xFF63}, // insert
    {22, 0xFFFF}, // delete
};

enum HostModifier : int16 { kShift = 1, kAlternate = 2, kCommand = 4, kControl = 8 };

bool isTyped(char16_t key)
{
    // The host passes a single UTF-16 unit, so half of a surrogate pair is no character by itself;
    // control codes are left to the virtual key table.
    return key >= 0x20 && key != 0x7F && !(key >= 0xD800 && key <= 0xDFFF);
}

} // namespace

EditorView::EditorView(iplug::igraphics::EditorHost& editor, FUnknown* owner) : editor(editor), owner(owner)
{
    if (owner)
        owner->addRef();
}

EditorView::~EditorView()
{
    // Covers a view released while still attached; after `removed` this returns at once. It runs
    // before the owner is released, since closing still uses the editor.
    tearDown();
    if (owner)
        owner->release();
}

// --- FUnknown -----------------------------------------------------------------

tresult EditorView::queryInterface(const TUID queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    void* found = nullptr;
    // Each interface is a separate base, so the pointer must be converted to that base before it
    // goes into a `void*`; a plain `this` could point at the wrong part of the object.
    if (iid::FUnknown.matches(queried) || iid::IPlugView.matches(queried))
        found = static_cast<IPlugView*>(this);
    else if (iid::IPlugViewContentScaleSupport.matches(queried))
        found = static_cast<IPlugViewContentScaleSupport*>(this);
    else if (iid::IEventHandler.matches(queried))
        found = static_cast<IEventHandler*>(this);
    else if (iid::ITimerHandler.matches(queried))
        found = static_cast<ITimerHandler*>(this);
    *obj = found;
    if (!found)
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 EditorView::addRef()
{
    return ++refCount;
}

uint32 EditorView::release()
{
    // The count is kept in a local because the member is gone after the delete, and testing the
    // decrement's own result lets just one thread see zero.
    const uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

// --- Opening and closing --------------------------------------------------------

tresult EditorView::isPlatformTypeSupported(FIDString type)
{
    return type && std::strcmp(type, kX11Type) == 0 ? kResultTrue : kResultFalse;
}

tresult EditorView::attached(void* parent, FIDString type)
{
    if (isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    if (!parent)
        return kInvalidArgument;
    // The claim comes last among the checks, so a refusal up to here leaves nothing to undo.
    if (isAttached || !claim(&editor))
        return kResultFalse;
    // Set before any step that can fail: `tearDown` does nothing while this is false, and the
    // claim would stay taken.
    isAttached = true;

    runLoop = query<IRunLoop>(frame, iid::IRunLoop);
    if (!runLoop) {
        tearDown();
        return kResultFalse;
    }
    const Size size = currentSize();
    if (!window.open(reinterpret_cast<uintptr_t>(parent), size.width, size.height)) {
        tearDown();
        return kResultFalse;
    }
    window.setContentScale(contentScale);
    // In place before `openEditor`, whose layout may already ask for a resize.
    window.onResizeRequest = [this](int width, int height) { ownResize(width, height); };
    // The two results are kept apart so that `tearDown` unregisters only what was registered.
    handlerRegistered = runLoop->registerEventHandler(this, window.fileDescriptor()) == kResultOk;
    timerRegistered = runLoop->registerTimer(this, kTimerMs) == kResultOk;
    if (!handlerRegistered || !timerRegistered) {
        tearDown();
        return kResultFalse;
    }
    // The layout runs here, with the window open.
    client = editor.openEditor(window);
    if (!client) {
        tearDown();
        return kResultFalse;
    }
    window.setClient(client);
    if (runLoopListener)
        runLoopListener(runLoop);
    return kResultOk;
}

tresult EditorView::removed()
{
    if (!isAttached)
        return kResultFalse;
    tearDown();
    return kResultOk;
}

// Undoes whatever `attached` got to, in reverse: a popup still shown and
// the press still held end first, the editor goes before its window and
// the window before its connection; the host stops calling us before any
// of it goes.
void EditorView::tearDown()
{
    if (!isAttached)
        return;
    window.closePopups();
    window.endCapture();
    if (runLoop) {
        if (timerRegistered)
            runLoop->unregisterTimer(this);
        if (handlerRegistered)
            runLoop->unregisterEventHandler(this);
    }
    timerRegistered = handlerRegistered = false;
    if (client) {
        // Window and view both drop the client before the editor closes, so a key from the host
        // during `closeEditor` finds no client to reach.
        window.setClient(nullptr);
        client = nullptr;
        editor.closeEditor();
    }
    window.onResizeRequest = nullptr;
    window.close();
    if (runLoop)
        runLoop->release();
    runLoop = nullptr;
    frameSizeDue.reset();
    lastCorrection.reset();
    // Given up only after editor and window are closed; otherwise another view could open the same
    // editor during the closing.
    unclaim(&editor);
    isAttached = false;
}

// No reference is taken on the frame. With a null frame, `onTimer` discards a due size instead of
// sending it.
tresult EditorView::setFrame(IPlugFrame* newFrame)
{
    frame = newFrame;
    return kResultOk;
}

tresult EditorView::onFocus(TBool)
{
    return kResultOk;
}

// --- Input from the host --------------------------------------------------------

tresult EditorView::onWheel(float)
{
    // The wheel comes through our own window, with a position.
    return kResultFalse;
}

tresult EditorView::onKeyDown(char16_t key, int16 keyCode, int16 modifiers)
{
    return hostKey(true, key, keyCode, modifiers);
}

tresult EditorView::onKeyUp(char16_t key, int16 keyCode, int16 modifiers)
{
    return hostKey(false, key, keyCode, modifiers);
}

// The virtual key code wins over the character: code 4 gives keysym 0xFF0D whatever `key` holds.
// Only without a table match is the character used, and it becomes text only when neither control
// (or command) nor alt is held, so shortcuts insert nothing.
tresult EditorView::hostKey(bool down, char16_t key, int16 keyCode, int16 modifiers)
{
    if (!client)
        return kResultFalse;
    iplug::igraphics::KeyEvent event;
    event.down = down;
    event.shift = modifiers & kShift;
    event.alt = modifiers & kAlternate;
    event.control = modifiers & (kControl | kCommand);
    for (const VirtualKey& v : kVirtualKeys)
        if (v.code == keyCode)
            event.keysym = v.keysym;
    if (event.keysym == 0 && isTyped(key)) {
        event.keysym = iplug::igraphics::keysymOfCharacter(key);
        if (!event.control && !event.alt)
            event.text = iplug::igraphics::utf8Of(key);
    }
    if (event.keysym == 0)
        return kResultFalse;
    // The window has first refusal and the client gets what it declines. A false result tells the
    // host the key was not used here.
    if (window.offerKey(event))
        return kResultTrue;
    return client->onKey(event) ? kResultTrue : kResultFalse;
}

void EditorView::onFDIsSet(int)
{
    if (isAttached)
        window.processEvents();
}

void EditorView::onTimer()
{
    if (!isAttached)
        return;
    if (frameSizeDue) {
        ViewRect rect{0, 0, frameSizeDue->width, frameSizeDue->height};
        // Cleared before the call, because the host may call `onSize` from inside `resizeView`;
        // clearing afterwards could wipe out a size that call made due.
        frameSizeDue.reset();
        if (frame)
            frame->resizeView(this, &rect);
    }
    window.onTimer();
}

// --- Sizes --------------------------------------------------------------------

EditorView::Size EditorView::currentSize() const
{
    // An open window's size is already in real pixels. Without one, the editor's size is scaled:
    // 1032x588 at a scale of 1.5 gives 1548x882.
    if (isAttached && window.isOpen())
        return {window.width(), window.height()};
    int width = 0, height = 0;
    editor.editorPixelSize(width, height);
    return {int(std::lround(width * contentScale)), int(std::lround(height * contentScale))};
}

tresult EditorView::getSize(ViewRect* size)
{
    if (!size)
        return kInvalidArgument;
    const Size s = currentSize();
    *size = ViewRect{0, 0, s.width, s.height};
    return kResultOk;
}

tresult EditorView::canResize()
{
    return kResultTrue;
}

void EditorView::fitSize(int& width, int& height, int currentWidth, double scale)
{
    const double minScale = kMinScale * scale, maxScale = kMaxScale * scale;
    // One pixel of slack absorbs rounding, so a size this function produced passes when it comes
    // back. A width of 1000 calls for a height of 569.77: 569 and 570 pass, 571 does not.
    auto keepsShape = [&](int w, int h) {
        return std::abs(h - w * double(kLayoutHeight) / kLayoutWidth) <= 1.0 && w >= kLayoutWidth * minScale - 1.0 &&
               w <= kLayoutWidth * maxScale + 1.0;
    };
    if (keepsShape(width, height))
        return;
    const double byWidth = double(width) / kLayoutWidth, byHeight = double(height) / kLayoutHeight;
    const double current = double(currentWidth) / kLayoutWidth;
    // The side whose scale moved further from the current one wins, the width on a tie. From a
    // width of 1032 (0.5), a request for 1548x600 gives 0.75 by width and about 0.51 by height, so
    // the result is 1548x882.
    double s = std::abs(byWidth - current) >= std::abs(byHeight - current) ? byWidth : byHeight;
    // At a desktop scale of 1 this allows widths from 516 to 4128.
    s = std::clamp(s, minScale, maxScale);
    width = int(std::lround(kLayoutWidth * s));
    height = int(std::lround(kLayoutHeight * s));
}

tresult EditorView::checkSizeConstraint(ViewRect* rect)
{
    if (!rect)
        return kInvalidArgument;
    const Size now = currentSize();
    int width = rect->right - rect->left, height = rect->bottom - rect->top;
    // Only proposes a size, keeping the left and top edges; the window itself changes in `onSize`.
    fitSize(width, height, now.width, contentScale);
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return kResultTrue;
}

// The host's resize, checked or not: a size of the wrong shape is corrected
// here and the host told the corrected one from the next timer tick.
tresult EditorView::onSize(ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    // A size sent before attaching is accepted but not stored; the window opens at
    // `currentSize()`.
    if (!isAttached)
        return kResultOk;
    const Size asked{newSize->right - newSize->left, newSize->bottom - newSize->top};
    const Size now = currentSize();
    if (asked == now)
        return kResultOk;
    // A host that insists on a size already corrected keeps that correction
    // and is not asked again.
    const bool insists = lastCorrection && lastCorrection->from == asked;
    Size fitted = insists ? lastCorrection->to : asked;
    if (!insists)
        fitSize(fitted.width, fitted.height, now.width, contentScale);
    if (fitted != now) {
        window.setSize(fitted.width, fitted.height);
        if (client)
            client->onWindowResized(fitted.width, fitted.height);
    }
    if (fitted == asked) {
        lastCorrection.reset();
    } else if (!insists) {
        // Remembering the pair stops an endless exchange. With the window at 1032x588, a request
        // for 1000x1000 becomes 1755x1000 and is reported once; if the host sends 1000x1000 again,
        // the window stays as it is and nothing more is due.
        lastCorrection = Correction{asked, fitted};
        frameSizeDue = fitted;
    }
    return kResultOk;
}

tresult EditorView::setContentScaleFactor(float factor)
{
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(factor > 0.0f) || !std::isfinite(factor))
        return kInvalidArgument;
    const double old = contentScale;
    contentScale = factor;
    // Before attaching, storing the factor is enough, as `currentSize` applies it when the window
    // opens.
    if (!isAttached || old == contentScale)
        return kResultOk;
    window.setContentScale(contentScale);
    const Size now = currentSize();
    // Scaling by the ratio of new to old keeps the zoom the user chose: 1032x588 going from 1 to
    // 1.5 becomes 1548x882.
    const Size scaled{int(std::lround(now.width * contentScale / old)), int(std::lround(now.height * contentScale / old))};
    window.setSize(scaled.width, scaled.height);
    if (client)
        client->onWindowResized(scaled.width, scaled.height);
    frameSizeDue = scaled;
    return kResultOk;
}

// The editor resized itself (the size menus, the layout at opening): the
// window follows at once, the host at the next tick.
void EditorView::ownResize(int width, int height)
{
    const Size before = currentSize();
    window.setSize(width, height);
    const Size now = currentSize();
    // The layout's resize at opening is usually to the size the window
    // already has: nothing for the host then.
    if (now != before)
        frameSizeDue = now;
}

EditorView* createEditorView(FIDString name, iplug::igraphics::EditorHost* editor, FUnknown* owner)
{
    if (!editor || !name || std::strcmp(name, "editor") != 0)
        return nullptr;
    // The new view starts with a count of one, which belongs to the caller.
    return new EditorView(*editor, owner);
}

} // namespace vst3
