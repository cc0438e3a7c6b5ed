// The instance on the host's UI thread: the idle timer on the host's run
// loop, the UI work deferred to it, and the host told that values changed.
//
// A Linux host offers its run loop in the context of the factory or of
// initialize, through the component handler (some only once a first editor
// was made), or only through an editor view's frame. The timer starts from
// whichever answers first and runs for the instance's life, editor open or
// not. Until one exists, the deferred work runs at the host's next call on
// its UI thread.
#include "platform/vst3/vst3_plugin.h"

namespace vst3 {

namespace {

constexpr uint64 kIdleIntervalMs = 20;

} // namespace

tresult PluginInstance::IdleTimer::queryInterface(const TUID queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (!iid::FUnknown.matches(queried) && !iid::ITimerHandler.matches(queried)) {
        *obj = nullptr;
        return kNoInterface;
    }
    *obj = static_cast<ITimerHandler*>(this);
    addRef();
    return kResultOk;
}

void PluginInstance::IdleTimer::onTimer()
{
    owner.uiTurn(UiCall::timer);
}

void PluginInstance::offerRunLoop(IRunLoop* loop)
{
    if (!loop || runLoop || !initialized)
        return;
    loop->addRef();
    if (!startIdleTimer(loop))
        loop->release();
}

void PluginInstance::lookForRunLoop(FUnknown* source)
{
    if (runLoop)
        return;
    IRunLoop* loop = query<IRunLoop>(source, iid::IRunLoop);
    if (loop && !startIdleTimer(loop))
        loop->release();
}

// Takes over the reference to `loop` when the timer is registered.
bool PluginInstance::startIdleTimer(IRunLoop* loop)
{
    if (loop->registerTimer(&idleTimer, kIdleIntervalMs) != kResultOk)
        return false;
    runLoop = loop;
    return true;
}

void PluginInstance::stopIdleTimer()
{
    if (!runLoop)
        return;
    runLoop->unregisterTimer(&idleTimer);
    IRunLoop* loop = runLoop;
    runLoop = nullptr;
    loop->release();
}

// Every call the host makes on its UI thread comes here first, and the
// timer's ticks. The host reads values back inside restartComponent, so
// what this starts never starts again from inside it.
void PluginInstance::uiTurn(UiCall call)
{
    if (inUiTurn || !initialized || !onHostUiThread())
        return;
    inUiTurn = true;
    // Some handlers answer for the run loop only once an editor was made.
    if (!runLoop)
        lookForRunLoop(host.handler);
    if (call == UiCall::timer || !runLoop)
        plug->idle();
    if (call != UiCall::plain)
        tellHostValuesChanged();
    inUiTurn = false;
}

// A fresh instance plays its startup program, but a host shows the declared
// defaults until told; a program restored on the audio thread reached the
// host only as output changes, which hosts may not show. Never from inside
// setComponentHandler (the host has not read the parameters yet) nor from a
// call in which the host loads a preset.
void PluginInstance::tellHostValuesChanged()
{
    if (!host.handler)
        return;
    const bool programChanged = plug->takeValuesChangedForHost();
    if (valuesAnnounced && !programChanged)
        return;
    valuesAnnounced = true;
    host.handler->restartComponent(kParamValuesChanged);
}

} // namespace vst3
