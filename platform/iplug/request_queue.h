#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace iplug {

// Work for the audio thread asked for on other threads, kept in the order it
// was asked for. Any number of threads push; one thread (the audio thread)
// takes. Fixed storage and no locks, so neither side allocates or waits; a
// push that finds the queue full fails and the caller falls back.
//
// Each cell carries a sequence number that says whose turn it is: a pusher
// claims a position, fills the cell and then publishes it by its sequence;
// the taker reads a cell only once it is published.
class RequestQueue {
public:
    struct Request {
        int kind;
        int arg;
    };
    static constexpr size_t kCapacity = 4096;

    RequestQueue()
    {
        for (size_t i = 0; i < kCapacity; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    bool push(Request r)
    {
        size_t pos = tail.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells[pos % kCapacity];
            const size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = std::intptr_t(seq) - std::intptr_t(pos);
            if (diff == 0) {
                if (tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.request = r;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = tail.load(std::memory_order_relaxed);
            }
        }
    }

    // The taker only.
    bool pop(Request& r)
    {
        const size_t pos = head.load(std::memory_order_relaxed);
        Cell& cell = cells[pos % kCapacity];
        if (cell.sequence.load(std::memory_order_acquire) != pos + 1)
            return false;
        r = cell.request;
        cell.sequence.store(pos + kCapacity, std::memory_order_release);
        head.store(pos + 1, std::memory_order_relaxed);
        return true;
    }

private:
    struct Cell {
        std::atomic<size_t> sequence{0};
        Request request{};
    };
    std::array<Cell, kCapacity> cells;
    std::atomic<size_t> tail{0};
    // Atomic only so that the taker may change threads once the audio thread
    // has stopped (the host's thread drains what is left).
    std::atomic<size_t> head{0};
};

} // namespace iplug
