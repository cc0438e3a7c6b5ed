/*
 * Hosts a plug-in's editor view in an X11 window and plays steps on it as a user and a host would.
 * open() sizes the window and attaches the view, run() carries out one step at a time, and close()
 * undoes the opening and drops the view. Steps other than reopen need an attached view. Inputs are
 * followed by pump() with a time in milliseconds, so the editor can react before the next step.
 */
#include "host/editor_session.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <ctime>

namespace host {

namespace {

// Long enough for the editor's timer (about 60 a second) to see a change
// and draw it.
constexpr int kSettleMs = 50;
// What the first opening draws before the first step.
constexpr int kOpeningMs = 300;
// At 16 ms a move, a drag takes about 192 ms.
constexpr int kDragSteps = 12;

// CPU time of the whole process over all its threads, so the host's own work is counted along with
// the editor's.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

// The callback captures this session's address, so the session must not move while the frame can
// call it. Through it, a size the editor asks for reaches the window.
EditorSession::EditorSession(RunLoop& loop, std::FILE* out) : loop(loop), out(out), frame(&loop)
{
    frame.resizeWindow = [this](int w, int h) { window.resize(w, h); };
}

EditorSession::~EditorSession()
{
    close();
}

// Takes over the caller's reference to the view. The view is stored before the checks, so after a
// failed opening close() still releases it, from the destructor or the next open().
bool EditorSession::open(vst3::IPlugView* given, std::string& error, float contentScale)
{
    openedContentScale = contentScale;
    close();
    view = given;
    if (!window.ok()) {
        error = "no X display (run under xvfb-run)";
        return false;
    }
    if (!view) {
        error = "the plug-in has no editor";
        return false;
    }
    if (view->isPlatformTypeSupported("X11EmbedWindowID") != vst3::kResultTrue) {
        error = "the editor does not embed in X11 windows";
        return false;
    }
    view->setFrame(&frame);
    // The scale goes in before the size is asked for, so the view can answer with a size that fits
    // it, and the window has that size before the view is attached.
    setContentScale(contentScale);
    vst3::ViewRect size{};
    view->getSize(&size);
    view->canResize();
    window.resize(size.right - size.left, size.bottom - size.top);
    if (view->attached(window.parent(), "X11EmbedWindowID") != vst3::kResultOk) {
        error = "the editor does not open";
        return false;
    }
    isAttached = true;
    pump(kOpeningMs);
    // Read after the first pump, so a resize the editor asks for while opening is included. These
    // are the base for the sizeScale step.
    openedWidth = windowWidth();
    openedHeight = windowHeight();
    report("Editor open: %d x %d\n", windowWidth(), windowHeight());
    return true;
}

void EditorSession::report(const char* format, ...)
{
    if (!out)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
}

// Does nothing without a view, so it may be called repeatedly. The order matters: the view leaves
// the window first, then lets go of the frame, and only then is released.
void EditorSession::close()
{
    if (!view)
        return;
    if (isAttached)
        report("Editor closed: %d x %d\n", windowWidth(), windowHeight());
    // A press without its release would leave the button down in the next view's session, so it is
    // let go while the editor is still attached.
    if (heldButton)
        window.button(heldButton, false);
    heldButton = 0;
    if (isAttached)
        view->removed();
    isAttached = false;
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
}

// A view without the scaling interface is left as it is, with no error. The queried interface
// carries its own reference, which is released here.
void EditorSession::setContentScale(float scale)
{
    auto* scaling = vst3::query<vst3::IPlugViewContentScaleSupport>(view, vst3::iid::IPlugViewContentScaleSupport);
    if (!scaling)
        return;
    scaling->setContentScaleFactor(scale);
    scaling->release();
}

// A user's resize of the host's window: the window first, then the view is
// told, as the host observed does (no checkSizeConstraint); the editor
// corrects a size it cannot take through the frame.
void EditorSession::hostResize(int width, int height)
{
    window.resize(width, height);
    vst3::ViewRect r{0, 0, width, height};
    view->canResize();
    view->onSize(&r);
}

void EditorSession::moveTo(const EditorStep& step)
{
    window.moveTo(int(std::lround(step.numbers[0])), int(std::lround(step.numbers[1])));
    pump(kSettleMs / 5);
}

// Also serves the wheel, whose notches are button clicks in X11. With times at 0 only the pointer
// moves.
void EditorSession::clickAt(const EditorStep& step, int button, int times)
{
    moveTo(step);
    for (int i = 0; i < times; ++i) {
        window.button(button, true);
        pump(kSettleMs / 5);
        window.button(button, false);
        pump(kSettleMs / 5);
    }
    pump(kSettleMs);
}

// With both flags set the key goes down and then up. Sending them separately lets a script hold
// one key while it presses another.
bool EditorSession::pressKey(const EditorStep& step, bool down, bool up, std::string& error)
{
    if ((down && !window.key(step.text, true)) || (up && !window.key(step.text, false))) {
        error = "no key named \"" + step.text + "\"";
        return false;
    }
    pump(kSettleMs);
    return true;
}

void EditorSession::measureIdle(int milliseconds)
{
    // Lets drawing caused by the previous step finish, so it is not counted as idle load.
    pump(kSettleMs);
    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    pump(milliseconds);
    const double cpu = processCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // Divides by the time that really passed, not the time asked for: 50 ms of CPU over 1000 ms is
    // 5 %. Several busy threads can take it above 100.
    lastIdleCpu = 100.0 * cpu / wall;
    report("Idle CPU: %.2f %% of a core over %.0f ms\n", lastIdleCpu, wall * 1000.0);
}

bool EditorSession::run(const EditorStep& step, std::string& error)
{
    using Kind = EditorStep::Kind;
    const auto& n = step.numbers;
    if (!isAttached && step.kind != Kind::reopen) {
        error = "the editor is not open";
        return false;
    }
    switch (step.kind) {
    case Kind::click: clickAt(step, 1, 1); break;
    case Kind::rightClick: clickAt(step, 3, 1); break;
    case Kind::doubleClick: clickAt(step, 1, 2); break;
    // Button 4 scrolls up and 5 down, one click a notch: -3 clicks button 5 three times.
    case Kind::wheel: clickAt(step, n[2] > 0 ? 4 : 5, int(std::lround(std::abs(n[2])))); break;
    case Kind::press:
        moveTo(step);
        window.button(1, true);
        // Remembered so that close() can let the button go if no release step follows.
        heldButton = 1;
        pump(kSettleMs);
        break;
    case Kind::release:
        window.button(1, false);
        heldButton = 0;
        pump(kSettleMs);
        break;
    case Kind::drag: {
        moveTo(step);
        window.button(1, true);
        pump(kSettleMs);
        for (int i = 1; i <= kDragSteps; ++i) {
            // Runs from 1/12 to exactly 1, so the last move lands on the end point. A drag from x
            // 100 to 220 moves 10 pixels at a time, starting with 110.
            const double t = double(i) / kDragSteps;
            window.moveTo(int(std::lround(n[0] + (n[2] - n[0]) * t)), int(std::lround(n[1] + (n[3] - n[1]) * t)));
            pump(16);
        }
        window.button(1, false);
        pump(kSettleMs);
        break;
    }
    case Kind::key: return pressKey(step, true, true, error);
    case Kind::keyDown: return pressKey(step, true, false, error);
    case Kind::keyUp: return pressKey(step, false, true, error);
    case Kind::wait: pump(int(n[0])); break;
    case Kind::size:
        hostResize(int(std::lround(n[0])), int(std::lround(n[1])));
        pump(kSettleMs * 2);
        break;
    case Kind::sizeScale:
        // Scales the size at opening, not the current one, so repeated steps do not add up: an
        // editor opened at 800 wide gets 1200 from 1.5 each time.
        hostResize(int(std::lround(openedWidth * n[0])), int(std::lround(openedHeight * n[0])));
        pump(kSettleMs * 2);
        break;
    case Kind::contentScale:
        setContentScale(float(n[0]));
        pump(kSettleMs * 2);
        break;
    case Kind::reopen:
        if (!viewSource) {
            error = "this host cannot make a new view";
            return false;
        }
        // As hosts do after their own generic view: the old view goes, and
        // the new one gets a new window.
        close();
        // The old view must be gone by now, since it was attached to the window being replaced.
        window.replace();
        // Uses the scale given at opening; one set by a later contentScale step is not carried
        // over.
        return open(viewSource(), error, openedContentScale);
    case Kind::set:
        if (!setParameter) {
            error = "this host has no parameters to set";
            return false;
        }
        // The script parser admits only whole ids from 0 to 4294967295, so the conversion keeps
        // the number; steps built elsewhere must hold to the same range.
        setParameter(vst3::ParamID(n[0]), n[1]);
        pump(kSettleMs);
        break;
    case Kind::hide: window.hide(); pump(kSettleMs); break;
    case Kind::show: window.show(); pump(kSettleMs); break;
    case Kind::screenshot:
    case Kind::screenshotScreen:
        // Waits twice the settling time so that changes still being drawn reach the picture.
        pump(kSettleMs * 2);
        if (!window.savePng(step.text, error, step.kind == Kind::screenshotScreen))
            return false;
        report("Wrote %s\n", step.text.c_str());
        break;
    case Kind::idleCpu: measureIdle(int(n[0])); break;
    }
    return true;
}

} // namespace host
