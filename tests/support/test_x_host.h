#pragma once

// Acting as a Linux host for the editor: a top-level X window as the
// parent, a run loop polling file descriptors and timers, a frame that
// resizes like the host observed (onSize inside resizeView), and an editor
// that records what reaches it and paints one flat colour.

#include "host/host_window.h"
#include "host/plug_frame.h"
#include "host/run_loop.h"
#include "platform/graphics/editor_window.h"
#include "platform/vst3/vst3_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {

// The headless host's run loop, counting the references the view takes and
// run until a condition holds.
class TestRunLoop final : public vst3::IRunLoop {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return ++refs; }
    vst3::uint32 release() override { return --refs; }
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler, int fd) override
    {
        return loop.registerEventHandler(handler, fd);
    }
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override
    {
        return loop.unregisterEventHandler(handler);
    }
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds) override
    {
        return loop.registerTimer(handler, milliseconds);
    }
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override { return loop.unregisterTimer(handler); }

    // Runs handlers and timers until `done` or the time-out; true when done.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 3000);
    void runFor(int milliseconds) { loop.run(milliseconds); }
    size_t handlers() const { return loop.handlerCount(); }
    size_t timerCount() const { return loop.timerCount(); }
    int refs = 1;

private:
    host::RunLoop loop;
};

// The headless host's frame: it offers the run loop and resizes as the host
// observed does.
using TestFrame = host::PlugFrame;

// The editor's stand-in.
class FakeEditor final : public iplug::igraphics::EditorHost {
public:
    struct Client final : iplug::igraphics::WindowClient {
        explicit Client(FakeEditor& owner) : owner(owner) {}
        void onPointer(const iplug::igraphics::PointerEvent& event) override { owner.pointer.push_back(event); }
        bool onKey(const iplug::igraphics::KeyEvent& event) override;
        void onWindowResized(int width, int height) override { owner.resized.push_back({width, height}); }
        bool needsRepaint() const override { return owner.dirty || owner.changing; }
        void paint(cairo_t* cr) override;
        void onTimer() override { ++owner.timerCalls; }
        FakeEditor& owner;
    };
    struct Size {
        int width, height;
        bool operator==(const Size&) const = default;
    };

    void editorPixelSize(int& width, int& height) const override;
    iplug::igraphics::WindowClient* openEditor(iplug::igraphics::WindowSystem& window) override;
    void closeEditor() override;

    Size size{1032, 588};
    // Asked during openEditor, as the layout asks (a resize to its scale).
    std::function<void(iplug::igraphics::WindowSystem&)> layout;
    std::function<bool()> windowExists;
    std::unique_ptr<Client> client;
    iplug::igraphics::WindowSystem* window = nullptr;
    int opens = 0, closes = 0, timerCalls = 0, paints = 0;
    bool windowExistedAtLayout = false;
    bool dirty = false;          // needsRepaint; painting clears it
    bool changing = false;       // needsRepaint at every tick, as under a knob turned without pause
    uint32_t colour = 0x3366CC;  // what paint fills the window with
    uint32_t usedKeysym = 'a';   // the one key the editor uses
    std::vector<iplug::igraphics::PointerEvent> pointer;
    std::vector<iplug::igraphics::KeyEvent> keys;
    std::vector<Size> resized;
};

// The test's own connection to the server, and the host's window.
class TestScreen {
public:
    TestScreen();
    bool ok() const { return host.ok(); }
    void* parent() const { return host.parent(); }
    size_t childCount();
    unsigned long child();
    FakeEditor::Size childSize();
    uint32_t pixel(int x, int y);
    // The child's XEmbed version and flags, {-1, -1} without the property.
    std::vector<long> embedInfo();
    // The host destroys its window (and ours inside it) and makes a new one.
    void replaceParent();
    void hideParent();
    void unmapChild();
    void mapChild();
    void showParent();
    // XTest: the pointer at a position in the parent window, buttons, keys.
    void moveTo(int x, int y);
    // The pointer where no editor window reaches.
    void parkPointer();
    void button(int number, bool down);
    void key(unsigned long keysym, bool down);
    // Events the test makes itself, with the server time it chooses.
    void sendButton(int number, bool down, unsigned long timeMs, int x, int y);
    void sendKey(unsigned long keysym, bool down);

private:
    host::HostWindow host;
    void* display = nullptr; // Display*, the host window's
};

} // namespace test
