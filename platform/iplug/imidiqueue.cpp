/*
 * Keeps a ring sorted by sample offset; at(i) counts from head, so the loops here need no wrapping
 * of their own.
 */
#include "platform/iplug/imidiqueue.h"

#include <algorithm>

namespace iplug {

void IMidiQueue::Resize(int capacity)
{
    capacity = std::max(capacity, 1);
    std::vector<IMidiMsg> kept;
    kept.reserve(size_t(capacity));
    for (int i = 0; i < std::min(count, capacity); ++i)
        kept.push_back(at(i));
    // Taken before the padding below, which makes ring.size() the capacity instead of the message
    // count.
    count = int(kept.size());
    kept.resize(size_t(capacity));
    ring = std::move(kept);
    head = 0;
}

bool IMidiQueue::Add(const IMidiMsg& msg)
{
    if (count == Capacity())
        return false;
    // Messages nearly always arrive in order: insert from the back.
    int i = count++;
    // With 3, 5, 9 queued, adding 5 moves only the 9.
    while (i > 0 && at(i - 1).mOffset > msg.mOffset) {
        at(i) = at(i - 1);
        --i;
    }
    at(i) = msg;
    return true;
}

void IMidiQueue::Remove()
{
    if (count == 0)
        return;
    head = (head + 1) % Capacity();
    --count;
}

void IMidiQueue::Flush(int frames)
{
    for (int i = 0; i < count; ++i)
        at(i).mOffset -= frames;
}

} // namespace iplug
