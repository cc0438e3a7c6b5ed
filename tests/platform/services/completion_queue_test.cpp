/*
 * Checks that CompletionQueue keeps callbacks posted on one thread until another calls drain(),
 * which runs them there and returns their number.
 */
#include "platform/services/completion_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using iplug::CompletionQueue;

TEST(CompletionQueue, RunsWorkInPostedOrderOnTheDrainingThread)
{
    CompletionQueue queue;
    std::vector<int> ran;
    std::thread::id drainer = std::this_thread::get_id(), ranOn;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            queue.post([&, i] {
                ran.push_back(i);
                ranOn = std::this_thread::get_id();
            });
    });
    // The join comes before the first look at ran, which the callbacks reach by reference.
    poster.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the drain";
    EXPECT_EQ(queue.drain(), 3);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ranOn, drainer);
    EXPECT_TRUE(queue.empty());
}

TEST(CompletionQueue, WorkPostedWhileDrainingWaitsForTheNextDrain)
{
    CompletionQueue queue;
    int second = 0;
    // The outer callback posts into the queue being drained; counting it for the next round keeps
    // one drain finite.
    queue.post([&] { queue.post([&] { ++second; }); });
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(queue.empty());
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(second, 1);
}

} // namespace
