#pragma once

#include "host/editor_script.h"
#include "host/host_window.h"
#include "host/plug_frame.h"
#include "host/run_loop.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

// An editor view opened in a window of the host's own, as a Linux host opens
// it, and driven by steps on the host's run loop. What the steps observe is
// written to `out` (none: kept quiet).
class EditorSession {
public:
    explicit EditorSession(RunLoop& loop, std::FILE* out = stdout);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // Takes the view's reference (a view a controller's createView gave),
    // sets the frame and the desktop's scale, makes the window at the view's
    // size and attaches; false with `error`.
    bool open(vst3::IPlugView* view, std::string& error, float contentScale = 1.0f);
    bool run(const EditorStep& step, std::string& error);
    // Removes the view and gives it back, as hosts do on deleting the plug-in.
    void close();

    // Where a reopening gets its new view (a controller's createView), and
    // how the host sets a parameter as its automation would; without them
    // those steps fail.
    std::function<vst3::IPlugView*()> viewSource;
    std::function<void(vst3::ParamID id, double normalized)> setParameter;

    int windowWidth() const { return window.windowWidth(); }
    int windowHeight() const { return window.windowHeight(); }
    const std::vector<vst3::ViewRect>& frameResizes() const { return frame.resizes; }
    // The last idle-cpu step's figure, as a percentage of one core.
    double idleCpuPercent() const { return lastIdleCpu; }

private:
    void pump(int milliseconds) { loop.run(milliseconds); }
    void report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void moveTo(const EditorStep& step);
    void clickAt(const EditorStep& step, int button, int times);
    bool pressKey(const EditorStep& step, bool down, bool up, std::string& error);
    void hostResize(int width, int height);
    void setContentScale(float scale);
    void measureIdle(int milliseconds);

    RunLoop& loop;
    std::FILE* out;
    HostWindow window{0, 0, 1032, 588};
    PlugFrame frame;
    vst3::IPlugView* view = nullptr;
    bool isAttached = false;
    int heldButton = 0;
    int openedWidth = 0, openedHeight = 0;
    float openedContentScale = 1.0f;
    double lastIdleCpu = 0;
};

} // namespace host
