/*
 * Checks that the MIDI queue hands messages out by offset, and in arrival order where offsets are
 * equal, whatever else happens to it. Messages go in through Add and come out through drain(),
 * which pairs each offset with its key so that a whole sequence can be compared at once. Further
 * tests put the same ordering through a wrapped ring, a full queue, a shift of offsets and a
 * change of capacity.
 */
#include "platform/iplug/imidiqueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using iplug::IMidiMsg;
using iplug::IMidiQueue;

// A note-on whose key tells the messages apart.
IMidiMsg note(int offset, int key)
{
    // Status 0x90 is a note-on for the first channel; the key ends up in mData1, where drain()
    // reads it back.
    return IMidiMsg(offset, 0x90, uint8_t(key), 100);
}

struct Queued {
    int offset;
    int key;
    bool operator==(const Queued&) const = default;
};

// Drains the queue through Peek/Remove, the way a block is rendered.
std::vector<Queued> drain(IMidiQueue& q)
{
    std::vector<Queued> out;
    // Peek leaves the message in place, so both fields are read before Remove moves on. The queue
    // is empty afterwards.
    while (!q.Empty()) {
        out.push_back({q.Peek().mOffset, q.Peek().mData1});
        q.Remove();
    }
    return out;
}

struct OrderCase {
    const char* name;
    std::vector<Queued> arrivals;
    std::vector<Queued> expected;
};

// Keys number the arrivals from 1. In the last case key 3, at offset 4, has to pass key 2 at
// offset 8 but stop behind key 1, which has the same offset and came first.
const OrderCase kOrders[] = {
    {"in order", {{0, 1}, {5, 2}, {9, 3}}, {{0, 1}, {5, 2}, {9, 3}}},
    {"reversed", {{9, 1}, {5, 2}, {0, 3}}, {{0, 3}, {5, 2}, {9, 1}}},
    {"equal offsets keep arrival order", {{4, 1}, {4, 2}, {4, 3}}, {{4, 1}, {4, 2}, {4, 3}}},
    {"late arrival among equals", {{4, 1}, {8, 2}, {4, 3}, {0, 4}, {4, 5}},
     {{0, 4}, {4, 1}, {4, 3}, {4, 5}, {8, 2}}},
};

TEST(IMidiQueue, KeepsOffsetOrderAndArrivalOrderForEqualOffsets)
{
    for (const OrderCase& c : kOrders) {
        SCOPED_TRACE(c.name);
        IMidiQueue q(8);
        for (const Queued& m : c.arrivals)
            ASSERT_TRUE(q.Add(note(m.offset, m.key)));
        EXPECT_EQ(q.ToDo(), int(c.arrivals.size()));
        EXPECT_EQ(drain(q), c.expected);
    }
}

// The ring wraps once the head has moved; order must survive the wrap.
TEST(IMidiQueue, OrdersCorrectlyAcrossTheRingsWrap)
{
    IMidiQueue q(4);
    for (int k = 0; k < 3; ++k)
        q.Add(note(k, k));
    q.Remove();
    q.Remove();                 // head now at slot 2
    q.Add(note(10, 10));
    // One message is left in slot 2 and the 10 takes slot 3, so a third one needs slot 0.
    q.Add(note(1, 11));         // goes before the 2 and the 10, across the wrap
    q.Add(note(10, 12));
    EXPECT_EQ(drain(q), (std::vector<Queued>{{1, 11}, {2, 2}, {10, 10}, {10, 12}}));
}

TEST(IMidiQueue, AFullQueueDropsTheNewMessageAndSaysSo)
{
    IMidiQueue q(3);
    EXPECT_TRUE(q.Add(note(5, 1)));
    EXPECT_TRUE(q.Add(note(6, 2)));
    EXPECT_TRUE(q.Add(note(7, 3)));
    // The new message is refused rather than pushing out a queued one, so the three already there
    // come out unchanged.
    EXPECT_FALSE(q.Add(note(0, 4))) << "even one that would sort first";
    EXPECT_EQ(q.Capacity(), 3);
    EXPECT_EQ(drain(q), (std::vector<Queued>{{5, 1}, {6, 2}, {7, 3}}));
    EXPECT_TRUE(q.Add(note(0, 4))) << "room again after removal";
}

TEST(IMidiQueue, FlushMovesEveryMessageEarlier)
{
    IMidiQueue q(8);
    q.Add(note(100, 1));
    q.Add(note(300, 2));
    q.Add(note(512, 3));
    // Subtracts 256 from each offset and removes nothing: 100 becomes -156, so an overdue message
    // stays queued with a negative offset.
    q.Flush(256);
    EXPECT_EQ(drain(q), (std::vector<Queued>{{-156, 1}, {44, 2}, {256, 3}}));
}

TEST(IMidiQueue, RemoveAndClearOnAnEmptyQueueAreHarmless)
{
    IMidiQueue q(2);
    q.Remove();
    EXPECT_TRUE(q.Empty());
    q.Add(note(1, 1));
    q.Add(note(2, 2));
    q.Clear();
    EXPECT_EQ(q.ToDo(), 0);
    // Two more adds fill the capacity of 2 again, and the first of them is now at the front.
    EXPECT_TRUE(q.Add(note(3, 3)));
    EXPECT_TRUE(q.Add(note(4, 4))) << "Clear frees the whole capacity";
    EXPECT_EQ(q.Peek().mData1, 3);
}

struct ResizeCase {
    const char* name;
    int capacity;
    std::vector<Queued> kept;
};

TEST(IMidiQueue, ResizeKeepsQueuedMessagesInOrder)
{
    const ResizeCase cases[] = {
        {"grow", 16, {{1, 11}, {2, 12}, {3, 13}}},
        {"shrink to fit", 3, {{1, 11}, {2, 12}, {3, 13}}},
        {"shrink below: the earliest stay", 2, {{1, 11}, {2, 12}}},
        {"zero keeps one slot", 0, {{1, 11}}},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        IMidiQueue q(4);
        q.Add(note(0, 10));
        q.Remove();   // start off the ring's first slot
        // Added out of order, so the kept messages show sorting by offset and not by arrival. When
        // shrinking to 2, the one at offset 3 is dropped although it was added first.
        q.Add(note(3, 13));
        q.Add(note(1, 11));
        q.Add(note(2, 12));
        q.Resize(c.capacity);
        // A capacity below 1 is raised to 1, so the zero case still holds the earliest message.
        EXPECT_EQ(q.Capacity(), c.capacity < 1 ? 1 : c.capacity);
        EXPECT_EQ(drain(q), c.kept);
    }
}

} // namespace
