/*
 * Keeps lists of timers and descriptor watches and calls their handlers against a millisecond
 * counter, `now`. Both advance() and run() poll the descriptors first and then let fireTimers()
 * move the counter; they differ in how they choose the target time. Handlers are held as plain
 * pointers without a reference, so each must be unregistered before it is destroyed.
 */
#include "host/run_loop.h"

#include <algorithm>
#include <chrono>
#include <poll.h>

namespace host {

vst3::tresult RunLoop::queryInterface(const vst3::TUID iid, void** obj)
{
    if (!obj)
        return vst3::kInvalidArgument;
    const bool ours = vst3::iid::FUnknown.matches(iid) || vst3::iid::IRunLoop.matches(iid);
    *obj = ours ? static_cast<vst3::IRunLoop*>(this) : nullptr;
    return ours ? vst3::kResultOk : vst3::kNoInterface;
}

vst3::tresult RunLoop::registerEventHandler(vst3::IEventHandler* handler, int fd)
{
    // Only the exact pair is refused: one handler may watch several descriptors, and unregistering
    // it removes them all.
    if (!handler || fd < 0 || registered(handler, fd))
        return vst3::kInvalidArgument;
    watches.push_back({handler, fd});
    return vst3::kResultOk;
}

vst3::tresult RunLoop::unregisterEventHandler(vst3::IEventHandler* handler)
{
    const auto removed = std::erase_if(watches, [handler](const Watch& w) { return w.handler == handler; });
    return removed > 0 ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::tresult RunLoop::registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds)
{
    // A zero interval would keep a timer due forever in fireTimers(), and intervalOf() needs 0 to
    // mean none.
    if (!handler || milliseconds == 0 || registered(handler))
        return vst3::kInvalidArgument;
    timers.push_back({handler, milliseconds, now + milliseconds});
    return vst3::kResultOk;
}

vst3::tresult RunLoop::unregisterTimer(vst3::ITimerHandler* handler)
{
    const auto removed = std::erase_if(timers, [handler](const Timer& t) { return t.handler == handler; });
    return removed > 0 ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::uint64 RunLoop::intervalOf(const vst3::ITimerHandler* handler) const
{
    for (const Timer& t : timers)
        if (t.handler == handler)
            return t.interval;
    return 0;
}

std::vector<vst3::uint64> RunLoop::timerIntervals() const
{
    std::vector<vst3::uint64> intervals;
    for (const Timer& t : timers)
        intervals.push_back(t.interval);
    return intervals;
}

bool RunLoop::registered(const vst3::ITimerHandler* handler) const
{
    return intervalOf(handler) != 0;
}

bool RunLoop::registered(const vst3::IEventHandler* handler, int fd) const
{
    return std::any_of(watches.begin(), watches.end(),
                       [&](const Watch& w) { return w.handler == handler && w.fd == fd; });
}

// A handler may register or unregister timers, itself included, while it
// runs: each step looks the timers up again.
void RunLoop::fireTimers(vst3::uint64 until)
{
    // From 0 until 30, timers of 10 and 25 are called at 10, 20, 25 and 30.
    for (;;) {
        const auto next = std::min_element(timers.begin(), timers.end(),
                                           [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == timers.end() || next->due > until)
            break;
        now = next->due;
        // Rescheduled before the call, because onTimer() may change the list and leave `next`
        // dangling.
        next->due += next->interval;
        ++firedTimers;
        next->handler->onTimer();
    }
    now = until;
}

void RunLoop::pollHandlers(int timeoutMs)
{
    std::vector<pollfd> fds;
    for (const Watch& w : watches)
        fds.push_back({w.fd, POLLIN, 0});
    // With nothing to watch, poll serves as a plain sleep, so run() still waits for its timers.
    if (fds.empty()) {
        if (timeoutMs > 0)
            poll(nullptr, 0, timeoutMs);
        return;
    }
    if (poll(fds.data(), nfds_t(fds.size()), timeoutMs) <= 0)
        return;
    // Copied before any handler runs, so index i still matches fds when a handler changes the
    // watches; registered() then skips pairs removed meanwhile.
    const std::vector<Watch> polled = watches;
    for (size_t i = 0; i < fds.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && registered(polled[i].handler, polled[i].fd))
            polled[i].handler->onFDIsSet(polled[i].fd);
}

void RunLoop::advance(vst3::uint64 milliseconds)
{
    pollHandlers(0);
    fireTimers(now + milliseconds);
}

void RunLoop::run(int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const vst3::uint64 begin = now, end = now + vst3::uint64(std::max(milliseconds, 0));
    while (now < end) {
        vst3::uint64 wake = end;
        for (const Timer& t : timers)
            wake = std::min(wake, t.due);
        // With `now` at 0 and the nearest timer due at 30, this waits at most 30 ms; a readable
        // descriptor ends the wait sooner.
        pollHandlers(int(wake > now ? wake - now : 0));
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // Follows the measured time, so a late wake-up makes up the missed timer calls, while the
        // cap keeps `now` from passing `end`.
        fireTimers(std::min(end, begin + vst3::uint64(elapsed)));
    }
}

} // namespace host
