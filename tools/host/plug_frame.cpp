/*
 * Answers an editor view's interface queries and resize requests, passing run loop queries on to
 * the loop object and completing a resize before returning.
 */
#include "host/plug_frame.h"

namespace host {

vst3::tresult PlugFrame::queryInterface(const vst3::TUID iid, void** obj)
{
    if (!obj)
        return vst3::kInvalidArgument;
    if (runLoop && vst3::iid::IRunLoop.matches(iid))
        return runLoop->queryInterface(iid, obj);
    if (vst3::iid::IPlugFrame.matches(iid) || vst3::iid::FUnknown.matches(iid)) {
        *obj = static_cast<vst3::IPlugFrame*>(this);
        return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
}

vst3::tresult PlugFrame::resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize)
{
    if (!view || !newSize)
        return vst3::kInvalidArgument;
    // Recorded before the window and the view react, so a resize nested in those calls is listed
    // after this one.
    resizes.push_back(*newSize);
    if (resizeWindow)
        resizeWindow(newSize->right - newSize->left, newSize->bottom - newSize->top);
    view->canResize();
    return view->onSize(newSize);
}

} // namespace host
