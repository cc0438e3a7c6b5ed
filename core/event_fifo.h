#pragma once

#include "platform/iplug/imidimsg.h"

#include <array>
#include <cstddef>

// The note and sustain events released by the control ticks, first in first
// out. Fixed storage, so the audio thread never allocates; an event that
// finds it full is dropped.
class EventFifo {
public:
    static constexpr int kCapacity = 1024;

    bool push(const iplug::IMidiMsg& msg)
    {
        if (count == kCapacity)
            return false;
        ring[std::size_t((head + count++) % kCapacity)] = msg;
        return true;
    }
    bool empty() const { return count == 0; }
    int size() const { return count; }
    const iplug::IMidiMsg& front() const { return ring[std::size_t(head)]; }
    void pop()
    {
        head = (head + 1) % kCapacity;
        --count;
    }
    void clear() { head = count = 0; }

private:
    std::array<iplug::IMidiMsg, kCapacity> ring{};
    int head = 0;
    int count = 0;
};
