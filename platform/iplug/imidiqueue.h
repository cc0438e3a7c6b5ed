#pragma once

#include "platform/iplug/imidimsg.h"

#include <vector>

namespace iplug {

// MIDI messages waiting for their sample, kept in offset order (a message
// goes after those with an equal offset). The storage is set by the
// constructor and Resize, never while messages are added: a message that
// finds the queue full is dropped, so the audio thread never allocates.
class IMidiQueue {
public:
    explicit IMidiQueue(int capacity = 512) { Resize(capacity); }

    // Changes the capacity, keeping the queued messages (the oldest fit).
    void Resize(int capacity);
    int Capacity() const { return int(ring.size()); }

    // False when the queue was full and the message was dropped.
    bool Add(const IMidiMsg& msg);
    bool Empty() const { return count == 0; }
    int ToDo() const { return count; }
    IMidiMsg& Peek() { return at(0); }
    const IMidiMsg& Peek() const { return ring[head]; }
    void Remove();
    void Clear() { head = count = 0; }

    // Moves every queued message `frames` samples earlier.
    void Flush(int frames);

    // The i-th message in offset order.
    IMidiMsg& at(int i) { return ring[(head + i) % ring.size()]; }
    const IMidiMsg& at(int i) const { return ring[(head + i) % ring.size()]; }

private:
    std::vector<IMidiMsg> ring;
    int head = 0;
    int count = 0;
};

} // namespace iplug
