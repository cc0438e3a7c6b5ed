/*
 * Checks the double-click detector and the repaint pacer with made-up times passed in by the
 * caller, so no window or real clock is needed.
 */
#include "platform/graphics/double_click.h"
#include "platform/graphics/repaint_pacer.h"

#include <gtest/gtest.h>

namespace {

TEST(DoubleClick, CountsAcrossTheServerClockWrap)
{
    DoubleClickDetector clicks;
    // The difference has to be taken in 32 bits: 0x100 up to the wrap plus 0x50 after it is 0x150,
    // or 336 ms.
    EXPECT_FALSE(clicks.press(1, 0xFFFFFF00ul, 10, 10));
    EXPECT_TRUE(clicks.press(1, 0x00000050ul, 10, 10)) << "0x150 ms later, across the wrap";
}

TEST(DoubleClick, AResetForgetsTheFirstPress)
{
    DoubleClickDetector clicks;
    clicks.press(1, 1000, 0, 0);
    clicks.reset();
    EXPECT_FALSE(clicks.press(1, 1100, 0, 0));
}

TEST(RepaintPacer, AtMostSixtyFramesASecondOnAnyTimer)
{
    struct Case {
        const char* name;
        double tickMs;
        int minFrames, maxFrames;
    };
    // At 40 ms a second holds just 25 ticks, so all are painted; at 1 ms about 60 of 1000 are.
    const Case cases[] = {
        {"a 16.7 ms host timer paints every tick", 16.7, 59, 60},
        {"a 16 ms timer", 16.0, 59, 61},
        {"a 15 ms timer", 15.0, 58, 61},
        {"a 1 ms timer", 1.0, 59, 61},
        {"a 40 ms timer paints every tick", 40.0, 25, 25},
    };
    for (const Case& c : cases) {
        RepaintPacer pacer;
        int frames = 0;
        for (double t = 0; t < 1000.0; t += c.tickMs)
            frames += pacer.allow(t);
        EXPECT_GE(frames, c.minFrames) << c.name;
        EXPECT_LE(frames, c.maxFrames) << c.name;
    }
}

TEST(RepaintPacer, AQuietSpellBuysNoBurst)
{
    RepaintPacer pacer;
    EXPECT_TRUE(pacer.allow(0));
    int frames = 0;
    for (double t = 5000; t < 5100; t += 1.0)
        frames += pacer.allow(t);
    // 100 ms holds six frames at sixty a second, plus one for the tick that ends the pause.
    EXPECT_GE(frames, 6);
    EXPECT_LE(frames, 7) << "100 ms after five quiet seconds";
}

} // namespace
