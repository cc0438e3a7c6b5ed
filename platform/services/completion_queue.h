#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace iplug {

// Work finished on a helper thread comes back to the UI thread through
// this queue: any thread posts, the UI thread's idle call drains it. It
// knows nothing of windows, so it works the same with or without an editor.
class CompletionQueue {
public:
    void post(std::function<void()> work);
    // Runs everything posted so far, in order, on the calling thread;
    // returns how many ran. Work posted while draining waits for the next call.
    int drain();
    bool empty() const;

private:
    mutable std::mutex mutex;
    std::deque<std::function<void()>> pending;
};

} // namespace iplug
