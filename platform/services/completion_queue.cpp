/*
 * Passes callbacks between threads through one mutex-guarded deque, locking only to move entries,
 * never while a callback runs.
 */
#include "platform/services/completion_queue.h"

namespace iplug {

void CompletionQueue::post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(mutex);
    pending.push_back(std::move(work));
}

int CompletionQueue::drain()
{
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Emptying the queue in one swap lets work call post() without deadlocking.
        ready.swap(pending);
    }
    for (auto& work : ready)
        work();
    return int(ready.size());
}

bool CompletionQueue::empty() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pending.empty();
}

} // namespace iplug
