#pragma once

#include "platform/vst3/vst3_interfaces.h"

#include <cstdint>
#include <vector>

namespace host {

// The host's run loop on Linux as a plug-in sees it: timers and handlers of
// readable file descriptors, all called on the thread that runs the loop,
// which plays the host's UI thread. Time is the loop's own: run() follows
// the clock, advance() moves it at once, so that tests step it exactly.
class RunLoop final : public vst3::IRunLoop {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler, int fd) override;
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds) override;
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;

    // Runs for `milliseconds` of real time, waiting in poll for the next
    // timer or a readable descriptor.
    void run(int milliseconds);
    // Moves the loop's time on by `milliseconds` without waiting: each timer
    // fires as often as it falls due, in order of time, and the handlers of
    // descriptors readable now are called.
    void advance(vst3::uint64 milliseconds);

    size_t timerCount() const { return timers.size(); }
    size_t handlerCount() const { return watches.size(); }
    // The interval a handler's timer was registered with, 0 for none.
    vst3::uint64 intervalOf(const vst3::ITimerHandler* handler) const;
    std::vector<vst3::uint64> timerIntervals() const;
    // How many timer calls the loop has made.
    int timerCalls() const { return firedTimers; }

private:
    struct Timer {
        vst3::ITimerHandler* handler;
        vst3::uint64 interval;
        vst3::uint64 due;
    };
    struct Watch {
        vst3::IEventHandler* handler;
        int fd;
    };

    // Fires the timers due by `until`, the loop's time following each.
    void fireTimers(vst3::uint64 until);
    // Calls the handlers whose descriptors are readable within `timeoutMs`.
    void pollHandlers(int timeoutMs);
    bool registered(const vst3::ITimerHandler* handler) const;
    bool registered(const vst3::IEventHandler* handler, int fd) const;

    std::vector<Timer> timers;
    std::vector<Watch> watches;
    vst3::uint64 now = 0;
    int firedTimers = 0;
};

} // namespace host
