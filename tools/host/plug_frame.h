#pragma once

#include "platform/vst3/vst3_interfaces.h"

#include <functional>
#include <vector>

namespace host {

// The frame a host gives an editor view: it offers the host's run loop, and
// answers the plug-in's own resizes as the host observed does, by resizing
// its window and then calling the view's canResize and onSize inside the
// call.
class PlugFrame final : public vst3::IPlugFrame {
public:
    // `runLoop` none: a frame without a run loop.
    explicit PlugFrame(vst3::IRunLoop* runLoop) : runLoop(runLoop) {}
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

    vst3::IRunLoop* runLoop;
    // The host's window follows: called with the new size before onSize.
    std::function<void(int width, int height)> resizeWindow;
    std::vector<vst3::ViewRect> resizes;
};

} // namespace host
